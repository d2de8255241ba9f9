#pragma once
// A canvas that writes down every drawing call with its arguments and the
// pen, brush and font in force, so drawing code can be checked without
// looking at pixels. It draws only when bound to a device like any canvas.
#include <string>
#include <vector>

#include "platform/Canvas.h"

struct TCanvasCall {
    std::string Op;        // the member called, "Rectangle", "TextOut", ...
    std::vector<int> Args; // integer arguments in call order
    std::vector<TPoint> Points;
    std::string Text;
    TColor PenColor = clBlack;
    TPenStyle PenStyle = psSolid;
    TPenMode PenMode = pmCopy;
    int PenWidth = 1;
    TColor BrushColor = clWhite;
    TBrushStyle BrushStyle = bsSolid;
    std::string FontName;
    int FontHeight = 0;
    TColor FontColor = clBlack;
    TFontStyles FontStyle;
    int FontOrientation = 0;
    // The pen position before the call.
    TPoint PenPos;
};

class TRecordingCanvas : public TCanvas {
public:
    // The size stands in for a device's, so that ClipRect reports the area
    // a painter would cover; a bound device's own size wins.
    explicit TRecordingCanvas(int width = 0, int height = 0) : size_{width, height} {}
    const char* ClassName() const override { return "TRecordingCanvas"; }
    TSize DeviceSize() const override { return HasDevice() ? TCanvas::DeviceSize() : size_; }

    const std::vector<TCanvasCall>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    // Calls whose Op is op, in order.
    std::vector<TCanvasCall> CallsOf(const std::string& op) const;
    // One line per call: "Op(args) [points] \"text\" pen=... brush=..." (the
    // font only for text calls).
    std::vector<std::string> Dump() const;

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(std::span<const TPoint> points) override;
    void Polygon(std::span<const TPoint> points) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void SetPixel(int x, int y, TColor color) override;
    // Recorded as one SetPixel call per point.
    void SetPixels(std::span<const TPoint> points, TColor color) override;
    void TextOut(int x, int y, const std::string& text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void SetBkMode(TBkMode mode) override;
    void SetBkColor(TColor color) override;
    void SelectClipRegion(const TRegion* region) override;
    void IntersectClipRect(const TRect& r) override;
    int SaveDC() override;
    bool RestoreDC(int id) override;

    using TCanvas::Ellipse;
    using TCanvas::Rectangle;

private:
    TCanvasCall& record(const char* op, std::vector<int> args = {},
                        std::span<const TPoint> points = {}, const std::string& text = {});
    std::vector<TCanvasCall> calls_;
    TSize size_;
};
