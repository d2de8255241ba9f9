// Anchors that lead back to where they start: a line hanging on itself, two
// lines on each other, longer rings through lines and joins. A page holding
// one opens with the ring as written; the editor closes one unless the
// canvas's handler says no; and a ring moves, paints, saves and opens again
// without touching freed memory (these tests run under the sanitizers in the
// sanitizer build).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"

namespace {

// The page with the lines from the n-th "Anchor = " line after the header of
// object up to its Orientation replaced by lines (each with its indent).
std::string WithPointLines(const std::string& object, int n, const std::string& lines) {
    std::string text = AnchoredLines();
    size_t at = text.find("object " + object + ":");
    EXPECT_NE(at, std::string::npos) << object;
    for (int i = 0; i <= n; ++i)
        at = text.find("        Anchor = ", at + 1);
    const size_t end = text.find("        Orientation", at);
    text.replace(at, end - at, lines);
    return text;
}

// The page with the n-th "Anchor = " line after the header of object set to
// anchor and index.
std::string WithAnchor(const std::string& object, int n, const std::string& anchor, int index) {
    return WithPointLines(object, n,
                          "        Anchor = " + anchor +
                              "\r\n        AnchorIndex = " + std::to_string(index) + "\r\n");
}

// Whether following anchors from c leads back to c.
bool HangsOnItself(TDiagramControl* c) {
    std::set<TDiagramControl*> seen;
    std::vector<TDiagramControl*> work{c};
    while (!work.empty()) {
        TDiagramControl* e = work.back();
        work.pop_back();
        for (int i = 0; i < e->LinkPoints()->Count(); ++i) {
            TDiagramControl* next = e->LinkPoints()->Items(i)->Anchor();
            if (next == c) return true;
            if (next && seen.insert(next).second) work.push_back(next);
        }
    }
    return false;
}

// "Name.index -> Anchor.index" for every anchored link point, page order.
std::vector<std::string> Anchors(TDiagram& d) {
    std::vector<std::string> out;
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        for (int k = 0; k < c->LinkPoints()->Count(); ++k)
            if (TLinkPoint* a = c->LinkPoints()->Items(k)->AnchorLink())
                out.push_back(c->Name() + "." + std::to_string(k) + " -> " + a->DControl()->Name() +
                              "." + std::to_string(a->Index()));
    }
    return out;
}

// Every line's handles and every block's place, to compare before and after
// a move.
std::vector<TPoint> Places(TDiagram& d) {
    std::vector<TPoint> out;
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c))
            out.push_back(Point(b->Left(), b->Top()));
        if (dynamic_cast<TCustomDiagramLine*>(c))
            for (int k = 0; k < c->Handles()->Count(); ++k)
                out.push_back(RoundFloatPoint(c->Handles()->Items(k)->GetOrPoint()));
    }
    return out;
}

struct Rings : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);

    void SetUp() override {
        d.SetBounds(0, 0, 700, 500);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    template <class T> T* make() {
        auto* c = static_cast<T*>(d.CreateDControl(T::StaticClass(), ""));
        c->SetDiagram(&d);
        return c;
    }
    TDiagramLine* line(TPoint from, TPoint to) {
        auto* l = make<TDiagramLine>();
        TLineEnds ends;
        ends.SourcePoint = from;
        ends.TargetPoint = to;
        l->BuildHandles(l->Handles(), ends);
        return l;
    }
    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    // Select all, nudge right, paint, save. Line ends a page stored away
    // from their anchors land on them at the first nudge; the second one
    // moves everything by one unit.
    // A ring made in code moves as its anchors pull it: exact is false.
    void NudgePaintAndSave(bool exact = true) {
        d.SelectAll();
        QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
        std::vector<TPoint> expected = Places(d);
        for (TPoint& p : expected)
            ++p.X;
        QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
        if (exact) {
            EXPECT_EQ(Places(d), expected);
        }
        TBitmap bmp(320, 240);
        d.PaintTo(*bmp.Canvas(), ptScreen);
        w->repaint();
        SaveText(d);
    }
};

struct TReadCase {
    const char* name;
    const char* object; // whose link point gets the anchor
    int point;          // which of its "Anchor = " lines
    const char* anchor;
    int index;
    std::vector<std::string> kept;
};

} // namespace

// The anchored-lines page has line 2 start on the end of line 1; each case
// changes one anchor so that a ring closes.
TEST_F(Rings, APageWithARingOpensWithTheRingAsWritten) {
    const TReadCase cases[] = {
        {"a line's end on its own start",
         "DiagramLine1",
         1,
         "DiagramLine1",
         0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine1.1 -> DiagramLine1.0",
          "DiagramLine2.0 -> DiagramLine1.1", "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"a line's start on its own start",
         "DiagramLine2",
         0,
         "DiagramLine2",
         0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine1.1 -> DiagramBlock2.0",
          "DiagramLine2.0 -> DiagramLine2.0", "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"two lines on each other's ends",
         "DiagramLine1",
         1,
         "DiagramLine2",
         0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine1.1 -> DiagramLine2.0",
          "DiagramLine2.0 -> DiagramLine1.1", "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"two lines, the ring through their other ends",
         "DiagramLine1",
         0,
         "DiagramLine2",
         1,
         {"DiagramLine1.0 -> DiagramLine2.1", "DiagramLine1.1 -> DiagramBlock2.0",
          "DiagramLine2.0 -> DiagramLine1.1", "DiagramLine2.1 -> DiagramBlock1.0"}},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(LoadText(d, WithAnchor(c.object, c.point, c.anchor, c.index)));
        TDiagramControl* changed = nullptr;
        for (int i = 0; i < d.DControlCount(); ++i)
            if (d.GetDControl(i)->Name() == c.object) changed = d.GetDControl(i);
        ASSERT_NE(changed, nullptr);
        EXPECT_TRUE(HangsOnItself(changed));
        EXPECT_EQ(Anchors(d), c.kept);
        // The handles stay where the page put them.
        EXPECT_EQ(RoundFloatPoint(d.GetDControl(2)->Handles()->Items(1)->GetOrPoint()),
                  Point(320, 230));
        const std::string saved = SaveText(d);
        NudgePaintAndSave();
        // What opened saves and opens again the same.
        LoadText(d, saved);
        EXPECT_EQ(SaveText(d), saved);
    }
}

// Rings of many elements, a join among them: saved and read back whole.
TEST_F(Rings, LongerRingsAreReadWhole) {
    for (int length : {3, 5}) {
        SCOPED_TRACE(length);
        d.Clear();
        std::vector<TDiagramLine*> lines;
        for (int i = 0; i < length; ++i)
            lines.push_back(line(Point(10 * i, 100), Point(10 * i + 10, 100)));
        auto* join = make<TDiagramLineJoin>();
        join->SetBounds(600, 300, 20, 20);
        // Each line's end on the next one's start; the last one's end on the
        // join, and the join on the first line's start.
        for (int i = 0; i + 1 < length; ++i)
            lines[size_t(i)]->LinkPoints()->Items(1)->AnchorTo(
                lines[size_t(i) + 1]->LinkPoints()->Items(0));
        lines.back()->LinkPoints()->Items(1)->AnchorTo(join->LinkPoints()->Items(0));
        join->LinkPoints()->Items(0)->AnchorTo(lines.front()->LinkPoints()->Items(0));
        ASSERT_TRUE(HangsOnItself(join));
        const size_t before = Anchors(d).size();

        LoadText(d, SaveText(d));
        for (int i = 0; i < d.DControlCount(); ++i)
            EXPECT_TRUE(HangsOnItself(d.GetDControl(i))) << d.GetDControl(i)->Name();
        EXPECT_EQ(Anchors(d).size(), before);
        NudgePaintAndSave();
    }
}

// Rings the reader would cut, made in code: nudged, dragged, painted and
// saved, they stay within the memory they own.
TEST_F(Rings, ARingMadeInCodeMovesPaintsAndSaves) {
    TDiagramLine* a = line(Point(100, 100), Point(200, 100));
    TDiagramLine* b = line(Point(200, 100), Point(300, 200));
    TDiagramLine* c = line(Point(300, 200), Point(100, 100));
    TDiagramLine* self = line(Point(400, 100), Point(500, 100));
    a->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
    b->LinkPoints()->Items(0)->AnchorTo(a->LinkPoints()->Items(1));
    b->LinkPoints()->Items(1)->AnchorTo(c->LinkPoints()->Items(0));
    c->LinkPoints()->Items(1)->AnchorTo(a->LinkPoints()->Items(0));
    self->LinkPoints()->Items(1)->AnchorTo(self->LinkPoints()->Items(0));
    ASSERT_TRUE(HangsOnItself(a) && HangsOnItself(self));

    NudgePaintAndSave(false);
    QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier);
    // A drag of the whole selection, then of one line alone, then of its end.
    auto middle = [](TDiagramLine* l) {
        TPoint p, q;
        l->Handles()->Items(0)->GetPosition(p);
        l->Handles()->Items(1)->GetPosition(q);
        return Point((p.X + q.X) / 2, (p.Y + q.Y) / 2);
    };
    MouseDrag(w, client(middle(a)), client(AddPoints(middle(a), Point(20, 30))));
    d.UnselectAll();
    MouseDrag(w, client(middle(b)), client(AddPoints(middle(b), Point(10, 20))));
    ASSERT_TRUE(b->Selected());
    TPoint end;
    b->Handles()->Items(1)->GetPosition(end);
    MouseDrag(w, client(end), client(AddPoints(end, Point(30, 5))));
    NudgePaintAndSave(false);
}

// Dropping a line end on a link point anchors it there also when a ring
// closes; only the canvas's handler can say no.
TEST_F(Rings, TheEditorClosesARingUnlessTheHandlerRefuses) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "accepted");
        d.Clear();
        d.OnAcceptAnchor = [refuse](TObject*, TLinkPoint*, TLinkPoint* anchor, bool& accept) {
            if (refuse && dynamic_cast<TCustomDiagramLine*>(anchor->DControl())) accept = false;
        };
        TDiagramLine* a = line(Point(100, 100), Point(200, 100));
        TDiagramLine* b = line(Point(200, 100), Point(300, 200));
        TDiagramLine* c = line(Point(300, 200), Point(100, 300));
        // a hangs on b, b on c.
        a->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
        b->LinkPoints()->Items(1)->AnchorTo(c->LinkPoints()->Items(0));
        auto* block = make<TDiagramBlock>();
        block->SetBounds(500, 300, 100, 100);
        block->LinkPoints()->AddLinkPoint(0, 50);
        const size_t before = Anchors(d).size();

        struct Drop {
            const char* name;
            TDiagramLine* line;
            int end; // 0 its start, 1 its end
            TPoint from, to;
            bool ring;
        };
        const Drop drops[] = {
            // b's start stays over a's end, which hangs on it.
            {"two lines", b, 0, Point(200, 100), Point(200, 100), true},
            // c's end onto a's start: a, b, c hang on each other.
            {"three lines", c, 1, Point(100, 300), Point(100, 100), true},
            {"a block", c, 1, Point(100, 100), Point(500, 350), false},
        };
        for (const Drop& drop : drops) {
            SCOPED_TRACE(drop.name);
            d.UnselectAll();
            drop.line->SetSelected(true);
            QTest::mousePress(w, Qt::LeftButton, {}, client(drop.from));
            MouseMoveTo(w, client(AddPoints(drop.to, Point(20, 20))));
            MouseMoveTo(w, client(drop.to));
            QTest::mouseRelease(w, Qt::LeftButton, {}, client(drop.to));
            TStretchHandles* hs = drop.line->Handles();
            TPoint at;
            hs->Items(drop.end == 0 ? 0 : hs->Count() - 1)->GetPosition(at);
            EXPECT_EQ(at, drop.to);
            const bool anchors = !(refuse && drop.ring);
            EXPECT_EQ(drop.line->LinkPoints()->Items(drop.end)->AnchorLink() != nullptr, anchors);
            if (drop.ring) {
                EXPECT_EQ(HangsOnItself(drop.line), anchors);
            }
        }
        // Both ring drops and the block drop, which took c's end off a.
        EXPECT_EQ(Anchors(d).size(), refuse ? before + 1 : before + 2);
        NudgePaintAndSave(false);
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(SaveText(d), saved);
        d.OnAcceptAnchor = nullptr;
    }
}

// Rings of one line (its end on its own start), two, three and two hundred
// lines, each line's end on the next one's start and the last one's on the
// first one's: moved by key, alone and all together, and by mouse, painted,
// saved and opened again as they were.
TEST_F(Rings, RingsOfLinesMovePaintSaveAndOpenAgain) {
    for (int n : {1, 2, 3, 200}) {
        SCOPED_TRACE(n);
        d.Clear();
        std::vector<TDiagramLine*> lines;
        const double pi = 3.14159265358979323846;
        auto corner = [&](int i) {
            return Point(350 + int(150 * std::cos(2 * pi * i / n)),
                         250 + int(150 * std::sin(2 * pi * i / n)));
        };
        for (int i = 0; i < n; ++i)
            lines.push_back(line(corner(i), n == 1 ? Point(420, 300) : corner(i + 1)));
        for (int i = 0; i < n; ++i)
            lines[size_t(i)]->LinkPoints()->Items(1)->AnchorTo(
                lines[size_t(i + 1) % size_t(n)]->LinkPoints()->Items(0));
        ASSERT_TRUE(HangsOnItself(lines[0]));
        ASSERT_EQ(Anchors(d).size(), size_t(n));

        // Everything by key: the ring moves whole, one unit.
        d.SelectAll();
        std::vector<TPoint> expected = Places(d);
        for (TPoint& p : expected)
            p = AddPoints(p, Point(1, 1));
        d.MoveSelection(1, 1);
        EXPECT_EQ(Places(d), expected);
        // One line alone by key: the others follow around.
        d.UnselectAll();
        lines[0]->SetSelected(true);
        d.MoveSelection(3, -2);
        // Every line's end lies on the start of the line it hangs on.
        for (TDiagramLine* l : lines) {
            TPoint end, start;
            l->LinkPoints()->Items(1)->GetPosition(end);
            l->LinkPoints()->Items(1)->AnchorLink()->GetPosition(start);
            EXPECT_EQ(end, start) << l->Name();
        }
        // Everything by mouse, taken by the first line (the lines of the
        // long ring are too short to grab other than by a handle).
        if (n <= 3) {
            d.SelectAll();
            expected = Places(d);
            for (TPoint& p : expected)
                p = AddPoints(p, Point(15, 10));
            TPoint p, q;
            lines[0]->Handles()->Items(0)->GetPosition(p);
            lines[0]->Handles()->Items(1)->GetPosition(q);
            const TPoint middle = Point((p.X + q.X) / 2, (p.Y + q.Y) / 2);
            MouseDrag(w, client(middle), client(AddPoints(middle, Point(15, 10))));
            EXPECT_EQ(Places(d), expected);
            EXPECT_EQ(Anchors(d).size(), size_t(n));
        }
        TBitmap bmp(320, 240);
        d.PaintTo(*bmp.Canvas(), ptScreen);
        w->repaint();

        const std::vector<TPoint> places = Places(d);
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(Places(d), places);
        EXPECT_EQ(Anchors(d).size(), size_t(n));
        EXPECT_EQ(SaveText(d), saved);
        d.PaintTo(*bmp.Canvas(), ptScreen);
    }
}

// A property written twice keeps its last value, a reference as any other:
// a later nil clears a reference read first, and a collection read again
// holds what its last reading says, its link points hanging on nothing the
// first reading named (under the sanitizers, the items of the first reading
// are never touched once freed).
TEST_F(Rings, TheLastAnchorWrittenIsTheOneRead) {
    struct TCase {
        const char* name;
        std::string page;
        std::vector<std::string> anchors;
    };
    const std::vector<std::string> others = {"DiagramLine1.0 -> DiagramBlock1.1",
                                             "DiagramLine1.1 -> DiagramBlock2.0"};
    auto with = [&](std::vector<std::string> line2) {
        std::vector<std::string> all = others;
        all.insert(all.end(), line2.begin(), line2.end());
        return all;
    };
    std::string twice = AnchoredLines();
    // DiagramLine2's link points read a second time, without anchors.
    const size_t last = twice.rfind("      end>\r\n  end\r\nend");
    ASSERT_NE(last, std::string::npos);
    twice.insert(last + std::string("      end>\r\n").size(),
                 "    LinkPoints = <\r\n      item\r\n      end\r\n      item\r\n      end>\r\n");
    const TCase cases[] = {
        {"a block, then nil",
         WithPointLines("DiagramLine2", 0,
                        "        Anchor = DiagramBlock2\r\n        AnchorIndex = 0\r\n"
                        "        Anchor = nil\r\n"),
         with({"DiagramLine2.1 -> DiagramBlock1.0"})},
        {"nil, then a block",
         WithPointLines("DiagramLine2", 0,
                        "        Anchor = nil\r\n        Anchor = DiagramBlock2\r\n"
                        "        AnchorIndex = 0\r\n"),
         with({"DiagramLine2.0 -> DiagramBlock2.0", "DiagramLine2.1 -> DiagramBlock1.0"})},
        {"one block, then another",
         WithPointLines("DiagramLine2", 0,
                        "        Anchor = DiagramBlock1\r\n        AnchorIndex = 1\r\n"
                        "        Anchor = DiagramBlock2\r\n"),
         with({"DiagramLine2.0 -> DiagramBlock2.1", "DiagramLine2.1 -> DiagramBlock1.0"})},
        {"the link points read twice", twice, others},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> added;
        d.OnLinkAdded = [&](TObject*, TDiagramControl* to, TCustomDiagramLine* l, TLinkPoint* p) {
            added.push_back(l->Name() + "." + std::to_string(p->Index()) + " -> " + to->Name());
        };
        ASSERT_NO_THROW(LoadText(d, c.page));
        d.OnLinkAdded = nullptr;
        EXPECT_EQ(Anchors(d), c.anchors);
        // Only the anchors kept were ever made.
        EXPECT_EQ(added.size(), c.anchors.size());
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(SaveText(d), saved);
    }
}
