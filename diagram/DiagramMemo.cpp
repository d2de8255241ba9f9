#include "diagram/DiagramMemo.h"

#include <algorithm>

#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "platform/Canvas.h"

TDiagramMemo::TDiagramMemo(TDiagram& diagram) : TMemoControl(diagram), diagram_(&diagram) {}

void TDiagramMemo::Attach(TTextCell* cell, TDiagramControl* element) {
    cell_ = cell;
    element_ = element;
}

void TDiagramMemo::Detach() {
    cell_ = nullptr;
    element_ = nullptr;
}

void TDiagramMemo::TakeCellFont() {
    if (!cell_) return;
    TFont f;
    f.Assign(cell_->Font());
    const double zoom = diagram_->GetZoomFactor();
    if (zoom != 1) {
        // At a low zoom a small font must not round to nothing.
        const int size = int(Round(f.Size() * zoom));
        f.SetSize(size == 0 ? (f.Size() < 0 ? -1 : 1) : size);
    }
    SetFont(&f);
}

int TDiagramMemo::TextHeight() const {
    // The lines' heights as the editor itself lays them out: a font's line
    // gap, or an accent drawn by a taller fallback face, makes them taller
    // than the font's cell height, and an editor sized by that would scroll
    // its first lines out of sight.
    return LinesHeight(MemoLineCount(Text(), LineCount(), CaretLine()));
}

void TDiagramMemo::UpdateBounds() {
    if (updating_ || !cell_ || !element_ || !diagram_) return;
    const TRect r = cell_->GetDrawRect();
    const TRect hr = diagram_->ClientToCanvasRect(Rect(0, 0, 0, TextHeight()));
    const TRect b =
        MemoBoundsFor(r, LeftMargin(), hr.Bottom - hr.Top, cell_->Alignment(), cell_->VertAlign());
    const TRect c = diagram_->CanvasToClientRect(b);
    SetBounds(c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top);
}

void TDiagramMemo::KeyDown(uint16_t& key, TShiftState shift) {
    TMemoControl::KeyDown(key, shift);
    if (key == VK_TAB) {
        key = 0;
        if (!element_ || !cell_) return;
        TTextCell* next = element_->NextTextCell(cell_, !shift.Contains(ssShift));
        if (next && next != cell_) {
            TDiagram* d = diagram_;
            d->CloseEditor(true);
            d->EditTextCell(next);
        }
    } else if (key == VK_RETURN && shift.Contains(ssCtrl)) {
        key = 0;
        diagram_->CloseEditor(true);
    } else if (key == VK_ESCAPE) {
        key = 0;
        diagram_->CloseEditor(false);
    }
}

void TDiagramMemo::Change() {
    TMemoControl::Change();
    UpdateBounds();
}

void TDiagramMemo::CaretChanged() {
    TMemoControl::CaretChanged();
    UpdateBounds();
}
