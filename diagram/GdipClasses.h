#pragma once
// The anti-aliased drawing layer of the diagram: pens and brushes in the
// diagram's own terms (a colour plus a transparency percentage, gradient
// modes, hatch styles) that build their GDI+-like objects on first use and
// keep them until a property changes; a canvas that fills and outlines on a
// lent graphics; and the per-element drawer that maps design units onto the
// element's rectangle and turns the result by the element's angle.
#include <cstdint>
#include <memory>

#include "diagram/DiagramUtils.h"
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/GdiObjects.h"
#include "platform/GdiPlus.h"
#include "platform/Graphic.h"
#include "platform/Picture.h"
#include "platform/Properties.h"
#include "platform/Streams.h"

class TCanvas;
class TDgrPicture;

// Alpha byte of a transparency percentage (0 opaque, 100 invisible):
// (100 - t) * 255 / 100 exactly, halves to even. Values outside 0..100,
// which documents may hold, count as the nearest end.
int TransparencyToAlpha(int transparency);
// Resolves system colours and packs alpha (low 8 bits), red, green, blue.
gp::ARGB ColorToARGB(TColor color, int alpha);
gp::RectF FloatRectToXYWH(const TRectX& r);
TRectX XYWHToFloatRect(const gp::RectF& r);
void SetFloatPoint(TPointX& p, float x, float y);
// Grows rect (diagram units, rounded outwards) to hold the path filled and,
// unless the pen is clear, outlined by it; the pen draws at least onePixel
// wide.
void UnionPaintedPath(TRect& rect, const gp::GraphicsPath& path, const TPen* pen, float onePixel);

class TDgrGraphicsObject : public TPersistent {
    PLATFORM_CLASS(TDgrGraphicsObject)
    TNotifyEvent OnChange;
    // Fires OnChange with this object as sender.
    virtual void Changed();
};

class TDgrPen : public TDgrGraphicsObject {
    PLATFORM_CLASS(TDgrPen)
    TDgrPen();
    ~TDgrPen() override;
    // From a TDgrPen or a canvas TPen; anything else is an assignment error.
    void Assign(const TPersistent* source) override;

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Transparency() const { return transparency_; }
    void SetTransparency(int value);
    float Width() const { return width_; }
    void SetWidth(float value);
    gp::DashStyle DashStyle() const { return dashStyle_; }
    void SetDashStyle(gp::DashStyle value);

    int Alpha() const { return TransparencyToAlpha(transparency_); }
    // Built when missing, kept until the next change.
    const gp::Pen& GPPen();
    void Changed() override;

private:
    std::unique_ptr<gp::Pen> gpPen_;
    float width_ = 0.24f;
    TColor color_ = clBlack;
    int transparency_ = 0;
    gp::DashStyle dashStyle_ = gp::DashStyleSolid;
};

enum TDgrBrushMode : uint8_t { bmSolid, bmClear, bmHatch, bmGradient, bmTexture };
enum TDgrGradientMode : uint8_t {
    gmTopBottom,
    gmBottomTop,
    gmLeftRight,
    gmRightLeft,
    gmLeftTop,
    gmRightTop,
    gmLeftBottom,
    gmRightBottom,
    gmInOut,
    gmOutIn,
    gmHorzInOut,
    gmHorzOutIn,
    gmVertInOut,
    gmVertOutIn
};

const TEnumInfo& DashStyleInfo();
const TEnumInfo& HatchStyleInfo();
const TEnumInfo& DgrBrushModeInfo();
const TEnumInfo& DgrGradientModeInfo();

class TDgrBrush : public TDgrGraphicsObject {
    PLATFORM_CLASS(TDgrBrush)
    TDgrBrush();
    ~TDgrBrush() override;
    // From a TDgrBrush (the gradient rectangle, matrix and overrides stay)
    // or a canvas TBrush; anything else is an assignment error.
    void Assign(const TPersistent* source) override;

    // Setting Color resets StartTransparency, Color2 EndTransparency and
    // Transparency both, so that the brush's own transparency applies.
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TColor Color2() const { return color2_; }
    void SetColor2(TColor value);
    int Transparency() const { return transparency_; }
    void SetTransparency(int value);
    gp::HatchStyle HatchStyle() const { return hatchStyle_; }
    void SetHatchStyle(gp::HatchStyle value);
    TDgrBrushMode BrushMode() const { return brushMode_; }
    void SetBrushMode(TDgrBrushMode value);
    TDgrGradientMode GradientMode() const { return gradientMode_; }
    void SetGradientMode(TDgrGradientMode value);
    // The picture of the texture mode; setting copies into it.
    TDgrPicture* Texture() const { return texture_.get(); }
    void SetTexture(const TDgrPicture* value);

    // Per-colour overrides of Transparency; -1 means none. Setting them
    // keeps a built brush.
    int StartTransparency() const { return startTransparency_; }
    void SetStartTransparency(int value) { startTransparency_ = value; }
    int EndTransparency() const { return endTransparency_; }
    void SetEndTransparency(int value) { endTransparency_ = value; }
    int StartAlpha() const;
    int EndAlpha() const;

    gp::RectF GradientRect() const { return gradientRect_; }
    const gp::Matrix& BrushMatrix() const { return brushMatrix_; }
    // The rectangle gradients and textures span, turned by angle degrees
    // about pivot.
    void SetGradientRect(const TRectX& rect, TPointX pivot, float angle);

    // Built when missing, kept until the next change.
    const gp::Brush& GPBrush();
    void Changed() override;

private:
    std::unique_ptr<gp::Brush> build() const;

    std::unique_ptr<gp::Brush> gpBrush_;
    TColor color_ = clWhite;
    int transparency_ = 0;
    gp::HatchStyle hatchStyle_ = gp::HatchStyleHorizontal;
    TDgrBrushMode brushMode_ = bmSolid;
    TColor color2_ = clBlack;
    gp::RectF gradientRect_;
    TDgrGradientMode gradientMode_ = gmTopBottom;
    std::unique_ptr<TDgrPicture> texture_;
    gp::Matrix brushMatrix_;
    // A new brush draws both colours opaque until a setter resets these.
    int startTransparency_ = 0;
    int endTransparency_ = 0;
};

// One pen and one brush drawing on a graphics, and the mapping of an
// element's design (source) rectangle onto its destination rectangle in
// pixels, turned by Angle about Pivot.
class TGPCanvas : public TPersistent {
    PLATFORM_CLASS(TGPCanvas)
    // With a canvas, a graphics of its own over the canvas's device.
    explicit TGPCanvas(TCanvas* canvas = nullptr);
    ~TGPCanvas() override;
    TGPCanvas(const TGPCanvas&) = delete;
    TGPCanvas& operator=(const TGPCanvas&) = delete;

    TDgrPen* Pen() const { return pen_.get(); }
    void SetPen(const TDgrPen* value) { pen_->Assign(value); }
    TDgrBrush* Brush() const { return brush_.get(); }
    void SetBrush(const TDgrBrush* value) { brush_->Assign(value); }

    // A lent graphics (not owned) takes precedence over the own one.
    void SetGraphics(gp::Graphics* graphics) { external_ = graphics; }
    gp::Graphics* GetGraphics() const { return external_ ? external_ : own_.get(); }

    TRectX DestRect() const { return destRect_; }
    void SetDestRect(const TRectX& r);
    TRectX SourceRect() const { return sourceRect_; }
    void SetSourceRect(const TRectX& r);
    TPointX Pivot() const { return pivot_; }
    void SetPivot(TPointX p);
    float Angle() const { return angle_; }
    void SetAngle(float angle);
    bool MappingValid() const { return mappingValid_; }
    float ScaleX() const { return scaleX_; }
    float ScaleY() const { return scaleY_; }
    // Source to destination; keeps its last valid value while either
    // rectangle is empty (identity until the first valid pair).
    const gp::Matrix& MappingMatrix() const { return mapping_; }

    // Fill with Brush, then outline with Pen; coordinates in the
    // graphics' world units, not mapped.
    void Ellipse(float x1, float y1, float x2, float y2);
    void Rectangle(float x1, float y1, float x2, float y2);
    // A new closed figure: the rectangle with corners rounded by ellipses of
    // width w and height h.
    void RoundRectPath(gp::GraphicsPath& path, float x1, float y1, float x2, float y2, float w,
                       float h);
    void DrawPath(const gp::GraphicsPath& path);
    // Outline with Pen, then a translucent white fill: the library symbols'
    // look.
    void OutlinePath(const gp::GraphicsPath& path);
    // Outline with Pen only: a line's path and its open heads, which have no
    // inside to fill.
    void StrokePath(const gp::GraphicsPath& path);
    // The whole image into rect, faded by transparency; with transparent, a
    // bitmap loses the colour of its bottom-left pixel. Nothing at all
    // without an image.
    void DrawImage(const TRectX& rect, const gp::Image* image, int transparency, bool transparent);
    // Any graphic, through a TDgrGraphic copy unless it is one.
    void DrawGraphic(const TRectX& rect, const TGraphic* graphic, int transparency);

    // Hooks around every drawing call.
    virtual void BeforeDraw() {}
    virtual void AfterDraw() {}

private:
    void updateTransform();

    std::unique_ptr<gp::Graphics> own_;
    gp::Graphics* external_ = nullptr;
    std::unique_ptr<TDgrPen> pen_;
    std::unique_ptr<TDgrBrush> brush_;
    TRectX destRect_;
    TRectX sourceRect_;
    bool mappingValid_ = false;
    float scaleX_ = 0;
    float scaleY_ = 0;
    gp::Matrix mapping_;
    float angle_ = 0;
    TPointX pivot_;
};

// The GDI+-like drawer every diagram element owns.
class TGPBlockDrawer {
public:
    TGPBlockDrawer();
    ~TGPBlockDrawer();
    TGPBlockDrawer(const TGPBlockDrawer&) = delete;
    TGPBlockDrawer& operator=(const TGPBlockDrawer&) = delete;

    TGPCanvas* Canvas() const { return canvas_.get(); }

    void SetGraphics(gp::Graphics* graphics) { canvas_->SetGraphics(graphics); }
    void SetDestRect(const TRectX& r) { canvas_->SetDestRect(r); }
    TRectX GetDestRect() const { return canvas_->DestRect(); }
    void SetSourceRect(const TRectX& r) { canvas_->SetSourceRect(r); }
    TRectX GetSourceRect() const { return canvas_->SourceRect(); }
    void SetPivot(TPointX p) { canvas_->SetPivot(p); }
    TPointX GetPivot() const { return canvas_->Pivot(); }
    void SetAngle(float a) { canvas_->SetAngle(a); }
    float GetAngle() const { return canvas_->Angle(); }

    // Design units to destination pixels.
    void MapPath(gp::GraphicsPath& path) const;
    // Turned by the angle about the pivot.
    void RotatePath(gp::GraphicsPath& path) const;
    // Mapped, then turned: the element's outline in pixels.
    void TransformPath(gp::GraphicsPath& path) const;

private:
    std::unique_ptr<TGPCanvas> canvas_;
};

// A picture kept as the bytes of its file (any format the layer decodes),
// decoded on first use and kept decoded until the next change.
class TDgrGraphic : public TGraphic {
    PLATFORM_CLASS(TDgrGraphic)
    TDgrGraphic();
    ~TDgrGraphic() override;
    TDgrGraphic(const TDgrGraphic&) = delete;
    TDgrGraphic& operator=(const TDgrGraphic&) = delete;

    // From a TDgrGraphic, any other graphic (its saved file) or a picture's
    // graphic; no source or a picture without graphic clears it; anything
    // else leaves it empty.
    void Assign(const TPersistent* source) override;
    // A file that cannot be read leaves the graphic empty and raises nothing.
    void LoadFromFile(const std::string& fileName) override;
    // The whole stream from its beginning. Bytes nothing decodes raise
    // nothing: the graphic has no size and draws nothing.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    // Document data: the bytes as they are; reading neither measures nor
    // notifies.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;

    bool Empty() const override { return empty_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // The decoded picture (bitmaps as 32-bit ARGB); null when the bytes do
    // not decode.
    const gp::Image* GetImage() const;
    // GetImage would decode the bytes now. Decoding touches nothing but
    // this graphic, so graphics may be decoded side by side on threads.
    bool Undecoded() const { return !image_ && !raw_.empty(); }
    // Notifies, then drops the decoded picture.
    void Changed() override;

private:
    void measureSize();
    std::vector<uint8_t> raw_; // the picture's file
    bool empty_ = true;
    int width_ = 0;
    int height_ = 0;
    mutable std::unique_ptr<gp::Image> image_;
};

// A picture holder with a decoded image of its graphic.
class TDgrPicture : public TPicture {
    PLATFORM_CLASS(TDgrPicture)
    TDgrPicture();
    ~TDgrPicture() override;

    // Stored and notified; drawing does not use it.
    int Transparency() const { return transparency_; }
    void SetTransparency(int value);
    // Null without a graphic or when its file does not decode.
    const gp::Image* GetImage() const;

protected:
    void Changed() override;

private:
    int transparency_ = 0;
    mutable std::unique_ptr<gp::Image> image_;
};

// True when the picture (or no picture) has width 0 and height 0.
bool PictureIsEmpty(const TPicture* picture);
