// The range a page keeps its controls in. A page stores coordinates within
// ±MaxStoredMagnitude (the limits of the properties); an edit that would
// carry a control past that edge stops there, the whole selection together,
// as the canvas's own bounds stop a drag: no shape is bent to fit.
#include <cmath>
#include <limits>

#include "diagram/Diagram.h"

namespace {

constexpr double kEdge = MaxStoredMagnitude;

// The box of the positions a control stores: a block's rectangle, a line's
// handles and text cells, and those of a group's members.
struct TStoredBox {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;

    bool Empty() const { return minX > maxX; }
    void Add(double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    void Add(TDiagramControl* c) {
        if (auto* line = dynamic_cast<TCustomDiagramLine*>(c)) {
            const TStretchHandles* handles = line->Handles();
            for (int i = 0; i < handles->Count(); ++i)
                Add(handles->Items(i)->OrX(), handles->Items(i)->OrY());
            // A line's text cells stand on the page beside it.
            const TTextCells* cells = line->TextCells();
            for (int i = 0; i < cells->Count(); ++i)
                Add(cells->Items(i)->Left(), cells->Items(i)->Top());
            return;
        }
        TRect r;
        c->GetBoundsRect(r);
        Add(r.Left, r.Top);
        Add(r.Right, r.Bottom);
        std::vector<TDiagramControl*> members;
        c->GroupMembers(members);
        for (TDiagramControl* m : members)
            Add(m);
    }
};

// The part of a step d along one axis that leaves [lo, hi] inside the
// range; a box already past an edge may go back but not further out.
int StepWithin(int d, double lo, double hi) {
    const double least = std::min(0.0, std::ceil(-kEdge - lo));
    const double most = std::max(0.0, std::floor(kEdge - hi));
    return int(std::clamp(double(d), least, most));
}

// The shift that brings [lo, hi] back inside the range, the low edge first.
int ShiftWithin(double lo, double hi) {
    if (lo < -kEdge) return int(std::ceil(-kEdge - lo));
    if (hi > kEdge) return int(std::floor(kEdge - hi));
    return 0;
}

// The box of the controls still on the canvas that move on their own (a
// group member moves with its group).
TStoredBox SelectionBox(const TList<TDiagramControl>& onCanvas,
                        const std::vector<TDiagramControl*>& controls) {
    TStoredBox box;
    for (TDiagramControl* c : controls)
        if (onCanvas.Contains(c) && !c->IsGroupMember()) box.Add(c);
    return box;
}

} // namespace

TPoint TDiagram::StepWithinRange(const std::vector<TDiagramControl*>& controls, int dx,
                                 int dy) const {
    const TStoredBox box = SelectionBox(controls_, controls);
    if (box.Empty()) return Point(dx, dy);
    return Point(StepWithin(dx, box.minX, box.maxX), StepWithin(dy, box.minY, box.maxY));
}

void TDiagram::KeepInRange() {
    std::vector<TDiagramControl*> selected;
    for (TDiagramControl* c : controls_)
        if (c->Selected() && !c->IsGroupMember()) selected.push_back(c);
    const TStoredBox box = SelectionBox(controls_, selected);
    if (box.Empty()) return;
    const int dx = ShiftWithin(box.minX, box.maxX), dy = ShiftWithin(box.minY, box.maxY);
    if (dx != 0 || dy != 0) shiftControls(selected, dx, dy);
}

TPoint TDiagram::PointWithinRange(TPoint p) {
    const auto edge = [](int v) { return std::clamp(v, -MaxStoredMagnitude, MaxStoredMagnitude); };
    return Point(edge(p.X), edge(p.Y));
}
