/*
 * Keeps one canvas scroll bar's settings and scroll position, and turns window scroll messages
 * into position changes. Most setters store a value and then call the canvas's UpdateScrollBars.
 * Update measures the client extent with ControlSize, derives CalcRange (how far the position may
 * go) and passes range, page and position to the window. ScrollMessage moves the position through
 * moveBy, which clamps it via SetPosition and tells the canvas which bar scrolled. The two bars
 * depend on each other: ControlSize reads the other bar's Shown and Size to allow for the space it
 * takes.
 */
#include "diagram/DiagramScrollBar.h"

#include <algorithm>

#include "diagram/DiagramCanvas.h"
#include "platform/Clock.h"
#include "platform/CustomControl.h"

// Style names in the order of the TScrollBarStyle values, used to stream the Style property by
// name.
const TEnumInfo ScrollBarStyleInfo("TScrollBarStyle", {"ssRegular", "ssFlat", "ssHotTrack"});

// Used by ControlSize when the other bar has no Size of its own.
int SystemScrollBarSize() {
    return TCustomControl::SystemScrollBarThickness();
}

namespace {
// What a page may set a bar to. Positions and ranges are zoomed pixels: up
// to the largest zoom (10) times a page's extent on both sides of 0.
constexpr int kMaxScroll = 64 * MaxStoredMagnitude;
// Thickness and thumb length of a bar, in pixels.
constexpr int kMaxBarSize = 1000;
} // namespace

// Describes the streamed properties for the property system: accessor pairs, defaults and limits,
// and, for Increment and Range, a predicate that decides whether they are stored.
const TClass& TDiagramScrollBar::StaticClass() {
    using S = TDiagramScrollBar;
    static const TClass c =
        DescribeClass<S>("TDiagramScrollBar", &TPersistent::StaticClass(), [](auto& p) {
            p.Mapped("Color", ColorIdents, &S::Color, &S::SetColor).Default(clBtnHighlight);
            // Increment is stored only when Smooth is off; for smooth bars Update recomputes it
            // from the page step.
            p.Integer("Increment", &S::Increment, &S::SetIncrement)
                .Default(8)
                .Limits(1, 32767)
                .Stored(&S::incrementStored);
            p.Integer("Margin", &S::Margin, &S::SetMargin).Default(0);
            p.Boolean("ParentColor", &S::ParentColor, &S::SetParentColor).Default(true);
            p.Integer("Position", &S::Position, &S::SetPosition).Default(0).Limits(0, kMaxScroll);
            // Whether Range is stored depends on the canvas's automatic sizing; see rangeStored.
            p.Integer("Range", &S::Range, &S::SetRange)
                .Default(0)
                .Stored(&S::rangeStored)
                .Limits(0, kMaxScroll);
            p.Boolean("Smooth", &S::Smooth, &S::SetSmooth).Default(false);
            p.Integer("Size", &S::Size, &S::SetSize).Default(0).Limits(0, kMaxBarSize);
            p.Enum("Style", ScrollBarStyleInfo, &S::Style, &S::SetStyle).Default(ssRegular);
            p.Integer("ThumbSize", &S::ThumbSize, &S::SetThumbSize)
                .Default(0)
                .Limits(0, kMaxBarSize);
            p.Boolean("Tracking", &S::Tracking, &S::SetTracking).Default(false);
            p.Boolean("Visible", &S::Visible, &S::SetVisible).Default(true);
        });
    return c;
}

TDiagramScrollBar::TDiagramScrollBar(TDiagram* canvas, TScrollBarKind kind)
    : canvas_(canvas), kind_(kind) {}

// Without a canvas, or when the canvas has neither AutoScroll nor AutoPage on, the range is
// written; otherwise it is left out.
bool TDiagramScrollBar::rangeStored() const {
    return !canvas_ || (!canvas_->AutoScroll() && !canvas_->AutoPage());
}

void TDiagramScrollBar::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TDiagramScrollBar*>(source);
    if (!s) return TPersistent::Assign(source);
    SetVisible(s->visible_);
    // SetPosition clamps to the CalcRange current at the time of the call, except during a
    // streaming load, so a copied position above it is cut down.
    SetRange(s->range_);
    SetPosition(s->position_);
    SetIncrement(s->increment_);
}

// Marks the bar for recomputation, which Update clears, and asks the canvas to rebuild its bars.
void TDiagramScrollBar::changed() {
    updateNeeded_ = true;
    if (canvas_) canvas_->UpdateScrollBars();
}

void TDiagramScrollBar::SetColor(TColor v) {
    if (v == color_) return;
    color_ = v;
    // An explicit colour stops the bar following its parent's colour.
    parentColor_ = false;
    changed();
}
void TDiagramScrollBar::SetParentColor(bool v) {
    if (v == parentColor_) return;
    parentColor_ = v;
    // Turning ParentColor on resets the colour to clBtnHighlight; SetColor clears parentColor_, so
    // it is set again afterwards.
    if (v) {
        if (color_ != clBtnHighlight) {
            SetColor(clBtnHighlight);
            parentColor_ = true;
        }
    }
}
void TDiagramScrollBar::SetSize(int32_t v) {
    if (v == size_) return;
    size_ = v;
    changed();
}
void TDiagramScrollBar::SetStyle(TScrollBarStyle v) {
    if (v == style_) return;
    style_ = v;
    changed();
}
void TDiagramScrollBar::SetThumbSize(int32_t v) {
    if (v == thumbSize_) return;
    thumbSize_ = v;
    changed();
}
void TDiagramScrollBar::SetRange(int v) {
    // Negative ranges become 0. Unlike the setters that go through changed, this one notifies the
    // canvas even when the value is unchanged.
    range_ = std::max(v, 0);
    if (canvas_) canvas_->UpdateScrollBars();
}
void TDiagramScrollBar::SetVisible(bool v) {
    visible_ = v;
    if (canvas_) canvas_->UpdateScrollBars();
}

void TDiagramScrollBar::SetPosition(int v) {
    // During a streaming load the value is kept as read. Update later passes it through
    // SetPosition again, where it is clamped once loading is over.
    if (canvas_ && canvas_->StreamingLoad()) {
        position_ = v;
        return;
    }
    // Example: with CalcRange 300, a value of 450 gives 300 and -5 gives 0.
    position_ = std::clamp(v, 0, calcRange_);
}

// Client height for a vertical bar, width for a horizontal one. With barPresent the client size is
// taken as it is. Otherwise it is adjusted for the other bar: assumeBar with the other bar hidden
// subtracts its thickness less the border pixel, and no assumeBar with it shown adds that back.
// Example: width 500, other bar hidden with Size 0, system thickness say 17, window border on: 500
// - (17 - 1) = 484.
int TDiagramScrollBar::ControlSize(bool barPresent, bool assumeBar) const {
    if (!canvas_) return 0;
    int size = kind_ == sbVertical ? canvas_->ClientHeight() : canvas_->ClientWidth();
    if (barPresent) return size;
    const TDiagramScrollBar* other =
        kind_ == sbVertical ? canvas_->HorzScrollBar() : canvas_->VertScrollBar();
    const int m = other->Size() > 0 ? other->Size() : SystemScrollBarSize();
    const int b = canvas_->HasWindowBorder() ? 1 : 0;
    if (assumeBar && !other->Shown())
        size -= m - b;
    else if (!assumeBar && other->Shown())
        size += m - b;
    return size;
}

void TDiagramScrollBar::Update(bool barPresent, bool assumeBar) {
    const int visibleSize = ControlSize(barPresent, assumeBar);
    // Example: Range 1200 with 800 visible gives CalcRange 400 and the bar shows; Range 700 gives
    // 0 and it hides. A hidden bar always gets 0.
    calcRange_ = visible_ ? std::max(range_ - visibleSize, 0) : 0;
    updateNeeded_ = false;
    shown_ = calcRange_ >= 1;
    // Re-clamps the position to the new CalcRange, unless the canvas is still loading.
    SetPosition(position_);
    const int present = ControlSize(true, false);
    // The page step is nine tenths of the full client extent, and a smooth bar's line step is a
    // tenth of that, at least 1. Example: an extent of 600 gives 540 and 54.
    pageIncrement_ = int16_t(present * 9 / 10);
    if (smooth_) increment_ = int16_t(std::max(pageIncrement_ / 10, 1));
    // While shown, the window gets the full Range and a page of visibleSize + 1; otherwise it gets
    // a range of 0.
    if (canvas_)
        canvas_->ShowScrollBar(kind_, shown_, shown_ ? range_ : 0, visibleSize + 1, position_);
}

// Every scroll goes through here, so the position is clamped and the canvas learns which bar
// moved.
void TDiagramScrollBar::moveBy(int delta) {
    SetPosition(position_ + delta);
    if (canvas_) canvas_->ScrollPositionChanged(kind_);
}

// Hidden bars ignore messages. A smooth bar splits a line or page step into lineDiv_ or pageDiv_
// equal moves, repainting after each and keeping them at least delay_ milliseconds apart, then
// moves the remainder. Example: a page step of 540 over 12 moves is 45 each; a line step of 54
// over 4 moves is 13 each plus 2.
void TDiagramScrollBar::ScrollMessage(TScrollCode code, int pos) {
    if (!visible_) return;
    const bool line = code == scLineUp || code == scLineDown;
    const bool page = code == scPageUp || code == scPageDown;
    const int sign = code == scLineUp || code == scPageUp ? -1 : 1;
    if (smooth_ && (line || page)) {
        const int divisor = line ? lineDiv_ : pageDiv_;
        const int amount = line ? increment_ : pageIncrement_;
        const int step = amount / divisor, rest = amount % divisor;
        uint32_t previous = 0;
        for (int i = 0; i < divisor; ++i) {
            const uint32_t now = GetTickCount();
            // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
            if (i > 0 && now - previous < uint32_t(delay_)) Sleep(delay_ - (now - previous));
            previous = now;
            moveBy(sign * step);
            if (canvas_) canvas_->Update();
        }
        if (rest > 0) moveBy(sign * rest);
    } else {
        switch (code) {
        case scLineUp:
        case scLineDown:
            moveBy(sign * increment_);
            break;
        case scPageUp:
        case scPageDown:
            // Without smoothing, a page step is the whole client extent rather than PageIncrement.
            moveBy(sign * ControlSize(true, false));
            break;
        case scPosition:
            // Absolute codes are turned into a delta from the current position.
            moveBy(pos - position_);
            break;
        case scTrack:
            // Dragging the thumb scrolls while dragging only when Tracking is on.
            if (tracking_) moveBy(pos - position_);
            break;
        case scTop:
            moveBy(-position_);
            break;
        case scBottom:
            // The bottom is CalcRange, the furthest the view can scroll.
            moveBy(calcRange_ - position_);
            break;
        case scEndScroll:
            break;
        }
    }
    // After any handled message the canvas takes focus if it can and repaints.
    if (canvas_) {
        if (canvas_->CanFocus()) canvas_->SetFocus();
        canvas_->Invalidate();
    }
}
