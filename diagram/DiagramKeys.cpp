// The keys the canvas answers itself (Escape, Page Up and Down, the arrows)
// and the deletion of the selection.
#include <cmath>
#include <exception>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGestures.h"
#include "diagram/GroupBlock.h"
#include "diagram/DiagramRulers.h"
#include "diagram/DiagramScrollBar.h"
#include "platform/ScopeExit.h"

namespace {
// One Ctrl+arrow step along an axis of the grid.
int gridStep(double size, bool active) {
    if (!active || !std::isfinite(size) || size == 0) return 1;
    return int(Round(size));
}
} // namespace

void TDiagram::CancelGesture() {
    // A waiting insertion and a link point press stay as they are.
    if (!gesture_ || !gesture_->Live()) return;
    const int runs = gestureRuns_++;
    ScopeExit done([this, runs] {
        gestureRuns_ = runs;
        if (runs == 0) freeRetiredGestures();
    });
    retireGesture()->Cancel();
}

void TDiagram::KeyDown(uint16_t& key, TShiftState shift) {
    // Nothing scrolls or moves under feedback drawn on the window.
    const bool live = gesture_ && gesture_->Live();
    const bool ctrl = shift.Contains(ssCtrl), shiftHeld = shift.Contains(ssShift);
    switch (key) {
    case VK_ESCAPE:
        if (keyActions_.Contains(kaEscape)) CancelGesture();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (keyActions_.Contains(kaPage) && !live) {
            TDiagramScrollBar& bar = *vertScrollBar_;
            bar.SetPosition(bar.Position() + (key == VK_NEXT ? ClientHeight() : -ClientHeight()));
            ScrollPositionChanged(sbVertical);
            Redraw();
        }
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (live) break;
        if (ctrl) {
            if (!keyActions_.Contains(kaMove)) break;
            const bool active = snapGrid_->Active();
            const int sx = gridStep(snapGrid_->SizeX(), active);
            const int sy = gridStep(snapGrid_->SizeY(), active);
            switch (key) {
            case VK_LEFT:
                MoveSelection(-sx, 0);
                break;
            case VK_UP:
                MoveSelection(0, -sy);
                break;
            case VK_RIGHT:
                MoveSelection(sx, 0);
                break;
            default:
                MoveSelection(0, sy);
                break;
            }
        } else if (shiftHeld) {
            // Resizing by key is reserved: nothing changes.
        } else if (keyActions_.Contains(kaSelect)) {
            SelectNearest(key == VK_LEFT ? 1 : key == VK_UP ? 0 : key == VK_RIGHT ? 3 : 2);
        }
        break;
    }
    default:
        break;
    }
    TCustomControl::KeyDown(key, shift);
}

void TDiagram::MoveSelection(int dx, int dy) {
    std::vector<TDiagramControl*> moved(selection_.begin(), selection_.end());
    // The whole selection stops at the edge of the stored range.
    const TPoint step = StepWithinRange(moved, dx, dy);
    dx = step.X;
    dy = step.Y;
    if (dx == 0 && dy == 0) return;
    // One step: the range shifts and the groups are measured before the
    // moves are announced.
    changeStep_.Run([&] {
        // The moves and the following are one move step (the update bracket
        // opens one): a join that moves with its anchor keeps its place on
        // it.
        BeginUpdate();
        ScopeExit endUpdate([this] { EndUpdate(); });
        // What hangs on the moved controls follows once, after all of them
        // moved.
        changeStep_.Hold(moved, [&] {
            if (IsGroupSelection()) {
                // It carries its members along.
                selectionBlock_->MoveBy(dx, dy);
            } else {
                for (TDiagramControl* c : moved)
                    if (controls_.Contains(c) && !c->IsGroupMember() &&
                        !c->Restrictions().Contains(crNoMove))
                        c->MoveBy(dx, dy);
            }
        });
    });
}

void TDiagram::DeleteSelection() {
    DeleteSelected(TControlRestrictions{crNoDelete});
}

void TDiagram::DeleteSelected(TControlRestrictions mask) {
    std::vector<TDiagramControl*> doomed;
    for (TDiagramControl* c : selection_)
        if ((c->Restrictions() * mask).Bits() == 0) doomed.push_back(c);
    deleteControls(doomed);
}

void TDiagram::deleteControls(const std::vector<TDiagramControl*>& doomed) {
    // A handler that throws stops nothing: every doomed control goes, the
    // deletion is recorded, and the first exception then reaches the caller.
    std::exception_ptr first;
    if (!doomed.empty()) {
        try {
            changeStep_.Run([&] {
                std::exception_ptr thrown;
                freeControls(doomed, thrown);
                if (thrown) std::rethrow_exception(thrown);
            });
        } catch (...) {
            first = std::current_exception();
        }
        // A page that lost its scroll bars in that setting has a wider
        // client area: set once more from it.
        UpdateScrollRange();
    }
    if (!first) {
        PushUndoState("delete");
        return;
    }
    try {
        PushUndoState("delete");
    } catch (...) {
    }
    std::rethrow_exception(first);
}
