// Anchors that lead back to where they start: a line hanging on itself, two
// lines on each other, longer rings through lines and joins. A page holding
// one opens with the ring cut where it closes and everything else kept; the
// editor never closes one; and a ring made in code still moves, paints and
// saves without touching freed memory (these tests run under the sanitizers
// in the sanitizer build).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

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

std::string AnchoredLines() {
    std::ifstream in(std::filesystem::path(GRIMASKA_SOURCE_DIR) / "tests" / "documents" /
                         "anchored_lines.dgr",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The page with the n-th "Anchor = " line after the header of object set to
// anchor and index.
std::string WithAnchor(const std::string& object, int n, const std::string& anchor, int index) {
    std::string text = AnchoredLines();
    size_t at = text.find("object " + object + ":");
    EXPECT_NE(at, std::string::npos) << object;
    for (int i = 0; i <= n; ++i)
        at = text.find("        Anchor = ", at + 1);
    const size_t end = text.find("        Orientation", at);
    text.replace(at, end - at,
                 "        Anchor = " + anchor + "\r\n        AnchorIndex = " +
                     std::to_string(index) + "\r\n");
    return text;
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
                out.push_back(c->Name() + "." + std::to_string(k) + " -> " +
                              a->DControl()->Name() + "." + std::to_string(a->Index()));
    }
    return out;
}

// Every line's handles and every block's place, to compare before and after
// a move.
std::vector<TPoint> Places(TDiagram& d) {
    std::vector<TPoint> out;
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) out.push_back(Point(b->Left(), b->Top()));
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
TEST_F(Rings, APageWithARingOpensWithTheRingCutWhereItCloses) {
    const TReadCase cases[] = {
        {"a line's end on its own start", "DiagramLine1", 1, "DiagramLine1", 0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine2.0 -> DiagramLine1.1",
          "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"a line's start on its own start", "DiagramLine2", 0, "DiagramLine2", 0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine1.1 -> DiagramBlock2.0",
          "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"two lines on each other's ends", "DiagramLine1", 1, "DiagramLine2", 0,
         {"DiagramLine1.0 -> DiagramBlock1.1", "DiagramLine1.1 -> DiagramLine2.0",
          "DiagramLine2.1 -> DiagramBlock1.0"}},
        {"two lines, the ring through their other ends", "DiagramLine1", 0, "DiagramLine2", 1,
         {"DiagramLine1.0 -> DiagramLine2.1", "DiagramLine1.1 -> DiagramBlock2.0",
          "DiagramLine2.1 -> DiagramBlock1.0"}},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_THROW(LoadText(d, WithAnchor(c.object, c.point, c.anchor, c.index)));
        for (int i = 0; i < d.DControlCount(); ++i)
            EXPECT_FALSE(HangsOnItself(d.GetDControl(i))) << d.GetDControl(i)->Name();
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

// Rings of many elements, a join among them, read from a page written by
// code that anchors without the editor's checks: one anchor per ring goes.
TEST_F(Rings, LongerRingsAreCutOnceEach) {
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
            ASSERT_FALSE(HangsOnItself(d.GetDControl(i))) << d.GetDControl(i)->Name();
        EXPECT_EQ(Anchors(d).size(), before - 1);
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

// Dropping a line end where its anchor would close a ring leaves the end
// free where it was dropped; anywhere else it anchors as ever.
TEST_F(Rings, TheEditorNeverClosesARing) {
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
    auto noRing = [&] {
        for (int i = 0; i < d.DControlCount(); ++i)
            EXPECT_FALSE(HangsOnItself(d.GetDControl(i))) << d.GetDControl(i)->Name();
    };

    struct Drop {
        const char* name;
        TDiagramLine* line;
        int end; // 0 its start, 1 its end
        TPoint from, to;
        bool anchors;
    };
    const Drop drops[] = {
        // b's start stays over a's end, which hangs on it.
        {"two lines", b, 0, Point(200, 100), Point(200, 100), false},
        // c's end onto a's start: a, b, c would hang on each other.
        {"three lines", c, 1, Point(100, 300), Point(100, 100), false},
        {"a block", c, 1, Point(100, 100), Point(500, 350), true},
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
        EXPECT_EQ(drop.line->LinkPoints()->Items(drop.end)->AnchorLink() != nullptr, drop.anchors);
        noRing();
    }
    EXPECT_EQ(Anchors(d).size(), before + 1);

    // c moved alone until its start meets a's start: no magnet there.
    d.UnselectAll();
    c->SetSelected(true);
    TPoint start;
    c->Handles()->Items(0)->GetPosition(start);
    MouseDrag(w, client(Point(400, 275)), client(SubtractPoints(Point(500, 375), start)));
    EXPECT_EQ(c->LinkPoints()->Items(0)->AnchorLink(), nullptr);
    noRing();
}
