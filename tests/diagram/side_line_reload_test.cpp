// A side line read back from a document or pasted behaves as it did before:
// a drag that changes nothing, or one cancelled with Escape, leaves its
// corner where it was, and its first routing keeps the way it leaves its
// ends.
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "diagram/Diagram.h"
#include "platform/QtControl.h"

namespace {

using Pts = std::vector<TPoint>;

enum class Back { Document, Paste };

struct SideLineBack : ::testing::TestWithParam<Back> {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 600, 500);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // A free side line from a to b that leaves a sideways: routed from
    // (a.X + 200, a.Y + 50), then its last end set on b.
    TDiagramSideLine* sideLine(TPoint a, TPoint b) {
        auto* l = f.CreateComponent<TDiagramSideLine>();
        for (int i = 0; i < l->Handles()->Count(); ++i)
            l->Handles()->Items(i)->SetData(0);
        TLineEnds ends;
        ends.SourcePoint = a;
        ends.TargetPoint = Point(a.X + 200, a.Y + 50);
        l->BuildHandles(l->Handles(), ends);
        l->TakeEndOrientations();
        l->SetName("Side1");
        l->SetDiagram(&d);
        TStretchHandles* h = l->Handles();
        h->Items(h->Count() - 1)->SetOrPoint(FloatPoint(b.X, b.Y));
        return l;
    }
    // The line gone and read back, by the test's way.
    TDiagramSideLine* readBack(TDiagramSideLine* l) {
        QTemporaryDir dir;
        const std::string file = dir.filePath("side.dgr").toStdString();
        if (GetParam() == Back::Document) {
            d.SaveToFile(file);
            d.Clear();
            d.LoadFromFile(file);
        } else {
            l->SetSelected(true);
            d.CutToClipboard();
            d.PasteFromClipboard();
            d.UnselectAll();
        }
        EXPECT_EQ(d.DControlCount(), 1);
        return d.DControlCount() == 1 ? dynamic_cast<TDiagramSideLine*>(d.GetDControl(0)) : nullptr;
    }
    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
};

// Taller than wide: routed afresh, it would leave its ends the other way.
const Pts kShown = {{100, 100}, {150, 100}, {150, 300}};

} // namespace

TEST_P(SideLineBack, ADragBackToItsStartChangesNothing) {
    TDiagramSideLine* l = readBack(sideLine(Point(100, 100), Point(150, 300)));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(LinePath(l), kShown);
    const TAnchorOrientation o1 = l->Orientation1(), o2 = l->Orientation2();
    l->SetSelected(true);
    const QPoint end = client(Point(150, 300));
    QTest::mousePress(w, Qt::LeftButton, {}, end);
    MouseMoveTo(w, end + QPoint(40, 30));
    MouseMoveTo(w, end);
    QTest::mouseRelease(w, Qt::LeftButton, {}, end);
    EXPECT_EQ(LinePath(l), kShown);
    EXPECT_EQ(l->Orientation1(), o1);
    EXPECT_EQ(l->Orientation2(), o2);
}

TEST_P(SideLineBack, ADragCancelledWithEscapeChangesNothing) {
    TDiagramSideLine* l = readBack(sideLine(Point(100, 100), Point(150, 300)));
    ASSERT_NE(l, nullptr);
    l->SetSelected(true);
    const QPoint end = client(Point(150, 300));
    QTest::mousePress(w, Qt::LeftButton, {}, end);
    MouseMoveTo(w, end + QPoint(40, 30));
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::mouseRelease(w, Qt::LeftButton, {}, end + QPoint(40, 30));
    EXPECT_EQ(LinePath(l), kShown);
    // Saved now, it comes back as shown.
    l = readBack(l);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LinePath(l), kShown);
}

TEST_P(SideLineBack, ItsFirstRoutingKeepsTheWayItLeavesItsEnds) {
    TDiagramSideLine* l = sideLine(Point(100, 100), Point(150, 300));
    ASSERT_EQ(LinePath(l), kShown);
    l = readBack(l);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(LinePath(l), kShown);
    MouseDrag(w, client(Point(125, 100)), client(Point(135, 110)));
    EXPECT_EQ(LinePath(l), (Pts{{110, 110}, {160, 110}, {160, 310}}));
}

INSTANTIATE_TEST_SUITE_P(ReadOrPasted, SideLineBack, ::testing::Values(Back::Document, Back::Paste),
                         [](const auto& info) {
                             return std::string(info.param == Back::Document ? "Document"
                                                                             : "Paste");
                         });
