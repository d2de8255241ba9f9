// How the canvas paints itself: the pipeline for the window and for export
// surfaces, the rulers, the move snapshot and the scroll range.
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <cmath>
#include <sched.h>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGestures.h"
#include "diagram/DiagramMemo.h"
#include "diagram/DiagramRulers.h"
#include "diagram/GdipClasses.h"
#include "diagram/GroupBlock.h"
#include "diagram/HopIndex.h"
#include "diagram/PaintRound.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiObjects.h"
#include "platform/GpGraphics.h"
#include "platform/ScopeExit.h"
#include "platform/Screen.h"
#include "platform/SysUtils.h"

namespace {
bool isLine(const TDiagramControl* c) {
    return dynamic_cast<const TCustomDiagramLine*>(c);
}

TRect zoomedExtent(TDiagramControl* c, double zoom) {
    TRect e;
    c->GetExtentRect(e);
    return Rect(int(Round(e.Left * (long double)zoom)), int(Round(e.Top * (long double)zoom)),
                int(Round(e.Right * (long double)zoom)), int(Round(e.Bottom * (long double)zoom)));
}

// The shift that brings a zoomed extent starting at minZoomed back to 0,
// in diagram units: rounding up, so nothing is left below 0.
int unitsFromZoomed(int minZoomed, double zoom) {
    if (minZoomed >= 0) return 0;
    return int(std::ceil(-minZoomed / (long double)zoom - 1e-9L));
}
} // namespace

void TDiagram::PaintForTarget(TCanvas& canvas, TPaintTarget target, TPoint offset) {
    // Target, offset and area hold for this one call: the window never sees
    // an export's.
    TemporaryChange<TPaintTarget> targetFor(paintTarget_, target);
    TemporaryChange<TPoint> offsetFor(paintOffset_, target == ptScreen ? TPoint{0, 0} : offset);
    TemporaryChange<TRect> areaFor(exportArea_, canvas.ClipRect());
    TDiagram::paintPipeline(canvas);
}

void TDiagram::Paint() {
    TCanvas& canvas = *Canvas();
    TemporaryChange<TCanvas*> windowFor(windowCanvas_, &canvas);
    TemporaryChange<std::optional<TRegion>> clipFor(windowClip_, canvas.ClipRegion());
    PaintForTarget(canvas, ptScreen);
}

TRect TDiagram::GetPaintRect(TCanvas& canvas) const {
    // A window paint of an invalidated part only is clipped to it, and is
    // otherwise the whole paint: the same controls, the same gradient bands.
    if (paintTarget_ == ptScreen && &canvas == windowCanvas_) return ClientRect();
    if (paintTarget_ == ptScreen) return canvas.ClipRect();
    // The export's own surface: the window's size has nothing to do with it.
    return exportArea_;
}

bool TDiagram::meetsPaintArea(TCanvas& canvas, TDiagramControl* control, TRect& client) {
    TRect bounds;
    control->GetBoundsRect(bounds);
    client = CanvasToClientRect(bounds);
    const TRect area = GetPaintRect(canvas);
    // Touching edges count as meeting.
    return !(client.Left > area.Right || client.Right < area.Left || client.Top > area.Bottom ||
             client.Bottom < area.Top);
}

void TDiagram::PaintDControl(TCanvas& canvas, TDiagramControl* control) {
    if (!control->IsDrawable()) return;
    control->BeforePaint(canvas);
    TRect client;
    if (!meetsPaintArea(canvas, control, client)) return;
    // A part of the window painted again: a control known to draw elsewhere
    // would change none of its pixels.
    if (&canvas == windowCanvas_ && windowClip_) {
        TRect area, meet;
        if (PaintedArea(control, area) && !IntersectRect(meet, area, windowClip_->Bounds())) return;
    }
    if (!paintRound_) {
        control->PaintControl(canvas, client, paintGraphics_);
        return;
    }
    paintRound_->Draw(control, [&] { control->PaintControl(canvas, client, paintGraphics_); });
}

bool TDiagram::FreedWhilePainting(const TDiagramControl* control) const {
    return paintRound_ && paintRound_->Freed(control);
}

void TDiagram::abandonIfGone(const TDiagramControl* control) const {
    if (paintRound_ && paintRound_->Gone(control)) throw TPaintAbandoned{};
}

namespace {
// As many threads as processors this process may run on, counted once (a
// process confined to one gets no helpers: they would only wait for each
// other).
size_t decodeThreads() {
    static const size_t count = [] {
        size_t processors = std::thread::hardware_concurrency();
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            processors = size_t(CPU_COUNT(&allowed));
        return std::max<size_t>(processors, 1);
    }();
    return count;
}
} // namespace

void TDiagram::decodePicturesAhead(TCanvas& canvas) {
    // A page just opened holds several photographs still in their file
    // bytes; decoding them one by one as the blocks paint makes the user
    // wait for the sum, side by side for the longest.
    if (decodeThreads() < 2) return;
    std::vector<const TDgrGraphic*> pending;
    for (TDiagramControl* c : controls_) {
        TRect client;
        if (auto* block = dynamic_cast<TCustomDiagramBlock*>(c);
            block && c->IsDrawable() && meetsPaintArea(canvas, c, client))
            block->UndecodedPictures(pending);
    }
    // A graphic listed twice would be decoded by two threads at once.
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    if (pending.size() < 2) return;
    const size_t threads = std::min(decodeThreads(), pending.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < pending.size();)
            pending[i]->GetImage();
    };
    std::vector<std::future<void>> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.push_back(std::async(std::launch::async, work));
    work();
    for (auto& h : helpers)
        h.get();
}

void TDiagram::paintPipeline(TCanvas& canvas) {
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{painting_};
    painting_ = true;
    TemporaryChange<uint64_t> passFor(paintPass_, ++paintPasses_);
    THopIndex hops(*this);
    TemporaryChange<THopIndex*> hopsFor(paintHopIndex_, &hops);
    TPaintRound round(paintRound_, hops);
    TemporaryChange<TPaintRound*> roundFor(paintRound_, &round);
    gp::Graphics graphics(canvas);
    struct Lend {
        gp::Graphics*& slot;
        ~Lend() { slot = nullptr; }
    } lend{paintGraphics_};
    paintGraphics_ = &graphics;
    static const gp::SmoothingMode smoothing[] = {gp::SmoothingModeAntiAlias, gp::SmoothingModeNone,
                                                  gp::SmoothingModeHighSpeed,
                                                  gp::SmoothingModeHighQuality};
    graphics.SetSmoothingMode(smoothing[smoothMode_]);
    static const gp::TextRenderingHint hints[] = {gp::TextRenderingHintAntiAlias,
                                                  gp::TextRenderingHintAntiAliasGridFit,
                                                  gp::TextRenderingHintSystemDefault,
                                                  gp::TextRenderingHintSingleBitPerPixel,
                                                  gp::TextRenderingHintSingleBitPerPixelGridFit,
                                                  gp::TextRenderingHintClearTypeGridFit};
    graphics.SetTextRenderingHint(hints[textRenderingMode_]);

    const bool screen = paintTarget_ == ptScreen;
    // The window shows the same pictures at the same size paint after paint;
    // an export is drawn once and keeps nothing.
    graphics.SetKeepScaledPictures(screen);
    // Right after a zoom the window shows its pictures stretched from the
    // copies kept at the last scale; they are made again for the new one
    // when the zoom rests (Rested).
    const bool window = screen && Painting();
    graphics.SetApproximateScaledPictures(window && zoomSettling_);
    // The move snapshot is a picture of the window: never part of an export.
    const bool snapshot = useSnapshot_ && screen;
    if (snapshot) {
        canvas.Draw(0, 0, *moveSnapshot_);
    } else {
        canvas.Brush()->SetStyle(bsSolid);
        if (screen) {
            canvas.Brush()->SetColor(Color());
            canvas.FillRect(GetPaintRect(canvas));
        } else {
            canvas.Brush()->SetColor(exportColor_);
            canvas.FillRect(canvas.ClipRect());
        }
        if (OnBeforePaint) OnBeforePaint(this, &canvas);
        if (background_->Visible()) background_->Paint(canvas);
        if (screen) {
            // The rulers are drawn again over the controls (below), hiding
            // all of this drawing but the grid they draw across the page.
            if (snapGrid_->Visible() && snapGrid_->Style() == gsRuler)
                PaintRulers(canvas, true);
            else
                layoutRulers();
            if (snapGrid_->Visible() && snapGrid_->Style() != gsRuler) snapGrid_->Paint(canvas);
            if (pageLines_->Visible()) pageLines_->Paint(canvas);
        }
    }

    graphics.ResetTransform();
    if (screen) {
        graphics.ScaleTransform(float(zoomFactor_), float(zoomFactor_), gp::MatrixOrderAppend);
        graphics.TranslateTransform(float(-horzScrollBar_->Position()),
                                    float(-vertScrollBar_->Position()), gp::MatrixOrderAppend);
        const TPoint ro = GetRulerOffset();
        graphics.TranslateTransform(float(ro.X), float(ro.Y), gp::MatrixOrderAppend);
    } else {
        graphics.TranslateTransform(float(paintOffset_.X), float(paintOffset_.Y));
        graphics.ScaleTransform(float(zoomFactor_), float(zoomFactor_), gp::MatrixOrderAppend);
    }

    // The controls as they stand now: what a handler of the paint frees or
    // takes off the canvas is passed over, what it adds waits for the next
    // paint.
    const std::vector<TDiagramControl*> order(controls_.begin(), controls_.end());
    const auto kept = [&round](TDiagramControl* c) { return !round.Gone(c); };
    if (!snapshot) {
        decodePicturesAhead(canvas);
        if (paintLinesFirst_) {
            for (TDiagramControl* c : order)
                if (kept(c) && isLine(c)) PaintDControl(canvas, c);
            for (TDiagramControl* c : order)
                if (kept(c) && !isLine(c)) PaintDControl(canvas, c);
        } else {
            for (TDiagramControl* c : order)
                if (kept(c)) PaintDControl(canvas, c);
        }
    }
    for (TDiagramControl* c : order)
        if (kept(c) && c->IsDrawable()) round.Draw(c, [&] { c->DrawLinkPoints(canvas, true); });
    if (screen)
        for (TDiagramControl* c : selection_)
            if (c->IsDrawable()) c->DrawHandles(canvas);
    // The frame of a group selection is editing furniture like the handles
    // above: an export leaves it out.
    if (screen && IsGroupSelection() && !hideSelectionFrame_) selectionBlock_->DrawHandles(canvas);

    if (window && zoomSettling_) {
        if (graphics.DrewApproximately())
            RestartRestTimer(kZoomRestMilliseconds);
        else
            zoomSettling_ = false; // this frame is already the exact one
    }

    if (!snapshot && screen) {
        PaintRulers(canvas, false);
        if (OnAfterPaint) OnAfterPaint(this, &canvas);
    } else if (!snapshot && OnAfterPaint) {
        OnAfterPaint(this, &canvas);
    }
}

void TDiagram::layoutRulers() {
    for (TDiagramRuler* r : {topRuler_.get(), leftRuler_.get()}) {
        r->SetGridColor(snapGrid_->Pen()->Color());
        r->UpdateSize();
    }
}

void TDiagram::PaintRulers(TCanvas& canvas, bool drawGrid) {
    layoutRulers();
    const TPoint ro = GetRulerOffset();
    // A ruler without its grid draws inside its band (its size holds its
    // labels; what runs into the corner is covered below): a paint clipped
    // away from there leaves it out.
    const TRect clip = canvas.ClipRect();
    const auto reaches = [&](const TRect& band) {
        TRect meet;
        return drawGrid || IntersectRect(meet, band, clip);
    };
    const TRect top = Rect(ro.X, 0, ClientWidth(), topRuler_->Size());
    const TRect left = Rect(0, ro.Y, leftRuler_->Size(), ClientHeight());
    if (topRuler_->Visible() && reaches(top))
        topRuler_->Paint(canvas, top, drawGrid, ClientHeight(), horzScrollBar_->Position());
    if (leftRuler_->Visible() && reaches(left))
        leftRuler_->Paint(canvas, left, drawGrid, ClientWidth(), vertScrollBar_->Position());
    if (topRuler_->Visible() && leftRuler_->Visible()) {
        const int lw = leftRuler_->Size(), th = topRuler_->Size();
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(topRuler_->Color());
        canvas.FillRect(Rect(0, 0, lw, th));
        canvas.Pen()->SetStyle(psSolid);
        canvas.Pen()->SetWidth(1);
        canvas.Pen()->SetColor(topRuler_->TickColor());
        canvas.MoveTo(lw, 0);
        canvas.LineTo(lw, th);
        canvas.Pen()->SetColor(leftRuler_->TickColor());
        canvas.LineTo(-1, th);
    }
}

bool TDiagram::drawingHooked() const {
    return OnDrawBlock || OnAfterDrawBlock || OnDrawShape || OnDrawLinkPoint || OnBeforePaint ||
           OnAfterPaint;
}

bool TDiagram::PaintedArea(TDiagramControl* control, TRect& area) {
    auto* b = dynamic_cast<TCustomDiagramBlock*>(control);
    if (!b || drawingHooked() || b->Angle() != 0 || IsGroupBlock(b) || b->IsGroupMember() ||
        b->IsGrouped() || selectionMode_ == slmGroup)
        return false;
    const auto& text = b->paintedText_;
    const TPoint scroll{horzScrollBar_->Position(), vertScrollBar_->Position()};
    if (!text.known || text.zoom != zoomFactor_ || !(text.scroll == scroll) ||
        !(text.rulers == GetRulerOffset()))
        return false;
    const auto near = [&](TPoint p, int reach) {
        p = CanvasToClient(p);
        UnionRect(area, area, Rect(p.X - reach, p.Y - reach, p.X + reach + 1, p.Y + reach + 1));
    };
    // What the layers paint (shape, pen with its miters, shadow), as the
    // export's extent counts it, and a pixel of smoothing around.
    const float onePixel = zoomFactor_ > 0 ? float(1 / zoomFactor_) : 1.0f;
    TRect r = CanvasToClientRect(b->GetPaintedRect(onePixel));
    area = Rect(std::min(r.Left, r.Right) - 2, std::min(r.Top, r.Bottom) - 2,
                std::max(r.Left, r.Right) + 2, std::max(r.Top, r.Bottom) + 2);
    // Link points and handles reach 4 pixels around their place, the line
    // to the turning handle starts at the turning centre.
    for (int i = 0; i < b->LinkPoints()->Count(); ++i) {
        TPoint p;
        b->LinkPoints()->Items(i)->GetPosition(p);
        near(p, 6);
    }
    for (int i = 0; i < b->Handles()->Count(); ++i) {
        TPoint p;
        b->Handles()->Items(i)->GetPosition(p);
        near(p, 6);
    }
    const TPointX centre = b->GetRotationCenter();
    near(Point(int(std::lround(centre.X)), int(std::lround(centre.Y))), 2);
    UnionRect(area, area, text.area);
    return true;
}

void TDiagram::DrawXorDottedRect(TCanvas& canvas, const TRect& rect) {
    TPen pen;
    pen.Assign(canvas.Pen());
    TBrush brush;
    brush.Assign(canvas.Brush());
    try {
        canvas.Brush()->SetStyle(bsClear);
        canvas.Pen()->SetMode(pmNot);
        canvas.Pen()->SetStyle(psDot);
        canvas.Rectangle(rect);
    } catch (...) {
        canvas.SetPen(&pen);
        canvas.SetBrush(&brush);
        throw;
    }
    canvas.SetPen(&pen);
    canvas.SetBrush(&brush);
}

void TDiagram::Rested() {
    if (!zoomSettling_) return;
    zoomSettling_ = false;
    Redraw();
}

void TDiagram::TakeMoveSnapshot() {
    // A move starts right after the press has painted the window: while its
    // back buffer still shows exactly that paint, it is the snapshot (only a
    // group selection's frame, which the snapshot leaves out, would differ),
    // and the whole page need not be painted a second time.
    // The pixels are shared: a press that moves nothing copies none.
    if (!useSnapshot_ && !IsGroupSelection() && SharePaintedBuffer(*moveSnapshot_)) {
        useSnapshot_ = snapshotShared_ = true;
        return;
    }
    if (moveSnapshot_->Width() != ClientWidth() || moveSnapshot_->Height() != ClientHeight())
        moveSnapshot_->SetSize(ClientWidth(), ClientHeight());
    hideSelectionFrame_ = true;
    try {
        PaintTo(*moveSnapshot_->Canvas(), ptScreen);
    } catch (...) {
        hideSelectionFrame_ = false;
        throw;
    }
    hideSelectionFrame_ = false;
    useSnapshot_ = true;
}

void TDiagram::ReleaseMoveSnapshot() {
    useSnapshot_ = false;
    // Shared pixels let go, or the window's next paint would copy them all.
    if (snapshotShared_) moveSnapshot_->SetSize(0, 0);
    snapshotShared_ = false;
}

void TDiagram::UpdateScrollBars() {
    if (scrollBarsUpdating_) return;
    scrollBarsUpdating_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{scrollBarsUpdating_};
    TDiagramScrollBar& h = *horzScrollBar_;
    TDiagramScrollBar& v = *vertScrollBar_;
    if (v.Range() > v.ControlSize(false, false)) {
        h.Update(false, true);
        v.Update(true, false);
    } else if (h.Range() > h.ControlSize(false, false)) {
        v.Update(false, true);
        h.Update(true, false);
    } else {
        v.Update(false, false);
        h.Update(true, false);
    }
}

void TDiagram::UpdateScrollRange() {
    if (redrawLock_ > 0 || !horzScrollBar_ || !HasParentWindow()) return;
    // Inside an operation the range is set once, as its step finishes: after
    // what hangs on the changed controls followed, before the groups are
    // measured and a word is said.
    if (changeStep_.SetRangeAtFinish()) return;
    setScrollRange();
}

bool TDiagram::carriedByGroup(const TDiagramControl* c) const {
    // A group being freed leaves the canvas before it lets its members go:
    // until then they move themselves, or a shift that left them behind
    // would be asked for again and again.
    return c->IsGroupMember() && c->ParentGroup()->Diagram() == this;
}

void TDiagram::setScrollRange() {
    if (redrawLock_ > 0 || !horzScrollBar_ || !HasParentWindow()) return;
    const TPoint ro = GetRulerOffset();
    int W = ClientWidth() - ro.X, H = ClientHeight() - ro.Y;
    int maxR = 0, maxB = 0, minL = 0, minT = 0;
    for (TDiagramControl* c : controls_) {
        if (!c->IsDrawable() || IsGroupBlock(c)) continue;
        const TRect e = zoomedExtent(c, zoomFactor_);
        W = std::max(W, e.Right + 1);
        H = std::max(H, e.Bottom + 1);
        maxR = std::max(maxR, e.Right + 1);
        maxB = std::max(maxB, e.Bottom + 1);
        minL = std::min(minL, e.Left);
        minT = std::min(minT, e.Top);
    }
    // How far the content moves, in zoomed pixels: all the way out of
    // negative coordinates, unless that would carry a control past the range
    // a page is stored in. A page wider than that range then keeps its shape
    // and leaves its far side where it was.
    int shiftX = -minL, shiftY = -minT;
    TPoint step{0, 0};
    if (minL < 0 || minT < 0) {
        // The extents are zoomed; the controls move in diagram units.
        std::vector<TDiagramControl*> moving;
        for (TDiagramControl* c : controls_)
            if (!carriedByGroup(c)) moving.push_back(c);
        const int dx = unitsFromZoomed(minL, zoomFactor_);
        const int dy = unitsFromZoomed(minT, zoomFactor_);
        step = StepWithinRange(moving, dx, dy);
        if (step.X != dx) shiftX = int(Round(step.X * (long double)zoomFactor_));
        if (step.Y != dy) shiftY = int(Round(step.Y * (long double)zoomFactor_));
    }
    if (step.X != 0 || step.Y != 0) {
        const std::vector<TDiagramControl*> all(controls_.begin(), controls_.end());
        // The shift and the following are one step: a join keeps its place
        // on its anchor. The moves are announced once everything followed.
        changeStep_.Run([&] {
            // The moves are silent, one by one: the page hears of the shift
            // once.
            PageChanged();
            BeginMoveStep();
            ScopeExit endStep([this] { EndMoveStep(); });
            BeginStreaming();
            ScopeExit endStreaming([this] { EndStreaming(); });
            changeStep_.HoldThenFollow(all, [&] {
                BeginUpdate();
                ScopeExit endUpdate([this] { EndUpdate(); });
                for (TDiagramControl* c : controls_)
                    if (!carriedByGroup(c)) c->MoveBy(step.X, step.Y);
                return std::vector<TDiagramControl*>(controls_.begin(), controls_.end());
            });
            endsBackOnAnchors();
        });
    }
    if (autoPage_) {
        const TPrinterScale s = CalcPrinterScale();
        float pw = s.X > 0 ? float(PageWidth() / s.X) : float(PageWidth());
        float ph = s.Y > 0 ? float(PageHeight() / s.Y) : float(PageHeight());
        pw *= float(zoomFactor_);
        ph *= float(zoomFactor_);
        if (pw > 0 && ph > 0) {
            horzScrollBar_->SetRange(
                ro.X + int(Round((Trunc(maxR / pw) + 1) * (long double)pw + 0.05L * pw)));
            vertScrollBar_->SetRange(
                ro.Y + int(Round((Trunc(maxB / ph) + 1) * (long double)ph + 0.05L * ph)));
        }
    } else if (autoScroll_) {
        horzScrollBar_->SetRange(ro.X + W + shiftX);
        vertScrollBar_->SetRange(ro.Y + H + shiftY);
    }
    horzScrollBar_->SetPosition(horzScrollBar_->Position() + shiftX);
    vertScrollBar_->SetPosition(vertScrollBar_->Position() + shiftY);
    UpdateScrollBars();
}

void TDiagram::endsBackOnAnchors() {
    // A link point halfway between two units rounds to the even one: a block
    // shifted by an odd step carries it a unit more or less than the lines
    // shifted with it, which take their ends back to it (also while a page
    // is read). A line hanging on such a line takes its turn at the next
    // pass; a ring whose ends never agree still ends.
    for (int pass = 0; pass < 8; ++pass) {
        bool moved = false;
        const std::vector<TDiagramControl*> all(controls_.begin(), controls_.end());
        for (TDiagramControl* c : all)
            if (auto* line = dynamic_cast<TCustomDiagramLine*>(c); line && controls_.Contains(c))
                moved = line->EndsBackOnAnchors() || moved;
        if (!moved) return;
    }
}

void TDiagram::KeepInBounds() {
    KeepInRange();
    if (canMoveOutOfBounds_ || redrawLock_ > 0 || !HasParentWindow()) return;
    int minL = 0, minT = 0;
    for (TDiagramControl* c : controls_) {
        if (!c->IsDrawable() || IsGroupBlock(c)) continue;
        const TRect e = zoomedExtent(c, zoomFactor_);
        minL = std::min(minL, e.Left);
        minT = std::min(minT, e.Top);
    }
    if (minL >= 0 && minT >= 0) return;
    std::vector<TDiagramControl*> selected;
    for (TDiagramControl* c : controls_)
        if (!c->IsGroupMember() && c->Selected()) selected.push_back(c);
    // Measured over the whole page, the way back may be longer than the room
    // the selection has before the far edge of the range.
    const TPoint step = StepWithinRange(selected, unitsFromZoomed(minL, zoomFactor_),
                                        unitsFromZoomed(minT, zoomFactor_));
    if (step.X != 0 || step.Y != 0) shiftControls(selected, step.X, step.Y);
}

void TDiagram::shiftControls(const std::vector<TDiagramControl*>& controls, int dx, int dy) {
    // The shift and the following are one step: a join keeps its place on
    // its anchor. The moves are announced once everything followed.
    changeStep_.Run([&] {
        // The moves are silent, one by one: the page hears of the shift
        // once.
        PageChanged();
        BeginMoveStep();
        ScopeExit endStep([this] { EndMoveStep(); });
        changeStep_.HoldThenFollow(controls, [&] {
            {
                BeginStreaming();
                BeginUpdate();
                ScopeExit end([this] {
                    EndUpdate();
                    EndStreaming();
                });
                for (TDiagramControl* c : controls)
                    if (controls_.Contains(c)) c->MoveBy(dx, dy);
            }
            return std::vector<TDiagramControl*>(controls_.begin(), controls_.end());
        });
    });
}

void TDiagram::PaintWindow() {
    TCustomControl::PaintWindow();
    // The cell under the editor may have moved with the scene (scrolling,
    // zoom, a drag). Placing the editor repaints only the editor and
    // presents the finished buffer; it never asks the canvas to paint again.
    if (IsEditing()) {
        editor_->UpdateBounds();
        editor_->Invalidate();
    }
}

void TDiagram::UpdateWindowFrame() {
    if (borderStyle_ != bsSingle)
        SetWindowFrame(wfNone, borderColor_);
    else
        SetWindowFrame(Ctl3D() ? wfSunken : wfSingle, borderColor_);
}

void TDiagram::Ctl3DChanged() {
    UpdateWindowFrame();
    UpdateScrollBars();
    Invalidate();
}

void TDiagram::ShowScrollBar(TScrollBarKind kind, bool shown, int max, int page, int position) {
    // Qt's bars take a thickness, a track colour and a least thumb length.
    // The flat and hot-tracking modes of Style have no counterpart in the
    // platform's bars, which always draw in the application's style.
    const TDiagramScrollBar* bar = kind == sbVertical ? vertScrollBar_.get() : horzScrollBar_.get();
    SetScrollBarLook(kind, bar->Size(), bar->Color(), bar->ThumbSize());
    SetScrollInfo(kind, 0, max, page, position);
    SetScrollBarShown(kind, shown);
}

void TDiagram::ScrollPositionChanged(TScrollBarKind kind) {
    SetScrollPos(kind, (kind == sbVertical ? vertScrollBar_ : horzScrollBar_)->Position());
    Invalidate();
}

void TDiagram::ScrollBarMessage(TScrollBarKind kind, TScrollCode code, int pos) {
    (kind == sbVertical ? vertScrollBar_ : horzScrollBar_)->ScrollMessage(code, pos);
}

bool TDiagram::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
    // Nothing scrolls under feedback drawn on the window.
    if (gesture_ && gesture_->Live()) return false;
    TDiagramScrollBar* bar = mouseWheelMode_ == mwHorizontal ? horzScrollBar_.get()
                             : mouseWheelMode_ == mwVertical ? vertScrollBar_.get()
                                                             : nullptr;
    if (!bar) return false;
    bar->SetPosition(bar->Position() + bar->Increment());
    ScrollPositionChanged(bar->Kind());
    Redraw();
    return true;
}

bool TDiagram::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
    if (gesture_ && gesture_->Live()) return false;
    TDiagramScrollBar* bar = mouseWheelMode_ == mwHorizontal ? horzScrollBar_.get()
                             : mouseWheelMode_ == mwVertical ? vertScrollBar_.get()
                                                             : nullptr;
    if (!bar) return false;
    bar->SetPosition(bar->Position() - bar->Increment());
    ScrollPositionChanged(bar->Kind());
    Redraw();
    return true;
}

void TDiagram::Resize() {
    TCustomControl::Resize();
    // A bar that appears while the bars are laid out narrows the client
    // area; the layout in progress already counts it, and measuring the
    // range again from inside would drop the shift it is applying.
    if (!scrollBarsUpdating_) UpdateScrollRange();
}

void TDiagram::RulerChanged() {
    snapGrid_->UpdateFromRulers();
}

int TDiagram::GetScreenDPI() const {
    return ignoreScreenDPI_ ? 96 : ScreenPixelsPerInch();
}

bool TDiagram::HintShow(TPoint pos, std::string& hint, TRect& cursorRect) {
    TDiagramControl* c = FindDControlAt(ClientToCanvas(pos), false, sfNoGroupBlocks);
    if (!c || !c->ShowHint()) return false;
    hint = c->Hint();
    TRect e;
    c->GetExtentRect(e);
    // The window measures the rest area in client pixels.
    cursorRect = CanvasToClientRect(e);
    return true;
}
