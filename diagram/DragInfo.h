#pragma once
// The records the canvas fills for every step of a mouse drag and hands to
// one element's step operation. The receiver copies what it needs and keeps
// no pointer: none of the pointers here own anything.
#include <cstdint>

#include "platform/Types.h"

class TCanvas;
class TDiagram;
class TDiagramControl;
class TLinkPoint;
class TStretchHandle;

// What a step does. Erase and draw paint the same inverting outline, so the
// second paint takes the first one away. Point-by-point insertion adds three
// steps of its own; its start shares the value of apply.
enum TDragStep : uint8_t {
    dmErase = 0,
    dmDraw = 1,
    dmApply = 2,
    dmStartPoints = 2,
    dmAddPoint = 3,
    dmFinishPoints = 4
};

struct TControlMoveInfo {
    TCanvas* Canvas = nullptr;
    TDragStep Mode = dmErase;
    TLinkPoint* AnchorLink = nullptr;
    TLinkPoint* MovingLink = nullptr;
    // Erasing still carries the offset of the step being erased.
    TPoint Delta{0, 0};
};

struct THandleDragInfo {
    TCanvas* Canvas = nullptr;
    TStretchHandle* Handle = nullptr;
    TDragStep Mode = dmErase;
    TLinkPoint* AnchorLink = nullptr;
    TDiagramControl* ControlUnder = nullptr;
    // From the handle's start position to the pointer, in diagram units.
    TPoint Delta{0, 0};
};

struct TInsertInfo {
    TDiagram* Diagram = nullptr;
    TCanvas* Canvas = nullptr;
    TDragStep Mode = dmErase;
    TLinkPoint* StartLink = nullptr;
    TLinkPoint* EndLink = nullptr;
    TDiagramControl* ControlUnder = nullptr;
    TPoint StartPoint{0, 0};
    TPoint EndPoint{0, 0};
    // The two points lie within 10 units of each other on both axes.
    bool SmallDrag = false;
};

struct TPointInsertInfo {
    TDiagram* Diagram = nullptr;
    TCanvas* Canvas = nullptr;
    TDragStep Mode = dmErase;
    TLinkPoint* StartLink = nullptr;
    TLinkPoint* EndLink = nullptr;
    TDiagramControl* ControlUnder = nullptr;
    // The last placed point and the snapped pointer.
    TPoint StartPoint{0, 0};
    TPoint EndPoint{0, 0};
};
