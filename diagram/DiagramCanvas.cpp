#include "diagram/DiagramCanvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGestures.h"
#include "diagram/DiagramGradient.h"
#include "diagram/DiagramMemo.h"
#include "diagram/DiagramRulers.h"
#include "diagram/DiagramUndo.h"
#include "diagram/GroupBlock.h"
#include "diagram/PaintRound.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiPlus.h"
#include "platform/Picture.h"
#include "platform/Region.h"
#include "platform/ScopeExit.h"

const TEnumInfo MouseWheelModeInfo("TMouseWheelMode", {"mwOff", "mwHorizontal", "mwVertical"});
const TEnumInfo DiagramKeyActionInfo("TDiagramKeyAction",
                                     {"kaEscape", "kaMove", "kaPage", "kaResize", "kaSelect"});
const TEnumInfo DiagramHandlesStyleInfo("TDiagramHandlesStyle", {"hsClassic", "hsVisio"});
const TEnumInfo DgrSmoothModeInfo("TDgrSmoothMode",
                                  {"smAntiAlias", "smInactive", "smHighSpeed", "smHighQuality"});
const TEnumInfo DgrTextRenderingModeInfo("TDgrTextRenderingMode",
                                         {"tmAntiAlias", "tmAntiAliasHint", "tmDefault", "tmNormal",
                                          "tmNormalHint", "tmClearType"});
const TEnumInfo DiagramSelectionModeInfo("TDiagramSelectionMode", {"slmMultiple", "slmGroup"});
const TEnumInfo BevelCutInfo("TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
const TEnumInfo BorderStyleInfo("TBorderStyle", {"bsNone", "bsSingle"});

namespace {
// Runs body with the redraw held back; the window is redrawn as an ordinary
// call, also when body threw, and the first exception goes on.
template <class Body> void withRedrawLocked(TDiagram& d, Body&& body) {
    d.LockRedraw();
    RunThenClose(std::forward<Body>(body), [&d] { d.UnlockRedraw(); });
}

bool isLine(const TDiagramControl* c) {
    return dynamic_cast<const TCustomDiagramLine*>(c);
}
bool passesMode(const TDiagramControl* c, TSelectionFilter filter) {
    return filter == sfNoGroupMembers  ? !c->IsGroupMember()
           : filter == sfNoGroupBlocks ? !IsGroupBlock(c)
                                       : true;
}

} // namespace

const TClass& TDiagram::StaticClass() {
    using T = TDiagram;
    static const TClass c = DescribeClass<
        T>("TDiagram", &TCustomControl::StaticClass(), [](auto& p) {
        // The order documents write the settings in; reading applies them
        // in the same order, so AutoScroll and AutoPage come before the
        // scroll ranges they decide about.
        p.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Default(false);
        p.Boolean("PaintLinesFirst", &T::PaintLinesFirst, &T::SetPaintLinesFirst).Default(false);
        p.Integer("NettoExportOffset", &T::NettoExportOffset, &T::SetNettoExportOffset)
            .Magnitude(MaxStoredMagnitude);
        p.Boolean("AutomaticNodes", &T::AutomaticNodes, &T::SetAutomaticNodes);
        p.Boolean("AutoScroll", &T::AutoScroll, &T::SetAutoScroll);
        p.Boolean("AutoPage", &T::AutoPage, &T::SetAutoPage);
        p.Object("Background", &T::Background);
        p.Object("SnapGrid", &T::SnapGrid);
        p.Boolean("ShowLinkPoints", &T::ShowLinkPoints, &T::SetShowLinkPoints);
        p.Object("LeftRuler", &T::LeftRuler);
        p.Object("TopRuler", &T::TopRuler);
        // The zoom factors the canvas knows, 0.01 to 10.
        p.Integer("Zoom", &T::Zoom, &T::SetZoom).Limits(1, 1000);
        p.Mapped("BorderColor", ColorIdents, &T::BorderColor, &T::SetBorderColor);
        p.Object("VertScrollBar", &T::VertScrollBar);
        p.Object("HorzScrollBar", &T::HorzScrollBar);
        p.Enum("MouseWheelMode", MouseWheelModeInfo, &T::MouseWheelMode, &T::SetMouseWheelMode);
        p.Integer("ActiveLayers", &T::ActiveLayers, &T::SetActiveLayers);
        p.Mapped("LinkCursor", CursorIdents, &T::LinkCursor, &T::SetLinkCursor);
        p.Mapped("PanCursor", CursorIdents, &T::PanCursor, &T::SetPanCursor);
        p.Mapped("ZoomCursor", CursorIdents, &T::ZoomCursor, &T::SetZoomCursor);
        p.Boolean("IgnoreScreenDPI", &T::IgnoreScreenDPI, &T::SetIgnoreScreenDPI);
        p.Boolean("ShowCrossIndicators", &T::ShowCrossIndicators, &T::SetShowCrossIndicators);
        p.Object("PageLines", &T::PageLines);
        p.Set("KeyActions", DiagramKeyActionInfo, &T::KeyActions, &T::SetKeyActions);
        p.Enum("HandlesStyle", DiagramHandlesStyleInfo, &T::HandlesStyle, &T::SetHandlesStyle);
        p.Enum("SmoothMode", DgrSmoothModeInfo, &T::SmoothMode, &T::SetSmoothMode);
        p.Enum("TextRenderingMode", DgrTextRenderingModeInfo, &T::TextRenderingMode,
               &T::SetTextRenderingMode);
        p.Enum("SelectionMode", DiagramSelectionModeInfo, &T::SelectionMode, &T::SetSelectionMode);
        p.Boolean("CanMoveOutOfBounds", &T::CanMoveOutOfBounds, &T::SetCanMoveOutOfBounds);
        // The window settings the canvas publishes come last.
        p.Enum("BevelInner", BevelCutInfo, &T::BevelInner, &T::SetBevelInner).Default(bvRaised);
        p.Enum("BevelOuter", BevelCutInfo, &T::BevelOuter, &T::SetBevelOuter).Default(bvLowered);
        p.Enum("BorderStyle", BorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle);
        p.Republish("Color");
        p.Republish("Font");
        p.Republish("ParentColor");
        p.Republish("ParentCtl3D").Default(false);
        p.Republish("ParentFont");
        // The canvas draws its own flat frame; the 3-D look is no setting.
        p.Unpublish("Ctl3D");
    });
    return c;
}

TDiagram::TDiagram()
    : snapGrid_(std::make_unique<TSnapGrid>(this)),
      background_(std::make_unique<TDiagramBackground>(this)),
      pageLines_(std::make_unique<TPageLines>(this)),
      topRuler_(std::make_unique<TDiagramRuler>(this, rpTop)),
      leftRuler_(std::make_unique<TDiagramRuler>(this, rpLeft)),
      horzScrollBar_(std::make_unique<TDiagramScrollBar>(this, sbHorizontal)),
      vertScrollBar_(std::make_unique<TDiagramScrollBar>(this, sbVertical)),
      moveSnapshot_(std::make_unique<TBitmap>()) {
    // Groups are no registered element kind, yet documents hold them.
    if (!GetClass("TGroupBlock")) RegisterClass(TGroupBlock::StaticClass());
    SetCtl3D(false);
    SetParentCtl3D(false);
    UpdateWindowFrame();
    SetDoubleBuffered(true);
    SetBounds(Left(), Top(), 200, 200);
    auto fontChange = Font()->OnChange;
    Font()->OnChange = [this, fontChange](TObject* sender) {
        if (fontChange) fontChange(sender);
        withRedrawLocked(*this, [this] {
            for (TDiagramControl* c : controls_)
                c->UpdateDiagramFont();
        });
    };
    ResetDiagramState();
    undoStack_ = std::make_unique<TDiagramUndoStack>(this);
    ClearUndoStack();
    selectionBlock_ = std::make_unique<TSelectionBlock>();
    selectionBlock_->diagram_ = this;
    selectionBlock_->UpdateHandles();
}

TDiagram::~TDiagram() {
    // Our controls refer back to us: free them while we are whole. The
    // destroying state keeps their removal silent.
    destroying_ = true;
    // It points at us without being one of our controls: it leaves quietly.
    selectionBlock_->ReleaseMembers();
    selectionBlock_->diagram_ = nullptr;
    selectionBlock_.reset();
    if (editor_) editor_->Detach();
    gesture_.reset();
    retiredGestures_.clear();
    // A destructor passes on nothing that a handler throws.
    std::exception_ptr ignored;
    while (controls_.Count() > 0)
        freeControls(std::vector<TDiagramControl*>(controls_.begin(), controls_.end()), ignored);
    DestroyComponents();
}

// --- settings ---------------------------------------------------------------

void TDiagram::SetShowHint(bool v) {
    if (v == ShowHint()) return;
    TCustomControl::SetShowHint(v);
    for (TDiagramControl* c : controls_)
        c->UpdateParentShowHint();
}

void TDiagram::setAndRedraw(bool& field, bool v) {
    if (field == v) return;
    field = v;
    Redraw();
}

void TDiagram::SetAutomaticNodes(bool v) {
    setAndRedraw(automaticNodes_, v);
}
void TDiagram::SetShowLinkPoints(bool v) {
    setAndRedraw(showLinkPoints_, v);
}
void TDiagram::SetShowCrossIndicators(bool v) {
    setAndRedraw(showCrossIndicators_, v);
}

void TDiagram::SetAutoScroll(bool v) {
    if (v == autoScroll_) return;
    autoScroll_ = v;
    if (v) {
        UpdateScrollRange();
        Redraw();
    } else {
        horzScrollBar_->SetRange(0);
        vertScrollBar_->SetRange(0);
    }
}

void TDiagram::SetAutoPage(bool v) {
    if (v == autoPage_) return;
    autoPage_ = v;
    if (v) {
        UpdateScrollRange();
        Redraw();
    }
}

int32_t TDiagram::Zoom() const {
    // Rounded, not truncated: 0.29 x 100 is 28.999..., and reading 28 back
    // would lose a percent at every save.
    return int32_t(Round(static_cast<long double>(zoomFactor_) * 100));
}

void TDiagram::SetZoom(int32_t value) {
    if (value == Zoom()) return;
    long double f = static_cast<long double>(value) / 100;
    zoomFactor_ = double(std::clamp(f, 0.01L, 10.0L));
    zoomSettling_ = true;
    zoomRulers();
    UpdateScrollRange();
    // The text being edited keeps its size on the page.
    if (IsEditing()) {
        editor_->TakeCellFont();
        editor_->UpdateBounds();
    }
    Redraw();
}

void TDiagram::zoomRulers() {
    rulerZoom_ = Zoom();
    topRuler_->SetZoom(rulerZoom_);
    leftRuler_->SetZoom(rulerZoom_);
}

void TDiagram::SetBorderColor(TColor v) {
    if (v == borderColor_) return;
    borderColor_ = v;
    UpdateWindowFrame();
    Invalidate();
}

void TDiagram::SetActiveLayers(int32_t v) {
    if (v == activeLayers_) return;
    activeLayers_ = v;
    Redraw();
}

void TDiagram::SetHandlesStyle(TDiagramHandlesStyle v) {
    if (v == handlesStyle_) return;
    handlesStyle_ = v;
    for (TCustomDiagramBlock* b : blocks_)
        b->UpdateHandles();
    selectionBlock_->UpdateHandles();
    Redraw();
}

void TDiagram::SetSmoothMode(TDgrSmoothMode v) {
    if (v == smoothMode_) return;
    smoothMode_ = v;
    Redraw();
}

void TDiagram::SetTextRenderingMode(TDgrTextRenderingMode v) {
    if (v == textRenderingMode_) return;
    textRenderingMode_ = v;
    Redraw();
}

void TDiagram::SetSelectionMode(TDiagramSelectionMode v) {
    if (v == selectionMode_) return;
    selectionMode_ = v;
    // A selection that becomes a group selection gets its frame at once.
    fitSelectionBlock();
    Redraw();
}

void TDiagram::SetBorderStyle(TBorderStyle v) {
    if (v == borderStyle_) return;
    borderStyle_ = v;
    UpdateWindowFrame();
    UpdateScrollBars();
    Invalidate();
}

bool TDiagram::IsLayerActive(int32_t layer) const {
    return layer == 0 || (activeLayers_ & (int32_t(1) << (layer & 31))) != 0;
}

// --- membership -------------------------------------------------------------

void TDiagram::AddDControl(TDiagramControl* control) {
    controls_.Add(control);
    if (control->IsSelected() && !selection_.Contains(control)) selection_.Add(control);
    // The handler may free the control or take it off again, and what it
    // throws waits until the page is set and the change announced.
    std::exception_ptr thrown;
    bool kept = true;
    if (!Loading() && OnInsertDControl) {
        TFreeWatch watch{control};
        try {
            OnInsertDControl(this, control);
        } catch (...) {
            thrown = std::current_exception();
        }
        kept = !watch.Freed(control) && control->Diagram() == this;
    }
    if (auto* b = kept ? dynamic_cast<TCustomDiagramBlock*>(control) : nullptr;
        b && !Loading() && snapGrid_->Active() && snapGrid_->Force()) {
        // The corner goes to the grid in diagram units: the grid lies on the
        // page, wherever the window is scrolled.
        const TPoint p = SnapToGrid(Point(b->Left(), b->Top()));
        b->SetTop(p.Y);
        b->SetLeft(p.X);
    }
    // A control read from a stream joins with its stored place, before the
    // others and before its group is known: shifting the page now would move
    // it alone. The canvas's Loaded shifts the whole page once.
    if (!Loading()) UpdateScrollRange();
    Redraw();
    try {
        Modified();
    } catch (...) {
        if (!thrown) thrown = std::current_exception();
    }
    if (thrown) std::rethrow_exception(thrown);
}

void TDiagram::forgetDControl(TDiagramControl* control) {
    if (hoverBlock_ == control) hoverBlock_ = nullptr;
    if (clickControl_ == control) clickControl_ = nullptr;
    forgetInGestures(control);
    changeStep_.Forget(control);
    if (paintRound_) paintRound_->Forget(control);
}

void TDiagram::RemoveDControl(TDiagramControl* control) {
    if (UnlistDControl(control)) DControlRemoved(control);
}

bool TDiagram::UnlistDControl(TDiagramControl* control) {
    if (!controls_.Contains(control)) return false;
    forgetDControl(control);
    controls_.Remove(control);
    selection_.Remove(control);
    if (selectionBlock_) selectionBlock_->Members()->RemoveDControl(control);
    if (controls_.Count() == 0) tearingDown_ = false;
    return true;
}

void TDiagram::DControlRemoved(TDiagramControl* control) {
    // The control is gone whatever a handler throws: the page's change flag
    // still hears of it.
    std::exception_ptr first;
    if (!Destroying()) {
        try {
            if (OnRemoveDControl) OnRemoveDControl(this, control);
        } catch (...) {
            first = std::current_exception();
        }
        // While our owner frees what it holds, we go too, right after our
        // controls: the range is left unset, since setting it over the
        // controls left at each removal would cost n * n for a page of n.
        if (!Owner() || !Owner()->FreeingComponents()) UpdateScrollRange();
        Redraw();
    }
    try {
        Modified();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
}

void TDiagram::AddBlock(TCustomDiagramBlock* block) {
    blocks_.Add(block);
    if (!Loading() && OnInsertBlock) OnInsertBlock(this, block);
    Modified();
}

void TDiagram::RemoveBlock(TCustomDiagramBlock* block) {
    blocks_.Remove(block);
}

void TDiagram::AddLink(TCustomDiagramLine* link) {
    links_.Add(link);
    if (!Loading() && OnInsertLink) OnInsertLink(this, link);
    Modified();
}

void TDiagram::RemoveLink(TCustomDiagramLine* link) {
    links_.Remove(link);
}

// --- counts -----------------------------------------------------------------

int TDiagram::SelectedCount(TSelectionFilter mode) const {
    if (mode == sfAll) return selection_.Count();
    int n = 0;
    for (TDiagramControl* c : selection_)
        if (passesMode(c, mode)) ++n;
    return n;
}

int TDiagram::SelectedBlockCount(TSelectionFilter mode) const {
    int n = 0;
    for (TCustomDiagramBlock* b : blocks_)
        if (b->IsSelected() && passesMode(b, mode)) ++n;
    return n;
}

bool TDiagram::IsGroupSelection() const {
    return selectionMode_ == slmGroup && SelectedCount(sfNoGroupMembers) > 1;
}

int TDiagram::ContentLeft() const {
    int v = INT_MAX;
    for (TDiagramControl* c : controls_) {
        TRect r;
        c->GetExtentRect(r);
        v = std::min(v, r.Left);
    }
    return v;
}

int TDiagram::ContentTop() const {
    int v = INT_MAX;
    for (TDiagramControl* c : controls_) {
        TRect r;
        c->GetExtentRect(r);
        v = std::min(v, r.Top);
    }
    return v;
}

int TDiagram::ContentRight() const {
    int v = 0;
    for (TDiagramControl* c : controls_) {
        TRect r;
        c->GetExtentRect(r);
        v = std::max(v, r.Right);
    }
    return v;
}

int TDiagram::ContentBottom() const {
    int v = 0;
    for (TDiagramControl* c : controls_) {
        TRect r;
        c->GetExtentRect(r);
        v = std::max(v, r.Bottom);
    }
    return v;
}

// --- creating and freeing ---------------------------------------------------

TDiagramControl* TDiagram::CreateDControl(const TClass& cls, const std::string& id) {
    TComponent* owner = Owner() ? Owner() : this;
    std::unique_ptr<TComponent> made = NewComponent(cls);
    auto* control = dynamic_cast<TDiagramControl*>(made.get());
    if (!control) throw EClassNotFound(Format("Classe %s non trouvée", cls.Name().c_str()));
    owner->InsertComponent(std::move(made));
    control->SetName(UniqueDControlName(control));
    control->SetDControlID(id);
    return control;
}

std::string TDiagram::UniqueDControlName(const TDiagramControl* control, std::string base) const {
    TComponent* owner = control->Owner();
    if (!owner) return {};
    if (base.empty()) {
        base = control->ClassName();
        if (!base.empty() && base[0] == 'T') base.erase(0, 1);
    }
    for (int i = 1;; ++i) {
        std::string name = base + std::to_string(i);
        TComponent* other = owner->FindComponent(name);
        if (!other || other == control) return name;
    }
}

void TDiagram::CancelInsertion() {
    // The gesture frees a control still waiting to be placed.
    setGesture(nullptr);
}

void TDiagram::FreeDControl(TDiagramControl* control) {
    changeStep_.Free(control, [this, control] {
        // One level: the groups it leaves are measured, and what it let go
        // of laid out, before the page last hears of it.
        changeStep_.Run([control] {
            // Leave first, outside any destructor, so that what the remove
            // handlers throw reaches our caller; the control is then
            // detached and whole, and goes whatever they threw: a group kept
            // off the page would still be named by its members on it.
            std::exception_ptr first;
            try {
                control->SetDiagram(nullptr);
            } catch (...) {
                first = std::current_exception();
            }
            if (TComponent* owner = control->Owner()) owner->RemoveComponent(control).reset();
            if (first) std::rethrow_exception(first);
        });
    });
}

void TDiagram::freeControls(const std::vector<TDiagramControl*>& doomed,
                            std::exception_ptr& first) {
    // Until its turn comes, a control passes on no change to what hangs on
    // it (TDiagramControl::UpdateAnchoredLinks): a line released as the one
    // it hangs on goes is re-laid where it stands, and the rest of its chain
    // does not follow at each removal.
    for (TDiagramControl* c : doomed)
        changeStep_.AwaitDeletion(c);
    ScopeExit forget([this, &doomed] {
        for (TDiagramControl* c : doomed)
            changeStep_.CancelDeletion(c);
    });
    // The range is set and the window redrawn once, when the lock opens:
    // setting it at each removal, over the controls left, would cost n * n
    // for n controls.
    LockRedraw();
    ScopeExit unlock([this] { UnlockRedraw(); });
    // Freeing one may free others through their handlers.
    for (TDiagramControl* c : doomed) {
        if (!controls_.Contains(c)) continue;
        try {
            FreeDControl(c);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
}

void TDiagram::AwaitTeardown() {
    if (tearingDown_) return;
    tearingDown_ = true;
    for (TDiagramControl* c : controls_)
        changeStep_.AwaitDeletion(c);
}

void TDiagram::Clear() {
    std::exception_ptr first;
    try {
        changeStep_.Run([&] {
            std::exception_ptr thrown;
            // The scroll range is set once, for the empty page, when the
            // step finishes: setting it at each removal, over the controls
            // left, would cost n * n for a page of n controls.
            withRedrawLocked(*this, [&] {
                // The selection block refills itself from the selection when
                // it is next used; emptied first, it is not searched at every
                // removal.
                selectionBlock_->ReleaseMembers();
                // A handler that throws stops nothing: every control goes,
                // and those a handler adds meanwhile too. One that cannot go
                // now (being freed already, by the code that called us)
                // stays.
                while (controls_.Count() > 0) {
                    const std::vector<TDiagramControl*> all(controls_.begin(), controls_.end());
                    freeControls(all, thrown);
                    if (std::all_of(all.begin(), all.end(),
                                    [this](TDiagramControl* c) { return controls_.Contains(c); }))
                        break;
                }
            });
            if (thrown) std::rethrow_exception(thrown);
        });
    } catch (...) {
        first = std::current_exception();
    }
    // The empty page may have lost its scroll bars in that last setting,
    // which widens the client area it was set from: set once more from the
    // area the bars leave, so that the range is the one the empty page has
    // whichever way it was emptied.
    UpdateScrollRange();
    ResetDiagramState();
    CancelInsertion();
    if (first) std::rethrow_exception(first);
}

void TDiagram::ResetDiagramState() {
    setGesture(nullptr);
    showLinkPoints_ = true;
    zoomFactor_ = 1;
    for (int& m : pageMargins_)
        m = 50;
    if (background_) {
        background_->SetVisible(false);
        background_->Bitmap()->SetSize(0, 0);
        if (background_->Picture()->Graphic())
            background_->Picture()->SetGraphic(static_cast<const TGraphic*>(nullptr));
        snapGrid_->SetVisible(false);
        snapGrid_->SetActive(false);
        pageLines_->SetVisible(false);
    }
}

// --- selection --------------------------------------------------------------

void TDiagram::BeginSelectionChange() {
    if (++selectionChangeCount_ == 1 && OnSelectionChanging) OnSelectionChanging(this);
}

void TDiagram::changeSelection(const std::function<void()>& change) {
    // Opened, the change is closed also when the handler told that it opens
    // throws.
    RunThenClose(
        [&] {
            BeginSelectionChange();
            change();
        },
        [this] { EndSelectionChange(); });
}

void TDiagram::EndSelectionChange() {
    if (selectionChangeCount_ > 0) --selectionChangeCount_;
    if (selectionChangeCount_ != 0) return;
    UpdateSelectionBlock();
    if (IsGroupSelection()) fitSelectionBlock();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

void TDiagram::UpdateSelectionBlock() {
    if (!selectionBlock_) return;
    // Stored directly: turning the selection block through its setter would
    // turn the controls it carries.
    TSelectionBlock& s = *selectionBlock_;
    if (selection_.Count() == 0) {
        s.angle_ = 0;
        s.ResetRotationCenter();
        return;
    }
    // A block selected alone (a group with its members) lends its angle.
    // The search ends at a second control that is no member: a selection of
    // many asks in constant time, as each of many turned controls asks.
    TDiagramControl* alone = nullptr;
    for (TDiagramControl* c : selection_) {
        if (c->IsGroupMember()) continue;
        if (alone) return;
        alone = c;
    }
    if (auto* b = dynamic_cast<TCustomDiagramBlock*>(alone)) s.angle_ = b->Angle();
}

void TDiagram::fitSelectionBlock() {
    if (IsGroupSelection()) selectionBlock_->Fit(GetSelectionRect(false, selectionBlock_->Angle()));
}

void TDiagram::DoSelectDControl(TDiagramControl* control) {
    if (!selection_.Contains(control)) selection_.Add(control);
    changeSelection([&] {
        if (OnSelectDControl) OnSelectDControl(this, control);
    });
}

void TDiagram::DoUnselectDControl(TDiagramControl* control) {
    selection_.Remove(control);
    changeSelection([&] {
        if (OnUnselectDControl) OnUnselectDControl(this, control);
    });
}

void TDiagram::SelectGroupMembers(TDiagramControl* control, bool selected) {
    if (!IsGroupBlock(control) && !control->IsGroupMember()) return;
    // The members are found once the change is open: a handler told that
    // the selection changes may free any of them, or everything.
    TFreeWatch watch{control};
    changeSelection([&] {
        if (watch.Freed(control)) return;
        TDiagramControl* group = control->OutermostGroup();
        if (!group) return;
        // The members of every group, in canvas order, found in one pass: a
        // group of many members, or many groups nested, is walked once.
        std::unordered_map<const TDiagramControl*, std::vector<TDiagramControl*>> members;
        for (TDiagramControl* m : controls_)
            if (TDiagramControl* g = m->ParentGroup()) members[g].push_back(m);
        // A handler told of one member may free others still to come, and a
        // control made meanwhile may take a freed one's place: all are watched
        // before the first is told, and only then, so that a group joined by
        // many members at once is walked in linear time.
        bool watching = false;
        const auto watchAll = [&] {
            watching = true;
            watch.Watch(group);
            for (const auto& [g, ms] : members)
                for (TDiagramControl* m : ms)
                    watch.Watch(m);
        };
        // Members are set directly, past the checks and the hook of SetSelected.
        std::function<void(TDiagramControl*)> set = [&](TDiagramControl* c) {
            if (watch.Freed(c) || !controls_.Contains(c)) return;
            if (c->selected_ != selected) {
                if (!watching) watchAll();
                c->selected_ = selected;
                if (selected)
                    DoSelectDControl(c);
                else
                    DoUnselectDControl(c);
            }
            const auto own = members.find(c);
            if (own == members.end()) return;
            for (TDiagramControl* m : own->second)
                set(m);
        };
        set(group);
    });
}

void TDiagram::GroupChanged(TDiagramControl* group, TDiagramControl* member) {
    // What is being read is not selected yet: its groups have nothing to
    // pass on, and a page of many groups joins them in linear time.
    if (Loading()) return;
    SelectGroupMembers(group, group->IsSelected() || member->IsSelected());
}

void TDiagram::SelectAll() {
    changeSelection([this] {
        std::vector<TDiagramControl*> all(controls_.begin(), controls_.end());
        for (TDiagramControl* c : all)
            if (controls_.Contains(c) && c->IsDrawable() && !c->IsSelected() && !c->IsGroupMember())
                c->SetSelected(true);
    });
}

void TDiagram::UnselectAll() {
    changeSelection([this] {
        // Blocks whose look is known each have their part of the window
        // painted again; anything else is redrawn whole, once, at the end.
        bool eachKnown = true;
        for (TDiagramControl* c : selection_) {
            TRect area;
            eachKnown = eachKnown && PaintedArea(c, area);
        }
        // A handler told of one control may free others still to come.
        const auto unselect = [this] {
            std::vector<TDiagramControl*> all(controls_.begin(), controls_.end());
            for (TDiagramControl* c : all)
                if (controls_.Contains(c) && c->IsDrawable() && c->IsSelected() &&
                    !c->IsGroupMember())
                    c->SetSelected(false);
        };
        if (eachKnown) {
            unselect();
            return;
        }
        withRedrawLocked(*this, unselect);
    });
}

void TDiagram::SelectInRect(const TRect& rect) {
    changeSelection([&] {
        // Handlers told of one control (its outline, its selection) may free
        // others still to come, or the control itself.
        std::vector<TCustomDiagramBlock*> blocks(blocks_.begin(), blocks_.end());
        for (TCustomDiagramBlock* b : blocks) {
            if (!controls_.Contains(b) || !b->IsDrawable() || IsGroupBlock(b)) continue;
            TPointArray pts = b->GetSurroundPoints();
            if (!controls_.Contains(b)) continue;
            if (!pts.empty()) {
                b->SetSelected(!TRegion(pts).Intersected(rect).IsEmpty());
                continue;
            }
            // An outline drawn as a path: it selects when it meets the band and
            // never unselects.
            b->UpdateGPDrawer(b->GPDrawer());
            gp::GraphicsPath path;
            b->GetSurroundPath(path);
            const gp::RectF band{float(rect.Left), float(rect.Top), float(rect.Width()),
                                 float(rect.Height())};
            if (gp::Region(path).IsVisible(band)) b->SetSelected(true);
        }
        std::vector<TCustomDiagramLine*> links(links_.begin(), links_.end());
        for (TCustomDiagramLine* l : links) {
            if (!controls_.Contains(l) || !l->IsDrawable()) continue;
            l->UpdatePoints(l->Handles());
            for (TPointX p : l->PathPoints()) {
                if (PtInRect(rect, Point(int(Round(p.X)), int(Round(p.Y))))) {
                    l->SetSelected(true);
                    break;
                }
            }
        }
    });
}

TRect TDiagram::GetSelectionRect(bool blocksOnly, double angle) const {
    std::vector<TDiagramControl*> list;
    for (TDiagramControl* c : selection_)
        if (!c->IsGroupMember()) list.push_back(c);
    return CalcControlListRect(list, blocksOnly, angle);
}

void TDiagram::SelectNearest(int direction) {
    // With nothing selected there is no rectangle to look out from.
    if (selection_.Count() == 0) return;
    TRect r = GetSelectionRect(true, 0);
    TCustomDiagramBlock* found = nullptr;
    int64_t best = 0;
    for (TCustomDiagramBlock* b : blocks_) {
        if (!b->IsDrawable() || b->IsGroupMember()) continue;
        int64_t bl = b->Left(), bt = b->Top();
        int64_t br = bl + b->Width(), bb = bt + b->Height();
        int64_t d;
        bool inCone;
        switch (direction) {
        case 0:
            d = r.Top - bb;
            break;
        case 1:
            d = r.Left - br;
            break;
        case 2:
            d = bt - r.Bottom;
            break;
        case 3:
            d = bl - r.Right;
            break;
        default:
            return;
        }
        if (d <= 0) continue;
        if (direction == 0 || direction == 2)
            inCone = br > r.Left - d && bl < r.Right + d;
        else
            inCone = bb > r.Top - d && bt < r.Bottom + d;
        if (!inCone) continue;
        // Larger key is closer: up the largest bottom, left the largest
        // right, down the smallest top, right the smallest left.
        int64_t key = direction == 0 ? bb : direction == 1 ? br : direction == 2 ? -bt : -bl;
        if (!found || key > best) {
            found = b;
            best = key;
        }
    }
    if (!found) return;
    changeSelection([&] {
        UnselectAll();
        found->SetSelected(true);
    });
}

// --- z-order ----------------------------------------------------------------

void TDiagram::BringToFront(TDiagramControl* control) {
    int i = controls_.IndexOf(control);
    if (i < 0) {
        Redraw();
        return;
    }
    if (i == controls_.Count() - 1) return; // in front already: nothing moves
    controls_.Move(i, controls_.Count() - 1);
    // Only where the control draws can it now cover what covered it.
    if (!RedrawPainted(control)) Redraw();
}

void TDiagram::SendToBack(TDiagramControl* control) {
    int i = controls_.IndexOf(control);
    if (i >= 0) controls_.Move(i, 0);
    Redraw();
}

void TDiagram::BringSelectedToFront() {
    for (int i = 0; i < selection_.Count(); ++i)
        BringToFront(GetSelected(i));
}

void TDiagram::SendSelectedToBack() {
    for (int i = 0; i < selection_.Count(); ++i)
        SendToBack(GetSelected(i));
}

// --- change reporting -------------------------------------------------------

void TDiagram::Modified() {
    if (streamingCount_ > 0 || Loading() || Destroying()) return;
    changeStep_.ModifiedSaid();
    if (OnModified) OnModified(this);
}

void TDiagram::PageChanged() {
    if (streamingCount_ > 0 || Loading() || Destroying()) return;
    changeStep_.PageChanged();
}

void TDiagram::Redraw() {
    if (redrawLock_ > 0 || painting_ || Painting() || Destroying()) return;
    Invalidate();
}

bool TDiagram::RedrawPainted(TDiagramControl* control) {
    TRect area;
    if (!PaintedArea(control, area)) return false;
    RedrawRect(area);
    return true;
}

void TDiagram::RedrawRect(const TRect& r) {
    // Under a redraw lock the unlock redraws everything. Right after a zoom
    // the window still shows stretched pictures, which only a whole paint
    // tells apart from exact ones.
    if (zoomSettling_) {
        Redraw();
        return;
    }
    if (redrawLock_ > 0 || painting_ || Painting() || Destroying()) return;
    InvalidateRect(r);
}

void TDiagram::EndUpdate() {
    EndMoveStep();
    if (--updateCount_ == 0) {
        UpdateScrollRange();
        Redraw();
    }
}

void TDiagram::UnlockRedraw() {
    if (--redrawLock_ <= 0) {
        redrawLock_ = 0;
        UpdateScrollRange();
        Redraw();
    }
}

// --- coordinates ------------------------------------------------------------

TPoint TDiagram::GetRulerOffset() const {
    return Point(leftRuler_->VisibleSize(), topRuler_->VisibleSize());
}

bool TDiagram::RulerAt(TPoint p) const {
    // Strictly inside the band: with the rulers hidden no pixel is ruler.
    return p.Y < topRuler_->VisibleSize() || p.X < leftRuler_->VisibleSize();
}

TPoint TDiagram::CanvasToClientF(TPointX p) const {
    long double x = p.X, y = p.Y;
    if (paintTarget_ == ptExport) {
        x += paintOffset_.X;
        y += paintOffset_.Y;
        if (zoomFactor_ != 1) {
            x *= zoomFactor_;
            y *= zoomFactor_;
        }
    } else {
        if (zoomFactor_ != 1) {
            x *= zoomFactor_;
            y *= zoomFactor_;
        }
        TPoint ro = GetRulerOffset();
        x += -horzScrollBar_->Position() + ro.X;
        y += -vertScrollBar_->Position() + ro.Y;
    }
    return Point(int(Round(x)), int(Round(y)));
}

TPoint TDiagram::CanvasToClient(TPoint p) const {
    return CanvasToClientF(TPointX{float(p.X), float(p.Y)});
}

TRect TDiagram::CanvasToClientRect(const TRect& r) const {
    return TRect(CanvasToClient(r.TopLeft()), CanvasToClient(r.BottomRight()));
}

TPointArray TDiagram::CanvasToClientPoints(const TPointArray& points) const {
    TPointArray out(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        out[i] = CanvasToClient(points[i]);
    return out;
}

TPoint TDiagram::ClientToCanvas(TPoint p) const {
    long double x = p.X, y = p.Y;
    long double inv = 1.0L / zoomFactor_;
    if (paintTarget_ == ptExport) {
        if (zoomFactor_ != 1) {
            x = Round(x * inv);
            y = Round(y * inv);
        }
        return Point(int(x) - paintOffset_.X, int(y) - paintOffset_.Y);
    }
    TPoint o = GetCanvasOrigin();
    x -= o.X;
    y -= o.Y;
    if (zoomFactor_ != 1) {
        x = Round(x * inv);
        y = Round(y * inv);
    }
    return Point(int(x), int(y));
}

TRect TDiagram::ClientToCanvasRect(const TRect& r) const {
    return TRect(ClientToCanvas(r.TopLeft()), ClientToCanvas(r.BottomRight()));
}

TPoint TDiagram::GetCanvasOrigin() const {
    return CanvasToClient(Point(0, 0));
}

// --- hit tests --------------------------------------------------------------

TDiagramControl* TDiagram::findAt(TPoint p, bool blocksOnly, TSelectionFilter mode,
                                  bool frontFirst) {
    if (RulerAt(CanvasToClient(p))) return nullptr;
    // A block's outline handler may free controls: the controls as they
    // stood, passing over those gone since.
    const std::vector<TDiagramControl*> order(controls_.begin(), controls_.end());
    const size_t n = order.size();
    for (size_t k = 0; k < n; ++k) {
        TDiagramControl* c = order[frontFirst ? n - 1 - k : k];
        if (!controls_.Contains(c) || !c->IsDrawable() || (blocksOnly && isLine(c))) continue;
        TRect r;
        c->GetExtentRect(r);
        InflateRect(r, 5, 5);
        if (PtInRect(r, p) && c->HitTest(p) && controls_.Contains(c) && passesMode(c, mode))
            return c;
    }
    return nullptr;
}

TDiagramControl* TDiagram::FindDControlAt(TPoint p, bool blocksOnly, TSelectionFilter mode) {
    return findAt(p, blocksOnly, mode, true);
}

TDiagramControl* TDiagram::FindBackmostDControlAt(TPoint p, bool blocksOnly,
                                                  TSelectionFilter mode) {
    return findAt(p, blocksOnly, mode, false);
}

bool TDiagram::AcceptLink(TCustomDiagramLine* link, TLinkPoint* anchor1, TLinkPoint* anchor2) {
    bool accept = true;
    if (link && (anchor1 || anchor2) && OnAcceptLink)
        OnAcceptLink(this, link, anchor1, anchor2, accept);
    return accept;
}

// --- hooks ------------------------------------------------------------------

bool TDiagram::DoDrawBlock(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect) {
    bool painted = false;
    if (OnDrawBlock) {
        OnDrawBlock(this, block, canvas, rect, painted);
        abandonIfGone(block);
    }
    return painted;
}

bool TDiagram::DoDrawShape(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect, double angle) {
    bool painted = false;
    if (OnDrawShape) {
        OnDrawShape(this, block, canvas, rect, angle, painted);
        abandonIfGone(block);
    }
    return painted;
}

bool TDiagram::DoAfterDrawBlock(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect) {
    bool painted = true;
    if (OnAfterDrawBlock) {
        OnAfterDrawBlock(this, block, canvas, rect, painted);
        abandonIfGone(block);
    }
    return painted;
}

void TDiagram::DoGetSurroundPts(TCustomDiagramBlock* block, TPointArray& points) {
    points.clear();
    if (OnGetSurroundPts) OnGetSurroundPts(this, block, points);
}

void TDiagram::DoDControlMouseDown(TDiagramControl* c, TMouseButton b, TShiftState s, int x,
                                   int y) {
    c->MouseDown(b, s, x, y);
    if (OnDControlMouseDown) OnDControlMouseDown(this, c, b, s, x, y);
}

void TDiagram::DoDControlMouseUp(TDiagramControl* c, TMouseButton b, TShiftState s, int x, int y) {
    c->MouseUp(b, s, x, y);
    if (OnDControlMouseUp) OnDControlMouseUp(this, c, b, s, x, y);
}

void TDiagram::DoDControlMouseMove(TDiagramControl* c, TShiftState s, int x, int y) {
    c->MouseMove(s, x, y);
    if (OnDControlMouseMove) OnDControlMouseMove(this, c, s, x, y);
}

void TDiagram::DoDControlClick(TDiagramControl* c) {
    c->Click();
    if (OnDControlClick) OnDControlClick(this, c);
}

void TDiagram::DoDControlDblClick(TDiagramControl* c) {
    c->DblClick();
    if (OnDControlDblClick) OnDControlDblClick(this, c);
}

void TDiagram::DoBlockMouseEnter(TCustomDiagramBlock* block) {
    block->MouseEnter();
    if (OnBlockMouseEnter) OnBlockMouseEnter(this, block);
}

void TDiagram::DoBlockMouseLeave(TCustomDiagramBlock* block) {
    block->MouseLeave();
    if (OnBlockMouseLeave) OnBlockMouseLeave(this, block);
}

bool TDiagram::DoDrawLinkPoint(TCanvas* canvas, TLinkPoint* linkPoint, TPoint point) {
    bool done = false;
    if (OnDrawLinkPoint) {
        // The point goes with its control.
        const TDiagramControl* control = linkPoint->DControl();
        OnDrawLinkPoint(this, canvas, linkPoint, point, done);
        abandonIfGone(control);
    }
    return done;
}

void TDiagram::SetClipRegion(TCanvas& canvas, const TRegion& region) {
    // Our canvases keep no window origin, so the region goes in unshifted.
    // A window paint clipped to an invalidated part stays inside it.
    if (&canvas == windowCanvas_ && windowClip_) {
        const TRegion inside = region.Intersected(*windowClip_);
        canvas.SelectClipRegion(&inside);
        return;
    }
    canvas.SelectClipRegion(nullptr);
    canvas.SelectClipRegion(&region);
}

void TDiagram::ResetClipRegion(TCanvas& canvas) {
    canvas.SelectClipRegion(&canvas == windowCanvas_ && windowClip_ ? &*windowClip_ : nullptr);
}

void TDiagram::DoLinkAdded(TDiagramControl* c, TCustomDiagramLine* link, TLinkPoint* lp) {
    if (OnLinkAdded) OnLinkAdded(this, c, link, lp);
}

void TDiagram::DoLinkRemoved(TDiagramControl* c, TCustomDiagramLine* link, TLinkPoint* lp) {
    if (!Destroying() && OnLinkRemoved) OnLinkRemoved(this, c, link, lp);
}

void TDiagram::EditDControlText(TDiagramControl* control) {
    if (!control || control->Restrictions().Contains(crNoEdit)) return;
    if (IsGroupBlock(control)) {
        // The first block member, depth first, that may be edited.
        std::function<TDiagramControl*(TDiagramControl*)> firstEditable =
            [&](TDiagramControl* group) -> TDiagramControl* {
            std::vector<TDiagramControl*> members;
            group->GroupMembers(members);
            for (TDiagramControl* m : members) {
                if (IsGroupBlock(m)) {
                    if (TDiagramControl* found = firstEditable(m)) return found;
                } else if (dynamic_cast<TCustomDiagramBlock*>(m) &&
                           !m->Restrictions().Contains(crNoEdit)) {
                    return m;
                }
            }
            return nullptr;
        };
        control = firstEditable(control);
        if (!control) return;
    }
    for (int i = 0; i < control->TextCells()->Count(); ++i)
        if (control->TextCells()->Items(i)->Visible()) {
            EditTextCell(control->TextCells()->Items(i));
            return;
        }
}

// --- lifecycle --------------------------------------------------------------

void TDiagram::Loaded() {
    TCustomControl::Loaded();
    UpdateScrollRange();
    // Reading a form resets the history; a document being read resets it
    // once it is whole (LoadFromFile).
    if (StreamingCount() == 0) ClearUndoStack();
}

void TDiagram::PushUndoState(const std::string& caption) {
    undoStack_->Push(caption);
}

void TDiagram::ClearUndoStack() {
    undoStack_->Reset();
}

void TDiagram::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TDiagram*>(source);
    if (!src) {
        TCustomControl::Assign(source);
        return;
    }
    // As if the source were written and read back: what a document would
    // hold of it (its stored settings, never its controls) is set here,
    // and this canvas keeps the rest.
    auto& from = const_cast<TDiagram&>(*src);
    for (const TPropInfo* p : ClassType()->Properties()) {
        if (p->Transient || !ShouldWriteProp(from, *p)) continue;
        switch (p->Kind) {
        case TPropKind::Integer:
        case TPropKind::Boolean:
        case TPropKind::Enumeration:
        case TPropKind::Set:
            SetOrdProp(*this, *p, GetOrdProp(from, *p));
            break;
        case TPropKind::Float:
            SetFloatProp(*this, *p, GetFloatProp(from, *p));
            break;
        case TPropKind::String:
            SetStrProp(*this, *p, GetStrProp(from, *p));
            break;
        case TPropKind::Object:
        case TPropKind::Collection:
            GetObjectProp(*this, *p)->Assign(GetObjectProp(from, *p));
            break;
        default:
            break;
        }
    }
    Loaded();
}

const TClass& TDiagram::TempDiagramClass() const {
    return TStreamDiagram::StaticClass();
}

const TClass& TStreamDiagram::StaticClass() {
    static const TClass c =
        DescribeClass<TStreamDiagram>("TStreamDiagram", &TDiagram::StaticClass(), [](auto&) {});
    return c;
}

TStreamDiagram::TStreamDiagram() {
    SetWindowFrame(wfNone, BorderColor());
    SetBounds(0, 0, 0, 0);
}
