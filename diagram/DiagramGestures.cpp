/*
 * Implements the canvas's mouse gestures: rubber-band selection, moving the selection, dragging a
 * stretch handle, and inserting a control either in one drag or point by point. Each step first
 * erases what the last step drew, using the same info, and then fills fresh info and lets the
 * control draw it again. Handlers called during a step may free controls, so each gesture's Forget
 * drops references to a freed component, and the code checks control_ or ListsDControl again after
 * every call that can run a handler. Moves and resizes end inside the diagram's ChangeStep with a
 * cleanup lambda. They fire the after-event, mark the diagram modified and push an undo state only
 * when a change was applied. Insertion gestures own the new control until place() hands it to the
 * diagram, and freeControl frees it otherwise.
 */
#include "diagram/DiagramGestures.h"

#include <algorithm>
#include <cstdlib>

#include "diagram/DiagramBlock.h"
#include "diagram/GroupBlock.h"
#include "platform/ScopeExit.h"
#include "platform/Screen.h"

namespace {
// Wraps GetPosition's out-parameter so a link point's canvas position can be used inside
// expressions.
TPoint linkPosition(const TLinkPoint* lp) {
    TPoint p;
    lp->GetPosition(p);
    return p;
}

TPoint operator-(TPoint a, TPoint b) {
    return Point(a.X - b.X, a.Y - b.Y);
}
TPoint operator+(TPoint a, TPoint b) {
    return Point(a.X + b.X, a.Y + b.Y);
}

// A client-pixel distance in diagram units at the canvas's zoom.
TPoint unzoomed(const TDiagram& d, TPoint clientDelta) {
    // A delta of 30 client pixels at zoom 1.5 becomes 20 diagram units.
    const long double z = d.GetZoomFactor();
    return Point(int(Round(clientDelta.X / z)), int(Round(clientDelta.Y / z)));
}

bool ownedBy(const TLinkPoint* lp, const TComponent* component) {
    // Used by Forget to drop a link point whose control is being freed; a null link point never
    // matches.
    return lp && lp->DControl() == component;
}

bool canAnchorAny(const TDiagramControl* c) {
    // Controls with no linkable point are skipped by both move anchoring and handle anchoring.
    for (int i = 0; i < c->LinkPoints()->Count(); ++i)
        if (c->LinkPoints()->Items(i)->CanLink()) return true;
    return false;
}

// The link point the line's other end is anchored to, as the acceptance
// test wants it: an end anchored to a selected control (moving along)
// counts as free when skipSelected is set.
TLinkPoint* anchoredEnd(const TDiagramControl* line, int index, bool skipSelected) {
    // An index past the line's link points gives no anchor at all.
    if (index >= line->LinkPoints()->Count()) return nullptr;
    const TLinkPoint* end = line->LinkPoints()->Items(index);
    if (skipSelected && end->Anchor() && end->Anchor()->IsSelected()) return nullptr;
    return end->AnchorLink();
}

// Whether a line may take anchor at one end: its end index is 0 or 1.
bool lineAccepts(TDiagram& d, TDiagramControl* control, int endIndex, TLinkPoint* anchor,
                 bool skipSelected) {
    auto* line = dynamic_cast<TCustomDiagramLine*>(control);
    // Non-lines accept any anchor. For a line, AcceptLink sees both ends: the candidate at
    // endIndex and the current anchor of the other end. Any endIndex other than 0 is treated as
    // end 1.
    if (!line) return true;
    TLinkPoint* a1 = endIndex == 0 ? anchor : anchoredEnd(line, 0, skipSelected);
    TLinkPoint* a2 = endIndex == 0 ? anchoredEnd(line, 1, skipSelected) : anchor;
    return d.AcceptLink(line, a1, a2);
}

void restoreCursor(const TDiagram& d) {
    // Restores the cursor the diagram saved, once each move, resize or insertion has ended.
    Screen()->SetCursor(d.SavedCursor());
}
} // namespace

// --- rubber band ------------------------------------------------------------

TRubberBandGesture::TRubberBandGesture(TDiagram& diagram, TPoint start) : TDiagramGesture(diagram) {
    // Kept in client pixels, the same space as the x and y passed to Step.
    dragStart_ = start;
}

void TRubberBandGesture::erase() {
    // The rectangle is XOR-drawn, so drawing it again removes it. An empty rectangle means nothing
    // is on screen.
    if (!IsRectEmpty(rubberRect_)) diagram_.DrawXorDottedRect(*diagram_.Canvas(), rubberRect_);
}

void TRubberBandGesture::Step(TShiftState, int x, int y, TCursor&) {
    erase();
    // Normalised whichever way the mouse went: a start of (50,40) and a mouse at (10,60) give
    // (10,40,50,60).
    rubberRect_ = Rect(std::min(dragStart_.X, x), std::min(dragStart_.Y, y),
                       std::max(dragStart_.X, x), std::max(dragStart_.Y, y));
    diagram_.DrawXorDottedRect(*diagram_.Canvas(), rubberRect_);
    lastDragPoint_ = Point(x, y);
}

void TRubberBandGesture::Finish() {
    erase();
    // Cleared before repainting so no later erase XOR-draws it back. The client rectangle is
    // turned into canvas coordinates before selecting.
    const TRect r = rubberRect_;
    rubberRect_ = TRect();
    diagram_.Repaint();
    diagram_.SelectInRect(diagram_.ClientToCanvasRect(r));
}

void TRubberBandGesture::Cancel() {
    erase();
    rubberRect_ = TRect();
    diagram_.Repaint();
    diagram_.UnselectAll();
}

// --- move -------------------------------------------------------------------

TMoveGesture::TMoveGesture(TDiagram& diagram, TPoint start) : TDiagramGesture(diagram) {
    dragStart_ = start;
    // The selection is captured once, at construction. Each record pairs a control with the move
    // info that every step refills.
    for (int i = 0; i < diagram.SelectedCount(); ++i)
        records_.push_back({diagram.GetSelected(i), TControlMoveInfo{}});
    // A group selection moves as one: the selection block carries it.
    if (diagram.IsGroupSelection())
        records_.push_back({diagram.SelectionBlock(), TControlMoveInfo{}});
}

void TMoveGesture::Begin() {
    // Paired with ReleaseMoveSnapshot in End's cleanup. A control gets StartMove only if its
    // record is still there, because Forget removes the records of controls freed by an earlier
    // StartMove.
    diagram_.TakeMoveSnapshot();
    // A handler below may free one of the controls: walk a copy.
    for (TDiagramControl* c : Controls())
        if (std::any_of(records_.begin(), records_.end(),
                        [c](const Record& r) { return r.control == c; }))
            c->StartMove();
    // Fires after every remaining control has started its move.
    if (diagram_.OnBeforeMove) diagram_.OnBeforeMove(&diagram_);
}

std::vector<TDiagramControl*> TMoveGesture::Controls() const {
    // Returns a copy, so callers can walk it while handlers shrink records_ through Forget.
    std::vector<TDiagramControl*> out;
    for (const Record& r : records_)
        out.push_back(r.control);
    return out;
}

bool TMoveGesture::Forget(const TComponent* component) {
    // Drops the freed control's record and clears the anchor pair in any record pointing into it.
    // It always returns false, unlike the handle and insertion gestures.
    std::erase_if(records_, [component](const Record& r) { return r.control == component; });
    for (Record& r : records_)
        if (ownedBy(r.info.AnchorLink, component) || ownedBy(r.info.MovingLink, component)) {
            r.info.AnchorLink = nullptr;
            r.info.MovingLink = nullptr;
        }
    return false;
}

TPoint TMoveGesture::moveDelta(const TDiagramControl* control, int x, int y) const {
    if (control->Restrictions().Contains(crNoMove)) return Point(0, 0);
    // The unzoomed client travel since the press, then snapped, so the grid may swallow part of
    // it.
    return diagram_.SnapToGrid(unzoomed(diagram_, Point(x, y) - dragStart_));
}

void TMoveGesture::fill(TDragStep mode, int x, int y) {
    // Both stay null on erase, while each record keeps its previous Delta, so the erase removes
    // exactly what the last draw drew.
    TLinkPoint* anchor = nullptr;
    TLinkPoint* moving = nullptr;
    if (mode != dmErase) {
        // The raw canvas travel, not snapped, so a link point is looked for where the mouse really
        // carried it.
        const TPoint travel =
            diagram_.ClientToCanvas(Point(x, y)) - diagram_.ClientToCanvas(dragStart_);
        // The acceptance handlers may free controls, moved ones or the one
        // found under an end: the records forget what left, and what was
        // found is read only while it is still on the canvas.
        const auto here = [this](const TDiagramControl* c) {
            // A control still counts while the diagram lists it or while it is the selection
            // block.
            return diagram_.ListsDControl(c) || c == diagram_.SelectionBlock();
        };
        for (TDiagramControl* c : Controls()) {
            // Group members, fixed controls and controls with no linkable point are skipped. The
            // first accepted anchor ends both loops.
            if (!here(c) || c->IsGroupMember() || c->Restrictions().Contains(crNoMove) ||
                !canAnchorAny(c))
                continue;
            for (int i = 0; here(c) && i < c->LinkPoints()->Count() && !anchor; ++i) {
                TLinkPoint* lp = c->LinkPoints()->Items(i);
                // A point whose anchor is itself selected moves along with it, so it cannot take a
                // new anchor.
                if (!lp->CanLink() || (lp->Anchor() && lp->Anchor()->IsSelected())) continue;
                // The delta the grid allows plus what it swallowed: the
                // whole travel of the mouse.
                TLinkPoint* t =
                    diagram_.FindLinkPointAt(linkPosition(lp) + travel, c, true, false, true);
                if (!t) continue;
                const TDiagramControl* under = t->DControl();
                // Checked after each acceptance handler, since either handler may free the moving
                // control or the one under it.
                const auto kept = [&] { return here(c) && here(under); };
                if (lineAccepts(diagram_, c, lp->Index(), t, true) && kept() &&
                    diagram_.AcceptAnchor(lp, t) && kept()) {
                    anchor = t;
                    moving = lp;
                }
            }
            if (anchor) break;
        }
    }
    for (Record& r : records_) {
        // Every record gets the same anchor pair and therefore the same offset. With moving at
        // (100,50) and anchor at (130,70), each movable record gets a Delta of (30,20).
        r.info.Canvas = diagram_.Canvas();
        r.info.Mode = mode;
        r.info.AnchorLink = anchor;
        r.info.MovingLink = moving;
        if (mode == dmErase) continue;
        if (r.control->Restrictions().Contains(crNoMove))
            r.info.Delta = Point(0, 0);
        else if (anchor)
            r.info.Delta = linkPosition(anchor) - linkPosition(moving);
        else
            r.info.Delta = moveDelta(r.control, x, y);
    }
    // Only draws and applies update anchored_, so the cursor follows the last drawing.
    if (mode != dmErase) anchored_ = anchor != nullptr;
}

void TMoveGesture::updateAll() {
    // The records may shrink while a control's step runs a handler.
    for (size_t i = 0; i < records_.size(); ++i) {
        // Copied by value and indexed by size each pass, so a record erased by Forget during
        // UpdateMove breaks neither the loop nor r.
        Record r = records_[i];
        r.control->UpdateMove(r.info);
    }
}

void TMoveGesture::Step(TShiftState, int x, int y, TCursor& cursor) {
    if (Drawn()) {
        // Anything drawn before is erased with the previous info first.
        fill(dmErase, x, y);
        updateAll();
    }
    fill(dmDraw, x, y);
    updateAll();
    lastDragPoint_ = Point(x, y);
    // Shows the link cursor while anchored; otherwise the cursor is left as the caller passed it.
    if (anchored_) cursor = diagram_.LinkCursor();
    if (diagram_.OnMoving) diagram_.OnMoving(&diagram_, x, y);
}

void TMoveGesture::End(bool cancel) {
    bool applied = false;
    // One step: the range shifts and the groups are measured before the
    // moves are announced.
    diagram_.ChangeStep().Run(
        [&] {
            // Nothing was drawn, so there is nothing to erase or apply, and applied stays false.
            if (!Drawn()) return;
            fill(dmErase, lastDragPoint_.X, lastDragPoint_.Y);
            updateAll();
            // The apply pass works out the anchor again at the last drawn point.
            fill(dmApply, lastDragPoint_.X, lastDragPoint_.Y);
            // Any control that moves makes a move, whichever came first.
            const bool moves = std::any_of(records_.begin(), records_.end(), [](const Record& r) {
                return r.info.Delta != Point(0, 0);
            });
            // A cancel or a zero move applies nothing: then there is no after-event, no Modified
            // and no undo state.
            if (cancel || !moves) return;
            diagram_.BeginUpdate();
            // EndUpdate pairs with BeginUpdate on every way out of this block.
            ScopeExit endUpdate([&] { diagram_.EndUpdate(); });
            // moves being true means there is at least one record, so front() is valid here.
            TLinkPoint* moving = records_.front().info.MovingLink;
            TLinkPoint* anchor = records_.front().info.AnchorLink;
            TDiagramControl* carrier = diagram_.SelectionBlock();
            // For a group selection only the selection block moves. Otherwise every control moves
            // except group members and the block.
            const bool asOne = diagram_.IsGroupSelection();
            // What hangs on the moved controls follows once, after all of
            // them moved.
            std::vector<TDiagramControl*> moved;
            for (const Record& r : records_)
                moved.push_back(r.control);
            diagram_.ChangeStep().HoldThenFollow(std::move(moved), [&] {
                for (size_t i = 0; i < records_.size(); ++i) {
                    Record r = records_[i];
                    if (asOne ? r.control != carrier
                              : r.control->IsGroupMember() || r.control == carrier)
                        continue;
                    r.control->UpdateMove(r.info);
                    // A handler told of the move may have freed the control.
                    if (!asOne && diagram_.ListsDControl(r.control))
                        r.control->DetachUnselectedAnchors();
                }
                // The anchor is stored only if the front record still holds the same moving link,
                // that is, if Forget has not cleared it because its control was freed.
                if (moving && anchor && !records_.empty() &&
                    records_.front().info.MovingLink == moving) {
                    moving->SetAnchor(anchor->DControl());
                    moving->SetAnchorIndex(anchor->Index());
                }
                return Controls();
            });
            // Keeps the moved controls inside the diagram's bounds after all moves and follow-ups.
            diagram_.KeepInBounds();
            applied = true;
        },
        [&] {
            records_.clear();
            diagram_.ReleaseMoveSnapshot();
            diagram_.UpdateScrollRange();
            diagram_.Redraw();
        });
    lastDragPoint_ = NoDragPoint;
    // The cursor comes back on every way out, applied or not.
    ScopeExit cursor([&] { restoreCursor(diagram_); });
    if (!applied) return;
    // OnAfterMove, Modified and the undo state follow only an applied move.
    if (diagram_.OnAfterMove) diagram_.OnAfterMove(&diagram_);
    diagram_.Modified();
    diagram_.PushUndoState("move");
}

// --- handle drag ------------------------------------------------------------

THandleDragGesture::THandleDragGesture(TDiagram& diagram, TStretchHandle* handle)
    : TDiagramGesture(diagram), handle_(handle), control_(handle->DControl()) {
    TPoint p;
    handle->GetPosition(p);
    // The start is the handle's own position in client pixels, not the press point, so deltas
    // measure where the handle goes.
    dragStart_ = diagram.CanvasToClient(p);
}

void THandleDragGesture::Begin() {
    control_->StartHandleDrag();
    if (diagram_.OnBeforeResize) diagram_.OnBeforeResize(&diagram_);
}

bool THandleDragGesture::Forget(const TComponent* component) {
    // Returns true only when the dragged control itself was freed; after that Step and End do
    // nothing.
    if (ownedBy(info_.AnchorLink, component)) info_.AnchorLink = nullptr;
    if (info_.ControlUnder == component) info_.ControlUnder = nullptr;
    if (control_ != component) return false;
    control_ = nullptr;
    handle_ = nullptr;
    info_.Handle = nullptr;
    return true;
}

void THandleDragGesture::fill(TDragStep mode, int x, int y) {
    info_.Canvas = diagram_.Canvas();
    info_.Handle = handle_;
    info_.Mode = mode;
    // Erasing keeps what the last draw had, so it takes away exactly that.
    if (mode == dmErase || !control_) return;
    const TPoint p = diagram_.ClientToCanvas(Point(x, y));
    // The handlers asked below may free the control or the anchor's: the
    // gesture forgets them (Forget), so both are read from it after each.
    info_.AnchorLink = diagram_.FindLinkPointAt(p, control_, true, false, false);
    TLinkPoint* lp =
        info_.AnchorLink && canAnchorAny(control_) ? control_->HandleLinkPoint(handle_) : nullptr;
    if (!lp || !lp->CanLink() || !diagram_.AcceptAnchor(lp, info_.AnchorLink))
        info_.AnchorLink = nullptr;
    // For a line the first handle is end 0 and the last is end 1. A lone handle counts as first
    // only. With two handles, dragging Items(1) tests end 1.
    if (info_.AnchorLink && dynamic_cast<TCustomDiagramLine*>(control_)) {
        TStretchHandles* hs = control_->Handles();
        const bool first = hs->Count() > 0 && hs->Items(0) == handle_;
        const bool last = hs->Count() > 0 && hs->Items(hs->Count() - 1) == handle_;
        if (first && !lineAccepts(diagram_, control_, 0, info_.AnchorLink, false))
            info_.AnchorLink = nullptr;
        // control_ is checked again because the first lineAccepts call may have run a handler that
        // freed it.
        if (info_.AnchorLink && control_ && last && !first &&
            !lineAccepts(diagram_, control_, 1, info_.AnchorLink, false))
            info_.AnchorLink = nullptr;
    }
    // The control under the mouse is looked up only while the dragged control still exists.
    info_.ControlUnder = control_ ? diagram_.FindDControlAt(p, true) : nullptr;
    if (info_.AnchorLink)
        info_.Delta = unzoomed(diagram_, diagram_.CanvasToClient(linkPosition(info_.AnchorLink)) -
                                             dragStart_);
    else
        info_.Delta = diagram_.SnapToGrid(unzoomed(diagram_, Point(x, y) - dragStart_));
    // The handle stops at the edge of the range a page stores.
    if (handle_) {
        TPoint from;
        control_->GetHandlePosition(handle_, from);
        // If from plus the delta lies outside the stored range, the delta shrinks so the handle
        // stops at the clamped point.
        info_.Delta = TDiagram::PointWithinRange(from + info_.Delta) - from;
    }
}

void THandleDragGesture::Step(TShiftState, int x, int y, TCursor& cursor) {
    // A freed control ends the drag for every later step.
    if (!control_) return;
    if (Drawn()) {
        fill(dmErase, x, y);
        control_->UpdateHandleDrag(info_);
    }
    if (!control_) return;
    fill(dmDraw, x, y);
    // A handler asked while filling may have freed the control: the drag
    // has ended.
    if (!control_) return;
    control_->UpdateHandleDrag(info_);
    lastDragPoint_ = Point(x, y);
    // Link cursor while anchoring, otherwise the handle's own cursor.
    if (handle_) cursor = info_.AnchorLink ? diagram_.LinkCursor() : handle_->Cursor();
    if (diagram_.OnDControlResizing) diagram_.OnDControlResizing(&diagram_, x, y);
}

void THandleDragGesture::End(bool cancel) {
    bool applied = false;
    // One step, brought back into the page however the drag ended: the range
    // shifts and the groups are measured before the change is announced.
    diagram_.ChangeStep().Run(
        [&] {
            // Nothing drawn, or the control already freed: nothing is applied.
            if (!Drawn() || !control_) return;
            fill(dmErase, lastDragPoint_.X, lastDragPoint_.Y);
            control_->UpdateHandleDrag(info_);
            // A cancel stops after the erase.
            if (!cancel && control_) {
                fill(dmApply, lastDragPoint_.X, lastDragPoint_.Y);
                if (!control_) return;
                control_->UpdateHandleDrag(info_);
                applied = true;
            }
        },
        [&] {
            lastDragPoint_ = NoDragPoint;
            diagram_.ReleaseMoveSnapshot();
            diagram_.KeepInBounds();
            diagram_.UpdateScrollRange();
            diagram_.Redraw();
        });
    ScopeExit cursor([&] { restoreCursor(diagram_); });
    if (!applied) return;
    if (diagram_.OnAfterResize) diagram_.OnAfterResize(&diagram_);
    diagram_.Modified();
    diagram_.PushUndoState("resize");
}

// --- insertion --------------------------------------------------------------

TInsertionGesture::TInsertionGesture(TDiagram& diagram, TDiagramControl* control,
                                     bool keepInserting)
    : TDiagramGesture(diagram), control_(control), keepInserting_(keepInserting) {
    // Told when its owner frees it before it is placed.
    if (control_) control_->FreeNotification(&diagram);
}

// Frees a control that was never placed, swallowing exceptions because a destructor must not
// throw.
TInsertionGesture::~TInsertionGesture() {
    try {
        freeControl();
    } catch (...) {
    }
}

void TInsertionGesture::freeControl() {
    TDiagramControl* c = control_;
    // Cleared first, so a second call or a Forget reached while freeing finds nothing.
    control_ = nullptr;
    if (!c) return;
    // The free notification is removed before the diagram frees the control.
    c->RemoveFreeNotification(&diagram_);
    diagram_.FreeDControl(c);
}

bool TInsertionGesture::Forget(const TComponent* component) {
    if (ownedBy(startLink_, component)) startLink_ = nullptr;
    // Returns true only when the control being inserted was freed elsewhere.
    if (control_ != component) return false;
    control_ = nullptr;
    return true;
}

bool TInsertionGesture::isLine() const {
    // Lines are the only insertions that take anchors at their ends.
    return dynamic_cast<TCustomDiagramLine*>(control_);
}

TLinkPoint* TInsertionGesture::lineEnd(int index) const {
    // Null with no control or with an index past its link points.
    if (!control_ || control_->LinkPoints()->Count() <= index) return nullptr;
    return control_->LinkPoints()->Items(index);
}

TLinkPoint* TInsertionGesture::startLinkAt(TPoint p) {
    if (!isLine()) return nullptr;
    // The candidate must be accepted as end 0's anchor and as a line start with no end yet.
    TLinkPoint* lp = diagram_.FindLinkPointAt(p, nullptr, true, false, false);
    if (!lp || !diagram_.AcceptAnchor(lineEnd(0), lp) ||
        !diagram_.AcceptLink(static_cast<TCustomDiagramLine*>(control_), lp, nullptr))
        return nullptr;
    return lp;
}

void TInsertionGesture::takeStartLink(int x, int y) {
    startLink_ = startLinkAt(diagram_.ClientToCanvas(Point(x, y)));
    // The insertion starts on the link point's position, or else at the snapped mouse.
    dragStart_ = startLink_ ? diagram_.CanvasToClient(linkPosition(startLink_))
                            : diagram_.SnapClientPoint(Point(x, y));
}

void TInsertionGesture::place() {
    // The canvas holds it from here on, whatever its handlers throw.
    TDiagramControl* c = control_;
    // control_ is cleared first so the cleanup's freeControl leaves the placed control alone.
    control_ = nullptr;
    c->RemoveFreeNotification(&diagram_);
    c->SetDiagram(&diagram_);
    c->SetSelected(true);
    // Placing selects the control and records an insert undo state.
    diagram_.PushUndoState("insert");
}

bool TInsertGesture::Forget(const TComponent* component) {
    if (ownedBy(info_.EndLink, component)) info_.EndLink = nullptr;
    if (info_.ControlUnder == component) info_.ControlUnder = nullptr;
    if (ownedBy(info_.StartLink, component)) info_.StartLink = nullptr;
    return TInsertionGesture::Forget(component);
}

void TInsertGesture::Press(int x, int y) {
    // Pressing clears the selection and fixes the start point and start link.
    diagram_.UnselectAll();
    diagram_.Repaint();
    takeStartLink(x, y);
    started_ = true;
    lastDragPoint_ = NoDragPoint;
}

TLinkPoint* TInsertGesture::EndLinkAt(int x, int y) {
    TLinkPoint* lp =
        diagram_.FindLinkPointAt(diagram_.ClientToCanvas(Point(x, y)), nullptr, true, false, false);
    // An end can never be the start link itself.
    if (!lp || (started_ && lp == startLink_)) return nullptr;
    if (isLine()) {
        // Before the press the end test is the start test, so hovering shows where a line could
        // start.
        if (!started_) return startLinkAt(diagram_.ClientToCanvas(Point(x, y)));
        // After the press the end must pass AcceptAnchor for end 1 and AcceptLink with both ends.
        if (!diagram_.AcceptAnchor(lineEnd(1), lp) ||
            !diagram_.AcceptLink(static_cast<TCustomDiagramLine*>(control_), startLink_, lp))
            return nullptr;
    }
    return lp;
}

void TInsertGesture::fill(TDragStep mode, int x, int y) {
    info_.Diagram = &diagram_;
    info_.Canvas = diagram_.Canvas();
    info_.Mode = mode;
    info_.StartLink = startLink_;
    info_.StartPoint = diagram_.ClientToCanvas(dragStart_);
    // On erase, EndLink, ControlUnder and EndPoint keep their last drawn values.
    if (mode != dmErase) {
        info_.EndLink = EndLinkAt(x, y);
        info_.ControlUnder = diagram_.FindDControlAt(diagram_.ClientToCanvas(Point(x, y)));
        info_.EndPoint = info_.EndLink ? linkPosition(info_.EndLink)
                                       : diagram_.SnapToGrid(diagram_.ClientToCanvas(Point(x, y)));
    }
    // What is drawn stays inside the range a page stores, and no larger.
    info_.StartPoint = TDiagram::PointWithinRange(info_.StartPoint);
    info_.EndPoint = TDiagram::PointWithinRange(info_.EndPoint);
    if (mode != dmErase) {
        // Keeps the end within MaxStoredMagnitude of the start on each axis.
        const auto near = [](int v, int from) {
            return std::clamp(v, from - MaxStoredMagnitude, from + MaxStoredMagnitude);
        };
        info_.EndPoint = Point(near(info_.EndPoint.X, info_.StartPoint.X),
                               near(info_.EndPoint.Y, info_.StartPoint.Y));
    }
    // Ends within 10 units on both axes count as small: (0,0) to (8,-10) is small, while (0,0) to
    // (11,0) is not.
    info_.SmallDrag = std::abs(info_.StartPoint.X - info_.EndPoint.X) <= 10 &&
                      std::abs(info_.StartPoint.Y - info_.EndPoint.Y) <= 10;
}

void TInsertGesture::Step(TShiftState, int x, int y, TCursor& cursor) {
    if (!control_) return;
    if (Drawn()) {
        fill(dmErase, x, y);
        control_->UpdateInsert(info_);
    }
    if (!control_) return;
    fill(dmDraw, x, y);
    control_->UpdateInsert(info_);
    lastDragPoint_ = Point(x, y);
    if (isLine() && info_.EndLink) cursor = diagram_.LinkCursor();
}

void TInsertGesture::Finish(bool cancel, int x, int y) {
    // The id is read up front because control_ is null once placed.
    const std::string id = control_ ? control_->GetDControlID() : std::string();
    bool placed = false;
    RunThenClose(
        [&] {
            if (control_ && Drawn()) {
                fill(dmErase, lastDragPoint_.X, lastDragPoint_.Y);
                control_->UpdateInsert(info_);
            }
            if (!cancel && control_) {
                fill(dmApply, x, y);
                control_->UpdateInsert(info_);
                if (control_) {
                    place();
                    placed = true;
                }
            }
        },
        [&] {
            lastDragPoint_ = NoDragPoint;
            // Frees the control unless place() took it.
            freeControl();
            diagram_.KeepInBounds();
            diagram_.UpdateScrollRange();
            diagram_.Redraw();
            restoreCursor(diagram_);
        });
    // An insert started with keepInserting starts another one with the same id.
    if (placed && keepInserting_ && !id.empty()) diagram_.BeginInsert(id, true);
}

bool TPointInsertGesture::Forget(const TComponent* component) {
    if (ownedBy(info_.EndLink, component)) info_.EndLink = nullptr;
    if (ownedBy(info_.StartLink, component)) info_.StartLink = nullptr;
    if (info_.ControlUnder == component) info_.ControlUnder = nullptr;
    return TInsertionGesture::Forget(component);
}

TLinkPoint* TPointInsertGesture::EndLinkAt(int x, int y) {
    // Any point's link test is the start test.
    return startLinkAt(diagram_.ClientToCanvas(Point(x, y)));
}

void TPointInsertGesture::fill(TDragStep mode, int x, int y) {
    info_.Diagram = &diagram_;
    info_.Canvas = diagram_.Canvas();
    info_.Mode = mode;
    info_.StartLink = startLink_;
    info_.StartPoint = diagram_.ClientToCanvas(dragStart_);
    if (mode == dmErase) return;
    const TPoint p = diagram_.ClientToCanvas(Point(x, y));
    info_.EndLink = diagram_.FindLinkPointAt(p, nullptr, true, false, false);
    info_.ControlUnder = diagram_.FindDControlAt(p);
    // dmStartPoints leaves EndPoint as it was.
    if (mode != dmStartPoints) info_.EndPoint = diagram_.SnapToGrid(p);
}

void TPointInsertGesture::Press(int x, int y) {
    diagram_.UnselectAll();
    diagram_.Repaint();
    takeStartLink(x, y);
    started_ = true;
    lastDragPoint_ = NoDragPoint;
    if (!control_) return;
    fill(dmStartPoints, x, y);
    // The point list starts with the start point.
    points_.assign(1, info_.StartPoint);
    control_->UpdatePointInsert(info_);
}

void TPointInsertGesture::Step(TShiftState, int x, int y, TCursor& cursor) {
    if (!control_) return;
    if (Drawn()) {
        fill(dmErase, x, y);
        control_->UpdatePointInsert(info_);
    }
    if (!control_) return;
    fill(dmDraw, x, y);
    control_->UpdatePointInsert(info_);
    lastDragPoint_ = Point(x, y);
    if (isLine() && EndLinkAt(x, y)) cursor = diagram_.LinkCursor();
}

bool TPointInsertGesture::Release(int x, int y) {
    if (!control_) return false;
    // Measured at the mouse now: the point last drawn may be stale.
    const TPoint at = diagram_.SnapToGrid(diagram_.ClientToCanvas(Point(x, y)));
    const TPoint from = diagram_.ClientToCanvas(dragStart_);
    // A release within 5 units of the previous point on both axes adds nothing: from (100,100), a
    // release at (104,95) is ignored.
    if (std::abs(at.X - from.X) <= 5 && std::abs(at.Y - from.Y) <= 5) return false;
    if (Drawn()) {
        fill(dmErase, x, y);
        control_->UpdatePointInsert(info_);
    }
    if (!control_) return false;
    fill(dmAddPoint, x, y);
    control_->UpdatePointInsert(info_);
    points_.push_back(info_.EndPoint);
    lastDragPoint_ = NoDragPoint;
    // The next segment starts at the snapped release point.
    dragStart_ = diagram_.SnapClientPoint(Point(x, y));
    // True only for a line whose new point is over a link point that passes the start tests.
    return control_ && isLine() && EndLinkAt(x, y);
}

void TPointInsertGesture::Finish(bool cancel, int x, int y) {
    RunThenClose(
        [&] {
            if (control_ && Drawn()) {
                fill(dmErase, lastDragPoint_.X, lastDragPoint_.Y);
                control_->UpdatePointInsert(info_);
            }
            // A shape needs two distinct points; fewer is no shape at all.
            std::vector<TPoint> distinct = points_;
            // Sorted and deduplicated only to count distinct points: (0,0), (0,0) and (5,5) give
            // two and are placed, while (3,3) and (3,3) give one and the control is freed.
            std::sort(distinct.begin(), distinct.end(),
                      [](TPoint a, TPoint b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            if (cancel || !control_ || distinct.size() < 2) return;
            fill(dmFinishPoints, x, y);
            control_->UpdatePointInsert(info_);
            if (control_) place();
        },
        [&] {
            lastDragPoint_ = NoDragPoint;
            freeControl();
            // The cleanup frees an unplaced control, then updates the scroll range and redraws.
            diagram_.UpdateScrollRange();
            diagram_.Redraw();
            restoreCursor(diagram_);
        });
}
