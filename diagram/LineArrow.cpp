/*
 * Describes an arrow head for persistence and turns its shape, size, tip and tail into a GDI+
 * path. Brush changes and each setter that really changes a value go to ArrowChanged, which calls
 * the owning line's Changed. Draw loads the head's brush and the line's pen into the line's GDI+
 * canvas. It then either draws or only strokes the path from GetPath, depending on what GetPath
 * returns.
 */
#include "diagram/LineArrow.h"

#include "diagram/DiagramLine.h"
#include "diagram/GdipClasses.h"
#include "platform/GpPath.h"
#include "platform/Properties.h"

const TEnumInfo ArrowShapeInfo("TArrowShape",
                               {"asNone", "asSolidArrow", "asLineArrow", "asDiamond", "asRectangle",
                                "asEllipse", "asHalfLine", "asAngledDiamond"});

const TClass& TLineArrow::StaticClass() {
    using T = TLineArrow;
    static const TClass c =
        DescribeClass<T>("TLineArrow", &TPersistent::StaticClass(), [](auto& p) {
            p.Enum("Shape", ArrowShapeInfo, &T::Shape, &T::SetShape);
            p.Integer("Width", &T::Width, &T::SetWidth).Magnitude(MaxStoredMagnitude);
            p.Integer("Height", &T::Height, &T::SetHeight).Magnitude(MaxStoredMagnitude);
            p.Object("Brush", &T::Brush);
        });
    return c;
}

TLineArrow::TLineArrow(TCustomDiagramLine* line) : brush_(std::make_unique<TBrush>()), line_(line) {
    brush_->OnChange = [this](TObject*) { ArrowChanged(); };
    SetDefaults();
}

TLineArrow::~TLineArrow() = default;

void TLineArrow::SetDefaults() {
    shape_ = asNone;
    width_ = 10;
    height_ = 10;
    brush_->SetStyle(bsSolid);
    // Without a line on a diagram the brush gets colour 0 instead of the line's pen colour.
    brush_->SetColor(line_ && line_->Diagram() ? line_->Pen()->Color() : TColor(0));
}

void TLineArrow::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TLineArrow*>(source)) {
        // The fields are copied directly, bypassing the setters, so ArrowChanged is not called for
        // shape or size.
        shape_ = s->shape_;
        width_ = s->width_;
        height_ = s->height_;
        brush_->Assign(s->brush_.get());
        return;
    }
    TPersistent::Assign(source);
}

void TLineArrow::SetShape(TArrowShape value) {
    if (value == shape_) return;
    shape_ = value;
    ArrowChanged();
}

void TLineArrow::SetWidth(int32_t value) {
    if (value == width_) return;
    width_ = value;
    ArrowChanged();
}

void TLineArrow::SetHeight(int32_t value) {
    if (value == height_) return;
    height_ = value;
    ArrowChanged();
}

void TLineArrow::ArrowChanged() {
    if (line_) line_->Changed();
}

void TLineArrow::Draw(TCanvas&) {
    // A head without a shape changes nothing, not even the drawer's pen and
    // brush, so a plain line keeps its built GDI+ objects between paints.
    if (!line_ || !line_->Diagram() || shape_ == asNone) return;
    TGPCanvas& gc = *line_->GPDrawer().Canvas();
    // The line's GDI+ canvas is reused, so its brush and pen are overwritten for every head drawn.
    gc.Brush()->Assign(brush_.get());
    gc.Pen()->Assign(line_->Pen());
    gp::GraphicsPath path;
    if (GetPath(path))
        gc.DrawPath(path);
    else
        gc.StrokePath(path);
}

bool TLineArrow::GetPath(gp::GraphicsPath& path) const {
    const TPoint t = tailPoint_, p = tipPoint_;
    TPoint w1, w2;
    // Half sizes for the shapes centred on the tip; width 10 gives a = 5, so the rectangle and
    // ellipse are 11 units wide, from tip X - 5 to tip X + 5.
    const int a = int(Round(width_ / 2.0)), b = int(Round(height_ / 2.0));
    switch (shape_) {
    case asSolidArrow:
        // Consecutive AddLine calls join within one figure, so this traces tip, first wing, second
        // wing, closed into a triangle.
        ArrowWingPoints(t, p, Point(width_, height_), w1, w2);
        path.AddLine(p.X, p.Y, w1.X, w1.Y);
        path.AddLine(w2.X, w2.Y, p.X, p.Y);
        path.CloseFigure();
        return true;
    case asLineArrow:
        ArrowWingPoints(t, p, Point(width_, height_), w1, w2);
        path.AddLine(w1.X, w1.Y, p.X, p.Y);
        path.AddLine(p.X, p.Y, w2.X, w2.Y);
        return false;
    case asDiamond:
        // Left, top, right, bottom around the tip, closed into a diamond.
        path.AddLine(p.X - a, p.Y, p.X, p.Y - b);
        path.AddLine(p.X + a, p.Y, p.X, p.Y + b);
        path.CloseFigure();
        return true;
    case asRectangle:
        path.AddRectangle(
            gp::RectF(float(p.X - a), float(p.Y - b), float(2 * a + 1), float(2 * b + 1)));
        return true;
    case asEllipse:
        path.AddEllipse(float(p.X - a), float(p.Y - b), float(2 * a + 1), float(2 * b + 1));
        return true;
    case asHalfLine:
        ArrowWingPoints(t, p, Point(width_, height_), w1, w2);
        // Only the second wing: a single stroke from the tip to one side.
        path.AddLine(p.X, p.Y, w2.X, w2.Y);
        return false;
    case asAngledDiamond: {
        TPoint s1, s2, r, unused;
        // s1 and s2 are wing points at half height. A second head on s1 to s2, with width and
        // height swapped, gives r, so the figure runs tip, s1, r, s2.
        ArrowWingPoints(t, p, Point(width_, height_ / 2), s1, s2);
        ArrowWingPoints(s1, s2, Point(height_, width_ / 2), unused, r);
        path.AddLine(p.X, p.Y, s1.X, s1.Y);
        path.AddLine(r.X, r.Y, s2.X, s2.Y);
        path.CloseFigure();
        return true;
    }
    case asNone:
        break;
    }
    return false;
}
