#pragma once
// Curved and multi-point lines: the arc through three handles (a parabola
// with its apex on the chord's perpendicular bisector, or a circle arc), the
// cubic Bezier curve with two control handles, and the poly line placed
// point by point with the mouse.
#include <cstdint>

#include "diagram/DiagramLine.h"

enum TArcType : uint8_t { atParabolic, atCircular };
extern const TEnumInfo ArcTypeInfo;

class TDiagramArc : public TBaseDiagramLine {
    PLATFORM_CLASS(TDiagramArc)
    TDiagramArc();
    TArcType ArcType() const { return arcType_; }
    // Switching the type puts the middle handle back at its default place.
    void SetArcType(TArcType value);

private:
    TArcType arcType_ = atParabolic;
};

class TDiagramBezier : public TBaseDiagramLine {
    PLATFORM_CLASS(TDiagramBezier)
    TDiagramBezier();
};

// A straight line through any number of handles. A rebuild moves only its
// ends; moving the whole line or dragging one handle moves the inner ones.
class TDiagramPolyLine : public TDiagramLine {
    PLATFORM_CLASS(TDiagramPolyLine)
    TDiagramPolyLine();
    void BuildHandles(TStretchHandles* handles, TLineEnds ends) override;
    void UpdatePointInsert(TPointInsertInfo& info) override;
};
