#pragma once
// The head at one end of a line: its shape, size and fill. The line sets
// the tip and the tail (the other end of the segment the head sits on)
// before every drawing.
#include <cstdint>
#include <memory>

#include "diagram/DiagramUtils.h"
#include "platform/Classes.h"
#include "platform/GdiObjects.h"
#include "platform/Properties.h"

class TCanvas;
namespace gp {
class GraphicsPath;
}
class TCustomDiagramLine;

enum TArrowShape : uint8_t {
    asNone,
    asSolidArrow,
    asLineArrow,
    asDiamond,
    asRectangle,
    asEllipse,
    asHalfLine,
    asAngledDiamond
};
extern const TEnumInfo ArrowShapeInfo;

class TLineArrow : public TPersistent {
    PLATFORM_CLASS(TLineArrow)
    explicit TLineArrow(TCustomDiagramLine* line = nullptr);
    ~TLineArrow() override;
    // From another arrow: shape, size and brush. Anything else is a
    // conversion error.
    void Assign(const TPersistent* source) override;
    void SetDefaults();

    TArrowShape Shape() const { return shape_; }
    void SetShape(TArrowShape value);
    int32_t Width() const { return width_; }
    void SetWidth(int32_t value);
    int32_t Height() const { return height_; }
    void SetHeight(int32_t value);
    TBrush* Brush() const { return brush_.get(); }
    void SetBrush(const TBrush* value) { brush_->Assign(value); }

    TCustomDiagramLine* Line() const { return line_; }
    TPoint TailPoint() const { return tailPoint_; }
    void SetTailPoint(TPoint p) { tailPoint_ = p; }
    TPoint TipPoint() const { return tipPoint_; }
    void SetTipPoint(TPoint p) { tipPoint_ = p; }

    // In diagram units, through the line's GDI+ drawer; nothing without a
    // line on a diagram.
    virtual void Draw(TCanvas& canvas);
    // The head at its tip, in diagram units, as Draw fills and outlines it
    // (the line's pen); returns whether it is filled. Nothing for asNone.
    bool GetPath(gp::GraphicsPath& path) const;

private:
    void ArrowChanged();
    TArrowShape shape_ = asNone;
    int32_t height_ = 10, width_ = 10;
    std::unique_ptr<TBrush> brush_;
    TCustomDiagramLine* line_;
    TPoint tailPoint_{0, 0}, tipPoint_{0, 0};
};
