#include "diagram/DiagramControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "diagram/DiagramCanvas.h"
#include "diagram/GdipClasses.h"
#include "platform/Properties.h"

const TEnumInfo ControlRestrictionInfo("TControlRestriction",
                                       {"crNoMove", "crNoResize", "crNoRotation", "crNoEdit",
                                        "crNoDelete", "crKeepRatio", "crNoClipboard",
                                        "crNoSelect"});

namespace {
// Groups and the selection block are known by class name, so the element
// base needs nothing of the group code.
bool inheritsFromNamed(const TClass* c, const char* name) {
    for (; c; c = c->Parent())
        if (c->Name() == name) return true;
    return false;
}
} // namespace

// Published properties are chosen by each element kind; the base publishes
// nothing of its own.
const TClass& TDiagramControl::StaticClass() {
    static const TClass c =
        DescribeClass<TDiagramControl>("TDiagramControl", &TComponent::StaticClass(), [](auto&) {});
    return c;
}

TDiagramControl::TDiagramControl() {
    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) { FontChanged(); };
    linkPointOutline_ = std::make_unique<TPen>();
    linkPointOutline_->SetColor(0xFF0000);
    linkPointOutline_->OnChange = [this](TObject*) { Changed(); };
    linkPointFill_ = std::make_unique<TBrush>();
    linkPointFill_->SetColor(0);
    linkPointFill_->OnChange = [this](TObject*) { Changed(); };
    drawer_ = std::make_unique<TBlockDrawer>();
    tempDrawer_ = std::make_unique<TBlockDrawer>();
    gpDrawer_ = std::make_unique<TGPBlockDrawer>();
    gpDrawer_->SetSourceRect(FloatRect(0, 0, 100, 100));
}

TDiagramControl::~TDiagramControl() {
    // FIXME: leaving the group and closing an in-place editor open on this
    // element wait for groups and text cells.
    // A destructor cannot pass on what a remove handler throws; the element
    // is gone from the canvas's lists before any handler runs.
    try {
        SetDiagram(nullptr);
    } catch (...) {
    }
}

void TDiagramControl::SetDiagram(TDiagram* value) {
    if (value == diagram_) return;
    TDiagram* old = diagram_;
    diagram_ = value;
    DiagramChanged(old, value);
    if (old) old->RemoveDControl(this);
    if (value) value->AddDControl(this);
}

TComponent* TDiagramControl::GetParentComponent() const {
    return diagram_;
}

void TDiagramControl::SetParentComponent(TComponent* value) {
    if (ComponentState().Contains(csLoading)) return;
    if (auto* d = dynamic_cast<TDiagram*>(value)) SetDiagram(d);
}

void TDiagramControl::Loaded() {
    TComponent::Loaded();
    UpdateDiagramFont();
    UpdateLayout();
}

void TDiagramControl::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "DControlID", [this](const TPropValue& v) { dControlID_ = PropValueStr(v); },
        [this]() -> TPropValue { return GetDControlID(); }, GetDControlID() != ClassName());
    filer.DefineProperty(
        "Collapsed", [this](const TPropValue& v) { collapsed_ = PropValueBool(v); },
        [this]() -> TPropValue { return collapsed_; }, true);
}

std::string TDiagramControl::GetDControlID() const {
    return dControlID_.empty() ? std::string(ClassName()) : dControlID_;
}

bool TDiagramControl::IsSelected() const {
    return !restrictions_.Contains(crNoSelect) && selected_;
}

void TDiagramControl::SetSelected(bool value) {
    if (restrictions_.Contains(crNoSelect)) value = false;
    if (value == selected_ || (value && !IsDrawable())) return;
    selected_ = value;
    if (diagram_) {
        if (value)
            diagram_->DoSelectDControl(this);
        else
            diagram_->DoUnselectDControl(this);
        diagram_->SelectGroupMembers(this, selected_);
    }
    SelectedChanged();
}

bool TDiagramControl::IsDrawable() const {
    return visible_ && diagram_ && diagram_->IsLayerActive(layer_) && !collapsed_;
}

void TDiagramControl::UpdateSelectable() {
    if (selected_ && !IsDrawable()) SetSelected(false);
}

void TDiagramControl::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    UpdateSelectable();
    Changed();
}

void TDiagramControl::SetLayer(int32_t value) {
    if (value == layer_) return;
    layer_ = value;
    UpdateSelectable();
    Changed();
}

void TDiagramControl::SetAngle(double value) {
    if (value == angle_) return;
    if (!std::isfinite(value)) throw EConvertError("Angle incorrect");
    double old = angle_;
    // fmod gives the same result as stepping by 360 for ordinary values and
    // cannot loop on huge ones.
    double a = std::fmod(value, 360.0);
    if (a < 0) a += 360.0;
    if (a >= 360.0) a -= 360.0; // -tiny + 360 rounds up to 360
    angle_ = a;
    AngleChanged(angle_, old);
    Changed();
}

void TDiagramControl::FontChanged() {
    diagramFont_ = false;
    // FIXME: text cells that follow the element's font copy it here.
    Changed();
}

void TDiagramControl::SetDiagramFont(bool value) {
    if (value == diagramFont_) return;
    diagramFont_ = value;
    UpdateDiagramFont();
}

void TDiagramControl::UpdateDiagramFont() {
    if (diagram_ && diagramFont_) {
        font_->Assign(diagram_->Font());
        diagramFont_ = true;
    }
}

void TDiagramControl::SetShowHint(bool value) {
    if (value == showHint_) return;
    showHint_ = value;
    parentShowHint_ = false;
}

void TDiagramControl::SetParentShowHint(bool value) {
    if (value == parentShowHint_) return;
    parentShowHint_ = value;
    UpdateParentShowHint();
}

void TDiagramControl::UpdateParentShowHint() {
    if (diagram_ && parentShowHint_) {
        SetShowHint(diagram_->ShowHint());
        parentShowHint_ = true;
    }
}

void TDiagramControl::SetTransparency(int32_t value) {
    if (value == transparency_) return;
    transparency_ = value;
    Changed();
}

int32_t TDiagramControl::ClampedTransparency() const {
    return std::clamp(transparency_, 0, 100);
}

void TDiagramControl::PaintControl(TCanvas& canvas, const TRect& clientRect,
                                   gp::Graphics* graphics) {
    {
        struct Lend {
            TGPBlockDrawer& d;
            ~Lend() { d.SetGraphics(nullptr); }
        } lend{*gpDrawer_};
        gpDrawer_->SetGraphics(graphics);
        drawer_->Canvas = &canvas;
        Paint(canvas, clientRect);
    }
    // FIXME: the element's link points are drawn here, after the graphics
    // is taken back, once element drawing provides them.
}

void TDiagramControl::Changed() {
    if (diagram_) diagram_->Redraw();
}

void TDiagramControl::BringToFront() {
    if (diagram_) diagram_->BringToFront(this);
}

void TDiagramControl::EditText() {
    if (diagram_) diagram_->EditDControlText(this);
}

bool TDiagramControl::UseGdiPlus() const {
    return gdiPlusEnabled_ && (!diagram_ || diagram_->GdiPlusAllowed());
}

void TDiagramControl::JoinGroup(TDiagramControl* group) {
    parentGroup_ = group;
    if (diagram_) diagram_->GroupChanged(group, this);
}

void TDiagramControl::LeaveGroup() {
    TDiagramControl* group = parentGroup_;
    parentGroup_ = nullptr;
    if (diagram_) diagram_->GroupLeft(group, this);
}

bool TDiagramControl::IsGrouped() const {
    if (IsGroupMember()) return true;
    return diagram_ && diagram_->IsGroupSelection() &&
           !inheritsFromNamed(ClassType(), "TSelectionBlock");
}

TDiagramControl* TDiagramControl::OutermostGroup() const {
    TDiagramControl* g = IsGroupBlock(this) ? const_cast<TDiagramControl*>(this) : parentGroup_;
    while (g && g->parentGroup_)
        g = g->parentGroup_;
    return g;
}

void TDiagramControl::TextCellsUpdated() {
    if (diagram_) diagram_->Redraw();
}

void TDiagramControl::LinkAdded(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkAdded) OnLinkAdded(this, link, linkPoint);
    if (diagram_) diagram_->DoLinkAdded(this, link, linkPoint);
}

void TDiagramControl::LinkRemoved(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkRemoved) OnLinkRemoved(this, link, linkPoint);
    if (diagram_) diagram_->DoLinkRemoved(this, link, linkPoint);
}

void TDiagramControl::UpdateLayout() {
    // FIXME: text cells that follow the element's angle take it here.
    if (diagram_) diagram_->UpdateSelectionBlock();
}

void TDiagramControl::AngleChanged(double, double) {
    UpdateLayout();
}

void TDiagramControl::DiagramChanged(TDiagram*, TDiagram* newDiagram) {
    if (newDiagram) UpdateDiagramFont();
}

bool IsGroupBlock(const TDiagramControl* control) {
    if (!control) return false;
    const TClass* c = control->ClassType();
    return inheritsFromNamed(c, "TGroupBlock") && !inheritsFromNamed(c, "TSelectionBlock");
}
