// The range a page stores its values in stops every edit at its edge: a
// page pushed past it by any edit still holds only values within the
// properties' limits, and what is saved opens again as it was saved.
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>
#include <vector>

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
    {"a block dragged on a page kept in bounds that reaches far left of the origin",
     [](StoredRange& t) {
         // Already at the far edge, the page has no room to come out of
         // negative coordinates: the block on the left stays there.
         TDiagramBlock* b = t.block(Rect(M - 100, 100, M, 200));
         TDiagramBlock* a = t.block(Rect(-65000, 100, -64900, 200));
         ASSERT_EQ(a->Left(), -65000);
         t.d.SetCanMoveOutOfBounds(false);
         t.d.HorzScrollBar()->SetPosition(M - 400);
         b->SetSelected(true);
         MouseDrag(t.w, t.client(Point(M - 50, 150)),
                   t.client(Point(M - 50, 150)) + QPoint(-50, 0));
         // Kept in bounds, it goes back as far as the range lets it.
         EXPECT_EQ(b->Left() + b->Width(), M);
         EXPECT_EQ(a->Left(), -65000);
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
        d.SetCanMoveOutOfBounds(true);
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

// A page reaching further than the range on both sides of the origin, as a
// page written elsewhere may: opened in the window, it comes out of negative
// coordinates only as far as its far side has room, and is saved with the
// distances between its controls whole. A page that fits moves all the way.
TEST_F(StoredRange, APageWiderThanTheRangeOpensAndSavesWithItsShape) {
    struct TCase {
        const char* What;
        int Zoom;
        std::vector<TRect> Blocks;
        // A line's ends, when the page has one.
        std::vector<TPoint> Line;
        TPoint Shift;
    };
    const TCase cases[] = {
        {"wider than the range",
         100,
         {Rect(-65000, 100, -64900, 200), Rect(65000, 100, 65100, 200)},
         {},
         Point(436, 0)},
        {"taller than the range",
         100,
         {Rect(100, -65000, 200, -64900), Rect(100, 65000, 200, 65100)},
         {},
         Point(0, 436)},
        {"zoomed in",
         200,
         {Rect(-65000, 100, -64900, 200), Rect(65000, 100, 65100, 200)},
         {},
         Point(436, 0)},
        {"a line reaching the far side",
         100,
         {Rect(-65000, -200, -64900, -100)},
         {Point(0, 300), Point(65300, 300)},
         Point(236, 200)},
        {"within the range",
         100,
         {Rect(-100, -30, 0, 70), Rect(500, 100, 600, 200)},
         {},
         Point(100, 30)},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("page.pgo").toStdString();
    // Where each control of a page stands: a block's corner, a line's handles.
    using TPlaces = std::vector<std::pair<int, int>>;
    auto places = [](TDiagram& page) {
        TPlaces out;
        for (int i = 0; i < page.DControlCount(); ++i) {
            TDiagramControl* c = page.GetDControl(i);
            if (auto* l = dynamic_cast<TCustomDiagramLine*>(c)) {
                for (int h = 0; h < l->Handles()->Count(); ++h)
                    out.emplace_back(int(l->Handles()->Items(h)->OrX()),
                                     int(l->Handles()->Items(h)->OrY()));
            } else {
                TRect r;
                c->GetBoundsRect(r);
                out.emplace_back(r.Left, r.Top);
            }
        }
        return out;
    };
    auto shifted = [](TPlaces ps, TPoint by) {
        for (auto& [x, y] : ps) {
            x += by.X;
            y += by.Y;
        }
        return ps;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Written by a canvas without a window, which moves nothing.
        TPlaces written;
        {
            TComponent owner;
            TDiagram& page = *owner.CreateComponent<TDiagram>();
            page.SetZoom(c.Zoom);
            for (TRect r : c.Blocks) {
                auto* b = static_cast<TDiagramBlock*>(
                    page.CreateDControl(TDiagramBlock::StaticClass(), ""));
                b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
                b->SetDiagram(&page);
            }
            if (!c.Line.empty()) {
                auto* l = static_cast<TDiagramLine*>(
                    page.CreateDControl(TDiagramLine::StaticClass(), ""));
                TLineEnds ends;
                ends.SourcePoint = c.Line[0];
                ends.TargetPoint = c.Line[1];
                l->BuildHandles(l->Handles(), ends);
                l->SetDiagram(&page);
            }
            written = places(page);
            page.SaveToFile(file);
        }
        d.LoadFromFile(file);
        EXPECT_EQ(places(d), shifted(written, c.Shift));
        for (int i = 0; i < d.DControlCount(); ++i)
            ExpectWithinLimits(*d.GetDControl(i), d.GetDControl(i)->Name() + ".");
        // The window scrolls with the content, to the zoomed shift.
        EXPECT_EQ(d.HorzScrollBar()->Position(), c.Shift.X * c.Zoom / 100);
        EXPECT_EQ(d.VertScrollBar()->Position(), c.Shift.Y * c.Zoom / 100);
        // Scrolled to their ends, the bars show the far side of the page.
        d.HorzScrollBar()->SetPosition(d.HorzScrollBar()->Range());
        d.VertScrollBar()->SetPosition(d.VertScrollBar()->Range());
        TPoint far{INT_MIN, INT_MIN};
        for (int i = 0; i < d.DControlCount(); ++i) {
            TRect r;
            d.GetDControl(i)->GetBoundsRect(r);
            r = d.CanvasToClientRect(r);
            far = Point(std::max(far.X, r.Right), std::max(far.Y, r.Bottom));
        }
        EXPECT_TRUE(far.X > 0 && far.X <= d.ClientWidth()) << far.X;
        EXPECT_TRUE(far.Y > 0 && far.Y <= d.ClientHeight()) << far.Y;

        d.SaveToFile(file);
        TComponent owner;
        TDiagram& again = *owner.CreateComponent<TDiagram>();
        again.LoadFromFile(file);
        EXPECT_EQ(places(again), shifted(written, c.Shift));
    }
}
