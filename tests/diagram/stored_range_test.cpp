// The range a page stores its values in stops every edit at its edge: a
// page pushed past it by any edit still holds only values within the
// properties' limits, and what is saved opens again as it was saved.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "CanvasMouse.h"
#include "ShownCanvas.h"

namespace {

constexpr int M = MaxStoredMagnitude;

// Every limited value of the object and of what it holds, against its limits.
void ExpectWithinLimits(TPersistent& o, const std::string& path) {
    for (const TPropInfo* p : o.ClassType()->Properties()) {
        const std::string name = path + p->Name;
        if (p->Kind == TPropKind::Integer && p->HasLimits) {
            const int64_t v = GetOrdProp(o, *p);
            EXPECT_TRUE(v >= p->MinValue && v <= p->MaxValue) << name << " = " << v;
        } else if (p->Kind == TPropKind::Float && p->HasLimits) {
            const double v = GetFloatProp(o, *p);
            EXPECT_TRUE(v >= double(p->MinValue) && v <= double(p->MaxValue)) << name << " = " << v;
        } else if (p->Kind == TPropKind::Object || p->Kind == TPropKind::Collection) {
            if (TPersistent* nested = GetObjectProp(o, *p)) ExpectWithinLimits(*nested, name + ".");
        }
    }
    if (auto* c = dynamic_cast<TCollection*>(&o))
        for (int i = 0; i < c->Count(); ++i)
            ExpectWithinLimits(*c->Items(i), path);
    for (const TDefinedProperty& d : DefinedProperties(o))
        if (d.Collection) ExpectWithinLimits(*d.Collection, path + d.Name + ".");
}

struct StoredRange : ShownCanvas {
    // Placed point by point with the mouse, as a user does.
    TPolygonBlock* polygon(std::initializer_list<TPoint> points) {
        EXPECT_EQ(d.BeginInsert("TPolygonBlock"), esPointInsertPending);
        auto* p = static_cast<TPolygonBlock*>(d.InsertControl());
        for (TPoint q : points) {
            MouseMoveTo(w, client(q));
            QTest::mouseClick(w, Qt::LeftButton, {}, client(q));
        }
        const QPoint last = client(*(points.end() - 1));
        QTest::mouseDClick(w, Qt::LeftButton, {}, last);
        QTest::mouseRelease(w, Qt::LeftButton, {}, last);
        return p;
    }
    void nudgeRight(int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    }
};

struct TEditPath {
    const char* name;
    std::function<void(StoredRange&)> edit;
};

const TEditPath kPaths[] = {
    {"a block dragged 70,000 pixels",
     [](StoredRange& t) {
         TDiagramBlock* b = t.block(Rect(100, 100, 200, 200));
         b->SetSelected(true);
         MouseDrag(t.w, t.client(Point(150, 150)), t.client(Point(150, 150)) + QPoint(70000, 0));
         EXPECT_EQ(b->Left() + b->Width(), M);
         EXPECT_EQ(b->Top(), 100);
     }},
    {"Ctrl+arrow from the edge",
     [](StoredRange& t) {
         TDiagramBlock* b = t.block(Rect(M - 100, 10, M, 60));
         TDiagramBlock* c = t.block(Rect(M - 300, 10, M - 200, 60));
         b->SetSelected(true);
         c->SetSelected(true);
         t.nudgeRight(3);
         EXPECT_EQ(b->Left(), M - 100);
         EXPECT_EQ(c->Left(), M - 300);
         // Snapped to a grid, the step shortens to the edge.
         b->SetSelected(false);
         t.d.SnapGrid()->SetActive(true);
         t.d.SnapGrid()->SetSizeX(150);
         t.nudgeRight(2);
         EXPECT_EQ(c->Left(), M - 100);
     }},
    {"a group carrying a block and a line's handles",
     [](StoredRange& t) {
         TDiagramPolyLine* l = t.polyLine({Point(100, 100), Point(200, 100), Point(200, 200)});
         TDiagramBlock* b = t.block(Rect(300, 100, 360, 160));
         TGroupBlock* g = t.group({l, b});
         g->SetSelected(true);
         MouseDrag(t.w, t.client(Point(330, 130)), t.client(Point(330, 130)) + QPoint(70000, 0));
         EXPECT_EQ(b->Left() + b->Width(), M);
         EXPECT_EQ(l->Handles()->Items(0)->OrX(), M - 260);
         t.nudgeRight(2);
         EXPECT_EQ(b->Left() + b->Width(), M);
     }},
    {"a group selection nudged",
     [](StoredRange& t) {
         t.d.SetSelectionMode(slmGroup);
         TDiagramPolyLine* l = t.polyLine({Point(M - 100, 100), Point(M - 1, 100)});
         TDiagramBlock* b = t.block(Rect(M - 300, 100, M - 200, 160));
         l->SetSelected(true);
         b->SetSelected(true);
         ASSERT_TRUE(t.d.IsGroupSelection());
         t.nudgeRight(3);
         EXPECT_EQ(l->Handles()->Items(1)->OrX(), M);
         EXPECT_EQ(b->Left(), M - 299);
     }},
    {"a block resized past the edge",
     [](StoredRange& t) {
         TDiagramBlock* b = t.block(Rect(100, 100, 200, 200));
         b->SetSelected(true);
         MouseDrag(t.w, t.handleAt(b->Handles()->FindByData(4)),
                   t.handleAt(b->Handles()->FindByData(4)) + QPoint(200000, 0));
         EXPECT_EQ(b->BlockRect(), Rect(100, 100, M, 200));
         MouseDrag(t.w, t.handleAt(b->Handles()->FindByData(8)),
                   t.handleAt(b->Handles()->FindByData(8)) + QPoint(-200000, 0));
         EXPECT_EQ(b->BlockRect(), Rect(0, 100, M, 200));
     }},
    {"a group turned past the edge",
     [](StoredRange& t) {
         // The whole page in the window: a hundredth of its size.
         t.d.SetZoom(1);
         t.d.SetHandlesStyle(hsVisio);
         TDiagramBlock* a = t.block(Rect(0, M - 1000, 1000, M));
         TDiagramBlock* b = t.block(Rect(59000, M - 1000, 60000, M));
         TGroupBlock* g = t.group({a, b});
         g->SetSelected(true);
         TStretchHandle* turn = g->Handles()->RotateHandle();
         ASSERT_NE(turn, nullptr);
         TPoint h, c;
         turn->GetPosition(h);
         g->Handles()->FindByData(10)->GetPosition(c);
         // A quarter turn: the wide group stands up past the bottom edge.
         const QPoint from = t.client(h), centre = t.client(c);
         MouseDrag(t.w, from, QPoint(centre.x() + (centre.y() - from.y()), centre.y()));
         EXPECT_EQ(g->Angle(), 90);
         // The whole group went back up, member b first at the edge.
         EXPECT_EQ(b->Top() + b->Height(), M);
     }},
    {"repeated paste",
     [](StoredRange& t) {
         TDiagramBlock* b = t.block(Rect(M - 150, M - 150, M - 50, M - 50));
         b->SetSelected(true);
         t.d.CopyToClipboard();
         for (int i = 0; i < 4; ++i) {
             try {
                 t.d.PasteFromClipboard();
             } catch (const Exception&) {
                 // Told that the pasted block stops at the edge.
             }
         }
         for (int i = 0; i < t.d.BlockCount(); ++i)
             EXPECT_LE(t.d.GetBlock(i)->Left() + t.d.GetBlock(i)->Width(), M);
     }},
    {"a line's handle dragged past the edge",
     [](StoredRange& t) {
         TDiagramPolyLine* l = t.polyLine({Point(100, 100), Point(200, 100), Point(200, 200)});
         l->SetSelected(true);
         MouseDrag(t.w, t.handleAt(l->Handles()->Items(2)),
                   t.handleAt(l->Handles()->Items(2)) + QPoint(70000, 70000));
         EXPECT_EQ(l->Handles()->Items(2)->OrX(), M);
         EXPECT_EQ(l->Handles()->Items(2)->OrY(), M);
         EXPECT_EQ(l->Handles()->Items(0)->OrX(), 100);
     }},
    {"a polygon's point dragged past the edge",
     [](StoredRange& t) {
         TPolygonBlock* p = t.polygon({Point(10, 10), Point(110, 10), Point(60, 90)});
         p->SetSelected(true);
         MouseDrag(t.w, t.handleAt(p->Polygon()->Items(1)->Handle()),
                   t.handleAt(p->Polygon()->Items(1)->Handle()) + QPoint(200000, 0));
         EXPECT_EQ(p->Polygon()->Items(0)->GetPoint(), Point(10, 10));
         EXPECT_LE(p->Polygon()->Items(1)->GetPoint().X, M);
         EXPECT_GT(p->Polygon()->Items(1)->GetPoint().X, M - 100);
     }},
    {"a block drawn past the edge",
     [](StoredRange& t) {
         t.d.SetZoom(1);
         t.d.BeginInsert("TDiagramBlock");
         MouseDrag(t.w, QPoint(100, 100), QPoint(890, 590));
         ASSERT_EQ(t.d.BlockCount(), 1);
         const TCustomDiagramBlock* b = t.d.GetBlock(0);
         EXPECT_LE(b->Width(), M);
         EXPECT_LE(b->Left() + b->Width(), M);
     }},
};

} // namespace

TEST_F(StoredRange, EveryEditStopsAtTheEdgeAndThePageOpensAsSaved) {
    for (const TEditPath& path : kPaths) {
        SCOPED_TRACE(path.name);
        d.SetZoom(100);
        d.SnapGrid()->SetActive(false);
        d.SetSelectionMode(slmMultiple);
        d.SetHandlesStyle(hsClassic);
        path.edit(*this);
        for (int i = 0; i < d.DControlCount(); ++i)
            ExpectWithinLimits(*d.GetDControl(i), d.GetDControl(i)->Name() + ".");
        // Where the window was scrolled to depends on its size, not the page.
        d.HorzScrollBar()->SetPosition(0);
        d.VertScrollBar()->SetPosition(0);
        const std::string saved = SaveText(d);
        TTestForm again;
        ASSERT_NO_THROW(LoadText(*again.diagram, saved));
        EXPECT_EQ(SaveText(*again.diagram), saved);
        d.Clear();
    }
}
