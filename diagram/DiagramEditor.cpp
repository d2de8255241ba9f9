// The canvas's in-place text editor: opening it over a cell, closing it
// with or without writing the text back.
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramMemo.h"

bool TDiagram::CanEditTextCell(TTextCell* cell) const {
    TDiagramControl* e = cell ? cell->DControl() : nullptr;
    return e && cell->Visible() && !e->Restrictions().Contains(crNoEdit) && !IsGroupBlock(e);
}

bool TDiagram::IsEditing() const {
    return editor_ && editor_->Cell();
}

void TDiagram::EditTextCell(TTextCell* cell) {
    if (CanEditTextCell(cell)) ShowEditor(cell);
}

void TDiagram::ShowEditor(TTextCell* cell) {
    if (IsEditing()) CloseEditor(true);
    if (!editor_) editor_ = std::make_unique<TDiagramMemo>(*this);
    TDiagramMemo& m = *editor_;
    m.SetUpdating(true);
    m.Attach(cell, cell->DControl());
    m.SetWordWrap(cell->WordWrap());
    m.SetAlignment(cell->Alignment());
    m.SetText(cell->Text());
    m.TakeCellFont();
    m.SetUpdating(false);
    m.UpdateBounds();
    m.Show();
    m.SetFocus();
    m.SetSelStart(0);
    Redraw();
}

void TDiagram::CloseEditor(bool update) {
    if (!editor_ || !editor_->Cell()) return;
    TTextCell* cell = editor_->Cell();
    // The editor forgets its cell first: a handler below may free it.
    editor_->Detach();
    if (update) {
        cell->SetText(editor_->Text());
        Modified();
        PushUndoState("text edit");
    }
    editor_->Hide();
    Redraw();
    if (!Destroying()) SetFocus();
    if (OnCloseEditor) OnCloseEditor(this, cell, update);
}
