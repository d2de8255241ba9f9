/*
 * Stores and paints an element's drop shadow and colour gradient. Both classes register their
 * properties for streaming, and each setter reports a real change through Changed: a block's
 * settings pass it to their owner, while the canvas background's gradient redraws the whole view.
 * Paint splits a rectangle into n bands of interpolated colour, each band made of one to four
 * boxes whose shape depends on the direction. Unturned, it draws them straight on the canvas,
 * clipped to the rectangle and skipping bands outside the clip; turned, it draws them through the
 * block drawer. PaintGdiPlus leaves the banding to a GDI+ gradient brush instead.
 */
#include "diagram/DiagramGradient.h"

#include <algorithm>
#include <vector>

#include "diagram/BlockDrawer.h"
#include "diagram/GdipClasses.h"
#include "platform/Canvas.h"
#include "platform/GpPath.h"
#include "platform/SysUtils.h"

// The names follow the enumerator order, so a name's position is its stored value.
const TEnumInfo GradientDirectionInfo("TGradientDirection",
                                      {"grTopBottom", "grBottomTop", "grLeftRight", "grRightLeft",
                                       "grLeftTop", "grRightTop", "grLeftBottom", "grRightBottom",
                                       "grInOut", "grOutIn", "grHorzInOut", "grHorzOutIn",
                                       "grVertInOut", "grVertOutIn"});

// --- TDiagramPersistent --------------------------------------------------------------------------

const TClass& TDiagramPersistent::StaticClass() {
    static const TClass c = DescribeClass<TDiagramPersistent>(
        "TDiagramPersistent", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

void TDiagramPersistent::Changed() {
    // With no owner a change goes nowhere; TDiagramGradient overrides this so the canvas
    // background redraws instead.
    if (owner_) owner_->Changed();
}

// --- TBlockShadow --------------------------------------------------------------------------------

const TClass& TBlockShadow::StaticClass() {
    static const TClass c = DescribeClass<TBlockShadow>(
        "TBlockShadow", &TDiagramPersistent::StaticClass(), [](auto& p) {
            p.Boolean("Visible", &TBlockShadow::Visible, &TBlockShadow::SetVisible);
            p.Mapped("Color", ColorIdents, &TBlockShadow::Color, &TBlockShadow::SetColor);
            p.Integer("HOffset", &TBlockShadow::HOffset, &TBlockShadow::SetHOffset)
                .Magnitude(MaxStoredMagnitude);
            p.Integer("VOffset", &TBlockShadow::VOffset, &TBlockShadow::SetVOffset)
                .Magnitude(MaxStoredMagnitude);
            p.Integer("Transparency", &TBlockShadow::Transparency, &TBlockShadow::SetTransparency);
        });
    return c;
}

void TBlockShadow::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TBlockShadow*>(source);
    // Anything that is not a shadow goes to the base class's Assign.
    if (!s) return TDiagramPersistent::Assign(source);
    visible_ = s->visible_;
    color_ = s->color_;
    hOffset_ = s->hOffset_;
    vOffset_ = s->vOffset_;
    // Changed runs once after the four fields are copied, even when none of them differed.
    Changed();
}

// A setter reports a change only when the value differs, so setting the same value again triggers
// no Changed and no redraw.
#define SETTER(Class, Name, Type, field)                                                           \
    void Class::Set##Name(Type v) {                                                                \
        if (field == v) return;                                                                    \
        field = v;                                                                                 \
        Changed();                                                                                 \
    }
SETTER(TBlockShadow, Visible, bool, visible_)
SETTER(TBlockShadow, HOffset, int32_t, hOffset_)
SETTER(TBlockShadow, VOffset, int32_t, vOffset_)
SETTER(TBlockShadow, Color, TColor, color_)
SETTER(TBlockShadow, Transparency, int32_t, transparency_)
SETTER(TDiagramGradient, Direction, TGradientDirection, direction_)
SETTER(TDiagramGradient, StartColor, TColor, startColor_)
SETTER(TDiagramGradient, EndColor, TColor, endColor_)
SETTER(TDiagramGradient, Visible, bool, visible_)
#undef SETTER

// --- TDiagramGradient ----------------------------------------------------------------------------

const TClass& TDiagramGradient::StaticClass() {
    static const TClass c = DescribeClass<TDiagramGradient>(
        "TDiagramGradient", &TDiagramPersistent::StaticClass(), [](auto& p) {
            p.Enum("Direction", GradientDirectionInfo, &TDiagramGradient::Direction,
                   &TDiagramGradient::SetDirection);
            p.Mapped("StartColor", ColorIdents, &TDiagramGradient::StartColor,
                     &TDiagramGradient::SetStartColor);
            p.Mapped("EndColor", ColorIdents, &TDiagramGradient::EndColor,
                     &TDiagramGradient::SetEndColor);
            p.Boolean("Visible", &TDiagramGradient::Visible, &TDiagramGradient::SetVisible);
        });
    return c;
}

TDiagramGradient::TDiagramGradient(TDiagramChangeSink* owner, TDiagramView* diagram)
    : TDiagramPersistent(owner), drawer_(std::make_unique<TBlockDrawer>()), diagram_(diagram) {}

TDiagramGradient::~TDiagramGradient() = default;

void TDiagramGradient::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TDiagramGradient*>(source);
    if (!s) return;
    // Each field goes through its setter, so every field that differs calls Changed on its own: up
    // to four redraws for a canvas background.
    SetStartColor(s->startColor_);
    SetEndColor(s->endColor_);
    SetDirection(s->direction_);
    SetVisible(s->visible_);
}

void TDiagramGradient::Changed() {
    // A gradient bound to a view repaints that view and does not report to an owner.
    if (diagram_)
        diagram_->Redraw();
    else
        TDiagramPersistent::Changed();
}

void TDiagramGradient::PaintGdiPlus(TGPBlockDrawer& drawer) {
    TGPCanvas& c = *drawer.Canvas();
    c.Pen()->SetTransparency(100);
    c.Brush()->SetBrushMode(bmGradient);
    // The direction's ordinal is passed straight as the GDI+ mode, so the two enumerations must
    // list the directions in the same order.
    c.Brush()->SetGradientMode(TDgrGradientMode(GradientMode()));
    c.Brush()->SetColor(startColor_);
    c.Brush()->SetColor2(endColor_);
    const TRectX r = drawer.GetDestRect();
    gp::GraphicsPath path;
    path.AddRectangle(gp::RectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    drawer.RotatePath(path);
    c.DrawPath(path);
}

namespace {
// Pixels x1..x2, y1..y2, both ends included.
struct Box {
    int x1, y1, x2, y2;
};

bool ordered(const Box& b) {
    return b.x1 <= b.x2 && b.y1 <= b.y2;
}

// Whether the two boxes together cover a box, which then becomes into.
bool joined(Box& into, const Box& b) {
    if (!ordered(into) || !ordered(b)) return false;
    // Two boxes join when they share their full column span and their rows overlap or touch:
    // {0,0,100,3} and {0,4,100,6} give {0,0,100,6}. The columns test is the same check turned
    // across.
    const bool rows =
        into.x1 == b.x1 && into.x2 == b.x2 && b.y1 <= into.y2 + 1 && into.y1 <= b.y2 + 1;
    const bool columns =
        into.y1 == b.y1 && into.y2 == b.y2 && b.x1 <= into.x2 + 1 && into.x1 <= b.x2 + 1;
    if (!rows && !columns) return false;
    into = {std::min(into.x1, b.x1), std::min(into.y1, b.y1), std::max(into.x2, b.x2),
            std::max(into.y2, b.y2)};
    return true;
}
} // namespace

void TDiagramGradient::Paint(TCanvas& canvas, const TRect& rect, double angle, bool joinBands) {
    // The block drawer is set up on every call but used only when angle is non-zero; it turns
    // about the centre of rect, e.g. (60, 40) for rect (10, 20, 110, 60).
    TBlockDrawer& d = *drawer_;
    d.Canvas = &canvas;
    d.DesignRect = rect;
    d.BlockRect = rect;
    d.SetAngle(angle);
    d.PivotKind = 0;
    d.PivotPoint = TPoint{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};

    const TGradientDirection dir = direction_;
    if (dir > grVertOutIn) return;
    // These directions swap the two colours. Band 0, at the top, left or outer edge, always takes
    // from, and the last band takes to.
    const bool reversed = dir == grBottomTop || dir == grRightLeft || dir == grInOut ||
                          dir == grHorzInOut || dir == grVertInOut;
    const uint32_t from = reversed ? endColor_ : startColor_;
    const uint32_t to = reversed ? startColor_ : endColor_;
    // TColor keeps red in the low byte, then green, then blue.
    const int R0 = from & 0xFF, G0 = (from >> 8) & 0xFF, B0 = (from >> 16) & 0xFF;
    const int R1 = to & 0xFF, G1 = (to >> 8) & 0xFF, B1 = (to >> 16) & 0xFF;

    const int W = rect.Right - rect.Left, H = rect.Bottom - rect.Top;
    // There are as many bands as half the longer side: W 100 and H 40 give 50. A rectangle
    // narrower and lower than 2 pixels draws nothing.
    const int n = std::max(W / 2, H / 2);
    if (n <= 0) return;
    // r and u are the band widths across and down. The n + 1 divisor stays only for an axis the
    // direction does not step along, whose edges go unused. Straight and corner directions spread
    // n bands over the whole side (H 40, n 50: u 0.8); inward ones spread them over half of it
    // from each edge (W 100: r 1).
    long double r = (long double)W / (n + 1), u = (long double)H / (n + 1);
    switch (dir) {
    case grTopBottom:
    case grBottomTop:
        u = (long double)H / n;
        break;
    case grLeftRight:
    case grRightLeft:
        r = (long double)W / n;
        break;
    case grLeftTop:
    case grRightTop:
    case grLeftBottom:
    case grRightBottom:
        r = (long double)W / n;
        u = (long double)H / n;
        break;
    case grInOut:
    case grOutIn:
        r = (long double)W / (2 * n);
        u = (long double)H / (2 * n);
        break;
    case grHorzInOut:
    case grHorzOutIn:
        u = (long double)H / (2 * n);
        break;
    default:
        r = (long double)W / (2 * n);
        break;
    }

    // The bands reach one pixel past the right and bottom edges; unturned,
    // that pixel would spill over whatever lies beside the rectangle.
    const bool clip = angle == 0;
    int saved = 0;
    if (clip) {
        saved = canvas.SaveDC();
        canvas.IntersectClipRect(rect);
    }
    // Unturned, a band wholly outside the clip (a window paint of a small
    // invalidated part) leaves no pixel: it is not drawn.
    const TRect shown = canvas.ClipRect();
    // Box coordinates are relative to rect and inclusive, so the canvas rectangle ends at x2 + 1.
    // The clip test uses a normalised copy because a mirrored box can have its edges reversed.
    auto fill = [&](const Box& b) {
        if (angle == 0) {
            const TRect band =
                Rect(rect.Left + b.x1, rect.Top + b.y1, rect.Left + b.x2 + 1, rect.Top + b.y2 + 1);
            const TRect span =
                Rect(std::min(band.Left, band.Right), std::min(band.Top, band.Bottom),
                     std::max(band.Left, band.Right), std::max(band.Top, band.Bottom));
            TRect meet;
            if (IntersectRect(meet, span, shown))
                canvas.Rectangle(band.Left, band.Top, band.Right, band.Bottom);
        } else
            d.Rectangle(b.x1, b.y1, b.x2, b.y2);
    };
    // A window-wide gradient has a few dozen colours for hundreds of bands.
    // Filled in one colour, overlapping or not, bands side by side show the
    // same pixels as one box; only unturned boxes, a plain copy and a solid
    // brush are sure of that.
    const bool join = joinBands && angle == 0 && canvas.Pen()->Mode() == pmCopy &&
                      canvas.Brush()->Style() == bsSolid;
    // pending holds, for each box of a band, the merged box of the current colour run that is not
    // yet drawn.
    std::vector<Box> pending;
    TColor pendingColor = clNone;
    auto flush = [&] {
        if (pending.empty()) return;
        canvas.Brush()->SetColor(pendingColor);
        for (const Box& b : pending)
            fill(b);
        pending.clear();
    };
    // Bands across one way only: those of a clip (a part of the window
    // painted again) are found by their place, two more each side for the
    // truncations, instead of walking every band of the window.
    int first = 0, last = n - 1;
    // Reversed directions swap only the colours, so band i still sits at step times i. Example: H
    // 400 and n 200 give u 2; a clip from 100 to 150 below rect's top gives first floor(99 / 2) -
    // 2 = 47 and last ceil(151 / 2) + 2 = 78. A side of zero length keeps the full range.
    if (angle == 0 &&
        (dir == grTopBottom || dir == grBottomTop || dir == grLeftRight || dir == grRightLeft)) {
        const bool across = dir == grTopBottom || dir == grBottomTop;
        const long double step = across ? u : r;
        const int from = across ? shown.Top - rect.Top : shown.Left - rect.Left;
        const int to = across ? shown.Bottom - rect.Top : shown.Right - rect.Left;
        if (step > 0) {
            first = int(std::clamp<long double>(std::floor((from - 1) / step) - 2, 0, n - 1));
            last = int(std::clamp<long double>(std::ceil((to + 1) / step) + 2, 0, n - 1));
        }
    }
    try {
        std::vector<Box> boxes;
        canvas.Pen()->SetStyle(psClear); // also when no band of the loop is due
        for (int i = first; i <= last; ++i) {
            int R = R0, G = G0, B = B0;
            // Band i adds MulDiv(i, R1 - R0, n - 1) to the red, so band 0 is exactly from and band
            // n - 1 exactly to. With a single band, the loop draws only the from colour.
            if (n >= 2) {
                R = R0 + MulDiv(i, R1 - R0, n - 1);
                G = G0 + MulDiv(i, G1 - G0, n - 1);
                B = B0 + MulDiv(i, B1 - B0, n - 1);
            }
            const TColor color = TColor(R + G * 256 + B * 65536);
            // Each direction takes only the edges it needs.
            const auto x0 = [&] { return int(Trunc(r * i)); };
            const auto x1 = [&] { return int(Trunc(r * (i + 1))); };
            // xm and xe mirror x0 and x1 from the right edge: W 100 with r 2 gives band 0 columns
            // 98..100 and band 1 columns 96..98. ym and ye do the same from the bottom.
            const auto xm = [&] { return W - int(Trunc(r * (i + 1) - 1)) - 1; };
            const auto xe = [&] { return W - int(Trunc(r * i)); };
            const auto y0 = [&] { return int(Trunc(u * i)); };
            const auto y1 = [&] { return int(Trunc(u * (i + 1))); };
            const auto ym = [&] { return H - int(Trunc(u * (i + 1) - 1)) - 1; };
            const auto ye = [&] { return H - int(Trunc(u * i)); };
            switch (dir) {
            case grTopBottom:
            case grBottomTop:
                boxes = {{0, y0(), W, y1()}};
                break;
            case grLeftRight:
            case grRightLeft:
                boxes = {{x0(), 0, x1(), H}};
                break;
            case grLeftTop:
                // A corner direction paints an L for each band: a full-width row and a full-height
                // column, stepping in from the two edges the direction names.
                boxes = {{0, y0(), W, y1()}, {x0(), 0, x1(), H}};
                break;
            case grRightTop:
                boxes = {{0, y0(), W, y1()}, {xm(), 0, xe(), H}};
                break;
            case grLeftBottom:
                boxes = {{0, ym(), W, ye()}, {x0(), 0, x1(), H}};
                break;
            case grRightBottom:
                boxes = {{0, ym(), W, ye()}, {xm(), 0, xe(), H}};
                break;
            case grInOut:
            case grOutIn:
                // An inward ring is the four sides of a frame: top and bottom strips between x0
                // and xm, and left and right strips running the full height between y0 and ye.
                boxes = {{x0(), y0(), xm(), y1()},
                         {x0(), ym(), xm(), ye()},
                         {x0(), y0(), x1(), ye()},
                         {xm(), y0(), xe(), ye()}};
                break;
            case grHorzInOut:
            case grHorzOutIn:
                boxes = {{0, y0(), W, y1()}, {0, ym(), W, ye()}};
                break;
            default:
                boxes = {{x0(), 0, x1(), H}, {xm(), 0, xe(), H}};
                break;
            }
            if (!join) {
                canvas.Brush()->SetColor(color);
                for (const Box& b : boxes)
                    fill(b);
                continue;
            }
            // A band joins the run only when it has the pending colour and each of its boxes
            // merges with the pending box in the same place.
            bool joinedAll = color == pendingColor && pending.size() == boxes.size();
            for (size_t k = 0; joinedAll && k < boxes.size(); ++k) {
                Box into = pending[k];
                joinedAll = joined(into, boxes[k]);
                if (joinedAll) pending[k] = into;
            }
            // A box that did not join leaves the joined ones half grown: all
            // were of one colour, so they are still just what was drawn.
            if (!joinedAll) {
                flush();
                pending = boxes;
                pendingColor = color;
            }
        }
        flush();
        // After the bands, the to colour fills one last piece: the far row or column for straight
        // directions, the two far edges for corners, a small box at the centre for inward rings,
        // and a strip through the middle for the horizontal and vertical inward directions.
        canvas.Brush()->SetColor(TColor(R1 + G1 * 256 + B1 * 65536));
        switch (dir) {
        case grTopBottom:
        case grBottomTop:
            boxes = {{0, H - 1, W, H}};
            break;
        case grLeftRight:
        case grRightLeft:
            boxes = {{W - 1, 0, W, H}};
            break;
        case grLeftTop:
            boxes = {{W - 1, 0, W, H}, {0, H - 1, W, H}};
            break;
        case grRightTop:
            boxes = {{0, 0, 1, H}, {0, H - 1, W, H}};
            break;
        case grLeftBottom:
            boxes = {{W - 1, 0, W, H}, {0, 0, W, 1}};
            break;
        case grRightBottom:
            boxes = {{0, 0, W, 1}, {0, 0, 1, H}};
            break;
        case grInOut:
        case grOutIn:
            boxes = {{W / 2 - 1, H / 2 - 1, W / 2 + 1, H / 2 + 1}};
            break;
        case grHorzInOut:
        case grHorzOutIn:
            boxes = {{0, H / 2 - 1, W, H / 2 + 1}};
            break;
        default:
            boxes = {{W / 2 - 1, 0, W / 2 + 1, H}};
            break;
        }
        for (const Box& b : boxes)
            fill(b);
    } catch (...) {
        // The clip saved before the bands is restored even when drawing throws.
        if (clip) canvas.RestoreDC(saved);
        throw;
    }
    if (clip) canvas.RestoreDC(saved);
}
