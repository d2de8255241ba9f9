#include "diagram/LinkPoints.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>

#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramLine.h"
#include "platform/SysUtils.h"

const TEnumInfo AnchorOrientationInfo("TAnchorOrientation", {"aoNone", "aoHorz", "aoVert", "aoUp",
                                                             "aoDown", "aoLeft", "aoRight"});
const TEnumInfo LinkConstraintInfo("TLinkConstraint",
                                   {"lcAll", "lcSourceOnly", "lcTargetOnly", "lcNone"});

namespace {

bool isLineElement(const TDiagramControl* c) {
    return dynamic_cast<const TCustomDiagramLine*>(c);
}

bool elementDestroying(const TDiagramControl* c) {
    return c->IsDestroying();
}

TLinkPoint* pointOf(TDiagramControl* element, int index) {
    if (!element || index < 0 || index >= element->LinkPoints()->Count()) return nullptr;
    return element->LinkPoints()->Items(index);
}

// Tells element of a change to one of its points. What hangs on it follows
// once its notification method is over, not inside it: a handler told as
// it follows may free the element, which then runs none of its own code
// (nor an override's) after the base's. One waiting to be freed passes
// nothing on.
template <class F> void tellHeld(TDiagramControl* element, const F& tell) {
    TDiagram* d = element->Diagram();
    if (!d || elementDestroying(element) || d->AwaitsDeletion(element)) {
        tell();
        return;
    }
    d->ChangeStep().Hold({element}, tell);
}

} // namespace

const TClass& TLinkPoint::StaticClass() {
    using T = TLinkPoint;
    static const TClass c =
        DescribeClass<T>("TLinkPoint", &TCollectionItem::StaticClass(), [](auto& p) {
            p.Component("Anchor", &T::Anchor, &T::SetAnchor);
            p.Integer("AnchorIndex", &T::AnchorIndex, &T::SetAnchorIndex).Default(-1);
            p.Float("OrX", &T::OrX, &T::SetOrX).Magnitude(MaxStoredMagnitude);
            p.Float("OrY", &T::OrY, &T::SetOrY).Magnitude(MaxStoredMagnitude);
            p.Enum("Orientation", AnchorOrientationInfo, &T::Orientation, &T::SetOrientation);
            p.Boolean("Collapsable", &T::Collapsable, &T::SetCollapsable);
            p.Boolean("Collapsed", &T::Collapsed, &T::SetCollapsed);
            p.Enum("LinkConstraint", LinkConstraintInfo, &T::LinkConstraint, &T::SetLinkConstraint);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
        });
    return c;
}

TLinkPoint::~TLinkPoint() {
    // Normally done while still in the collection (TLinkPoints::Notify);
    // a point freed on its own still must not leave dangling pointers.
    if (!released_) release();
}

void TLinkPoint::release() {
    if (released_) return;
    released_ = true;
    SetAnchor(nullptr);
    // Release the points anchored here: they would otherwise keep pointing
    // at this point after it is gone. Each is let go while it still hangs
    // here: a handler told of one may free others, which leave the list.
    const std::vector<TLinkPoint*> hanging = anchoredBy_;
    for (TLinkPoint* p : hanging) {
        if (std::find(anchoredBy_.begin(), anchoredBy_.end(), p) == anchoredBy_.end()) continue;
        if (p->anchor_ && pointOf(p->anchor_, p->anchorIndex_) == this)
            p->AnchorMoved(1);
        else
            std::erase(anchoredBy_, p);
    }
    anchoredBy_.clear();
}

void TLinkPoint::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TLinkPoint*>(source)) {
        orX_ = s->orX_;
        orY_ = s->orY_;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

TDiagramControl* TLinkPoint::DControl() const {
    auto* c = dynamic_cast<TLinkPoints*>(Collection());
    return c ? c->DControl() : nullptr;
}

void TLinkPoint::SetOrPoint(TPointX p) {
    if (orX_ != p.X || orY_ != p.Y) {
        orX_ = p.X;
        orY_ = p.Y;
    }
}

void TLinkPoint::GetPosition(TPoint& p) const {
    if (TDiagramControl* e = DControl())
        e->GetLinkPointPosition(const_cast<TLinkPoint*>(this), p);
    else
        p = Point(int(Round(orX_)), int(Round(orY_)));
}

TLinkPoint* TLinkPoint::AnchorLink() const {
    return pointOf(anchor_, anchorIndex_);
}

void TLinkPoint::AnchorTo(TLinkPoint* target) {
    TDiagramControl* e = DControl();
    TDiagramControl* to = target ? target->DControl() : nullptr;
    const int index = target ? target->Index() : -1;
    // A handler told of the new anchor may free this point's element, and
    // the point with it, or the element joined: the index is then not set.
    TFreeWatch watch{e, to};
    SetAnchor(to);
    if (watch.Freed(e) || watch.Freed(to)) return;
    SetAnchorIndex(index);
}

void TLinkPoint::unlistLoose() {
    if (!listedLoose_) return;
    listedLoose_ = false;
    auto& list = anchor_->looseAnchored_;
    // AnchorTo lists a point for a moment, at the end.
    if (auto at = std::find(list.rbegin(), list.rend(), this); at != list.rend())
        list.erase(std::next(at).base());
}

void TLinkPoint::listIfLoose() {
    if (listedLoose_ || !anchor_ || AnchorLink()) return;
    anchor_->looseAnchored_.push_back(this);
    listedLoose_ = true;
}

void TLinkPoint::SetAnchor(TDiagramControl* value) {
    if (value == anchor_) return;
    unlistLoose();
    TDiagramControl* was = anchor_;
    TLinkPoint* old = pointOf(anchor_, anchorIndex_);
    if (old) std::erase(old->anchoredBy_, this);
    anchor_ = value;
    TLinkPoint* now = nullptr;
    if (value && anchorIndex_ >= 0) {
        now = pointOf(value, anchorIndex_);
        if (now)
            now->anchoredBy_.push_back(this);
        else
            anchorIndex_ = -1;
    }
    listIfLoose();
    anchorChanged(old ? was : nullptr, now ? value : nullptr, true);
}

void TLinkPoint::SetAnchorIndex(int value) {
    if (value == anchorIndex_) return;
    unlistLoose();
    TLinkPoint* old = pointOf(anchor_, anchorIndex_);
    if (old) std::erase(old->anchoredBy_, this);
    anchorIndex_ = value;
    TLinkPoint* now = nullptr;
    if (anchor_ && value >= 0) {
        now = pointOf(anchor_, value);
        if (now)
            now->anchoredBy_.push_back(this);
        else
            anchorIndex_ = -1;
    } else if (!anchor_ && value >= 0) {
        // Kept: the stream sets the index before the anchor it names exists.
    }
    listIfLoose();
    anchorChanged(old ? anchor_ : nullptr, now ? anchor_ : nullptr, false);
}

void TLinkPoint::anchorChanged(TDiagramControl* left, TDiagramControl* joined,
                               bool unlessDestroying) {
    TDiagramControl* e = DControl();
    // The point is whole before anything is said. A handler told of it may
    // free the point's element, and the point with it, or the element it
    // joined: nothing more is said of what is gone. One that throws keeps
    // nothing unsaid; the first exception goes on at the end.
    // What an end hangs on is part of the page: it hears of it, once, also
    // when the end did not move (a line laid out again tells it already).
    TDiagram* d = e && !elementDestroying(e) ? e->Diagram() : nullptr;
    std::optional<TFreeWatch> watch;
    if (left || joined || d) watch.emplace(std::initializer_list<TComponent*>{e, joined});
    const auto gone = [&](const TComponent* c) { return watch && watch->Freed(c); };
    std::exception_ptr first;
    const auto say = [&first](const auto& word) {
        try {
            word();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    };
    const unsigned said = d ? d->ChangeStep().ModifiedCount() : 0;
    if (left) say([&] { left->announceLinkRemoved(this); });
    if (joined && !gone(e) && !gone(joined)) say([&] { joined->announceLinkAdded(this); });
    if (e && !gone(e) && !(unlessDestroying && elementDestroying(e)))
        say([&] { tellHeld(e, [&] { e->AnchorChanged(this); }); });
    if (d && !gone(e) && e->Diagram() == d && d->ChangeStep().ModifiedCount() == said)
        say([&] { d->PageChanged(); });
    if (first) std::rethrow_exception(first);
}

void TLinkPoint::AnchorMoved(int action) {
    TDiagramControl* e = DControl();
    if (action == 0) {
        if (e) tellHeld(e, [&] { e->AnchorUpdated(this, 0); });
    } else if (action == 1) {
        // Let go whatever a handler told of it does: it ends on no anchor,
        // unless a handler freed it.
        TFreeWatch watch{e};
        std::exception_ptr first;
        const auto step = [&](const auto& part) {
            if (watch.Freed(e)) return;
            try {
                part();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        };
        step([this] { SetAnchor(nullptr); });
        step([this] { SetAnchorIndex(-1); });
        step([this, e] {
            if (e) tellHeld(e, [&] { e->AnchorUpdated(this, 1); });
        });
        if (first) std::rethrow_exception(first);
    }
}

TAnchorOrientation TLinkPoint::RotatedOrientation() const {
    TDiagramControl* e = DControl();
    if (!e || e->Angle() == 0) return orientation_;
    const int q = int(Trunc((e->Angle() + 45) / 90));
    if (q < 1 || q > 3) return orientation_;
    static const TAnchorOrientation table[7][3] = {
        {aoNone, aoNone, aoNone},  {aoVert, aoHorz, aoVert}, {aoHorz, aoVert, aoHorz},
        {aoRight, aoDown, aoLeft}, {aoLeft, aoUp, aoRight},  {aoUp, aoRight, aoDown},
        {aoDown, aoLeft, aoUp}};
    return table[orientation_][q - 1];
}

int TLinkPoint::DrawStyle() const {
    TDiagramControl* e = DControl();
    return (e && e->Diagram()) ? e->LinkPointShape() : 4;
}

bool TLinkPoint::CanCollapse() const {
    if (anchoredBy_.empty()) return false;
    TDiagramControl* e = DControl();
    return collapsable_ || (e && e->Diagram() && e->Diagram()->AutomaticNodes());
}

void TLinkPoint::SetCollapsed(bool value) {
    TDiagramControl* owner = DControl();
    if (!owner || owner->ComponentState().Contains(csLoading)) {
        collapsed_ = value;
        return;
    }
    const bool now = value && CanCollapse();
    if (now == collapsed_) return;

    // Gather what hangs on this point. An explicit work list keeps a long
    // chain of elements from exhausting the call stack.
    std::vector<TDiagramControl*> gathered;
    std::set<TDiagramControl*> seen;
    bool cycle = false;
    struct Visit {
        TLinkPoint* point;
        TDiagramControl* element;
    };
    std::vector<Visit> work{{this, nullptr}};
    while (!work.empty() && !cycle) {
        const Visit v = work.back();
        work.pop_back();
        if (v.point) {
            TLinkPoint* l = v.point;
            // Pushed in reverse so they are visited in order.
            std::vector<Visit> next;
            for (TLinkPoint* a : l->anchoredBy_)
                next.push_back({nullptr, a->DControl()});
            if (l->AnchorLink() != this) next.push_back({nullptr, l->anchor_});
            work.insert(work.end(), next.rbegin(), next.rend());
            continue;
        }
        TDiagramControl* el = v.element;
        if (!el) continue;
        if (el == owner) {
            cycle = true;
            break;
        }
        if (!seen.insert(el).second) continue;
        gathered.push_back(el);
        std::vector<Visit> next;
        for (int i = 0; i < el->LinkPoints()->Count(); ++i) {
            TLinkPoint* p = el->LinkPoints()->Items(i);
            if (p != this && !p->collapsed_) next.push_back({p, nullptr});
        }
        work.insert(work.end(), next.rbegin(), next.rend());
    }
    if (cycle) return;
    for (TDiagramControl* el : gathered)
        el->SetCollapsed(now);
    collapsed_ = now;
    owner->Changed();
}

// --- TLinkPoints -------------------------------------------------------------

TLinkPoints::TLinkPoints(TDiagramControl* element)
    : TCollection(element ? element->LinkPointClass() : TLinkPoint::StaticClass(), element),
      element_(element) {}

TLinkPoints::~TLinkPoints() {
    ReleaseAll();
}

void TLinkPoints::ReleaseAll() {
    BeginUpdate();
    for (int i = 0; i < Count(); ++i)
        Items(i)->release();
    EndUpdate();
}

TLinkPoint* TLinkPoints::AddLinkPoint(double orX, double orY, TAnchorOrientation orientation) {
    TLinkPoint* p = Add();
    p->orX_ = orX;
    p->orY_ = orY;
    p->orientation_ = orientation;
    return p;
}

void TLinkPoints::Update(TCollectionItem*) {
    if (element_ && element_->Diagram()) element_->Diagram()->Redraw();
}

void TLinkPoints::Notify(TCollectionItem* item, TCollectionNotification action) {
    auto* p = static_cast<TLinkPoint*>(item);
    if (action == cnAdded) {
        const bool line = isLineElement(element_);
        p->canLink_ = line;
        p->snapsOnMove_ = line;
        return;
    }
    // A point leaving the collection: it lets go of everything, and points
    // anchored to the points after it follow their shifted index.
    const int at = p->Index();
    p->release();
    for (int i = at + 1; i < Count(); ++i)
        for (TLinkPoint* a : Items(i)->anchoredBy_)
            if (a->anchorIndex_ == i) --a->anchorIndex_;
}
