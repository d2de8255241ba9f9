// Selecting, unselecting and bringing to the front paint the window again,
// in part where the canvas knows the part to be enough: what the window
// shows afterwards is, pixel for pixel, what a whole paint shows.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include "LineFixtures.h"
#include "ShownCanvas.h"
#include "ShownWindow.h"
#include "platform/Canvas.h"

namespace {

struct PartRepaint : ShownCanvas {
    // From a whole paint, change paints what it paints; the window then
    // shows what a whole paint shows.
    void expectShowsTheWhole(const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        d.Invalidate();
        d.Repaint();
        change();
        d.Update();
        const QImage after = ShownFrame(d);
        ASSERT_FALSE(after.isNull()) << "the change left a paint pending";
        d.Invalidate();
        d.Repaint();
        EXPECT_TRUE(after == ShownFrame(d));
    }
    // An opaque block.
    TDiagramBlock* box(TRect r, TColor color) {
        TDiagramBlock* b = block(r);
        b->SetColor(color);
        return b;
    }
};

// A handler draws marks away from its block: one on empty page that shows
// whether the block is selected, one under a block painted after it.
TEST_F(PartRepaint, ADrawingHandlerHasTheWholeWindowPaintedAgain) {
    TDiagramBlock* hooked = box(Rect(100, 100, 200, 180), clYellow);
    hooked->LinkPoints()->AddLinkPoint(100, 50, aoRight);
    box(Rect(300, 100, 420, 200), clBlue);
    const TRect onPage = d.CanvasToClientRect(Rect(500, 300, 540, 340));
    const TRect underCover = d.CanvasToClientRect(Rect(330, 130, 370, 170));
    const auto mark = [&](TCanvas* canvas) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(hooked->IsSelected() ? clRed : clLime);
        canvas->FillRect(onPage);
        canvas->FillRect(underCover);
    };
    const auto forBlock = [&](TCustomDiagramBlock* b, TCanvas* canvas) {
        if (b == hooked) mark(canvas);
    };
    struct Hook {
        const char* name;
        std::function<void()> assign;
    };
    const Hook hooks[] = {
        {"OnDrawBlock",
         [&] {
             d.OnDrawBlock = [&](TObject*, TCustomDiagramBlock* b, TCanvas* c, TRect, bool&) {
                 forBlock(b, c);
             };
         }},
        {"OnAfterDrawBlock",
         [&] {
             d.OnAfterDrawBlock = [&](TObject*, TCustomDiagramBlock* b, TCanvas* c, TRect, bool&) {
                 forBlock(b, c);
             };
         }},
        {"OnDrawShape",
         [&] {
             d.OnDrawShape = [&](TObject*, TCustomDiagramBlock* b, TCanvas* c, TRect, double,
                                 bool&) { forBlock(b, c); };
         }},
        {"OnDrawLinkPoint",
         [&] {
             d.OnDrawLinkPoint = [&](TObject*, TCanvas* c, TLinkPoint* lp, TPoint, bool&) {
                 if (lp->DControl() == hooked) mark(c);
             };
         }},
        {"OnBeforePaint", [&] { d.OnBeforePaint = [&](TObject*, TCanvas* c) { mark(c); }; }},
        {"OnAfterPaint", [&] { d.OnAfterPaint = [&](TObject*, TCanvas* c) { mark(c); }; }},
    };
    for (const Hook& hook : hooks) {
        SCOPED_TRACE(hook.name);
        hook.assign();
        d.UnselectAll();
        d.SendToBack(hooked);
        expectShowsTheWhole("selected", [&] { hooked->SetSelected(true); });
        expectShowsTheWhole("unselected", [&] { d.UnselectAll(); });
        expectShowsTheWhole("brought to the front", [&] { hooked->BringToFront(); });
        d.OnDrawBlock = d.OnAfterDrawBlock = nullptr;
        d.OnDrawShape = nullptr;
        d.OnDrawLinkPoint = nullptr;
        d.OnBeforePaint = d.OnAfterPaint = nullptr;
    }
}

// What a line or a turned block paints is not known short of painting it:
// brought out from under a block, it has the whole window painted again.
TEST_F(PartRepaint, ALineOrATurnedBlockBroughtToTheFront) {
    struct Case {
        const char* what;
        std::function<TDiagramControl*()> make;
    };
    const Case cases[] = {
        {"a line",
         [&]() -> TDiagramControl* {
             auto* l = AddLine<TDiagramLine>(f, Point(60, 140), Point(460, 160));
             l->Pen()->SetWidth(5);
             l->Pen()->SetColor(clRed);
             return l;
         }},
        {"a turned block",
         [&]() -> TDiagramControl* {
             TDiagramBlock* b = box(Rect(150, 110, 350, 190), clRed);
             b->SetAngle(30);
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDiagramControl* under = c.make();
        TDiagramBlock* cover = box(Rect(200, 80, 300, 240), clBlue);
        under->SetSelected(true);
        expectShowsTheWhole("brought to the front", [&] { under->BringToFront(); });
        d.FreeDControl(cover);
        d.FreeDControl(under);
    }
}

} // namespace
