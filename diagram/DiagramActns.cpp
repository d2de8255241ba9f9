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

void TDiagramAction::SetDiagram(TDiagram* value) {
    if (diagram_ == value)
        return;
    // The old canvas no longer needs to tell this action when it dies.
    if (diagram_)
        diagram_->RemoveFreeNotification(this);
    diagram_ = value;
    if (diagram_)
        diagram_->FreeNotification(this);
}

void TDiagramAction::Notification(TComponent* component, TOperation operation) {
    TAction::Notification(component, operation);
    if (operation == opRemove && component == diagram_)
        diagram_ = nullptr;
}

namespace {

// The selected controls a styling command changes, in selection order.
template <class F> void ForSelectedNonGroup(TDiagram& d, F&& f) {
    for (int i = 0; i < d.SelectedCount(); ++i)
        if (TDiagramControl* c = d.GetSelected(i); !IsGroupBlock(c))
            f(c);
}

void Commit(TDiagram& d, const char* caption) {
    d.Modified();
    d.PushUndoState(caption);
}

bool HasSelection(const TDiagram* d) { return d && d->SelectedCount() > 0; }

TDiagramControl* EditTarget(TDiagram& d) {
    TDiagramControl* c = d.GetSelected(0);
    return c->IsGroupMember() ? c->OutermostGroup() : c;
}

} // namespace

#define DIAGRAM_ACTION_CLASS(Name)                                                                 \
    const TClass& Name::StaticClass() {                                                            \
        static const TClass c =                                                                    \
            DescribeClass<Name>(#Name, &TDiagramAction::StaticClass(), [](auto&) {});              \
        return c;                                                                                  \
    }

// --- TDiagramDelete ----------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramDelete)
TDiagramDelete::TDiagramDelete() { SetHint("Delete"); }

bool TDiagramDelete::Update() {
    TDiagram* d = Diagram();
    SetEnabled(HasSelection(d) && d->EditState() == esIdle && !d->IsEditing());
    return true;
}

bool TDiagramDelete::Execute() {
    if (TDiagram* d = Diagram())
        d->DeleteSelection();
    return true;
}

// --- TDiagramEditText --------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramEditText)
TDiagramEditText::TDiagramEditText() { SetHint("Edit text"); }

bool TDiagramEditText::Update() {
    TDiagram* d = Diagram();
    SetEnabled(HasSelection(d) && d->EditState() == esIdle &&
               !EditTarget(*d)->Restrictions().Contains(crNoEdit));
    return true;
}

bool TDiagramEditText::Execute() {
    if (TDiagram* d = Diagram(); HasSelection(d))
        EditTarget(*d)->EditText();
    return true;
}

// --- clipboard --------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramCut)
TDiagramCut::TDiagramCut() { SetHint("Cut"); }

bool TDiagramCut::Update() {
    SetEnabled(Diagram() && Diagram()->CanCopy());
    return true;
}

bool TDiagramCut::Execute() {
    if (TDiagram* d = Diagram())
        d->CutToClipboard();
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramCopy)
TDiagramCopy::TDiagramCopy() { SetHint("Copy"); }

bool TDiagramCopy::Update() {
    SetEnabled(Diagram() && Diagram()->CanCopy());
    return true;
}

bool TDiagramCopy::Execute() {
    if (TDiagram* d = Diagram())
        d->CopyToClipboard();
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramPaste)
TDiagramPaste::TDiagramPaste() { SetHint("Paste"); }

bool TDiagramPaste::Update() {
    SetEnabled(Diagram() && Diagram()->CanPaste());
    return true;
}

bool TDiagramPaste::Execute() {
    if (TDiagram* d = Diagram())
        d->PasteFromClipboard();
    return true;
}

// --- TDiagramGrid ------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramGrid)
TDiagramGrid::TDiagramGrid() = default;

bool TDiagramGrid::Update() {
    TDiagram* d = Diagram();
    SetEnabled(d != nullptr);
    SetChecked(Enabled() && d->SnapGrid()->Visible());
    return true;
}

bool TDiagramGrid::Execute() {
    if (TDiagram* d = Diagram()) {
        SetChecked(!Checked());
        d->SnapGrid()->SetVisible(Checked());
        Commit(*d, "view snap grid");
    }
    return true;
}

// --- colours -----------------------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramShapeColor)
TDiagramShapeColor::TDiagramShapeColor() = default;

bool TDiagramShapeColor::Update() {
    TDiagram* d = Diagram();
    SetEnabled(d && d->SelectedBlockCount() > 0);
    return true;
}

bool TDiagramShapeColor::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TColorDialog dialog;
    if (!dialog.Execute())
        return true;
    for (int i = 0; i < d->BlockCount(); ++i) {
        TCustomDiagramBlock* b = d->GetBlock(i);
        if (b->IsSelected() && !IsGroupBlock(b)) {
            b->SetColor(dialog.Color());
            b->SetSelColor(dialog.Color());
        }
    }
    Commit(*d, "color");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramLineColor)
TDiagramLineColor::TDiagramLineColor() = default;

bool TDiagramLineColor::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramLineColor::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TColorDialog dialog;
    if (!dialog.Execute())
        return true;
    for (int i = 0; i < d->BlockCount(); ++i) {
        TCustomDiagramBlock* b = d->GetBlock(i);
        if (b->IsSelected() && !IsGroupBlock(b))
            b->Pen()->SetColor(dialog.Color());
    }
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

bool TDiagramBringToFront::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramBringToFront::Execute() {
    if (TDiagram* d = Diagram()) {
        d->BringSelectedToFront();
        Commit(*d, "bring to front");
    }
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramSendToBack)
TDiagramSendToBack::TDiagramSendToBack() = default;

bool TDiagramSendToBack::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramSendToBack::Execute() {
    if (TDiagram* d = Diagram()) {
        d->SendSelectedToBack();
        Commit(*d, "send to back");
    }
    return true;
}

// --- font, gradient, shadow --------------------------------------------------

DIAGRAM_ACTION_CLASS(TDiagramControlFont)
TDiagramControlFont::TDiagramControlFont() = default;

bool TDiagramControlFont::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramControlFont::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TFontDialog dialog;
    bool seeded = false;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (!seeded) {
            dialog.SetFont(c->Font());
            seeded = true;
        }
    });
    if (!dialog.Execute())
        return true;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) { c->SetFont(dialog.Font()); });
    Commit(*d, "text font");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramGradientSetting)
TDiagramGradientSetting::TDiagramGradientSetting() = default;

bool TDiagramGradientSetting::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramGradientSetting::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TDiagramGradient gradient;
    gradient.SetStartColor(TColor(0xFFFFFF));
    gradient.SetEndColor(TColor(0xFFFFFF));
    TCustomDiagramBlock* seed = nullptr;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (!seed)
            seed = dynamic_cast<TCustomDiagramBlock*>(c);
    });
    if (seed) {
        gradient.Assign(seed->Gradient());
        if (!gradient.Visible()) {
            gradient.SetStartColor(seed->Color());
            gradient.SetEndColor(seed->Color());
        }
    }
    if (!RunGradientEditor(gradient))
        return true;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) {
            gradient.SetVisible(true);
            b->Gradient()->Assign(&gradient);
        }
    });
    Commit(*d, "gradient");
    return true;
}

DIAGRAM_ACTION_CLASS(TDiagramShadow)
TDiagramShadow::TDiagramShadow() = default;

bool TDiagramShadow::Update() {
    SetEnabled(HasSelection(Diagram()));
    return true;
}

bool TDiagramShadow::Execute() {
    TDiagram* d = Diagram();
    if (!d)
        return true;
    TBlockShadow shadow;
    shadow.SetColor(TColor(0x808080));
    TCustomDiagramBlock* seed = nullptr;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (!seed)
            seed = dynamic_cast<TCustomDiagramBlock*>(c);
    });
    if (seed)
        shadow.Assign(seed->Shadow());
    if (!RunShadowEditor(shadow))
        return true;
    ForSelectedNonGroup(*d, [&](TDiagramControl* c) {
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) {
            shadow.SetVisible(true);
            b->Shadow()->Assign(&shadow);
        }
    });
    Commit(*d, "shadow");
    return true;
}
