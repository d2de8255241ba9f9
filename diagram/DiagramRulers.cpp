/*
 * Defines the persisted ruler settings and their limits, and draws a ruler band beside a diagram
 * view. Each setter stores its value and calls Changed, which grows the ruler to fit its label
 * font and minor tick and then asks the view to re-lay out and redraw; without a view nothing is
 * propagated. Paint fills the band and walks ticks from the scrolled origin across the rectangle.
 * Every divisions-th tick is labelled in the chosen unit, and dotted grid lines are optionally
 * drawn across to gridEdge.
 */
#include "diagram/DiagramRulers.h"

#include <cmath>

#include "platform/Canvas.h"
#include "platform/FormatFloat.h"
#include "platform/GdiObjects.h"
#include "platform/SysUtils.h"

namespace {
// What a page may set a ruler to. A ruler is drawn tick by tick across the
// window, and its size and tick lengths are pixels beside the page.
constexpr int kMaxDivisions = 100;
constexpr int kMaxRulerSize = 1000;
} // namespace

const TEnumInfo RulerUnitsInfo("TRulerUnits", {"unMili", "unCenti", "unInch", "unPixel"});

const TClass& TCustomRuler::StaticClass() {
    static const TClass c =
        DescribeClass<TCustomRuler>("TCustomRuler", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TDiagramRuler::StaticClass() {
    using R = TDiagramRuler;
    static const TClass c =
        DescribeClass<R>("TDiagramRuler", &TCustomRuler::StaticClass(), [](auto& p) {
            p.Boolean("Visible", &R::Visible, &R::SetVisible);
            // The lower limit of 1 keeps a stored Divisions usable as the divisor in PixelsPerTick
            // and the modulus in Paint.
            p.Integer("Divisions", &R::Divisions, &R::SetDivisions).Limits(1, kMaxDivisions);
            p.Object("Font", &R::Font);
            p.Enum("Units", RulerUnitsInfo, &R::Units, &R::SetUnits);
            p.Integer("MinorTickLength", &R::MinorTickLength, &R::SetMinorTickLength)
                .Limits(0, kMaxRulerSize);
            p.Integer("MajorTickLength", &R::MajorTickLength, &R::SetMajorTickLength)
                .Limits(0, kMaxRulerSize);
            p.Mapped("Color", ColorIdents, &R::Color, &R::SetColor);
            p.Mapped("TickColor", ColorIdents, &R::TickColor, &R::SetTickColor);
            p.Integer("Size", &R::Size, &R::SetSize).Limits(0, kMaxRulerSize);
            p.Boolean("AutoFactor", &R::AutoFactor, &R::SetAutoFactor);
            p.Mapped("GridColor", ColorIdents, &R::GridColor, &R::SetGridColor);
        });
    return c;
}

TDiagramRuler::TDiagramRuler(TDiagramView* diagram, TRulerPosition position)
    : diagram_(diagram), position_(position), font_(std::make_unique<TFont>()) {
    font_->SetName("Arial");
    font_->SetSize(7);
    // A font change re-runs Changed, so the ruler is re-measured against the new label height.
    font_->OnChange = [this](TObject*) { Changed(); };
}

TDiagramRuler::~TDiagramRuler() = default;

void TDiagramRuler::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TDiagramRuler*>(source);
    if (!s) return TCustomRuler::Assign(source);
    visible_ = s->visible_;
    divisions_ = s->divisions_;
    units_ = s->units_;
    minorTickLength_ = s->minorTickLength_;
    majorTickLength_ = s->majorTickLength_;
    color_ = s->color_;
    size_ = s->size_;
    font_->Assign(s->font_.get());
    Changed();
}

// Setting the same value returns early, so no re-layout or redraw happens for an unchanged
// property.
#define SETTER(Name, Type, field)                                                                  \
    void TDiagramRuler::Set##Name(Type v) {                                                        \
        if (field == v) return;                                                                    \
        field = v;                                                                                 \
        Changed();                                                                                 \
    }
SETTER(Zoom, int, zoom_)
SETTER(Divisions, int32_t, divisions_)
SETTER(MinorTickLength, int32_t, minorTickLength_)
SETTER(MajorTickLength, int32_t, majorTickLength_)
SETTER(Color, TColor, color_)
SETTER(Size, int32_t, size_)
SETTER(TickColor, TColor, tickColor_)
SETTER(AutoFactor, bool, autoFactor_)
SETTER(GridColor, TColor, gridColor_)
SETTER(Visible, bool, visible_)
#undef SETTER

void TDiagramRuler::SetUnits(TRulerUnits v) {
    if (units_ == v) return;
    units_ = v;
    // A document holds its own Divisions, read before Units.
    if (!diagram_ || !diagram_->IsLoading()) divisions_ = v == unInch ? 8 : v == unPixel ? 10 : 5;
    Changed();
}

void TDiagramRuler::SetFont(const TFont* v) {
    font_->Assign(v);
}

int TDiagramRuler::ScreenDPI() const {
    // Falls back to 96 when the ruler has no view.
    return diagram_ ? diagram_->GetScreenDPI() : 96;
}

// Label height is measured only when a font attribute differs from the cached one, and size only
// grows: a label height of 12 and a minor tick of 4 raise a size of 10 to 16 but leave 20 alone.
void TDiagramRuler::UpdateSize() {
    const MeasuredFont font{font_->Name(), font_->Height(), font_->Style(), font_->Charset(),
                            font_->Pitch()};
    if (measuredFor_ != font) {
        TCanvas measure;
        measure.SetFont(font_.get());
        labelHeight_ = measure.TextHeight("0123456789.,");
        measuredFor_ = font;
    }
    const int needed = labelHeight_ + minorTickLength_;
    if (size_ < needed) size_ = needed;
}

void TDiagramRuler::Changed() {
    if (diagram_) {
        UpdateSize();
        diagram_->RulerChanged();
        diagram_->Redraw();
    }
}

// Picks the first band whose upper zoom reaches the current zoom: zoom 100 gives 1, zoom 30 falls
// in the band up to 35 and gives 4, and zoom above 1000 gives 0.1. Larger factors widen tick
// spacing at low zoom.
double TDiagramRuler::LabelFactor() const {
    if (!autoFactor_) return 1;
    struct Band {
        int upTo;
        double factor;
    };
    static const Band bands[] = {{1, 100},    {2, 50},    {5, 25},    {8, 20},  {12, 10},
                                 {25, 5},     {35, 4},    {50, 2},    {125, 1}, {300, 0.5},
                                 {400, 0.25}, {500, 0.2}, {1000, 0.1}};
    for (const Band& b : bands)
        if (zoom_ <= b.upTo) return b.factor;
    return 0.1;
}

// One labelled span is 50 pixels, an inch, or a centimetre (DPI / 2.54). At 96 DPI in centimetres
// with 5 divisions, zoom 100 and factor 1, a tick is 96 / 5 / 2.54 ≈ 7.56 pixels.
double TDiagramRuler::PixelsPerTick() const {
    double step;
    if (units_ == unPixel)
        step = 50.0 / divisions() * zoom_ / 100;
    else {
        step = double(ScreenDPI()) / divisions() * zoom_ / 100;
        if (units_ == unMili || units_ == unCenti) step /= 2.54;
    }
    return step * LabelFactor();
}

void TDiagramRuler::Paint(TCanvas& canvas, const TRect& rect, bool drawGrid, int gridEdge,
                          int scrollPos) {
    if (size_ == 0) UpdateSize();
    const int div = divisions();
    const double step = PixelsPerTick();
    // Millimetre labels are multiplied by 10 because a span is a centimetre; pixel labels are
    // multiplied by 50 because a span is 50 pixels.
    double factor = LabelFactor();
    if (units_ == unMili)
        factor *= 10;
    else if (units_ == unPixel)
        factor *= 50;

    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(color_);
    canvas.FillRect(rect);
    canvas.Brush()->SetStyle(bsClear);
    canvas.SetFont(font_.get());
    // The negated test also stops on a NaN step, after the background is filled.
    if (!(step > 0)) return;

    // The grid stride a doubles until a run of a ticks reaches 10 pixels. With step 4 and 10
    // divisions, a goes to 2, then 4; 10 % 4 is not 0, so halfGrid is set and the grid falls only
    // at labels and half a span back.
    int a = 1;
    bool halfGrid = false;
    while (a * step < 10) {
        a *= 2;
        if (div % a != 0) {
            halfGrid = true;
            break;
        }
    }

    const bool top = position_ == rpTop;
    const int leading = top ? rect.Left : rect.Top;
    const int trailing = top ? rect.Right : rect.Bottom;
    // q starts where coordinate 0 lies, and count is the tick index from it. The jump and loop
    // advance to the last tick before the leading edge: leading 0, scroll 100 and step 7.56 end at
    // q ≈ -1.7 with count 13.
    double q = leading - scrollPos;
    int64_t count = 0;
    if (q + step < leading) {
        count = int64_t(std::floor((leading - q) / step)) - 1;
        q += count * step;
        while (q + step < leading) {
            q += step;
            ++count;
        }
    }
    // Orientation is in tenths of a degree, so vertical labels run upward.
    if (!top) canvas.Font()->SetOrientation(900);

    auto tick = [&](int x, int from, int to) {
        if (top) {
            canvas.MoveTo(x, from);
            canvas.LineTo(x, to);
        } else {
            canvas.MoveTo(from, x);
            canvas.LineTo(to, x);
        }
    };
    // Ticks grow outward from the edge facing the page, and grid lines start just past it and run
    // to gridEdge.
    const int inner = top ? rect.Bottom - 1 : rect.Right - 1;
    const int outer = top ? rect.Top : rect.Left;
    auto gridLine = [&](int x) {
        canvas.Pen()->SetStyle(psDot);
        canvas.Pen()->SetColor(gridColor_);
        canvas.Pen()->SetWidth(1);
        tick(x, inner + 2, gridEdge);
    };

    int sinceLabel = 0;
    while (q < trailing) {
        const int x = int(Round(q));
        ++sinceLabel;
        bool gridTick = !halfGrid && sinceLabel % a == 0;
        canvas.Pen()->SetStyle(psSolid);
        canvas.Pen()->SetColor(tickColor_);
        canvas.Pen()->SetWidth(1);
        // Non-label ticks use the major length at half a span when divisions is even, and the
        // minor length otherwise.
        if (count % div != 0) {
            const bool middle = div % 2 == 0 && count % (div / 2) == 0;
            const int length = (middle ? majorTickLength_ : minorTickLength_) + 1;
            tick(x, inner, inner - length);
        } else {
            tick(x, outer, inner + 1);
            // With 5 divisions in millimetres, count 20 is labelled 20 / 5 × 10 = 40.
            const std::string label = FormatFloat("0.##", double(count) / div * factor);
            if (top)
                canvas.TextOut(x + 2, rect.Top, label);
            else
                canvas.TextOut(rect.Left, x + 2 + canvas.TextWidth(label), label);
            gridTick = true;
            // Resetting here makes the grid stride count from each label.
            sinceLabel = 0;
        }
        if (gridTick && drawGrid) {
            gridLine(x);
            if (halfGrid) {
                // The extra half-span line is drawn only when it falls on or after the ruler's
                // leading edge.
                const int back = int(Round(q - div * step / 2));
                if (back >= leading) gridLine(back);
            }
        }
        q += step;
        ++count;
    }
    canvas.Pen()->SetStyle(psSolid);
}
