// Whatever an operation moves, no line end is left beside the link point it
// hangs on: each case builds a small page, runs one operation and checks
// every anchored end of the page.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PageChecks.h"
#include "ShownCanvas.h"

namespace {

struct AnchorsKept : ShownCanvas {
    // A straight line from a to the link point p, anchored to it.
    TDiagramLine* lineTo(TPoint a, TLinkPoint* p) {
        TPoint at;
        p->GetPosition(at);
        auto* l = AddLine(f, a, at);
        l->EnsureLinkPoints();
        l->LinkPoints()->Items(1)->AnchorTo(p);
        return l;
    }
};

struct TCase {
    const char* name;
    std::function<void(AnchorsKept&)> run;
};

} // namespace

TEST_F(AnchorsKept, EveryOperationLeavesTheEndsOnTheirAnchors) {
    const std::vector<TCase> cases = {
        // A block 41 high carries its middle point on a half unit, which
        // rounds to the even unit: shifted by an odd step, the point moves
        // a unit more or less than the line moved with it.
        {"the page shifted into view by an odd step",
         [](AnchorsKept& t) {
             TDiagramBlock* b = AddLinkedBlock(t.f, Rect(200, 100, 260, 141));
             t.lineTo(Point(400, 300), b->LinkPoints()->Items(0));
             TDiagramBlock* other = t.block(Rect(500, 50, 540, 80));
             other->MoveBy(0, -57);
             t.d.UpdateScrollRange();
             EXPECT_EQ(other->Top(), 0) << "the page came down by 7";
         }},
        // The same shift, made as the page is read.
        {"a page read with a control above the top",
         [](AnchorsKept& t) {
             TDiagramBlock* b = AddLinkedBlock(t.f, Rect(200, 100, 260, 141));
             t.lineTo(Point(400, 300), b->LinkPoints()->Items(0));
             t.block(Rect(500, -7, 540, 23));
             LoadText(t.d, SaveText(t.d));
             ASSERT_EQ(t.d.DControlCount(), 3);
             TRect r;
             t.d.GetDControl(2)->GetBoundsRect(r);
             EXPECT_EQ(r.Top, 0) << "the page came down by 7";
         }},
        // The line is copied without the block it hangs on; the block
        // moves before the paste.
        {"a line pasted onto a block moved since it was copied",
         [](AnchorsKept& t) {
             TDiagramBlock* b = AddLinkedBlock(t.f, Rect(200, 100, 260, 140));
             TDiagramLine* l = t.lineTo(Point(400, 300), b->LinkPoints()->Items(1));
             l->SetSelected(true);
             t.d.CopyToClipboard();
             t.d.UnselectAll();
             b->MoveBy(-30, 25);
             t.d.PasteFromClipboard();
             ASSERT_EQ(t.d.DControlCount(), 3);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        d.Clear();
        c.run(*this);
        ExpectEndsOnAnchors(d);
    }
}
