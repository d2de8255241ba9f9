#pragma once
// Writes an enhanced metafile record by record. The frame is given in pixels
// of a 96 dpi reference device; drawing is in logical units mapped onto that
// device by the map mode, the window and viewport and the world transform,
// exactly as a player will map them. Object handles are allocated here: each
// Create* returns the handle to select and delete.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Colors.h"
#include "platform/Types.h"

class TRasterImage;

// The six numbers of a world transform: x' = M11 x + M21 y + Dx,
// y' = M12 x + M22 y + Dy.
struct TXForm {
    float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
};

// What a font record carries.
struct TLogFont {
    int Height = -16;   // negative: character height; positive: cell height
    int Escapement = 0; // tenths of a degree, counter-clockwise
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint8_t Charset = 1;
    std::string FaceName = "Arial";
};

class TEmfWriter {
public:
    static constexpr int DevicePixelsPerInch = 96;

    TEmfWriter(int widthPx, int heightPx, const std::string& description = {});

    // Mapping.
    void SetMapMode(uint32_t mode);
    void SetWindowOrg(int x, int y);
    void SetWindowExt(int cx, int cy);
    void SetViewportOrg(int x, int y);
    void SetViewportExt(int cx, int cy);
    void SetWorldTransform(const TXForm& x);
    void ModifyWorldTransform(const TXForm& x, uint32_t mode);
    void SaveDC();
    void RestoreDC(int relative);

    // Objects.
    uint32_t CreatePen(uint32_t style, int width, TColor color);
    // A geometric pen with caps and joins; dashes are user style lengths.
    uint32_t ExtCreatePen(uint32_t style, int width, TColor color,
                          std::span<const uint32_t> dashes = {});
    uint32_t CreateBrush(uint32_t style, TColor color, uint32_t hatch = 0);
    uint32_t CreateFont(const TLogFont& font);
    void SelectObject(uint32_t handle);
    void SelectStock(uint32_t stockIndex);
    void DeleteObject(uint32_t handle);

    // State.
    void SetPolyFillMode(uint32_t mode);
    void SetBkMode(uint32_t mode);
    void SetBkColor(TColor color);
    void SetTextColor(TColor color);
    void SetTextAlign(uint32_t align);
    void SetMiterLimit(float limit);
    void IntersectClipRect(const TRect& r);
    // Removes every clip.
    void ResetClip();
    // Replaces the clip with these device rectangles (none: nothing visible).
    void SelectClipRects(std::span<const TRect> rects);

    // Drawing. Points use the 16-bit records whenever every one fits.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polygon(std::span<const TPoint> points);
    void Polyline(std::span<const TPoint> points);
    void PolyBezier(std::span<const TPoint> points);
    void PolyBezierTo(std::span<const TPoint> points);
    void PolylineTo(std::span<const TPoint> points);
    void PolyPolygon(const std::vector<std::vector<TPoint>>& polygons);
    void Rectangle(const TRect& r);
    void RoundRect(const TRect& r, int cornerW, int cornerH);
    void Ellipse(const TRect& r);
    void Arc(const TRect& box, TPoint start, TPoint end);
    void Chord(const TRect& box, TPoint start, TPoint end);
    void Pie(const TRect& box, TPoint start, TPoint end);
    void SetPixel(int x, int y, TColor color);
    void BeginPath();
    void EndPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    // UTF-8 text at the reference point, placed by the text alignment.
    void ExtTextOut(int x, int y, const std::string& text);
    // A picture stretched into dest (logical units); 32-bit with alpha kept.
    void StretchDIBits(const TRect& dest, const TRasterImage& image);
    // A picture with premultiplied alpha laid over what is there.
    void AlphaBlend(const TRect& dest, const TRasterImage& premultiplied);
    // dest filled with the selected brush.
    void PatBlt(const TRect& dest);

    // The whole file: header, records, end record. The writer stays usable.
    std::vector<uint8_t> Finish() const;

private:
    class Rec;
    void put(const Rec& r);
    uint32_t allocHandle();
    void polyRecord(uint32_t type32, uint32_t type16, std::span<const TPoint> points);
    void boxRecord(uint32_t type, const TRect& box, TPoint start, TPoint end);

    int width_, height_;
    std::u16string description_;
    std::vector<uint8_t> body_;
    uint32_t records_ = 0;
    std::vector<bool> handles_{true}; // slot 0 is the metafile itself
};
