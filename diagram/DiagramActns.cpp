/*
 * Editor actions bound to one canvas: delete, text editing, clipboard, snap grid, colours,
 * z-order, font, gradient and shadow. Each Update enables its action from the canvas state, and
 * each Execute runs its command on that canvas. Without a canvas an action is disabled and does
 * nothing. Styling commands change the selected controls, skipping group blocks, then mark the
 * canvas modified and push an undo state with a caption. The gradient and shadow editors are
 * reached through process-wide hooks; with no hook set, those commands change nothing.
 */
#include "diagram/DiagramActns.h"

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramEditors.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGradient.h"
#include "diagram/DiagramLine.h"
#include "platform/CommonDialogs.h"
#include "platform/Properties.h"

// --- editor hooks ------------------------------------------------------------

namespace {
// Function-local statics, built on first use and shared by every action in the process.
TGradientEditHook& GradientHook() {
    static TGradientEditHook hook;
    return hook;
}
TShadowEditHook& ShadowHook() {
    static TShadowEditHook hook;
    return hook;
}
} // namespace

void SetGradientEditHook(TGradientEditHook hook) { GradientHook() = std::move(hook); }
void SetShadowEditHook(TShadowEditHook hook) { ShadowHook() = std::move(hook); }
// An empty hook reports false without being called, so the command leaves the selection unchanged.
bool RunGradientEditor(TDiagramGradient& gradient) {
    return GradientHook() && GradientHook()(gradient);
}
bool RunShadowEditor(TBlockShadow& shadow) { return ShadowHook() && ShadowHook()(shadow); }

// --- TDiagramAction ----------------------------------------------------------

const TClass& TDiagramAction::StaticClass() {
    static const TClass c = DescribeClass<TDiagramAction>(
        "TDiagramAction", &TAction::StaticClass(), [](auto& p) {
            p.Component("Diagram", &TDiagramAction::Diagram, &TDiagramAction::SetDiagram);
        });
    return c;
}

// An unchanged value returns early, so the free notification is neither removed nor registered
// again.
void TDiagramAction::SetDiagram(TDiagram* value) {
    if (diagram_ == value)
        return;
    // The old canvas no longer needs to tell this action when it dies.
    if (diagram_)
        diagram_->RemoveFreeNotification(this);
    diagram_ = value;
    // Registering makes the canvas call Notification when it is removed, which clears diagram_.
    if (diagram_)
        diagram_->FreeNotification(this);
}

void TDiagramAction::Notification(TComponent* component, TOperation operation) {
    TAction::Notification(component, operation);
    // Clearing the pointer keeps later Update and Execute calls from reaching a removed canvas.
    if (operation == opRemove && component == diagram_)
        diagram_ = nullptr;
}

namespace {

// The selected controls a styling command changes, in selection order.
template <class F> void ForSelectedNonGroup(TDiagram& d, F&& f) {
    // Walks indices in selection order. Group blocks are skipped, but a group member that is
    // selected itself is still passed to f.
    for (int i = 0; i < d.SelectedCount(); ++i)
        if (TDiagramControl* c = d.GetSelected(i); !IsGroupBlock(c))
            f(c);
}

// The blocks of the selection that are not group blocks.
template <class F> void ForSelectedBlocks(TDiagram& d, F&& f) {
    ForSelectedNonGroup(d, [&](TDiagramControl* c) {
        // Lines and other controls that are not blocks are skipped.
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) f(b);
    });
}

void Commit(TDiagram& d, const char* caption) {
    // The canvas is marked modified before the undo state is pushed under caption.
    d.Modified();
    d.PushUndoState(caption);
}

// False for a null canvas as well as for an empty selection.
bool HasSelection(const TDiagram* d) { return d && d->SelectedCount() > 0; }

// What seeds the gradient and shadow editors: the first block of the
// selection, in selection order, that is not a group block.
TCustomDiagramBlock* FirstSelectedBlock(TDiagram& d) {
    // Stays null when no non-group block is selected.
    TCustomDiagramBlock* first = nullptr;
    ForSelectedBlocks(d, [&](TCustomDiagramBlock* b) {
        if (!first) first = b;
    });
    return first;
}

TDiagramControl* EditTarget(const TDiagram& d) {
    // Needs at least one selected control. A group member is edited through its outermost group
    // rather than itself.
    TDiagramControl* c = d.GetSelected(0);
    return c->IsGroupMember() ? c->OutermostGroup() : c;
}

} // namespace

// Registers an action class under TDiagramAction with no properties of its own.
#define DIAGRAM_ACTION_CLASS(Name)                                                                 \
    const TClass& Name::StaticClass() {                                                            \
        static const TClass c =                                                                    \
            DescribeClass<Name>(#Name, &TDiagramAction::StaticClass(), [](auto&) {});              \
        return c;                                                                                  \
    }

// The enabling rule of an action, read on its canvas d; without a canvas the
// action is off.
#define DIAGRAM_ACTION_UPDATE(Name, rule)                                                          \
    bool Name::Update() {                                                                          \
        TDiagram* d = Diagram();                                                                   \
        SetEnabled(d && (rule));                                                                   \
        return true;                                                                               \
    }

// A command run on the canvas d; without a canvas it does nothing.
#define DIAGRAM_ACTION_EXECUTE(Name, ...)                                                          \
    bool Name::Execute() {                                                                         \
        if (TDiagram* d = Diagram()) {                                                             \
            __VA_ARGS__;                                                                           \
        }                                                                                          \
        return true;                                                                               \
    }

// --- TDiagramDelete ----------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramDelete)
TDiagramDelete::TDiagramDelete() { SetHint("Delete"); }

// Delete is offered only in the idle edit state and while no text is being edited.
DIAGRAM_ACTION_UPDATE(TDiagramDelete,
                      d->SelectedCount() > 0 && d->EditState() == esIdle && !d->IsEditing())
DIAGRAM_ACTION_EXECUTE(TDiagramDelete, d->DeleteSelection())

// --- TDiagramEditText --------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramEditText)
TDiagramEditText::TDiagramEditText() { SetHint("Edit text"); }

// The crNoEdit restriction is read on the edit target, so for a group member it is the outermost
// group's restriction that counts.
bool TDiagramEditText::CanEditText() const {
    const TDiagram* d = Diagram();
    return d && d->SelectedCount() > 0 && d->EditState() == esIdle &&
           !EditTarget(*d)->Restrictions().Contains(crNoEdit);
}

bool TDiagramEditText::Update() {
    SetEnabled(CanEditText());
    return true;
}

bool TDiagramEditText::Execute() {
    // Checks the selection again, because EditTarget needs one and Execute can run without a fresh
    // Update.
    if (TDiagram* d = Diagram(); HasSelection(d))
        EditTarget(*d)->EditText();
    return true;
}

// --- clipboard --------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramCut)
TDiagramCut::TDiagramCut() { SetHint("Cut"); }

// Cut and copy are enabled by the same test.
DIAGRAM_ACTION_UPDATE(TDiagramCut, d->CanCopy())
DIAGRAM_ACTION_EXECUTE(TDiagramCut, d->CutToClipboard())

DIAGRAM_ACTION_CLASS(TDiagramCopy)
TDiagramCopy::TDiagramCopy() { SetHint("Copy"); }

DIAGRAM_ACTION_UPDATE(TDiagramCopy, d->CanCopy())
DIAGRAM_ACTION_EXECUTE(TDiagramCopy, d->CopyToClipboard())

DIAGRAM_ACTION_CLASS(TDiagramPaste)
TDiagramPaste::TDiagramPaste() { SetHint("Paste"); }

DIAGRAM_ACTION_UPDATE(TDiagramPaste, d->CanPaste())
DIAGRAM_ACTION_EXECUTE(TDiagramPaste, d->PasteFromClipboard())

// --- TDiagramGrid ------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramGrid)
TDiagramGrid::TDiagramGrid() = default;

bool TDiagramGrid::Update() {
    TDiagram* d = Diagram();
    SetEnabled(d != nullptr);
    // Enabled() was just set from d, so the grid is read only when the canvas exists.
    SetChecked(Enabled() && d->SnapGrid()->Visible());
    return true;
}

bool TDiagramGrid::Execute() {
    if (TDiagram* d = Diagram()) {
        // The new visibility comes from the action's flipped check mark, not from the grid's
        // current state.
        SetChecked(!Checked());
        d->SnapGrid()->SetVisible(Checked());
        Commit(*d, "view snap grid");
    }
    return true;
}

// --- colours -----------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramShapeColor)
TDiagramShapeColor::TDiagramShapeColor() = default;

// Enabled only when at least one block is selected.
DIAGRAM_ACTION_UPDATE(TDiagramShapeColor, d->SelectedBlockCount() > 0)

bool TDiagramShapeColor::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TColorDialog dialog;
    // A cancelled dialog changes nothing and pushes no undo state.
    if (!dialog.Execute())
        return true;
    ForSelectedBlocks(*d, [&](TCustomDiagramBlock* b) {
        // Both the normal and the selected colour take the chosen colour.
        b->SetColor(dialog.Color());
        b->SetSelColor(dialog.Color());
    });
    Commit(*d, "color");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramLineColor)
TDiagramLineColor::TDiagramLineColor() = default;

// Enabled on any selection, including one of lines only.
DIAGRAM_ACTION_UPDATE(TDiagramLineColor, d->SelectedCount() > 0)

bool TDiagramLineColor::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TColorDialog dialog;
    if (!dialog.Execute())
        return true;
    ForSelectedBlocks(*d, [&](TCustomDiagramBlock* b) { b->Pen()->SetColor(dialog.Color()); });
    // Lines are found by scanning all links for IsSelected. For lines the selected pen changes
    // too, while blocks change only their normal pen.
    for (int i = 0; i < d->LinkCount(); ++i) {
        TCustomDiagramLine* l = d->GetLink(i);
        if (l->IsSelected()) {
            l->Pen()->SetColor(dialog.Color());
            l->SelPen()->SetColor(dialog.Color());
        }
    }
    Commit(*d, "line color");
    return true;
}

// --- z-order -----------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramBringToFront)
TDiagramBringToFront::TDiagramBringToFront() = default;

DIAGRAM_ACTION_UPDATE(TDiagramBringToFront, d->SelectedCount() > 0)

DIAGRAM_ACTION_EXECUTE(TDiagramBringToFront, d->BringSelectedToFront(); Commit(*d, "bring to front"))

DIAGRAM_ACTION_CLASS(TDiagramSendToBack)
TDiagramSendToBack::TDiagramSendToBack() = default;

DIAGRAM_ACTION_UPDATE(TDiagramSendToBack, d->SelectedCount() > 0)

DIAGRAM_ACTION_EXECUTE(TDiagramSendToBack, d->SendSelectedToBack(); Commit(*d, "send to back"))

// --- font, gradient, shadow --------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramControlFont)
TDiagramControlFont::TDiagramControlFont() = default;

DIAGRAM_ACTION_UPDATE(TDiagramControlFont, d->SelectedCount() > 0)

bool TDiagramControlFont::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TFontDialog dialog;
    // The dialog opens with the font of the first selected control that is not a group block; with
    // none, it opens with its default font.
    bool seeded = false;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (!seeded) {
            dialog.SetFont(c->Font());
            seeded = true;
        }
    });
    if (!dialog.Execute())
        return true;
    // The chosen font goes to every selected control that is not a group block.
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) { c->SetFont(dialog.Font()); });
    Commit(*d, "text font");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramGradientSetting)
TDiagramGradientSetting::TDiagramGradientSetting() = default;

DIAGRAM_ACTION_UPDATE(TDiagramGradientSetting, d->SelectedCount() > 0)

bool TDiagramGradientSetting::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TDiagramGradient gradient;
    // White to white is the starting gradient when no block is selected.
    gradient.SetStartColor(TColor(0xFFFFFF));
    gradient.SetEndColor(TColor(0xFFFFFF));
    TCustomDiagramBlock* seed = FirstSelectedBlock(*d);
    if (seed) {
        gradient.Assign(seed->Gradient());
        // A seed block without a visible gradient opens the editor on a flat fill of its own
        // colour.
        if (!gradient.Visible()) {
            gradient.SetStartColor(seed->Color());
            gradient.SetEndColor(seed->Color());
        }
    }
    if (!RunGradientEditor(gradient))
        return true;
    // Accepting the editor always makes the gradient visible, and it is copied into each selected
    // block.
    gradient.SetVisible(true);
    ForSelectedBlocks(*d, [&](TCustomDiagramBlock* b) { b->Gradient()->Assign(&gradient); });
    Commit(*d, "gradient");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramShadow)
TDiagramShadow::TDiagramShadow() = default;

DIAGRAM_ACTION_UPDATE(TDiagramShadow, d->SelectedCount() > 0)

bool TDiagramShadow::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TBlockShadow shadow;
    // Grey is the starting shadow colour unless a selected block seeds the editor.
    shadow.SetColor(TColor(0x808080));
    TCustomDiagramBlock* seed = FirstSelectedBlock(*d);
    if (seed)
        shadow.Assign(seed->Shadow());
    if (!RunShadowEditor(shadow))
        return true;
    // Accepting the editor always makes the shadow visible, and it is copied into each selected
    // block.
    shadow.SetVisible(true);
    ForSelectedBlocks(*d, [&](TCustomDiagramBlock* b) { b->Shadow()->Assign(&shadow); });
    Commit(*d, "shadow");
    return true;
}
