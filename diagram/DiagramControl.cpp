#include "diagram/DiagramControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "diagram/ChangeStep.h"
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramMemo.h"
#include "diagram/GdipClasses.h"
#include "diagram/GroupBlock.h"
#include "platform/Properties.h"
#include "platform/ScopeExit.h"

const TEnumInfo ControlRestrictionInfo("TControlRestriction",
                                       {"crNoMove", "crNoResize", "crNoRotation", "crNoEdit",
                                        "crNoDelete", "crKeepRatio", "crNoClipboard",
                                        "crNoSelect"});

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
    textCells_ = std::make_unique<TTextCells>(this);
    handles_ = std::make_unique<TStretchHandles>(this);
    linkPoints_ = std::make_unique<TLinkPoints>(this);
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
    destroying_ = true;
    // Nothing may tell or release a freed element.
    forgetFollowing(this);
    // Out of the group's list first: the group never holds a freed member.
    if (auto* group = dynamic_cast<TBaseGroupBlock*>(parentGroup_)) {
        try {
            group->Members()->RemoveDControl(this);
        } catch (...) {
        }
    }
    parentGroup_ = nullptr;
    // A destructor cannot pass on what a remove handler throws; the element
    // is gone from the canvas's lists before any handler runs.
    try {
        // SetDiagram closes an in-place editor left open on the element.
        SetDiagram(nullptr);
    } catch (...) {
    }
    linkPoints_->ReleaseAll();
    releaseLooseAnchored();
    textCells_.reset();
    handles_.reset();
    linkPoints_.reset();
}

void TDiagramControl::SetDiagram(TDiagram* value) {
    if (value == diagram_) return;
    // An editor left open on an element off its canvas would write into
    // it, or into freed memory, when it closes.
    if (diagram_ && diagram_->IsEditing() && diagram_->Editor()->Element() == this)
        diagram_->CloseEditor(false);
    // The owner freeing all it holds frees the rest of the page too: what
    // hangs on this element is let go where it stands.
    if (diagram_ && !value && diagram_->Owner() && diagram_->Owner()->FreeingComponents())
        diagram_->AwaitTeardown();
    TDiagram* old = diagram_;
    // Out of the old canvas's lists before anything hanging on us is let
    // go: a handler told of that finds us on no list, whatever it frees or
    // throws, and the removal is told once it is over.
    const bool listed = old && old->UnlistDControl(this);
    diagram_ = value;
    // A handler told of the joining may free us, or send us elsewhere.
    std::optional<TFreeWatch> watch;
    if (value) watch.emplace().Watch(this);
    std::exception_ptr first;
    try {
        DiagramChanged(old, value);
    } catch (...) {
        first = std::current_exception();
    }
    if (listed) {
        try {
            old->DControlRemoved(this);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // Joined whatever a handler threw: the canvas lists what is on it.
    if (value && !watch->Freed(this) && diagram_ == value) {
        try {
            value->AddDControl(this);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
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
    if (TDiagram* d = diagram_) {
        // The handler told of it may free this control: then nothing of it
        // is touched again.
        const bool listed = d->ListsDControl(this);
        if (value)
            d->DoSelectDControl(this);
        else
            d->DoUnselectDControl(this);
        if (listed && !d->ListsDControl(this)) return;
        d->SelectGroupMembers(this, selected_);
        if (listed && !d->ListsDControl(this)) return;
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
    if (!KeepsAngle()) return;
    double old = angle_;
    // fmod gives the same result as stepping by 360 for ordinary values and
    // cannot loop on huge ones.
    double a = std::fmod(value, 360.0);
    if (a < 0) a += 360.0;
    if (a >= 360.0) a -= 360.0; // -tiny + 360 rounds up to 360
    angle_ = a;
    const auto turn = [&] {
        // An override told of the turn may free the control.
        TFreeWatch watch{this};
        AngleChanged(angle_, old);
        if (watch.Freed(this)) return;
        Changed();
        if (diagram_) diagram_->PageChanged();
    };
    // A turn by code is an operation of its own: what hangs on the control
    // follows and its groups are measured before the page hears of it.
    if (TDiagram* d = diagram_)
        d->ChangeStep().Run(turn);
    else
        turn();
}

void TDiagramControl::FontChanged() {
    diagramFont_ = false;
    if (textCells_)
        for (int i = 0; i < textCells_->Count(); ++i)
            textCells_->Items(i)->UpdateFont();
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
        // A handler of the paint's events may free us as we draw.
        struct Lend {
            TDiagramControl& c;
            TDiagram* d;
            ~Lend() {
                if (!d || !d->FreedWhilePainting(&c)) c.gpDrawer_->SetGraphics(nullptr);
            }
        } lend{*this, diagram_};
        gpDrawer_->SetGraphics(graphics);
        drawer_->Canvas = &canvas;
        Paint(canvas, clientRect);
    }
    DrawLinkPoints(canvas, false);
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
    return diagram_ && diagram_->IsGroupSelection() && !dynamic_cast<const TSelectionBlock*>(this);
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

// The canvas hears of a link after the element, unless the element's
// handler freed the element or the line.
void TDiagramControl::LinkAdded(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkAdded) {
        TFreeWatch watch{this, link};
        OnLinkAdded(this, link, linkPoint);
        if (watch.Freed(this) || watch.Freed(link)) return;
    }
    if (diagram_) diagram_->DoLinkAdded(this, link, linkPoint);
}

void TDiagramControl::LinkRemoved(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkRemoved) {
        TFreeWatch watch{this, link};
        OnLinkRemoved(this, link, linkPoint);
        if (watch.Freed(this) || watch.Freed(link)) return;
    }
    if (diagram_) diagram_->DoLinkRemoved(this, link, linkPoint);
}

void TDiagramControl::UpdateLayout() {
    for (int i = 0; i < textCells_->Count(); ++i)
        textCells_->Items(i)->UpdateAngle();
    // Only a control selected, and no group's member, may be the one the
    // selection block takes its angle from: the controls a paste reads,
    // unselected, leave the selection unsearched.
    if (diagram_ && IsSelected() && !IsGroupMember()) diagram_->UpdateSelectionBlock();
}

void TDiagramControl::AngleChanged(double, double) {
    UpdateLayout();
}

void TDiagramControl::DiagramChanged(TDiagram*, TDiagram* newDiagram) {
    if (newDiagram) UpdateDiagramFont();
}

bool IsGroupBlock(const TDiagramControl* control) {
    return dynamic_cast<const TGroupBlock*>(control) != nullptr;
}

// --- anchoring ---------------------------------------------------------------

namespace {
TCustomDiagramLine* asLine(TDiagramControl* c) {
    return dynamic_cast<TCustomDiagramLine*>(c);
}
} // namespace

void TDiagramControl::AddAnchoredLink(TLinkPoint* linkPoint, TLinkPoint* target) {
    target->anchoredBy_.push_back(linkPoint);
    announceLinkAdded(linkPoint);
}

void TDiagramControl::RemoveAnchoredLink(TLinkPoint* linkPoint, TLinkPoint* target) {
    auto& list = target->anchoredBy_;
    list.erase(std::remove(list.begin(), list.end(), linkPoint), list.end());
    announceLinkRemoved(linkPoint);
}

void TDiagramControl::announceLinkAdded(TLinkPoint* linkPoint) {
    if (TCustomDiagramLine* line = asLine(linkPoint->DControl()))
        AnnounceAfterFollowing(
            this, [this, line, linkPoint] { LinkAdded(line, linkPoint); }, line);
}

void TDiagramControl::announceLinkRemoved(TLinkPoint* linkPoint) {
    if (TCustomDiagramLine* line = asLine(linkPoint->DControl()))
        AnnounceAfterFollowing(
            this, [this, line, linkPoint] { LinkRemoved(line, linkPoint); }, line);
}

// --- following anchors -------------------------------------------------------
//
// The canvas's change step runs the rounds of following and keeps the words
// that wait for them (diagram/ChangeStep.h). A control on no canvas follows
// in a round of its own and says its words at once.

namespace {
bool hasFollowers(const TDiagramControl* c) {
    for (int i = 0; i < c->LinkPoints()->Count(); ++i)
        if (c->LinkPoints()->Items(i)->AnchoredCount() > 0) return true;
    return false;
}
} // namespace

bool FollowingPending(const TDiagramControl* control) {
    return control->Diagram() && control->Diagram()->ChangeStep().Pending();
}

void AnnounceAfterFollowing(TDiagramControl* control, std::function<void()> say,
                            TDiagramControl* other) {
    if (TDiagram* d = control->Diagram())
        d->ChangeStep().Announce(control, std::move(say), other);
    else
        say();
}

void TDiagramControl::forgetFollowing(TDiagramControl* c) {
    if (c->diagram_) c->diagram_->ChangeStep().Forget(c);
}

namespace {
// The canvas whose step runs the following of controls: their own, or for
// controls on none (one leaving its canvas) that of what hangs on them, so
// that a follower freed meanwhile is forgotten by the round telling it.
TDiagram* followingCanvas(const std::vector<TDiagramControl*>& controls) {
    for (TDiagramControl* c : controls)
        if (TDiagram* d = c->Diagram()) return d;
    for (TDiagramControl* c : controls)
        for (int i = 0; i < c->LinkPoints()->Count(); ++i) {
            const TLinkPoint* target = c->LinkPoints()->Items(i);
            for (int k = 0; k < target->AnchoredCount(); ++k)
                if (TDiagramControl* f = target->AnchoredLink(k)->DControl(); f && f->Diagram())
                    return f->Diagram();
        }
    return nullptr;
}
} // namespace

void UpdateAnchoredLinks(const std::vector<TDiagramControl*>& controls) {
    if (TDiagram* d = followingCanvas(controls)) {
        d->ChangeStep().Follow(controls);
        return;
    }
    TChangeStep alone;
    alone.Follow(controls);
}

void TDiagramControl::UpdateAnchoredLinks(int action) {
    // Held or being followed, the control tells what hangs on it later; but
    // leaving the canvas, it lets go of it now, in an ordinary call, or its
    // destructor would.
    if (linkUpdateDepth_ > 0 && action == 0) return;
    if (action == 0) {
        // What hangs on a control waiting to be deleted with others is
        // released where it stands when the control goes, and is not told
        // of its changes meanwhile (a line re-laid as the one it hangs on
        // goes): otherwise the rest of a chain of lines anchored end to end
        // would follow at each removal, n * n for the chain.
        if (diagram_ && diagram_->AwaitsDeletion(this)) return;
        // Most elements have nothing hanging on them and start no round.
        if (diagram_ && diagram_->ChangeStep().Following())
            diagram_->ChangeStep().Follow({this});
        else if (hasFollowers(this))
            ::UpdateAnchoredLinks(std::vector<TDiagramControl*>{this});
        return;
    }
    BeginLinkUpdate();
    ScopeExit end([this] { EndLinkUpdate(); });
    // Each point is told while it still hangs here: a handler told of one
    // may free others, which leave the list as they go, and one that
    // throws keeps the rest neither told nor released.
    std::exception_ptr first;
    for (int i = 0; i < linkPoints_->Count(); ++i) {
        TLinkPoint* target = linkPoints_->Items(i);
        const std::vector<TLinkPoint*> hanging = target->anchoredBy_;
        for (TLinkPoint* p : hanging) {
            // Those told first leave a list being released: the next is
            // found at its front.
            const auto& now = target->anchoredBy_;
            if (std::find(now.begin(), now.end(), p) == now.end()) continue;
            try {
                p->AnchorMoved(action);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
    }
    if (action == 1) releaseLooseAnchored();
    if (first) std::rethrow_exception(first);
}

void TDiagramControl::releaseLooseAnchored() {
    // Such a point never followed this element: it is only let go, and its
    // element hears that its anchor changed, as for any release. Each stays
    // listed until its turn, taken from the back in the order listed: one
    // freed meanwhile by a handler told of another has left the list.
    std::reverse(looseAnchored_.begin(), looseAnchored_.end());
    while (!looseAnchored_.empty()) {
        TLinkPoint* p = looseAnchored_.back();
        if (!p->listedLoose_ || p->anchor_ != this) {
            looseAnchored_.pop_back();
            continue;
        }
        TDiagramControl* e = p->DControl();
        TFreeWatch watch{e};
        p->SetAnchor(nullptr);
        if (!watch.Freed(e)) p->SetAnchorIndex(-1);
    }
}

bool TDiagramControl::HasLinkedPoints() const {
    for (int i = 0; i < linkPoints_->Count(); ++i)
        if (linkPoints_->Items(i)->CanLink()) return true;
    return false;
}

void TDiagramControl::DetachUnselectedAnchors() {
    // A handler told of a release may free this element.
    TFreeWatch watch{this};
    for (int i = 0; !watch.Freed(this) && i < linkPoints_->Count(); ++i) {
        TLinkPoint* p = linkPoints_->Items(i);
        if (p->Anchor() && !p->Anchor()->IsSelected()) {
            p->SetAnchor(nullptr);
            if (!watch.Freed(this)) p->SetAnchorIndex(-1);
        }
    }
}

void TDiagramControl::GetHandlePosition(TStretchHandle* handle, TPoint& p) {
    p = Point(int(Round(handle->OrX())), int(Round(handle->OrY())));
}

TStretchHandle* TDiagramControl::HandleAt(TPoint p, int tolerance) {
    for (int k = 0; k < handles_->Count(); ++k) {
        TStretchHandle* h = handles_->Items(k);
        if (!h->IsDrawn()) continue;
        TPoint hp;
        h->GetPosition(hp);
        if (std::abs(hp.X - p.X) <= tolerance && std::abs(hp.Y - p.Y) <= tolerance) return h;
    }
    return nullptr;
}

void TDiagramControl::GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p) {
    p = Point(int(Round(linkPoint->OrX())), int(Round(linkPoint->OrY())));
}

// --- text cells --------------------------------------------------------------

bool TDiagramControl::HasTextCells() const {
    return textCells_->Count() > 0;
}

TTextCell* TDiagramControl::FirstTextCell() {
    if (textCells_->Count() == 0) textCells_->Add();
    return textCells_->Items(0);
}

namespace {
void collectCells(const TDiagramControl* c, std::vector<TTextCell*>& out) {
    if (IsGroupBlock(c)) {
        std::vector<TDiagramControl*> members;
        c->GroupMembers(members);
        for (TDiagramControl* m : members)
            collectCells(m, out);
        return;
    }
    for (int i = 0; i < c->TextCells()->Count(); ++i)
        if (c->TextCells()->Items(i)->Visible()) out.push_back(c->TextCells()->Items(i));
}
} // namespace

TTextCell* TDiagramControl::NextTextCell(TTextCell* cell, bool forward) {
    std::vector<TTextCell*> cells;
    collectCells(IsGroupMember() ? OutermostGroup() : this, cells);
    auto at = std::find(cells.begin(), cells.end(), cell);
    if (at == cells.end()) return nullptr;
    const int n = int(cells.size());
    const int i = int(at - cells.begin());
    return cells[size_t(forward ? (i + 1) % n : (i - 1 + n) % n)];
}

TRect TDiagramControl::GetPaintedRect(float) {
    TRect rect;
    GetExtentRect(rect);
    return rect;
}
