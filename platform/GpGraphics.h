#pragma once
// The GDI+-like graphics: anti-aliased drawing with world transforms, clips
// and translucent colours on the device of a canvas or on a Bitmap.
//
// A graphics on a canvas draws through the canvas's own painter (one painter
// per device): it keeps its transform, clip and hints to itself and puts
// them on the painter for each of its calls, so GDI-like drawing in between
// is unaffected. The canvas's clip region confines it too.
#include <memory>
#include <string>
#include <vector>

#include "platform/GpPaint.h"
#include "platform/GpPath.h"
#include "platform/GpTypes.h"

class TCanvas;

namespace gp {

class Font {
public:
    // Size is the em height in pixels; style is a set of FontStyle bits.
    Font(std::string family, float emSize, int style = FontStyleRegular)
        : family_(std::move(family)), size_(emSize), style_(style) {}
    const std::string& GetFamily() const { return family_; }
    float GetSize() const { return size_; }
    int GetStyle() const { return style_; }

private:
    std::string family_;
    float size_;
    int style_;
};

class StringFormat {
public:
    explicit StringFormat(int flags = 0) : flags_(flags) {}
    int GetFormatFlags() const { return flags_; }
    void SetFormatFlags(int flags) { flags_ = flags; }
    StringAlignment GetAlignment() const { return align_; }
    void SetAlignment(StringAlignment a) { align_ = a; }
    StringAlignment GetLineAlignment() const { return lineAlign_; }
    void SetLineAlignment(StringAlignment a) { lineAlign_ = a; }

private:
    int flags_;
    StringAlignment align_ = StringAlignmentNear;
    StringAlignment lineAlign_ = StringAlignmentNear;
};

using GraphicsState = unsigned;

class Graphics {
public:
    // Over a canvas's device. A canvas without a device gives a graphics
    // that draws nothing. The painter's state is saved here and restored
    // when the graphics goes.
    explicit Graphics(TCanvas& canvas);
    // Over a bitmap, which must outlive the graphics.
    explicit Graphics(Bitmap& bitmap);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // World transform; steps are prepended unless told otherwise.
    void ResetTransform();
    void SetTransform(const Matrix& m);
    Matrix GetTransform() const;
    void MultiplyTransform(const Matrix& m, MatrixOrder order = MatrixOrderPrepend);
    void TranslateTransform(float dx, float dy, MatrixOrder order = MatrixOrderPrepend);
    void ScaleTransform(float sx, float sy, MatrixOrder order = MatrixOrderPrepend);
    void RotateTransform(float angle, MatrixOrder order = MatrixOrderPrepend);

    // Clips are given in world units and kept in device units, so a later
    // transform does not move them.
    void SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    void SetClip(const GraphicsPath& path, CombineMode mode = CombineModeReplace);
    void SetClip(const Region& region, CombineMode mode = CombineModeReplace);
    // A GDI-like region is already in device pixels: the transform does not
    // apply to it.
    void SetClip(const TRegion& deviceRegion, CombineMode mode = CombineModeReplace);
    void IntersectClip(const RectF& rect) { SetClip(rect, CombineModeIntersect); }
    void ResetClip();
    bool IsClipEmpty() const;
    // The device pixels a world rectangle covers, through the transform.
    TRect DeviceBounds(const RectF& rect) const;
    // False when nothing drawn in the world rectangle can show: it lies
    // wholly outside the clip of the canvas drawn on.
    bool IsVisible(const RectF& rect) const;
    // The clip in world units (infinite when there is none).
    Region GetClip() const;

    // Saves transform, clip and hints; Restore returns to a save and drops
    // it and every later one. An unknown state is ignored.
    GraphicsState Save();
    void Restore(GraphicsState state);

    void SetSmoothingMode(SmoothingMode mode) { state_.smoothing = mode; }
    SmoothingMode GetSmoothingMode() const { return state_.smoothing; }
    void SetTextRenderingHint(TextRenderingHint hint) { state_.textHint = hint; }
    TextRenderingHint GetTextRenderingHint() const { return state_.textHint; }
    void SetCompositingQuality(CompositingQuality q) { state_.compositing = q; }
    CompositingQuality GetCompositingQuality() const { return state_.compositing; }
    void SetPixelOffsetMode(PixelOffsetMode m) { state_.pixelOffset = m; }
    PixelOffsetMode GetPixelOffsetMode() const { return state_.pixelOffset; }

    void Clear(ARGB color);
    void DrawLine(const Pen& pen, float x1, float y1, float x2, float y2);
    void DrawLines(const Pen& pen, const PointF* points, int count);
    void DrawPolygon(const Pen& pen, const PointF* points, int count);
    void FillPolygon(const Brush& brush, const PointF* points, int count,
                     FillMode mode = FillModeAlternate);
    void DrawRectangle(const Pen& pen, float x, float y, float width, float height);
    void FillRectangle(const Brush& brush, float x, float y, float width, float height);
    void FillRectangle(const Brush& brush, const RectF& r) {
        FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    void DrawEllipse(const Pen& pen, float x, float y, float width, float height);
    void FillEllipse(const Brush& brush, float x, float y, float width, float height);
    void DrawArc(const Pen& pen, float x, float y, float width, float height, float start,
                 float sweep);
    void DrawBezier(const Pen& pen, PointF p1, PointF p2, PointF p3, PointF p4);
    void DrawPath(const Pen& pen, const GraphicsPath& path);
    void FillPath(const Brush& brush, const GraphicsPath& path);
    void FillRegion(const Brush& brush, const Region& region);

    // The source rectangle of the image (pixels) into the destination
    // rectangle (world units), through the attributes when given.
    void DrawImage(const Image& image, const RectF& dest, float srcX, float srcY, float srcWidth,
                   float srcHeight, const ImageAttributes* attributes = nullptr);
    void DrawImage(const Image& image, const RectF& dest);
    void DrawImage(const Image& image, float x, float y);
    // For a graphics that paints the same scene again and again (a window):
    // a picture drawn resampled is kept at the device pixels it covered and
    // copied from there while its place, size, clip and pixels stay the
    // same, instead of being resampled on every paint. Off by default, so
    // one-off drawings (exports, files) never hold such copies.
    void SetKeepScaledPictures(bool keep) { keepScaled_ = keep; }
    // While the scene is being zoomed, with kept pictures: a picture kept at
    // another scale is drawn from that copy, stretched, and a metafile from
    // its last playing, instead of being made again; DrewApproximately then
    // says so, and the caller paints once more, exactly, when the zoom rests.
    void SetApproximateScaledPictures(bool approximate) { approximate_ = approximate; }
    bool DrewApproximately() const { return drewApproximately_; }

    // UTF-8 text laid out in the rectangle by the format: wrapped at its
    // width unless no-wrap is set (a zero width or height means no limit
    // that way), aligned horizontally and vertically, clipped to the
    // rectangle unless no-clip is set.
    void DrawString(const std::string& text, const Font& font, const RectF& layout,
                    const StringFormat* format, const Brush& brush);
    void DrawString(const std::string& text, const Font& font, PointF origin, const Brush& brush);
    // The box the text would occupy, in world units.
    RectF MeasureString(const std::string& text, const Font& font, const RectF& layout,
                        const StringFormat* format = nullptr) const;
    RectF MeasureString(const std::string& text, const Font& font, PointF origin,
                        const StringFormat* format = nullptr) const;

    struct Target;

private:
    struct State {
        Matrix transform;
        Region clip; // device units; infinite when nothing is clipped
        SmoothingMode smoothing = SmoothingModeNone;
        TextRenderingHint textHint = TextRenderingHintSystemDefault;
        CompositingQuality compositing = CompositingQualityDefault;
        PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    };
    friend struct GraphicsAccess;

    State state_;
    std::vector<std::pair<GraphicsState, State>> saved_;
    GraphicsState nextState_ = 1;
    bool keepScaled_ = false;
    bool approximate_ = false, drewApproximately_ = false;
    std::unique_ptr<Target> target_;
};

} // namespace gp
