#include "diagram/DiagramControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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
        struct Lend {
            TGPBlockDrawer& d;
            ~Lend() { d.SetGraphics(nullptr); }
        } lend{*gpDrawer_};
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

void TDiagramControl::LinkAdded(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkAdded) OnLinkAdded(this, link, linkPoint);
    if (diagram_) diagram_->DoLinkAdded(this, link, linkPoint);
}

void TDiagramControl::LinkRemoved(TCustomDiagramLine* link, TLinkPoint* linkPoint) {
    if (OnLinkRemoved) OnLinkRemoved(this, link, linkPoint);
    if (diagram_) diagram_->DoLinkRemoved(this, link, linkPoint);
}

void TDiagramControl::UpdateLayout() {
    for (int i = 0; i < textCells_->Count(); ++i)
        textCells_->Items(i)->UpdateAngle();
    if (diagram_) diagram_->UpdateSelectionBlock();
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
    if (TCustomDiagramLine* line = asLine(linkPoint->DControl()))
        AnnounceAfterFollowing(this, [this, line, linkPoint] { LinkAdded(line, linkPoint); }, line);
}

void TDiagramControl::RemoveAnchoredLink(TLinkPoint* linkPoint, TLinkPoint* target) {
    auto& list = target->anchoredBy_;
    list.erase(std::remove(list.begin(), list.end(), linkPoint), list.end());
    if (TCustomDiagramLine* line = asLine(linkPoint->DControl()))
        AnnounceAfterFollowing(this, [this, line, linkPoint] { LinkRemoved(line, linkPoint); },
                               line);
}

// --- following anchors -------------------------------------------------------
//
// A change spreads to what hangs on the changed element and on from there.
// Told one by one, each line of a chain anchored end to end would tell its
// followers again every time it was told itself (its handles change, then
// it follows on), and the work would double with every line. So a round
// first lays out everything that can be reached from where the change
// started, each element after those it hangs on; then each element in turn
// that changed tells what hangs on it, once. A follower's own change only
// marks it for its turn. An element that changes again once its turn is
// over (along a ring, or moved by a hook) takes a new turn at the end, but
// only when a point that something hangs on has moved since it last told,
// and only a few times: a ring whose ends agree stops there, and one whose
// ends never agree still ends.
//
// What announces a change (a block's change path past its following, the
// link events) waits while following is pending, so that it sees what
// hangs on the change in place; it is said once the outermost pending step
// is over, each element's words after those of what hangs on it.

namespace {

bool hasFollowers(const TDiagramControl* c) {
    for (int i = 0; i < c->LinkPoints()->Count(); ++i)
        if (c->LinkPoints()->Items(i)->AnchoredCount() > 0) return true;
    return false;
}

std::vector<TLinkUpdateHold*> holds;

struct TNotice {
    TDiagramControl* control;
    TDiagramControl* other;
    std::function<void()> say;
};
int noticeDepth = 0;
std::vector<TNotice> waiting;
// The lists being said, innermost last: a hook may free what is still to
// be said.
std::vector<std::vector<TNotice>*> saying;

void sayWaiting() {
    std::vector<TNotice> list;
    list.swap(waiting);
    saying.push_back(&list);
    ScopeExit done([] { saying.pop_back(); });
    for (TNotice& n : list) {
        if (!n.control) continue;
        const std::function<void()> say = std::move(n.say);
        say();
    }
}

void forgetNotices(std::vector<TNotice>& list, TDiagramControl* c) {
    for (TNotice& n : list)
        if (n.control == c || n.other == c) n.control = n.other = nullptr;
}

// An element changed by this many turns after its first still moving what
// hangs on it is caught in a ring whose ends never agree.
constexpr int maxTurnsAgain = 8;

} // namespace

bool FollowingPending() {
    return noticeDepth > 0;
}

void AnnounceAfterFollowing(TDiagramControl* control, std::function<void()> say,
                            TDiagramControl* other) {
    // What is being freed is said at once: nothing may name it later.
    if (noticeDepth == 0 || control->IsDestroying() || (other && other->IsDestroying())) {
        say();
        return;
    }
    waiting.push_back({control, other, std::move(say)});
}

TFollowNotices::TFollowNotices() : exceptions_(std::uncaught_exceptions()) {
    ++noticeDepth;
}

TFollowNotices::~TFollowNotices() noexcept(false) {
    if (released_) return;
    if (std::uncaught_exceptions() == exceptions_) {
        Release();
        return;
    }
    // Left by an exception: what waited goes unsaid.
    released_ = true;
    if (--noticeDepth == 0) waiting.clear();
}

void TFollowNotices::Release() {
    if (released_) return;
    released_ = true;
    if (--noticeDepth == 0 && !waiting.empty()) sayWaiting();
}

class TFollowRound {
public:
    static TFollowRound* running;

    // origins: what changed. Laid out in one go, so that whatever hangs on
    // one of them comes after it.
    explicit TFollowRound(const std::vector<TDiagramControl*>& origins) {
        layOut(origins);
        for (TDiagramControl* o : origins)
            mark(o);
    }

    // c changed while the round runs: it tells its followers at its turn.
    // One that was not laid out (a hook moved it) goes at the end, and so
    // does one whose turn is over.
    void Changed(TDiagramControl* c) {
        auto i = at_.find(c);
        if (i == at_.end()) {
            if (!hasFollowers(c)) return;
            layOut({c});
            mark(c);
        } else if (i->second < next_) {
            again(c, i->second);
        } else {
            changed_[i->second] = 1;
        }
    }

    void Forget(TDiagramControl* c) {
        gone_.insert(c);
        if (auto i = at_.find(c); i != at_.end()) order_[i->second] = nullptr;
    }

    void Run() {
        // order_ grows while it is walked.
        for (size_t i = 0; i < order_.size(); ++i) {
            next_ = i + 1;
            TDiagramControl* e = order_[i];
            if (!e || !changed_[i]) continue;
            tell(e);
            // Moved while it told (a follower's hook moved it): once more.
            if (order_[i] == e && movedSinceTold(e)) again(e, i);
        }
    }

    // The words that waited while the round ran (from `from` on) go among
    // those that waited before it: each element's after those of what hangs
    // on it, as if each element had been followed on its own.
    void Order(size_t from) {
        if (from >= waiting.size()) return;
        const auto rank = [this](const TNotice& n) {
            auto i = left_.find(n.control);
            return i == left_.end() ? SIZE_MAX : i->second;
        };
        std::vector<TNotice> before(std::make_move_iterator(waiting.begin()),
                                    std::make_move_iterator(waiting.begin() + ptrdiff_t(from)));
        std::vector<TNotice> during(std::make_move_iterator(waiting.begin() + ptrdiff_t(from)),
                                    std::make_move_iterator(waiting.end()));
        std::stable_sort(during.begin(), during.end(),
                         [&](const TNotice& a, const TNotice& b) { return rank(a) < rank(b); });
        waiting.clear();
        size_t d = 0;
        for (TNotice& n : before) {
            const size_t r = rank(n);
            if (r != SIZE_MAX)
                while (d < during.size() && rank(during[d]) <= r)
                    waiting.push_back(std::move(during[d++]));
            waiting.push_back(std::move(n));
        }
        while (d < during.size())
            waiting.push_back(std::move(during[d++]));
    }

private:
    std::vector<TDiagramControl*> order_;
    std::vector<char> changed_;
    std::unordered_map<TDiagramControl*, size_t> at_;
    // When each element was left by the walk that laid it out: what hangs on
    // an element is left before it.
    std::unordered_map<TDiagramControl*, size_t> left_;
    std::unordered_set<TDiagramControl*> gone_;
    // Where the points that something hangs on stood when each element
    // last told, and how many turns it took after its first.
    std::unordered_map<TDiagramControl*, std::vector<TPoint>> told_;
    std::unordered_map<TDiagramControl*, int> turnsAgain_;
    size_t next_ = 0;

    void mark(TDiagramControl* c) {
        if (auto i = at_.find(c); i != at_.end()) changed_[i->second] = 1;
    }

    static std::vector<TPoint> heldPoints(TDiagramControl* e) {
        std::vector<TPoint> at;
        for (int i = 0; i < e->LinkPoints()->Count(); ++i) {
            TLinkPoint* p = e->LinkPoints()->Items(i);
            if (p->AnchoredCount() == 0) continue;
            TPoint q;
            p->GetPosition(q);
            at.push_back(q);
        }
        return at;
    }

    bool movedSinceTold(TDiagramControl* e) const {
        auto t = told_.find(e);
        return t == told_.end() || t->second != heldPoints(e);
    }

    // A new turn at the end for c, whose turn (at index) is over.
    void again(TDiagramControl* c, size_t index) {
        if (!hasFollowers(c) || !movedSinceTold(c)) return;
        if (told_.contains(c) && ++turnsAgain_[c] > maxTurnsAgain) return;
        order_[index] = nullptr;
        at_[c] = order_.size();
        order_.push_back(c);
        changed_.push_back(1);
    }

    // Depth first along the followers, with a path of its own so that a
    // long chain needs no deep call stack; the reverse of the order in which
    // elements are left puts each after what it hangs on (a ring is cut
    // where the walk meets it again).
    void layOut(const std::vector<TDiagramControl*>& from) {
        struct TStep {
            TDiagramControl* element;
            int point = 0;
            int next = 0;
        };
        std::vector<TDiagramControl*> left;
        std::unordered_set<TDiagramControl*> seen;
        auto enter = [&](std::vector<TStep>& path, TDiagramControl* c) {
            if (!c || at_.contains(c) || !seen.insert(c).second) return;
            path.push_back({c});
        };
        for (TDiagramControl* start : from) {
            std::vector<TStep> path;
            enter(path, start);
            while (!path.empty()) {
                TStep& s = path.back();
                TLinkPoints* points = s.element->LinkPoints();
                if (s.point == points->Count()) {
                    left_.emplace(s.element, left_.size());
                    left.push_back(s.element);
                    path.pop_back();
                    continue;
                }
                TLinkPoint* p = points->Items(s.point);
                if (s.next == p->AnchoredCount()) {
                    ++s.point;
                    s.next = 0;
                    continue;
                }
                TDiagramControl* follower = p->AnchoredLink(s.next++)->DControl();
                enter(path, follower);
            }
        }
        for (auto e = left.rbegin(); e != left.rend(); ++e) {
            at_[*e] = order_.size();
            order_.push_back(*e);
            changed_.push_back(0);
        }
    }

    void tell(TDiagramControl* e) {
        told_[e] = heldPoints(e);
        e->BeginLinkUpdate();
        ScopeExit lower([e] { e->EndLinkUpdate(); });
        // Taken first: following changes these lists.
        std::vector<std::pair<TLinkPoint*, TDiagramControl*>> hanging;
        for (int i = 0; i < e->LinkPoints()->Count(); ++i) {
            TLinkPoint* target = e->LinkPoints()->Items(i);
            for (int k = 0; k < target->AnchoredCount(); ++k) {
                TLinkPoint* p = target->AnchoredLink(k);
                hanging.emplace_back(p, p->DControl());
            }
        }
        for (auto [p, owner] : hanging)
            if (!gone_.contains(owner)) p->AnchorMoved(0);
    }
};

TFollowRound* TFollowRound::running = nullptr;

void TDiagramControl::forgetFollowing(TDiagramControl* c) {
    if (TFollowRound::running) TFollowRound::running->Forget(c);
    for (TLinkUpdateHold* hold : holds)
        std::erase(hold->controls_, c);
    forgetNotices(waiting, c);
    for (std::vector<TNotice>* list : saying)
        forgetNotices(*list, c);
}

void UpdateAnchoredLinks(const std::vector<TDiagramControl*>& controls) {
    if (TFollowRound* round = TFollowRound::running) {
        for (TDiagramControl* c : controls)
            if (c->LinkUpdateDepth() == 0) round->Changed(c);
        return;
    }
    std::vector<TDiagramControl*> origins;
    for (TDiagramControl* c : controls)
        if (c->LinkUpdateDepth() == 0 && hasFollowers(c)) origins.push_back(c);
    if (origins.empty()) return;
    TFollowNotices notices;
    const size_t before = waiting.size();
    {
        TFollowRound round(origins);
        TFollowRound::running = &round;
        ScopeExit over([] { TFollowRound::running = nullptr; });
        round.Run();
        round.Order(before);
    }
    notices.Release();
}

void TDiagramControl::UpdateAnchoredLinks(int action) {
    if (linkUpdateDepth_ > 0) return;
    if (action == 0) {
        // What hangs on a control waiting to be deleted with others is
        // released where it stands when the control goes, and is not told
        // of its changes meanwhile (a line re-laid as the one it hangs on
        // goes): otherwise the rest of a chain of lines anchored end to end
        // would follow at each removal, n * n for the chain.
        if (diagram_ && diagram_->AwaitsDeletion(this)) return;
        // Most elements have nothing hanging on them and start no round.
        if (TFollowRound::running || hasFollowers(this))
            ::UpdateAnchoredLinks(std::vector<TDiagramControl*>{this});
        return;
    }
    BeginLinkUpdate();
    ScopeExit end([this] { EndLinkUpdate(); });
    std::vector<TLinkPoint*> hanging;
    for (int i = 0; i < linkPoints_->Count(); ++i)
        for (TLinkPoint* p : linkPoints_->Items(i)->anchoredBy_)
            hanging.push_back(p);
    for (TLinkPoint* p : hanging)
        p->AnchorMoved(action);
    if (action == 1) releaseLooseAnchored();
}

void TDiagramControl::releaseLooseAnchored() {
    // Such a point never followed this element: it is only let go, and its
    // element hears that its anchor changed, as for any release.
    while (!looseAnchored_.empty()) {
        const std::vector<TLinkPoint*> loose = std::exchange(looseAnchored_, {});
        for (TLinkPoint* p : loose) {
            if (!p->listedLoose_ || p->anchor_ != this) continue;
            p->listedLoose_ = false;
            p->SetAnchor(nullptr);
            p->SetAnchorIndex(-1);
        }
    }
}

TLinkUpdateHold::TLinkUpdateHold(std::vector<TDiagramControl*> controls)
    : controls_(std::move(controls)) {
    for (TDiagramControl* c : controls_)
        c->BeginLinkUpdate();
    holds.push_back(this);
}

TLinkUpdateHold::~TLinkUpdateHold() noexcept(false) {
    lower();
}

void TLinkUpdateHold::lower() {
    if (lowered_) return;
    lowered_ = true;
    std::erase(holds, this);
    for (TDiagramControl* c : controls_)
        c->EndLinkUpdate();
}

void TLinkUpdateHold::Follow() {
    Follow(controls_);
}

void TLinkUpdateHold::Follow(const std::vector<TDiagramControl*>& controls) {
    lower();
    ::UpdateAnchoredLinks(controls);
    notices_.Release();
}

bool TDiagramControl::HasLinkedPoints() const {
    for (int i = 0; i < linkPoints_->Count(); ++i)
        if (linkPoints_->Items(i)->CanLink()) return true;
    return false;
}

void TDiagramControl::DetachUnselectedAnchors() {
    for (int i = 0; i < linkPoints_->Count(); ++i) {
        TLinkPoint* p = linkPoints_->Items(i);
        if (p->Anchor() && !p->Anchor()->IsSelected()) {
            p->SetAnchor(nullptr);
            p->SetAnchorIndex(-1);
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
