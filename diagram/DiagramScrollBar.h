#pragma once
// The settings and state of one of the canvas's two window scroll bars.
#include <cstdint>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Controls.h"
#include "platform/Properties.h"

class TDiagram;

enum TScrollBarStyle : uint8_t { ssRegular, ssFlat, ssHotTrack };
extern const TEnumInfo ScrollBarStyleInfo;

// The thickness of the system's scroll bars in pixels.
int SystemScrollBarSize();

class TDiagramScrollBar : public TPersistent {
    PLATFORM_CLASS(TDiagramScrollBar)
    explicit TDiagramScrollBar(TDiagram* canvas = nullptr, TScrollBarKind kind = sbHorizontal);
    // Copies Visible, Range, Position and Increment.
    void Assign(const TPersistent* source) override;

    TScrollBarKind Kind() const { return kind_; }
    int16_t Increment() const { return increment_; }
    void SetIncrement(int16_t v) { increment_ = v < 1 ? int16_t(1) : v; }
    int16_t PageIncrement() const { return pageIncrement_; }
    int Position() const { return position_; }
    // Clamped to 0..CalcRange, except while the canvas is read.
    void SetPosition(int v);
    int Range() const { return range_; }
    void SetRange(int v);
    int CalcRange() const { return calcRange_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Tracking() const { return tracking_; }
    void SetTracking(bool v) { tracking_ = v; }
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool v) { smooth_ = v; }
    int Delay() const { return delay_; }
    void SetDelay(int v) { delay_ = v; }
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    int32_t Size() const { return size_; }
    void SetSize(int32_t v);
    TScrollBarStyle Style() const { return style_; }
    void SetStyle(TScrollBarStyle v);
    int32_t ThumbSize() const { return thumbSize_; }
    void SetThumbSize(int32_t v);
    uint16_t Margin() const { return margin_; }
    void SetMargin(uint16_t v) { margin_ = v; }

    // The client extent along the bar, with or without the other bar.
    int ControlSize(bool barPresent, bool assumeBar) const;
    bool IsScrollBarShowing() const { return ControlSize(false, false) < range_; }
    // Whether the bar shows on the window after the last update.
    bool Shown() const { return shown_; }
    void Update(bool barPresent, bool assumeBar);
    // A scroll from the window's own bar; pos is the thumb position.
    void ScrollMessage(TScrollCode code, int pos);

private:
    bool incrementStored() const { return !smooth_; }
    bool rangeStored() const;
    void changed();
    void moveBy(int delta);
    TDiagram* canvas_;
    TScrollBarKind kind_;
    int16_t increment_ = 8, pageIncrement_ = 80;
    int position_ = 0, range_ = 0, calcRange_ = 0;
    bool visible_ = true, tracking_ = false, smooth_ = false;
    int delay_ = 10;
    TColor color_ = clBtnHighlight;
    bool parentColor_ = true;
    int32_t size_ = 0;
    TScrollBarStyle style_ = ssRegular;
    int32_t thumbSize_ = 0;
    uint16_t margin_ = 0;
    int lineDiv_ = 4, pageDiv_ = 12;
    bool updateNeeded_ = true, shown_ = false;
};
