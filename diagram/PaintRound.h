#pragma once
// What one paint of a canvas hears while it runs. A handler of an event the
// paint fires (a block drawn, its shape, a link point) may free controls or
// take them off the canvas: the paint walks the controls as they stood when
// it began and passes over those that left since, and the drawing of a
// control that left under its own handler stops where it stands, reading
// nothing more of it if it was freed.
#include <unordered_set>

#include "diagram/HopIndex.h"
#include "platform/Components.h"

class TDiagramControl;

// Thrown by the canvas where a paint event's handler took the control being
// drawn off the canvas; the paint catches it and goes on with the next one.
struct TPaintAbandoned {};

class TPaintRound {
public:
    // outer: the paint this one runs inside (a handler painting again), told
    // too of what leaves meanwhile; hops: the paint's side lines.
    TPaintRound(TPaintRound* outer, THopIndex& hops) : outer_(outer), hops_(hops) {}
    TPaintRound(const TPaintRound&) = delete;
    TPaintRound& operator=(const TPaintRound&) = delete;

    // control left the canvas.
    void Forget(const TDiagramControl* control) {
        for (TPaintRound* r = this; r; r = r->outer_) {
            r->gone_.insert(control);
            r->hops_.Forget();
        }
    }
    bool Gone(const TDiagramControl* control) const { return gone_.contains(control); }

    // Runs draw, which stops short when control leaves meanwhile, watching
    // whether control is freed.
    template <class F> void Draw(TDiagramControl* control, F draw);
    // Whether control, drawn in this paint, was freed.
    bool Freed(const TDiagramControl* control) const { return watch_.Freed(control); }

private:
    TPaintRound* outer_;
    THopIndex& hops_;
    std::unordered_set<const TDiagramControl*> gone_;
    TFreeWatch watch_;
};

template <class F> void TPaintRound::Draw(TDiagramControl* control, F draw) {
    watch_.Watch(control);
    try {
        draw();
    } catch (const TPaintAbandoned&) {
    }
    // The watch stays short, whatever the page's size.
    if (!Freed(control)) watch_.RemoveFreeNotification(control);
}
