// Page-edit mode: while btnEditPage is down the panels are edited as plain
// blocks with the canvas's own editing, the buttons that add and delete
// panels show, and every other block is hidden and locked. Leaving gives the
// other blocks back exactly as they were, so no bubble stays hidden (or is
// saved hidden).
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/widgets/AdvGlowButton.h"

#include <algorithm>
#include <vector>

namespace {
const TControlRestrictions allButKeepRatio{crNoMove,   crNoResize,    crNoRotation, crNoEdit,
                                           crNoDelete, crNoClipboard, crNoSelect};
const TControlRestrictions panelRestrictions{crNoDelete, crNoSelect};
} // namespace

bool TPanelEditing::Forget(const void* block) {
    std::erase_if(hiddenByPageEdit, [block](const TSavedBlock& s) { return s.block == block; });
    if (panBlock == block) panBlock = nullptr;
    if (infoBlock != block) return false;
    infoBlock = nullptr;
    return true;
}

void TForm1::btnEditPageClick() {
    VignettesContainer->setVisible(btnEditPage->isChecked());
    if (btnEditPage->isChecked())
        enterPageEditMode();
    else
        restorePageFromEditMode();
}

void TForm1::enterPageEditMode() {
    TDiagram& d = *Diagram1;
    d.OnSelectionChanged = nullptr;
    d.UnselectAll();
    d.OnDControlClick = nullptr;
    d.OnDControlDblClick = nullptr;
    d.OnKeyUp = nullptr;
    d.OnMouseDown = nullptr;
    d.OnMouseMove = nullptr;
    d.OnMouseUp = nullptr;
    d.OnSelectionChanged = [this](TObject*) { Diagram1SelectionChanged2(); };
    hidePanelInfo();
    panels_.panBlock = nullptr;
    for (int i = 0; i < d.BlockCount(); ++i) {
        TCustomDiagramBlock* block = d.GetBlock(i);
        if (block->Tag() == 1) {
            block->SetRestrictions({});
            continue;
        }
        // Entering again while on ("Plus d'images...") keeps what the block
        // was before the first entry.
        auto& saved = panels_.hiddenByPageEdit;
        if (std::none_of(saved.begin(), saved.end(), [block](auto& s) { return s.block == block; }))
            saved.push_back({block, block->Visible(), block->Restrictions().Bits()});
        block->SetRestrictions(allButKeepRatio);
        block->SetSelected(false);
        block->SetVisible(false);
    }
    d.Redraw();
}

void TForm1::restorePageFromEditMode() {
    TDiagram& d = *Diagram1;
    wireCanvas();
    for (int i = 0; i < d.BlockCount(); ++i) {
        TCustomDiagramBlock* block = d.GetBlock(i);
        if (block->Tag() != 1) continue;
        block->SetRestrictions(panelRestrictions);
        block->SetSelected(false);
    }
    for (const TPanelEditing::TSavedBlock& saved : panels_.hiddenByPageEdit) {
        saved.block->SetRestrictions(TControlRestrictions::FromBits(saved.restrictions));
        saved.block->SetVisible(saved.visible);
    }
    panels_.hiddenByPageEdit.clear();
    bringBubblesAbovePanels();
    d.Redraw();
}

void TForm1::bringBubblesAbovePanels() {
    // A panel clicked or added in page-edit mode went to the front; a bubble
    // left under one could never be selected again. Every other block goes
    // back above every panel, keeping the order the blocks had among
    // themselves.
    TDiagram& d = *Diagram1;
    std::vector<TDiagramControl*> above;
    for (int i = 0; i < d.DControlCount(); ++i)
        if (TDiagramControl* c = d.GetDControl(i); c->Tag() != 1) above.push_back(c);
    for (TDiagramControl* c : above)
        d.BringToFront(c);
}

void TForm1::leavePageEditMode() {
    if (!btnEditPage->isChecked()) return;
    btnEditPage->setChecked(false);
    btnEditPageClick();
}

void TForm1::Diagram1SelectionChanged2() {
    if (Diagram1->SelectedCount() > 0) bringToFront(Diagram1->GetSelected(0));
}

void TForm1::btnAjouterVignetteClick() {
    unselectVignettes();
    auto* panel =
        static_cast<TDiagramBlock*>(Diagram1->CreateDControl(TDiagramBlock::StaticClass(), ""));
    // Each added panel has a name of its own, so that a page holding several
    // can be saved and opened again.
    panel->SetName(Diagram1->UniqueDControlName(panel, "vignette"));
    panel->SetBounds(8, 8, 320, 240);
    panel->SetDiagram(Diagram1);
    panel->SetTag(1);
    panel->SetSelected(true);
}

void TForm1::btnSupprimerVignetteClick() {
    btnDeleteClick();
}
