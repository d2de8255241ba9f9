// The page canvas Diagram1: its settings as the form gives them, the wiring
// of its events, and the handlers that react to selection, clicks,
// double-clicks and the Delete key.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramActns.h"
#include "platform/widgets/ActionBinding.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QSignalBlocker>
#include <utility>

namespace {
// Only plain blocks carry bubble text; sound effects (Tag -1) have none.
// Double-click and "Editer texte" both go by this rule.
bool takesBubbleText(const TDiagramControl* control) {
    return control && control->ClassType() == &TDiagramBlock::StaticClass() && control->Tag() != -1;
}

// What "Editer texte" edits: the first selected control, or the group it
// belongs to.
TDiagramControl* editTextTarget(const TDiagram* d) {
    if (!d || d->SelectedCount() == 0) return nullptr;
    TDiagramControl* c = d->GetSelected(0);
    return c->IsGroupMember() ? c->OutermostGroup() : c;
}

// "Editer texte" does what a double-click on the selected bubble does, and
// is off where a double-click would edit nothing.
class TBubbleEditText final : public TDiagramEditText {
public:
    explicit TBubbleEditText(TForm1& form) : form_(form) {}
    // Enabled is set once, to the final state: a state turned on and off
    // again within one update repaints the button, and the repaint brings
    // the next idle pass.
    bool Update() override {
        SetEnabled(CanEditText() && takesBubbleText(editTextTarget(Diagram())));
        return true;
    }
    bool Execute() override {
        if (TDiagramControl* c = editTextTarget(Diagram())) form_.Diagram1DControlDblClick(c);
        return true;
    }

private:
    TForm1& form_;
};
} // namespace

void TForm1::setUpDiagram1() {
    TDiagram& d = *Diagram1;
    d.SetZoom(100);
    TSnapGrid& grid = *d.SnapGrid();
    grid.SetActive(true);
    grid.SetVisible(true);
    grid.SetSizeX(7.55905511811024);
    grid.SetSizeY(7.55905511811024);
    grid.SetStyle(gsDots);
    grid.SetForce(false);
    grid.SetSnapToRuler(false);
    for (TDiagramRuler* ruler : {d.LeftRuler(), d.TopRuler()}) {
        ruler->SetVisible(true);
        ruler->SetUnits(unCenti);
        ruler->SetSize(16);
        ruler->SetDivisions(5);
        ruler->SetMinorTickLength(4);
        ruler->SetMajorTickLength(6);
        ruler->SetColor(clWhite);
        ruler->SetTickColor(clBlack);
        ruler->Font()->SetName("Arial");
        ruler->Font()->SetHeight(-9);
        ruler->SetAutoFactor(true);
    }
    TDiagramBackground& back = *d.Background();
    back.SetVisible(true);
    back.SetStyle(biFixed);
    back.SetScroll(true);
    back.Gradient()->SetVisible(true);
    back.Gradient()->SetDirection(grTopBottom);
    back.Gradient()->SetStartColor(clWhite);
    back.Gradient()->SetEndColor(TColor(16776176));
    back.SetPrintGradient(false);
    d.SetHandlesStyle(hsVisio);
    d.SetSelectionMode(slmMultiple);
    d.SetKeyActions({kaEscape, kaMove, kaPage, kaResize, kaSelect});
    d.SetMouseWheelMode(mwOff);
    d.SetSmoothMode(smHighSpeed);
    d.SetTextRenderingMode(tmAntiAlias);
    d.SetAutoScroll(true);
    d.SetAutoPage(false);
    d.SetCanMoveOutOfBounds(false);
    d.SetAutomaticNodes(false);
    d.SetShowLinkPoints(true);
    d.SetShowCrossIndicators(false);
    d.PageLines()->SetVisible(false);
    d.SetIgnoreScreenDPI(true);
    d.SetNettoExportOffset(3);
    d.SetBorderColor(clGray);
    d.SetColor(clWhite);
    d.SetLinkCursor(crHandPoint);
    d.SetPanCursor(crHandPoint);
    d.SetZoomCursor(crDefault);
    d.SetActiveLayers(0);
    d.HorzScrollBar()->SetTracking(true);
}

// Every canvas event the editor reacts to is bound here, and only here.
void TForm1::wireCanvas() {
    TDiagram& d = *Diagram1;
    d.OnDControlClick = [this](TObject*, TDiagramControl* c) { Diagram1DControlClick(c); };
    d.OnSelectionChanged = [this](TObject*) { Diagram1SelectionChanged(); };
    d.OnDControlDblClick = [this](TObject*, TDiagramControl* c) { Diagram1DControlDblClick(c); };
    d.OnKeyUp = [this](TObject*, uint16_t& key, TShiftState) { Diagram1KeyUp(key); };
    // Diagram1DrawBlock stays unbound: it draws nothing and leaves every
    // block to the canvas, and a drawing handler assigned would have the
    // canvas paint the whole window for each selection.
    d.OnRemoveDControl = [this](TObject*, TDiagramControl* c) {
        session_->Forget(c);
        panelBlockLeaving(c);
    };
    d.OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        Diagram1MouseDown(b, s, x, y);
    };
    d.OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { Diagram1MouseMove(s, x, y); };
    d.OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        Diagram1MouseUp(b, s, x, y);
    };
    // Every edit of the page, the canvas's and the editor's own, comes
    // through here; the zoom and scrolling report none, and an editor closed
    // on the text it opened with changes nothing the page saves.
    d.OnModified = [this](TObject*) {
        if (!closingEditorOnOpenedText()) pageModified_ = true;
    };
    d.OnCloseEditor = [this](TObject*, TTextCell*, bool) { editedCell_ = nullptr; };
}

void TForm1::Diagram1DControlClick(TDiagramControl* control) {
    if (auto* block = dynamic_cast<TDiagramBlock*>(control)) session_->State().currentBlock = block;
    if (Diagram1->SelectedCount() > 0) bringToFront(Diagram1->GetSelected(0));
}

void TForm1::Diagram1SelectionChanged() {
    if (Diagram1->SelectedCount() == 0) {
        btneditText->setEnabled(false);
        switchToPage(pageParlees);
    } else {
        btneditText->setEnabled(takesBubbleText(editTextTarget(Diagram1)));
        bringToFront(Diagram1->GetSelected(0));
        switchToPage(pageFonts);
    }
}

void TForm1::Diagram1DControlDblClick(TDiagramControl* control) {
    if (!takesBubbleText(control)) return;
    auto* block = static_cast<TDiagramBlock*>(control);
    editBubbleText(block);

    // The controls show the bubble's format; none of their handlers may run
    // and write it back.
    const TFont& font = *block->Font();
    const TFontStyles style = font.Style();
    boldButton->setChecked(style.Contains(fsBold));
    italicButton->setChecked(style.Contains(fsItalic));
    underlineButton->setChecked(style.Contains(fsUnderline));
    fontsizeCombo->SelectFontSize(font.Size());
    switch (block->VertAlign()) {
    case vaCenter:
        alignMiddle->setChecked(true);
        break;
    case vaBottom:
        alignDown->setChecked(true);
        break;
    case vaTop:
        alignTop->setChecked(true);
        break;
    }
    fontColorSelector->SetSelectedColor(font.Color());
    selectFontByName(QString::fromStdString(font.Name()));
}

void TForm1::Diagram1KeyUp(uint16_t& key) {
    // While the in-place editor is open the key edits the text.
    if (key == VK_DELETE && !Diagram1->IsEditing()) btnDeleteClick();
}

void TForm1::btnDeleteClick() {
    Diagram1->DeleteSelection();
}

void TForm1::Diagram1DrawBlock(TCustomDiagramBlock*, bool&) {
    // Every block paints through the canvas's own pipeline.
}

void TForm1::unselectVignettes() {
    Diagram1->UnselectAll();
}

void TForm1::bindCanvasActions() {
    DiagramPaste1 = std::make_unique<TDiagramPaste>();
    DiagramCopy1 = std::make_unique<TDiagramCopy>();
    DiagramCut1 = std::make_unique<TDiagramCut>();
    DiagramEditText1 = std::make_unique<TBubbleEditText>(*this);
    const std::pair<TDiagramAction*, TAdvGlowButton*> bindings[] = {
        {DiagramPaste1.get(), AdvGlowButton1},
        {DiagramCopy1.get(), AdvGlowButton13},
        {DiagramCut1.get(), AdvGlowButton14},
        {DiagramEditText1.get(), btneditText}};
    for (auto [action, button] : bindings) {
        action->SetDiagram(Diagram1);
        // The buttons start in the state the actions' rules give an empty page.
        action->Update();
        BindAction(action, button);
    }
}
