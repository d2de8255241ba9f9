/*
 * Wraps GDI+ drawing for diagram blocks. It has conversion helpers, a pen and a brush that build
 * and cache their GDI+ objects, a canvas that maps a source rectangle onto a destination rotated
 * about a pivot, and a block drawer that applies that mapping to paths. Every pen or brush setter
 * that changes a value calls Changed, which drops the cached object and fires OnChange, and GPPen
 * or GPBrush rebuilds it on next use. The canvas setters recompute the mapping and pass the
 * destination rectangle, pivot and angle to its brush, so fills turn with the block. The
 * StaticClass functions describe the published properties.
 */
#include "diagram/GdipClasses.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/GdiObjects.h"

using namespace gp;

// Grows rect, never shrinks it, to cover every pixel the path paints. That is the path's bounds,
// widened by the pen when there is one and it is not clear. A path with no points leaves rect as
// it was.
void UnionPaintedPath(TRect& rect, const GraphicsPath& path, const TPen* pen, float onePixel) {
    if (path.GetPointCount() == 0) return;
    // Float noise must not cost a whole unit more, nor count as a spike.
    constexpr float slack = 1e-3f;
    // Geometric bounds only, without any stroke width.
    RectF b = path.GetBounds();
    if (pen && pen->Style() != psClear) {
        // A pen thinner than one pixel still paints a pixel, so its width counts as at least
        // onePixel.
        const float width = std::max(float(pen->Width()), onePixel), half = width / 2;
        // The unwidened bounds are kept so the widened ones can be compared against them side by
        // side.
        const RectF along = b;
        // Bounds as if stroked by a pen of that width, which include miter joins that stick out
        // past half the width.
        b = path.GetBounds(nullptr, Pen(0, width));
        // Where a sharp corner's miter reaches past the half pen, the end of
        // that long thin spike is where the rasteriser's rounding shows: it
        // may land a fraction of a pixel further, so a pixel more is kept.
        const float left = b.X < along.X - half - slack ? onePixel : 0;
        const float top = b.Y < along.Y - half - slack ? onePixel : 0;
        const float right = b.X + b.Width > along.X + along.Width + half + slack ? onePixel : 0;
        const float bottom = b.Y + b.Height > along.Y + along.Height + half + slack ? onePixel : 0;
        // Example: along.X is 10 and half is 2, so any widened X below 8 minus slack is a spike. A
        // widened X of 5 therefore becomes 4 when onePixel is 1.
        b = RectF(b.X - left, b.Y - top, b.Width + left + right, b.Height + top + bottom);
    }
    // Clamped before converting, because a double outside the int range has no defined int
    // conversion.
    auto whole = [](double v) { return int(std::clamp(v, double(INT_MIN), double(INT_MAX))); };
    // An empty rect (a flat line's extent) still counts: no UnionRect here.
    rect = Rect(std::min(rect.Left, whole(std::floor(b.X + slack))),
                std::min(rect.Top, whole(std::floor(b.Y + slack))),
                std::max(rect.Right, whole(std::ceil(double(b.X) + b.Width - slack))),
                std::max(rect.Bottom, whole(std::ceil(double(b.Y) + b.Height - slack))));
}

// Maps a transparency percentage, clamped to 0..100, onto alpha 255..0, rounding exact halves to
// the even result.
int TransparencyToAlpha(int transparency) {
    // Integer arithmetic: a floating product lands just below the half at 10
    // and 50 and would round the wrong way.
    const int n = (100 - std::clamp(transparency, 0, 100)) * 255;
    const int q = n / 100, r = n % 100;
    // Example: 30 gives n = 17850, so q = 178 and r = 50; q is even, so the result is 178. For 10,
    // n = 22950, q = 229 and r = 50; q is odd, so the result is 230.
    return r > 50 || (r == 50 && (q & 1)) ? q + 1 : q;
}

// ColorToRGB resolves the colour to plain RGB first. Only the low byte of alpha is used, so a
// value of 256 becomes 0.
ARGB ColorToARGB(TColor color, int alpha) {
    const TColor c = ColorToRGB(color);
    return MakeARGB(uint8_t(alpha & 0xFF), GetRValue(c), GetGValue(c), GetBValue(c));
}

// Converts between edge form (Left, Top, Right, Bottom) and origin-and-size form; the function
// below is its inverse.
RectF FloatRectToXYWH(const TRectX& r) {
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}

TRectX XYWHToFloatRect(const RectF& r) {
    return {r.X, r.Y, r.X + r.Width, r.Y + r.Height};
}

void SetFloatPoint(TPointX& p, float x, float y) {
    p.X = x;
    p.Y = y;
}

// ---------------------------------------------------------------------------

void TDgrGraphicsObject::Changed() {
    // Listeners are optional; with no OnChange set, a change only drops the cached GDI+ object in
    // the overrides.
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------

TDgrPen::TDgrPen() = default;
TDgrPen::~TDgrPen() = default;

void TDgrPen::Changed() {
    // Drops the cached GDI+ pen before notifying, so a listener that repaints gets one built from
    // the new values.
    gpPen_.reset();
    TDgrGraphicsObject::Changed();
}

void TDgrPen::SetColor(TColor value) {
    // Setting the current value is a no-op, so listeners fire only on a real change. The other
    // setters follow the same rule.
    if (value == color_) return;
    color_ = value;
    Changed();
}

void TDgrPen::SetTransparency(int value) {
    if (value == transparency_) return;
    transparency_ = value;
    Changed();
}

void TDgrPen::SetWidth(float value) {
    if (value == width_) return;
    width_ = value;
    Changed();
}

void TDgrPen::SetDashStyle(gp::DashStyle value) {
    if (value == dashStyle_) return;
    dashStyle_ = value;
    Changed();
}

void TDgrPen::Assign(const TPersistent* source) {
    // From another diagram pen, all four values are copied and Changed fires once.
    if (const auto* p = dynamic_cast<const TDgrPen*>(source)) {
        color_ = p->color_;
        width_ = p->width_;
        transparency_ = p->transparency_;
        dashStyle_ = p->dashStyle_;
        Changed();
    } else if (const auto* p = dynamic_cast<const TPen*>(source)) {
        // From a plain pen, the integer width becomes a float and its style picks the dash style.
        // Transparency is touched only for psClear.
        color_ = p->Color();
        width_ = float(p->Width());
        switch (p->Style()) {
        case psDash:
            dashStyle_ = DashStyleDash;
            break;
        case psDot:
            dashStyle_ = DashStyleDot;
            break;
        case psDashDot:
            dashStyle_ = DashStyleDashDot;
            break;
        case psDashDotDot:
            dashStyle_ = DashStyleDashDotDot;
            break;
        // An invisible pen keeps its dashes and becomes fully transparent.
        case psClear:
            transparency_ = 100;
            break;
        // psSolid and any style not listed here become solid.
        default:
            dashStyle_ = DashStyleSolid;
            break;
        }
        Changed();
    } else {
        TDgrGraphicsObject::Assign(source);
    }
}

// Built on first use from colour, alpha, width and dash style. The returned reference is destroyed
// by the next Changed, so it must not be kept across setter calls.
const Pen& TDgrPen::GPPen() {
    if (!gpPen_) {
        gpPen_ = std::make_unique<Pen>(ColorToARGB(color_, Alpha()), width_);
        gpPen_->SetDashStyle(dashStyle_);
    }
    return *gpPen_;
}

// ---------------------------------------------------------------------------

TDgrBrush::TDgrBrush() : texture_(std::make_unique<TDgrPicture>()) {
    // Edits to the owned texture drop the cached brush too, so a texture brush is rebuilt with the
    // new image.
    texture_->OnChange = [this](TObject*) { Changed(); };
}
TDgrBrush::~TDgrBrush() = default;

void TDgrBrush::Changed() {
    gpBrush_.reset();
    TDgrGraphicsObject::Changed();
}

void TDgrBrush::SetColor(TColor value) {
    if (value != color_) {
        color_ = value;
        Changed();
    }
    // The start transparency override is cleared even when the colour is unchanged, so StartAlpha
    // falls back to Transparency.
    startTransparency_ = -1;
}

void TDgrBrush::SetColor2(TColor value) {
    if (value != color2_) {
        color2_ = value;
        Changed();
    }
    // Likewise clears the end override. Assign from a plain brush sets it to 100, and this setter
    // undoes that.
    endTransparency_ = -1;
}

void TDgrBrush::SetTransparency(int value) {
    if (value != transparency_) {
        transparency_ = value;
        Changed();
    }
    // A new overall transparency replaces both per-end overrides.
    startTransparency_ = -1;
    endTransparency_ = -1;
}

void TDgrBrush::SetHatchStyle(gp::HatchStyle value) {
    if (value == hatchStyle_) return;
    hatchStyle_ = value;
    Changed();
}

void TDgrBrush::SetBrushMode(TDgrBrushMode value) {
    if (value == brushMode_) return;
    brushMode_ = value;
    Changed();
}

void TDgrBrush::SetTexture(const TDgrPicture* value) {
    // Copies into the brush's own picture rather than keeping the pointer, so the caller keeps
    // ownership of value.
    texture_->Assign(value);
}

void TDgrBrush::SetGradientMode(TDgrGradientMode value) {
    if (value == gradientMode_) return;
    gradientMode_ = value;
    Changed();
}

int TDgrBrush::StartAlpha() const {
    // -1 means no override, and the shared Transparency is used.
    return TransparencyToAlpha(startTransparency_ != -1 ? startTransparency_ : transparency_);
}

int TDgrBrush::EndAlpha() const {
    return TransparencyToAlpha(endTransparency_ != -1 ? endTransparency_ : transparency_);
}

// Stores the area that gradients and textures are laid over, and a rotation of angle degrees about
// pivot. An angle of 0 leaves the matrix at identity.
void TDgrBrush::SetGradientRect(const TRectX& rect, TPointX pivot, float angle) {
    gradientRect_ = FloatRectToXYWH(rect);
    brushMatrix_.Reset();
    if (angle != 0) brushMatrix_.RotateAt(angle, {pivot.X, pivot.Y}, MatrixOrderAppend);
    Changed();
}

void TDgrBrush::Assign(const TPersistent* source) {
    if (const auto* b = dynamic_cast<const TDgrBrush*>(source)) {
        color_ = b->color_;
        transparency_ = b->transparency_;
        hatchStyle_ = b->hatchStyle_;
        brushMode_ = b->brushMode_;
        color2_ = b->color2_;
        gradientMode_ = b->gradientMode_;
        // On self-assignment the texture is not copied onto itself. The start and end overrides,
        // the gradient rectangle and the matrix are not copied in any case.
        if (b != this) texture_->Assign(b->texture_.get());
        Changed();
    } else if (const auto* b = dynamic_cast<const TBrush*>(source)) {
        color_ = b->Color();
        endTransparency_ = 100; // hatch gaps show through
        // Hatch is the starting mode, so styles the switch does not list keep hatch mode and the
        // previous hatch style.
        brushMode_ = bmHatch;
        switch (b->Style()) {
        case bsSolid:
            brushMode_ = bmSolid;
            break;
        case bsClear:
            brushMode_ = bmClear;
            break;
        case bsHorizontal:
            hatchStyle_ = HatchStyleHorizontal;
            break;
        case bsVertical:
            hatchStyle_ = HatchStyleVertical;
            break;
        case bsFDiagonal:
            hatchStyle_ = HatchStyleForwardDiagonal;
            break;
        case bsBDiagonal:
            hatchStyle_ = HatchStyleBackwardDiagonal;
            break;
        case bsCross:
            hatchStyle_ = HatchStyleCross;
            break;
        case bsDiagCross:
            hatchStyle_ = HatchStyleDiagonalCross;
            break;
        }
        Changed();
    } else {
        TDgrGraphicsObject::Assign(source);
    }
}

const Brush& TDgrBrush::GPBrush() {
    // Same lazy caching as the pen; the reference is valid until the next Changed.
    if (!gpBrush_) gpBrush_ = build();
    return *gpBrush_;
}

std::unique_ptr<Brush> TDgrBrush::build() const {
    // c1 is the start or foreground colour and c2 the end or background colour, each with its own
    // alpha.
    const ARGB c1 = ColorToARGB(color_, StartAlpha());
    const ARGB c2 = ColorToARGB(color2_, EndAlpha());
    switch (brushMode_) {
    case bmClear:
        // ARGB 0 is fully transparent, so a clear brush paints nothing but can still be passed to
        // Fill calls.
        return std::make_unique<SolidBrush>(0);
    case bmHatch:
        // Hatch lines use c1 over a background of c2.
        return std::make_unique<HatchBrush>(hatchStyle_, c1, c2);
    case bmGradient: {
        // A path gradient over the gradient rectangle: gmInOut puts c1 at the centre and c2 at the
        // edge, and gmOutIn the reverse.
        if (gradientMode_ == gmInOut || gradientMode_ == gmOutIn) {
            GraphicsPath rect;
            rect.AddRectangle(gradientRect_);
            auto b = std::make_unique<PathGradientBrush>(rect);
            b->SetCenterColor(gradientMode_ == gmInOut ? c1 : c2);
            b->SetSurroundColor(gradientMode_ == gmInOut ? c2 : c1);
            b->MultiplyTransform(brushMatrix_, MatrixOrderAppend);
            return b;
        }
        // swap exchanges the two colours, mode is the GDI+ direction, and blend selects the centre
        // band below.
        struct Linear {
            bool swap;
            LinearGradientMode mode;
            bool blend;
        };
        Linear l{false, LinearGradientModeVertical, false}; // gmTopBottom and unknown values
        switch (gradientMode_) {
        case gmBottomTop:
            l = {true, LinearGradientModeVertical, false};
            break;
        case gmLeftRight:
            l = {false, LinearGradientModeHorizontal, false};
            break;
        case gmRightLeft:
            l = {true, LinearGradientModeHorizontal, false};
            break;
        // GDI+ forward diagonal runs from upper left to lower right and backward from upper right
        // to lower left; swapping reverses the direction.
        case gmLeftTop:
            l = {false, LinearGradientModeForwardDiagonal, false};
            break;
        case gmRightTop:
            l = {false, LinearGradientModeBackwardDiagonal, false};
            break;
        case gmLeftBottom:
            l = {true, LinearGradientModeBackwardDiagonal, false};
            break;
        case gmRightBottom:
            l = {true, LinearGradientModeForwardDiagonal, false};
            break;
        // With blend, the start colour lies at both edges and the end colour across the middle.
        // gmHorzInOut swaps the colours, so c1 forms a horizontal band in the middle and c2 lies
        // at top and bottom.
        case gmHorzInOut:
            l = {true, LinearGradientModeVertical, true};
            break;
        case gmHorzOutIn:
            l = {false, LinearGradientModeVertical, true};
            break;
        case gmVertInOut:
            l = {true, LinearGradientModeHorizontal, true};
            break;
        case gmVertOutIn:
            l = {false, LinearGradientModeHorizontal, true};
            break;
        default:
            break;
        }
        auto b = std::make_unique<LinearGradientBrush>(gradientRect_, l.swap ? c2 : c1,
                                                       l.swap ? c1 : c2, l.mode);
        // Outside the gradient rectangle the gradient repeats rather than clamping.
        b->SetWrapMode(WrapModeTile);
        if (l.blend) {
            // Factor 0 is the start colour and 1 the end colour, at positions 0, 0.5 and 1: start,
            // end at the midpoint, then start again.
            static const float factors[] = {0, 1, 0}, positions[] = {0, 0.5f, 1};
            b->SetBlend(factors, positions, 3);
        }
        // Appended, so the rotation about the pivot applies after the gradient is laid out.
        b->MultiplyTransform(brushMatrix_, MatrixOrderAppend);
        return b;
    }
    case bmTexture: {
        const Image* image = texture_->GetImage();
        // An empty texture has nothing to repeat: it paints like a clear brush.
        if (!image || image->GetWidth() == 0 || image->GetHeight() == 0)
            return std::make_unique<SolidBrush>(0);
        auto b = std::make_unique<TextureBrush>(*image, WrapModeTile);
        b->SetTransform(brushMatrix_);
        // Prepended, so the image origin moves to the rectangle's top left before the rotation
        // about the pivot is applied.
        b->TranslateTransform(gradientRect_.X, gradientRect_.Y, MatrixOrderPrepend);
        return b;
    }
    default:
        // bmSolid, and any unknown mode, paints c1.
        return std::make_unique<SolidBrush>(c1);
    }
}

// ---------------------------------------------------------------------------

TGPCanvas::TGPCanvas(TCanvas* canvas)
    : pen_(std::make_unique<TDgrPen>()), brush_(std::make_unique<TDgrBrush>()) {
    // Only with a canvas is a Graphics created and owned here.
    if (canvas) own_ = std::make_unique<Graphics>(*canvas);
}

TGPCanvas::~TGPCanvas() = default;

// Each of these setters recomputes the mapping and the brush's gradient area straight away.
void TGPCanvas::SetDestRect(const TRectX& r) {
    destRect_ = r;
    updateTransform();
}

void TGPCanvas::SetSourceRect(const TRectX& r) {
    sourceRect_ = r;
    updateTransform();
}

void TGPCanvas::SetPivot(TPointX p) {
    pivot_ = p;
    updateTransform();
}

void TGPCanvas::SetAngle(float angle) {
    angle_ = angle;
    updateTransform();
}

// Maps the source rectangle onto the destination, centre to centre, with a separate scale per
// axis. Example: source X 0..100 and destination X 10..210 give a shift of -50, a scale of 2 and a
// shift of +110, so 0 maps to 10 and 100 to 210.
void TGPCanvas::updateTransform() {
    const TRectX& s = sourceRect_;
    const TRectX& d = destRect_;
    // An empty or inverted rectangle on either side marks the mapping invalid, and the previous
    // matrix and scales are left untouched.
    mappingValid_ = s.Right > s.Left && s.Bottom > s.Top && d.Right > d.Left && d.Bottom > d.Top;
    if (mappingValid_) {
        scaleX_ = (d.Right - d.Left) / (s.Right - s.Left);
        scaleY_ = (d.Bottom - d.Top) / (s.Bottom - s.Top);
        mapping_.Reset();
        mapping_.Translate(-(s.Left + s.Right) / 2, -(s.Top + s.Bottom) / 2, MatrixOrderAppend);
        mapping_.Scale(scaleX_, scaleY_, MatrixOrderAppend);
        mapping_.Translate((d.Left + d.Right) / 2, (d.Top + d.Bottom) / 2, MatrixOrderAppend);
    }
    // Runs even when the mapping is invalid, so the brush always follows the destination
    // rectangle.
    brush_->SetGradientRect(destRect_, pivot_, angle_);
}

void TGPCanvas::Ellipse(float x1, float y1, float x2, float y2) {
    BeforeDraw();
    if (Graphics* g = GetGraphics()) {
        // The fill comes before the stroke so the outline lies on top. The corner arguments become
        // a width and height.
        g->FillEllipse(brush_->GPBrush(), x1, y1, x2 - x1, y2 - y1);
        g->DrawEllipse(pen_->GPPen(), x1, y1, x2 - x1, y2 - y1);
    }
    AfterDraw();
}

void TGPCanvas::Rectangle(float x1, float y1, float x2, float y2) {
    BeforeDraw();
    if (Graphics* g = GetGraphics()) {
        g->FillRectangle(brush_->GPBrush(), x1, y1, x2 - x1, y2 - y1);
        g->DrawRectangle(pen_->GPPen(), x1, y1, x2 - x1, y2 - y1);
    }
    AfterDraw();
}

// Adds a closed rounded rectangle whose corner arcs measure w by h. The arcs go clockwise on
// screen from the top right, and GDI+ joins each one to the next with a straight edge.
void TGPCanvas::RoundRectPath(GraphicsPath& path, float x1, float y1, float x2, float y2, float w,
                              float h) {
    path.StartFigure();
    path.AddArc(x2 - w, y1, w, h, 270, 90);
    path.AddArc(x2 - w, y2 - h, w, h, 0, 90);
    path.AddArc(x1, y2 - h, w, h, 90, 90);
    path.AddArc(x1, y1, w, h, 180, 90);
    // Closing the figure draws the final edge, from the top-left arc back to the start of the
    // top-right arc.
    path.CloseFigure();
}

void TGPCanvas::DrawPath(const GraphicsPath& path) {
    BeforeDraw();
    if (Graphics* g = GetGraphics()) {
        g->FillPath(brush_->GPBrush(), path);
        g->DrawPath(pen_->GPPen(), path);
    }
    AfterDraw();
}

void TGPCanvas::OutlinePath(const GraphicsPath& path) {
    BeforeDraw();
    if (Graphics* g = GetGraphics()) {
        g->DrawPath(pen_->GPPen(), path);
        // The translucent white fill (alpha 0x78) comes after the stroke, so it lightens both the
        // interior and the inner half of the outline.
        g->FillPath(SolidBrush(0x78FFFFFF), path);
    }
    AfterDraw();
}

void TGPCanvas::StrokePath(const GraphicsPath& path) {
    BeforeDraw();
    if (Graphics* g = GetGraphics()) g->DrawPath(pen_->GPPen(), path);
    AfterDraw();
}

// Stretches the whole image into rect. A null image draws nothing and skips the BeforeDraw and
// AfterDraw bracket.
void TGPCanvas::DrawImage(const TRectX& rect, const Image* image, int transparency,
                          bool transparent) {
    if (!image) return;
    BeforeDraw();
    if (Graphics* g = GetGraphics()) {
        ImageAttributes attributes;
        ColorMatrix m = IdentityColorMatrix();
        // The transparency percentage scales the alpha channel: 30 gives a factor of 0.7.
        m[3][3] = (100 - transparency) / 100.0f;
        attributes.SetColorMatrix(m);
        if (transparent && image->GetType() == ImageTypeBitmap) {
            const auto& bmp = static_cast<const Bitmap&>(*image);
            // With transparent set on a bitmap, the colour of its bottom-left pixel is remapped to
            // ARGB 0 and so disappears.
            attributes.SetRemapTable({{bmp.GetPixel(0, bmp.GetHeight() - 1), 0}});
        }
        g->DrawImage(*image, FloatRectToXYWH(rect), 0, 0, float(image->GetWidth()),
                     float(image->GetHeight()), &attributes);
    }
    AfterDraw();
}

void TGPCanvas::DrawGraphic(const TRectX& rect, const TGraphic* graphic, int transparency) {
    if (!graphic) return;
    // A diagram graphic already holds a GDI+ image and is drawn directly.
    if (const auto* dgr = dynamic_cast<const TDgrGraphic*>(graphic)) {
        DrawImage(rect, dgr->GetImage(), transparency, dgr->Transparent());
        return;
    }
    // Other graphic types are converted into a temporary copy on every call.
    TDgrGraphic copy;
    copy.Assign(graphic);
    DrawImage(rect, copy.GetImage(), transparency, graphic->Transparent());
}

// ---------------------------------------------------------------------------

TGPBlockDrawer::TGPBlockDrawer() : canvas_(std::make_unique<TGPCanvas>()) {}
TGPBlockDrawer::~TGPBlockDrawer() = default;

void TGPBlockDrawer::MapPath(GraphicsPath& path) const {
    // Source-to-destination mapping only; TransformPath adds the rotation.
    path.Transform(canvas_->MappingMatrix());
}

void TGPBlockDrawer::RotatePath(GraphicsPath& path) const {
    // No rotation is applied for an angle of 0.
    if (canvas_->Angle() == 0) return;
    Matrix m;
    const TPointX p = canvas_->Pivot();
    m.RotateAt(canvas_->Angle(), {p.X, p.Y}, MatrixOrderAppend);
    path.Transform(m);
}

void TGPBlockDrawer::TransformPath(GraphicsPath& path) const {
    // The pivot is in destination coordinates, which is why mapping has to come before rotation.
    MapPath(path);
    RotatePath(path);
}

// ---------------------------------------------------------------------------
// Published properties.

const TEnumInfo& DashStyleInfo() {
    // Names in the order of the GDI+ DashStyle enumeration.
    static const TEnumInfo info("DashStyle",
                                {"DashStyleSolid", "DashStyleDash", "DashStyleDot",
                                 "DashStyleDashDot", "DashStyleDashDotDot", "DashStyleCustom"});
    return info;
}

const TEnumInfo& HatchStyleInfo() {
    // Names in the order of the GDI+ HatchStyle enumeration, including its closing Total entry.
    static const TEnumInfo info("HatchStyle", {"HatchStyleHorizontal",
                                               "HatchStyleVertical",
                                               "HatchStyleForwardDiagonal",
                                               "HatchStyleBackwardDiagonal",
                                               "HatchStyleCross",
                                               "HatchStyleDiagonalCross",
                                               "HatchStyle05Percent",
                                               "HatchStyle10Percent",
                                               "HatchStyle20Percent",
                                               "HatchStyle25Percent",
                                               "HatchStyle30Percent",
                                               "HatchStyle40Percent",
                                               "HatchStyle50Percent",
                                               "HatchStyle60Percent",
                                               "HatchStyle70Percent",
                                               "HatchStyle75Percent",
                                               "HatchStyle80Percent",
                                               "HatchStyle90Percent",
                                               "HatchStyleLightDownwardDiagonal",
                                               "HatchStyleLightUpwardDiagonal",
                                               "HatchStyleDarkDownwardDiagonal",
                                               "HatchStyleDarkUpwardDiagonal",
                                               "HatchStyleWideDownwardDiagonal",
                                               "HatchStyleWideUpwardDiagonal",
                                               "HatchStyleLightVertical",
                                               "HatchStyleLightHorizontal",
                                               "HatchStyleNarrowVertical",
                                               "HatchStyleNarrowHorizontal",
                                               "HatchStyleDarkVertical",
                                               "HatchStyleDarkHorizontal",
                                               "HatchStyleDashedDownwardDiagonal",
                                               "HatchStyleDashedUpwardDiagonal",
                                               "HatchStyleDashedHorizontal",
                                               "HatchStyleDashedVertical",
                                               "HatchStyleSmallConfetti",
                                               "HatchStyleLargeConfetti",
                                               "HatchStyleZigZag",
                                               "HatchStyleWave",
                                               "HatchStyleDiagonalBrick",
                                               "HatchStyleHorizontalBrick",
                                               "HatchStyleWeave",
                                               "HatchStylePlaid",
                                               "HatchStyleDivot",
                                               "HatchStyleDottedGrid",
                                               "HatchStyleDottedDiamond",
                                               "HatchStyleShingle",
                                               "HatchStyleTrellis",
                                               "HatchStyleSphere",
                                               "HatchStyleSmallGrid",
                                               "HatchStyleSmallCheckerBoard",
                                               "HatchStyleLargeCheckerBoard",
                                               "HatchStyleOutlinedDiamond",
                                               "HatchStyleSolidDiamond",
                                               "HatchStyleTotal"});
    return info;
}

const TEnumInfo& DgrBrushModeInfo() {
    static const TEnumInfo info("TDgrBrushMode",
                                {"bmSolid", "bmClear", "bmHatch", "bmGradient", "bmTexture"});
    return info;
}

const TEnumInfo& DgrGradientModeInfo() {
    static const TEnumInfo info("TDgrGradientMode",
                                {"gmTopBottom", "gmBottomTop", "gmLeftRight", "gmRightLeft",
                                 "gmLeftTop", "gmRightTop", "gmLeftBottom", "gmRightBottom",
                                 "gmInOut", "gmOutIn", "gmHorzInOut", "gmHorzOutIn", "gmVertInOut",
                                 "gmVertOutIn"});
    return info;
}

const TClass& TDgrGraphicsObject::StaticClass() {
    // A base class with no published properties of its own.
    static const TClass c("TDgrGraphicsObject", &TPersistent::StaticClass(), nullptr, nullptr);
    return c;
}

// Only Color has a declared default; the others are always written.
const TClass& TDgrPen::StaticClass() {
    static const TClass c =
        DescribeClass<TDgrPen>("TDgrPen", &TDgrGraphicsObject::StaticClass(), [](auto& p) {
            p.Mapped("Color", ColorIdents, &TDgrPen::Color, &TDgrPen::SetColor).Default(clBlack);
            p.Integer("Transparency", &TDgrPen::Transparency, &TDgrPen::SetTransparency);
            // The width is limited to the range 0 to MaxStoredMagnitude.
            p.Float("Width", &TDgrPen::Width, &TDgrPen::SetWidth).Limits(0, MaxStoredMagnitude);
            p.Enum("DashStyle", DashStyleInfo(), &TDgrPen::DashStyle, &TDgrPen::SetDashStyle);
        });
    return c;
}

const TClass& TDgrBrush::StaticClass() {
    static const TClass c = DescribeClass<
        TDgrBrush>("TDgrBrush", &TDgrGraphicsObject::StaticClass(), [](auto& p) {
        // Only Color and Transparency declare defaults. The start and end transparency overrides
        // are not listed here.
        p.Mapped("Color", ColorIdents, &TDgrBrush::Color, &TDgrBrush::SetColor).Default(clWhite);
        p.Mapped("Color2", ColorIdents, &TDgrBrush::Color2, &TDgrBrush::SetColor2);
        p.Integer("Transparency", &TDgrBrush::Transparency, &TDgrBrush::SetTransparency).Default(0);
        p.Enum("HatchStyle", HatchStyleInfo(), &TDgrBrush::HatchStyle, &TDgrBrush::SetHatchStyle);
        p.Enum("BrushMode", DgrBrushModeInfo(), &TDgrBrush::BrushMode, &TDgrBrush::SetBrushMode);
        p.Enum("GradientMode", DgrGradientModeInfo(), &TDgrBrush::GradientMode,
               &TDgrBrush::SetGradientMode);
        // The texture is published as a sub-object through its getter alone and is filled in place
        // rather than replaced.
        p.Object("Texture", &TDgrBrush::Texture);
    });
    return c;
}

const TClass& TGPCanvas::StaticClass() {
    static const TClass c =
        DescribeClass<TGPCanvas>("TGPCanvas", &TPersistent::StaticClass(), [](auto& p) {
            // The pen and brush are published as owned sub-objects.
            p.Object("Pen", &TGPCanvas::Pen);
            p.Object("Brush", &TGPCanvas::Brush);
        });
    return c;
}

const TClass& TDgrGraphic::StaticClass() {
    static const TClass c =
        DescribeClass<TDgrGraphic>("TDgrGraphic", &TGraphic::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TDgrPicture::StaticClass() {
    static const TClass c =
        DescribeClass<TDgrPicture>("TDgrPicture", &TPicture::StaticClass(), [](auto& p) {
            // The picture adds a Transparency property to those of TPicture.
            p.Integer("Transparency", &TDgrPicture::Transparency, &TDgrPicture::SetTransparency);
        });
    return c;
}
