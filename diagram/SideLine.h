#pragma once
// The side line: a line of horizontal and vertical segments only, routed
// from the directions its ends leave in. Where an end is anchored it leaves
// the way the link point faces; a free end keeps the direction the last
// routing gave it. Its handles are the two ends and one handle in the
// middle of every inner segment; dragging such a handle shifts the segment
// sideways, and later routings keep the shift.
#include "diagram/DiagramLine.h"

class TDiagramSideLine : public TBaseDiagramLine {
    PLATFORM_CLASS(TDiagramSideLine)
    TDiagramSideLine();
    // Side lines hop over the side lines painted before them.
    bool HopsOverCrossings() const override { return true; }
};

// The router takes at most this many stubs before it gives up and joins the
// ends with one corner.
constexpr int MaxSideLineSteps = 32;

// The path a side line routes between the ends, repeated points removed.
// current are the line's handles, whose shape the stubs reuse; a free end
// leaves in the direction given for it, an anchored one the way its anchor
// faces.
TPointArray RouteSideLinePoints(TStretchHandles* current, const TLineEnds& ends,
                                TAnchorOrientation sourceFree, TAnchorOrientation targetFree,
                                int maxSteps = MaxSideLineSteps);
