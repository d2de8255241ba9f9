// The canvas's handlers run in the middle of a move by key: one that frees a
// selected element leaves the others to finish the move, what hangs on them
// to follow, and nothing to touch the freed element afterwards (the sanitizer
// build, scripts/test-sanitizers, stops at such a use).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "ShownCanvas.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"

namespace {

struct KeyMoveHandlers : ShownCanvas {
    void TearDown() override { d.OnModified = nullptr; }

    TDiagramBlock* block(int left, int top) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetDiagram(&d);
        b->SetBounds(left, top, 80, 60);
        b->LinkPoints()->AddLinkPoint(100, 50);
        b->LinkPoints()->AddLinkPoint(0, 50);
        return b;
    }
    // A line from the right side of one block to the left side of another.
    TDiagramLine* line(TDiagramBlock* from, TDiagramBlock* to) {
        auto* l = static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
        l->SetDiagram(&d);
        TPoint p, q;
        from->LinkPoints()->Items(0)->GetPosition(p);
        to->LinkPoints()->Items(1)->GetPosition(q);
        TLineEnds ends;
        ends.SourcePoint = p;
        ends.TargetPoint = q;
        l->BuildHandles(l->Handles(), ends);
        l->LinkPoints()->Items(0)->AnchorTo(from->LinkPoints()->Items(0));
        l->LinkPoints()->Items(1)->AnchorTo(to->LinkPoints()->Items(1));
        return l;
    }
};

TRect Moved(TRect r, int dx, int dy) {
    OffsetRect(r, dx, dy);
    return r;
}

// Whether every anchored end of l lies on its anchor.
void ExpectEndsOnAnchors(TDiagramLine* l) {
    for (int k = 0; k < l->LinkPoints()->Count(); ++k) {
        TLinkPoint* end = l->LinkPoints()->Items(k);
        if (!end->AnchorLink()) continue;
        TPoint at, anchor;
        end->GetPosition(at);
        end->AnchorLink()->GetPosition(anchor);
        EXPECT_EQ(at, anchor) << "end " << k;
    }
}

} // namespace

// Three blocks selected, lines hanging on them; at the first modification
// of the move the handler frees the middle block: one with no line, then one
// that two lines hang on.
TEST_F(KeyMoveHandlers, AHandlerFreesASelectedElementDuringTheMove) {
    for (bool withLines : {false, true}) {
        SCOPED_TRACE(withLines ? "the freed block has lines" : "the freed block has none");
        d.Clear();
        TDiagramBlock* first = block(50, 50);
        TDiagramBlock* doomed = block(250, 200);
        TDiagramBlock* last = block(450, 50);
        TDiagramLine* kept = line(first, last);
        TDiagramLine* into = withLines ? line(first, doomed) : nullptr;
        TDiagramLine* out = withLines ? line(doomed, last) : nullptr;
        for (TDiagramBlock* b : {first, doomed, last})
            b->SetSelected(true);
        const TRect firstAt = first->BlockRect(), lastAt = last->BlockRect();

        int calls = 0;
        d.OnModified = [&](TObject*) {
            if (calls++ == 0) d.FreeDControl(doomed);
        };
        QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
        d.OnModified = nullptr;
        ASSERT_GT(calls, 0);

        EXPECT_EQ(d.DControlCount(), withLines ? 5 : 3);
        for (int i = 0; i < d.DControlCount(); ++i)
            EXPECT_NE(d.GetDControl(i), static_cast<TDiagramControl*>(doomed));
        EXPECT_EQ(first->BlockRect(), Moved(firstAt, 1, 0));
        EXPECT_EQ(last->BlockRect(), Moved(lastAt, 1, 0));
        for (TDiagramLine* l : {kept, into, out})
            if (l) ExpectEndsOnAnchors(l);
        if (withLines) {
            // The ends that hung on the freed block hang on nothing now.
            EXPECT_EQ(into->LinkPoints()->Items(1)->AnchorLink(), nullptr);
            EXPECT_EQ(out->LinkPoints()->Items(0)->AnchorLink(), nullptr);
        }

        // The page goes on: another move, painted, saved and read back.
        QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(first->BlockRect(), Moved(firstAt, 1, 1));
        ExpectEndsOnAnchors(kept);
        TBitmap bmp(320, 240);
        d.PaintTo(*bmp.Canvas(), ptScreen);
        w->repaint();
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(SaveText(d), saved);
    }
}
