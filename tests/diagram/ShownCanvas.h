#pragma once
// A shown canvas for the tests that edit it with real mouse and key events,
// and the blocks, groups and poly lines they place on it.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <initializer_list>

#include "LineFixtures.h"
#include "diagram/Diagram.h"
#include "diagram/GroupBlock.h"
#include "platform/QtControl.h"

struct ShownCanvas : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 900, 600);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    TDiagramBlock* block(TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetMinWidth(5);
        b->SetMinHeight(5);
        b->SetDiagram(&d);
        return b;
    }
    TGroupBlock* group(std::initializer_list<TDiagramControl*> members) {
        return AddGroup(d, members);
    }
    // A poly line through the points, a handle on each.
    TDiagramPolyLine* polyLine(std::initializer_list<TPoint> points) {
        auto* l = AddLine<TDiagramPolyLine>(f, *points.begin(), *(points.end() - 1));
        l->Handles()->Clear();
        for (TPoint p : points)
            l->Handles()->AddHandle(p.X, p.Y, crSizeNWSE, 0, hsSize);
        l->EnsureLinkPoints();
        return l;
    }
    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    QPoint handleAt(TStretchHandle* h) const {
        TPoint p;
        h->GetPosition(p);
        return client(p);
    }
};
