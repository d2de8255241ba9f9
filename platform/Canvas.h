#pragma once
// The GDI-like canvas: pen, brush, font and a pen position, drawing with
// GDI's pixel rules on a 32-bit RGB device. A canvas bound to no device
// keeps its state and answers measurements but draws nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/GdiObjects.h"
#include "platform/Region.h"
#include "platform/Types.h"

class TBitmap;
struct TCanvasAccess;

// Whether text cells and hatch gaps show the background colour.
enum TBkMode : uint8_t { bkOpaque, bkTransparent };

// Vertical metrics and widths of the canvas font in pixels.
struct TTextMetric {
    int tmHeight = 0; // ascent + descent
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    uint8_t tmPitchAndFamily = 0;
};
// Set in tmPitchAndFamily for an outline font, which can be drawn turned.
constexpr uint8_t TMPF_TRUETYPE = 0x04;
// Colour Pixels answers for a point outside the device or the clip region.
constexpr TColor CLR_INVALID = TColor(0xFFFFFFFFu);

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    const char* ClassName() const override { return "TCanvas"; }

    // The canvas owns its pen, brush and font; the setters copy by Assign.
    TPen* Pen() { return pen_.get(); }
    const TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* value) { pen_->Assign(value); }
    TBrush* Brush() { return brush_.get(); }
    const TBrush* Brush() const { return brush_.get(); }
    void SetBrush(const TBrush* value) { brush_->Assign(value); }
    TFont* Font() { return font_.get(); }
    const TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* value) { font_->Assign(value); }

    TPoint PenPos() const { return penPos_; }
    void SetPenPos(TPoint p) { MoveTo(p.X, p.Y); }

    // Lines leave out their end pixel; the pen position moves to the end.
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    // Each segment leaves out its end pixel; the pen position is untouched.
    virtual void Polyline(std::span<const TPoint> points);
    // Closed outline with the pen, inside filled with the brush (alternate rule).
    virtual void Polygon(std::span<const TPoint> points);

    // Shapes inside x1..x2-1, y1..y2-1: outline with the pen, inside with the
    // brush. Corners may come in any order.
    virtual void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    virtual void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    // x3, y3: width and height of the ellipse that rounds the corners.
    virtual void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);

    // Brush only, copied onto the device whatever the pen mode.
    virtual void FillRect(const TRect& r);
    // A one-pixel border just inside r, drawn with the brush.
    virtual void FrameRect(const TRect& r);

    virtual TColor Pixels(int x, int y) const;
    virtual void SetPixel(int x, int y, TColor color);
    // Many pixels of one colour at once, as SetPixel would set each.
    virtual void SetPixels(std::span<const TPoint> points, TColor color);

    // UTF-8 text with its cell's top-left corner at (x, y), turned by the
    // font's Orientation about that corner. The cell is filled with the brush
    // colour when the brush is solid; with any other brush the background
    // mode decides. The pen position moves to (x + text width, y).
    virtual void TextOut(int x, int y, const std::string& text);
    virtual TSize TextExtent(const std::string& text) const;
    int TextWidth(const std::string& text) const { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) const { return TextExtent(text).cy; }
    // Faces the original platform had only as bitmap fonts ("MS Sans Serif",
    // "System", ...) report no TMPF_TRUETYPE, and TextOut never turns them.
    virtual TTextMetric TextMetrics() const;

    // Bitmaps copied pixel for pixel (Draw) or scaled into a rectangle.
    virtual void Draw(int x, int y, const TBitmap& bitmap);
    virtual void StretchDraw(const TRect& r, const TBitmap& bitmap);

    // Background for opaque text cells and for the gaps of hatched brushes.
    TBkMode BkMode() const { return bkMode_; }
    virtual void SetBkMode(TBkMode mode);
    TColor BkColor() const { return bkColor_; }
    virtual void SetBkColor(TColor color);

    // Clipping: the bounds of the clip region, or of the whole device when
    // nothing is clipped.
    TRect ClipRect() const;
    bool HasClipRegion() const { return clip_.has_value(); }
    const std::optional<TRegion>& ClipRegion() const { return clip_; }
    // Replaces the clip region; nullptr removes it.
    virtual void SelectClipRegion(const TRegion* region);
    void SetClipRect(const TRect& r);
    virtual void IntersectClipRect(const TRect& r);

    // Saves clip, background and pen position; the id counts from 1.
    // RestoreDC(id) returns to that save (a negative id counts back from
    // the latest) and drops it and every later one; false when there is none.
    virtual int SaveDC();
    virtual bool RestoreDC(int id);

    bool HasDevice() const;
    // Pixel size of the device; zero without one.
    virtual TSize DeviceSize() const;

private:
    friend struct TCanvasAccess;
    struct Device;
    struct SavedState {
        std::optional<TRegion> clip;
        TBkMode bkMode;
        TColor bkColor;
        TPoint penPos;
    };

    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    TPoint penPos_;
    TBkMode bkMode_ = bkOpaque;
    TColor bkColor_ = clWhite;
    std::optional<TRegion> clip_;
    std::vector<SavedState> saved_;
    std::unique_ptr<Device> device_;
};
