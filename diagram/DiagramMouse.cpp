// Mouse editing of the canvas: what a press, a move and a release do in
// each edit state. The drag in progress is a gesture object
// (DiagramGestures.h); this file decides which one a press starts and
// hands it the mouse.
#include <cmath>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGestures.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/DiagramRulers.h"
#include "diagram/GroupBlock.h"
#include "platform/ScopeExit.h"
#include "platform/Screen.h"

namespace {
// Counts a handler of the canvas that may run gesture steps; gestures
// replaced meanwhile are freed when the outermost one returns.
struct GestureRun {
    // The counter lives on the canvas and is shared by all its mouse handlers, so a handler
    // entered from inside another handler nests rather than starts a new count.
    int& runs;
    std::function<void()> done;
    // Each handler raises the count on entry. Only the destructor that brings it back to 0 runs
    // done, so only the outermost handler frees retired gestures.
    GestureRun(int& r, std::function<void()> d) : runs(r), done(std::move(d)) { ++runs; }
    ~GestureRun() noexcept(false) {
        if (--runs == 0) {
            // While an exception is already unwinding, an exception from done is swallowed so a
            // second throw cannot terminate the program. Otherwise done may throw, which
            // noexcept(false) allows.
            if (std::uncaught_exceptions() == 0)
                done();
            else
                try {
                    done();
                } catch (...) {
                }
        }
    }
};

// A linear scan of the owner's handles. It tells whether a handle found before a handler ran still
// belongs to that control afterwards.
bool hasHandle(const TDiagramControl* c, const TStretchHandle* h) {
    for (int i = 0; i < c->Handles()->Count(); ++i)
        if (c->Handles()->Items(i) == h) return true;
    return false;
}
} // namespace

// --- the gesture in progress --------------------------------------------------

TDiagramEditState TDiagram::EditState() const {
    // With no gesture in progress the canvas is idle. Otherwise the state is whatever the current
    // gesture reports.
    return gesture_ ? gesture_->State() : esIdle;
}

TDiagramControl* TDiagram::InsertControl() const {
    // Only an insertion gesture carries a control. Any other gesture, or none, gives null.
    auto* g = dynamic_cast<TInsertionGesture*>(gesture_.get());
    return g ? g->Control() : nullptr;
}

void TDiagram::setGesture(std::unique_ptr<TDiagramGesture> gesture) {
    // The replaced gesture is not destroyed here, since its own methods may still be running
    // further up the stack. It waits in the retired list and is freed at once only when no mouse
    // handler is running.
    if (gesture_) retiredGestures_.push_back(std::move(gesture_));
    gesture_ = std::move(gesture);
    if (gestureRuns_ == 0) freeRetiredGestures();
}

// Leaves gesture_ empty, so EditState reads idle while the caller finishes the gesture. The
// returned pointer stays valid until the outermost handler frees the retired list.
TDiagramGesture* TDiagram::retireGesture() {
    TDiagramGesture* g = gesture_.get();
    if (g) retiredGestures_.push_back(std::move(gesture_));
    return g;
}

void TDiagram::freeRetiredGestures() {
    // Freeing a waiting control notifies us: the list is out of reach first.
    auto retired = std::move(retiredGestures_);
    // Leaves the member in a known empty state after the move, so a notification raised while the
    // local list is destroyed iterates an empty list.
    retiredGestures_.clear();
    retired.clear();
}

void TDiagram::forgetInGestures(const TComponent* component) {
    // Retired gestures only drop the reference. The current one is replaced by none when its
    // Forget returns true.
    for (auto& g : retiredGestures_)
        g->Forget(component);
    if (gesture_ && gesture_->Forget(component)) setGesture(nullptr);
}

void TDiagram::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // Only a removal of another component is passed on; the canvas's own removal is ignored.
    if (operation == opRemove && component != this) forgetInGestures(component);
}

// --- grid -------------------------------------------------------------------

TPoint TDiagram::SnapToGrid(TPoint p) const {
    if (!snapGrid_->Active()) return p;
    const auto snap = [](int v, double size) {
        // A size a document made 0 or not finite has no grid to snap to.
        if (!std::isfinite(size) || size == 0) return v;
        // Long double keeps large coordinates exact. For example, v = 37 with size 10 gives
        // Round(3.7) = 4 steps, which snaps to 40.
        const long double steps = Round(static_cast<long double>(v) / size);
        const long double snapped = steps * size;
        // A snapped value outside int range keeps the original coordinate. The negated comparison
        // also catches NaN.
        if (!(std::fabs(snapped) < 2147483647.0L)) return v;
        return int(Round(snapped));
    };
    return Point(snap(p.X, snapGrid_->SizeX()), snap(p.Y, snapGrid_->SizeY()));
}

TPoint TDiagram::SnapClientPoint(TPoint p) const {
    if (!snapGrid_->Active()) return p;
    // Snapping happens in canvas units; the result is converted back to client pixels.
    return CanvasToClient(SnapToGrid(ClientToCanvas(p)));
}

// --- insertion --------------------------------------------------------------

TDiagramEditState TDiagram::BeginInsert(const std::string& id, bool keepInserting) {
    // An unknown id, or a registered class that does not derive from TDiagramControl, falls back
    // to a plain block.
    const TRegDControl* reg = RegDControls().FindByID(id);
    const TClass* cls = &TDiagramBlock::StaticClass();
    if (reg && reg->DControlClass &&
        reg->DControlClass->InheritsFrom(TDiagramControl::StaticClass()))
        cls = reg->DControlClass;
    setGesture(nullptr); // frees a control still waiting
    TDiagramControl* control = CreateDControl(*cls, id);
    // InsertMode 1 selects point-by-point insertion; every other value selects the drag insertion.
    if (control->InsertMode() == 1)
        setGesture(std::make_unique<TPointInsertGesture>(*this, control, keepInserting));
    else
        setGesture(std::make_unique<TInsertGesture>(*this, control, keepInserting));
    UnselectAll();
    // The caller learns which pending state the new gesture reports.
    return EditState();
}

// --- press ------------------------------------------------------------------

TDiagramControl* TDiagram::PressTarget(TPoint p) {
    // When lines paint first, a hit from the search with true wins. Otherwise, or when that search
    // finds nothing, the search with false decides.
    if (paintLinesFirst_)
        if (TDiagramControl* b = FindDControlAt(p, true, sfNoGroupBlocks)) return b;
    return FindDControlAt(p, false, sfNoGroupBlocks);
}

void TDiagram::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Every mouse handler counts itself, so gestures replaced by handler callbacks outlive the
    // calls still using them.
    GestureRun run(gestureRuns_, [this] { freeRetiredGestures(); });
    if (!ComponentState().Contains(csDesigning)) {
        // An open in-place editor is committed before the press acts. At design time neither this
        // nor focusing happens.
        if (IsEditing()) CloseEditor(true);
        if (CanFocus()) SetFocus();
    }
    savedCursor_ = Screen()->Cursor();
    // The press on a ruler, or on the window's first row or column when the
    // rulers are hidden, edits nothing.
    const bool onRuler = y <= topRuler_->VisibleSize() || x <= leftRuler_->VisibleSize();
    if (!onRuler) {
        // Pending states react only to the left button; other states ignore the press.
        switch (EditState()) {
        case esIdle:
            pressIdle(button, shift, x, y);
            break;
        case esInsertPending:
            if (button == mbLeft) static_cast<TInsertGesture*>(gesture_.get())->Press(x, y);
            break;
        case esPointInsertPending:
            if (button == mbLeft) static_cast<TPointInsertGesture*>(gesture_.get())->Press(x, y);
            break;
        case esPointInserting:
            if (button == mbLeft && shift.Contains(ssDouble))
                static_cast<TPointInsertGesture*>(retireGesture())->Finish(false, x, y);
            break;
        default:
            break;
        }
    }
    // The base handler runs for every press, including presses on a ruler.
    TCustomControl::MouseDown(button, shift, x, y);
}

void TDiagram::pressIdle(TMouseButton button, TShiftState shift, int x, int y) {
    enum class Action { None, SelectAndMove, SelectOnly, HandleDrag, RubberBand };
    const TPoint p = ClientToCanvas(Point(x, y));
    // Found before any handler runs. Handlers may free these, hence the alive and handleAlive
    // checks after each call.
    TDiagramControl* c = PressTarget(p);
    TStretchHandle* h = FindHandleAt(p, true);
    TLinkPoint* l = FindLinkPointAt(p, nullptr, false, true, false);
    // Handlers run below may free what was found.
    // The selection block carries a group selection without being a control
    // of the canvas; it lives as long as the canvas.
    const auto alive = [this](TDiagramControl* ctl) {
        // A control counts as alive while it is still in the canvas's list, or when it is the
        // canvas-owned selection block.
        return ctl && (controls_.Contains(ctl) || ctl == selectionBlock_.get());
    };
    const auto handleAlive = [&](TDiagramControl* owner) {
        // Drops h once its owner is gone or no longer holds it; a null owner always drops it.
        if (h && !(alive(owner) && hasHandle(owner, h))) h = nullptr;
    };
    const bool isDouble = shift.Contains(ssDouble);
    Action action = Action::None;
    TDiagramControl* hc = h ? h->DControl() : nullptr;
    // An enabled handle under a left press on a selectable control takes precedence over a link
    // point and over the control under the pointer.
    if (h && button == mbLeft && hc && h->IsEnabled() && !hc->Restrictions().Contains(crNoSelect)) {
        DoDControlMouseDown(hc, button, shift, x, y);
        if (alive(hc)) {
            // A double press fires DblClick and leaves clickControl_ unset, so the release fires
            // no Click.
            if (isDouble)
                DoDControlDblClick(hc);
            else
                clickControl_ = hc;
        }
        if (alive(hc)) hc->AfterMouseDown(button, shift, x, y, h);
        handleAlive(hc);
        if (!alive(hc)) return;
        c = hc;
        // If a handler removed the handle, the press falls back to select-and-move.
        action = h ? Action::HandleDrag : Action::SelectAndMove;
    } else if (l) {
        // A placeholder gesture only, so that the release in esLinkPointToggle clears it. The
        // selection is untouched.
        setGesture(std::make_unique<TLinkPointToggleGesture>(*this));
        ToggleLinkPointCollapsed(l);
        return;
    } else if (c) {
        DoDControlMouseDown(c, button, shift, x, y);
        if (!alive(c)) return;
        if (isDouble) {
            DoDControlDblClick(c);
        } else if (!c->Restrictions().Contains(crNoSelect)) {
            clickControl_ = c;
            // Left selects and starts a move, right only selects, and any other button does
            // nothing.
            action = button == mbLeft    ? Action::SelectAndMove
                     : button == mbRight ? Action::SelectOnly
                                         : Action::None;
        }
        if (!alive(c)) return;
        c->AfterMouseDown(button, shift, x, y, h);
        handleAlive(hc);
        if (!alive(c)) return;
        // An enabled handle that survived the handlers turns the press into a handle drag and
        // selects c.
        if (h && !c->Restrictions().Contains(crNoSelect) && h->IsEnabled()) {
            c->SetSelected(true);
            action = Action::HandleDrag;
        }
    } else if (button == mbLeft) {
        // A left press on empty space starts a rubber band; other buttons do nothing there.
        action = Action::RubberBand;
    }

    // The handlers told that the selection changes, or of a control
    // unselected, may free the control pressed.
    const auto selectOnly = [&] {
        changeSelection([&] {
            // Pressing an unselected control clears the rest of the selection first. Pressing a
            // selected one keeps the whole selection, so all of it moves.
            if (alive(c) && !c->IsSelected()) UnselectAll();
            if (alive(c)) c->SetSelected(true);
        });
        // What the selection changed is painted now; where it changed
        // nothing the window keeps what it shows.
        Update();
    };
    switch (action) {
    case Action::SelectAndMove:
        // Shift toggles the control's selection and never starts a move.
        if (shift.Contains(ssShift)) {
            changeSelection([&] {
                if (alive(c)) c->SetSelected(!c->IsSelected());
            });
            Update();
            break;
        }
        selectOnly();
        // No move starts when nothing ended up selected, for example because a handler freed c or
        // unselected it.
        if (SelectedCount() == 0) break;
        {
            auto move = std::make_unique<TMoveGesture>(*this, Point(x, y));
            TMoveGesture* g = move.get();
            setGesture(std::move(move));
            // The raw pointer is taken before ownership moves into gesture_. Begin runs only once
            // the gesture is current.
            g->Begin();
        }
        break;
    case Action::SelectOnly:
        selectOnly();
        break;
    case Action::HandleDrag: {
        auto drag = std::make_unique<THandleDragGesture>(*this, h);
        THandleDragGesture* g = drag.get();
        setGesture(std::move(drag));
        g->Begin();
        break;
    }
    case Action::RubberBand:
        UnselectAll();
        // Repainted at once, so the cleared selection shows before the band starts.
        Repaint();
        setGesture(std::make_unique<TRubberBandGesture>(*this, Point(x, y)));
        break;
    case Action::None:
        break;
    }
}

// --- move -------------------------------------------------------------------

void TDiagram::MouseMove(TShiftState shift, int x, int y) {
    GestureRun run(gestureRuns_, [this] { freeRetiredGestures(); });
    // Starts at the default cursor. Hover, and then the state, may override it; the screen cursor
    // is set only when the result differs.
    TCursor cursor = crDefault;
    hover(shift, x, y, cursor);
    switch (EditState()) {
    case esIdle:
        // When idle, an enabled handle under the pointer shows its own cursor over the one hover
        // chose.
        if (TStretchHandle* h = FindHandleAt(ClientToCanvas(Point(x, y)), true);
            h && h->IsEnabled())
            cursor = h->Cursor();
        break;
    case esInsertPending:
        if (static_cast<TInsertGesture*>(gesture_.get())->EndLinkAt(x, y)) cursor = linkCursor_;
        break;
    case esPointInsertPending:
        if (static_cast<TPointInsertGesture*>(gesture_.get())->EndLinkAt(x, y))
            cursor = linkCursor_;
        break;
    case esRubberBand:
    case esInserting:
    case esMoving:
    case esHandleDrag:
    case esPointInserting:
        // Live gestures follow the pointer and may choose the cursor.
        gesture_->Step(shift, x, y, cursor);
        break;
    default:
        break;
    }
    if (Screen()->Cursor() != cursor) Screen()->SetCursor(cursor);
    TCustomControl::MouseMove(shift, x, y);
}

void TDiagram::hover(TShiftState shift, int x, int y, TCursor& cursor) {
    TDiagramControl* c = FindDControlAt(ClientToCanvas(Point(x, y)), false, sfNoGroupBlocks);
    if (c) {
        // MouseEnter fires only when the control under the pointer changes, and only for blocks.
        if (c != hoverBlock_)
            if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) DoBlockMouseEnter(b);
        if (controls_.Contains(c)) DoDControlMouseMove(c, shift, x, y);
        // Rechecked after each handler, since a handler may have freed the control.
        if (controls_.Contains(c))
            cursor = c->Cursor();
        else
            c = nullptr; // a handler freed it
    }
    if (hoverBlock_ && hoverBlock_ != c) {
        TDiagramControl* left = hoverBlock_;
        // Cleared before MouseLeave fires, so a handler that re-enters sees no stale hover
        // control.
        hoverBlock_ = nullptr;
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(left)) DoBlockMouseLeave(b);
    }
    hoverBlock_ = c && controls_.Contains(c) ? c : nullptr;
}

void TDiagram::MouseLeave() {
    // Leaving the window always restores the default cursor.
    Screen()->SetCursor(crDefault);
}

// --- release ----------------------------------------------------------------

void TDiagram::releaseEvents(TDiagramControl* c, TMouseButton button, TShiftState shift, int x,
                             int y) {
    // Events go only to a control still on the canvas.
    if (!c || !controls_.Contains(c)) return;
    // Click fires only when the release lands on the control the press recorded. MouseUp follows
    // if the control is still there.
    if (c == clickControl_) DoDControlClick(c);
    if (controls_.Contains(c)) DoDControlMouseUp(c, button, shift, x, y);
}

void TDiagram::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    GestureRun run(gestureRuns_, [this] { freeRetiredGestures(); });
    // Guarantees clickControl_ is cleared even when a step throws. The normal path releases the
    // guard and clears it directly.
    ScopeExit clearClick([this] { clickControl_ = nullptr; });
    const auto under = [&] {
        return FindDControlAt(ClientToCanvas(Point(x, y)), false, sfNoGroupBlocks);
    };
    switch (EditState()) {
    case esIdle:
        releaseEvents(under(), button, shift, x, y);
        break;
    case esRubberBand:
        // Retired before finishing, like the other gestures ended by a release.
        static_cast<TRubberBandGesture*>(retireGesture())->Finish();
        releaseEvents(under(), button, shift, x, y);
        break;
    case esInserting:
        // A finished insertion sends no release events to the control under the pointer.
        static_cast<TInsertGesture*>(retireGesture())->Finish(false, x, y);
        break;
    case esMoving:
        static_cast<TMoveGesture*>(retireGesture())->End(false);
        releaseEvents(under(), button, shift, x, y);
        break;
    case esHandleDrag: {
        auto* g = static_cast<THandleDragGesture*>(retireGesture());
        g->End(false);
        // The dragged control gets the events even when the pointer has left it.
        releaseEvents(g->Control(), button, shift, x, y);
        break;
    }
    case esPointInserting: {
        auto* g = static_cast<TPointInsertGesture*>(gesture_.get());
        // Finished only when Release reports the end and g is still the current gesture
        // afterwards.
        if (g->Release(x, y) && gesture_.get() == g) {
            retireGesture();
            g->Finish(false, x, y);
        }
        break;
    }
    case esLinkPointToggle:
        // A link-point toggle ends with its release.
        setGesture(nullptr);
        break;
    default:
        break;
    }
    clearClick.Release();
    clickControl_ = nullptr;
    TCustomControl::MouseUp(button, shift, x, y);
}
