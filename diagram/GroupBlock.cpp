#include "diagram/GroupBlock.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <set>

#include "diagram/CollectionUpdate.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramLine.h"
#include "platform/ComponentStreams.h"
#include "platform/ScopeExit.h"

namespace {

// A scratch drawer that turns points about pivot by angle degrees.
struct Turner {
    TBlockDrawer d;
    Turner(TPoint pivot, double angle) {
        d.PivotKind = 1;
        d.PivotPoint = pivot;
        d.SetAngle(angle);
    }
    TPointX turn(double x, double y) const { return d.RotateXY(x, y); }
    TRect moveRect(const TRect& r) const { return d.RotateRectPosition(r); }
};

TPoint roundedCentre(const TRect& r) {
    return Point(int(Round((static_cast<long double>(r.Left) + r.Right) / 2)),
                 int(Round((static_cast<long double>(r.Top) + r.Bottom) / 2)));
}

TPoint truncatedCentre(const TRect& r) {
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

TStretchHandle* firstHandle(TCustomDiagramLine& l) {
    l.EnsureHandles();
    return l.Handles()->Items(0);
}
TStretchHandle* lastHandle(TCustomDiagramLine& l) {
    l.EnsureHandles();
    return l.Handles()->Items(l.Handles()->Count() - 1);
}

TPoint handlePoint(const TStretchHandle* h) {
    return Point(int(Round(h->OrX())), int(Round(h->OrY())));
}

// Moves one end of a line by delta and rebuilds its handles for its style
// from the new ends, as a drag of that end's handle does.
void moveLineEnd(TCustomDiagramLine& l, bool source, TPoint delta) {
    if (delta.X == 0 && delta.Y == 0) return;
    l.EnsureLinkPoints();
    TLineEnds ends;
    ends.Mode = lmHandleDrag;
    ends.SourceAnchor = l.LinkPoints()->Items(0)->AnchorLink();
    ends.TargetAnchor = l.LinkPoints()->Items(1)->AnchorLink();
    ends.SourcePoint = handlePoint(firstHandle(l));
    ends.TargetPoint = handlePoint(lastHandle(l));
    TPoint& moved = source ? ends.SourcePoint : ends.TargetPoint;
    moved = Point(moved.X + delta.X, moved.Y + delta.Y);
    ends.DragHandle = source ? firstHandle(l) : lastHandle(l);
    ends.Delta = delta;
    l.BuildHandles(l.Handles(), ends);
}

// How a turn leaves the right angles of a side line.
enum class TurnKind { None, Quarter, Other };

// Takes every handle of a line by the group's mapping (delta gives each
// point's displacement). Arcs and Bezier curves keep their shape through
// their chord: only their ends are taken, their inner handles follow. A side
// line keeps its right angles through moves, scales and square turns; any
// other turn routes it again between its moved ends.
void mapLine(TCustomDiagramLine& l, TurnKind turn, const std::function<TPoint(TPointX)>& delta) {
    const TDiagramLineStyle style = l.LineStyle();
    const bool curve = style == lsParabolicArc || style == lsCircularArc || style == lsBezier;
    if (curve || (style == lsSideLine && turn == TurnKind::Other)) {
        moveLineEnd(l, true, delta(firstHandle(l)->GetOrPoint()));
        moveLineEnd(l, false, delta(lastHandle(l)->GetOrPoint()));
        return;
    }
    TStretchHandles& handles = *l.Handles();
    inUpdate(handles, [&] {
        for (int i = 0; i < handles.Count(); ++i) {
            TStretchHandle* h = handles.Items(i);
            const TPoint d = delta(h->GetOrPoint());
            h->SetOrPoint(FloatPoint(h->OrX() + d.X, h->OrY() + d.Y));
        }
        if (style == lsSideLine && turn == TurnKind::Quarter) {
            // Its first and last segments now run the other way.
            for (TStretchHandle* h : {handles.Items(0), handles.Items(handles.Count() - 1)}) {
                const int o = h->Data() & 0xFF;
                if (o == aoHorz || o == aoVert)
                    h->SetData((h->Data() & ~0xFF) | (o == aoHorz ? aoVert : aoHorz));
            }
        }
    });
    if (style == lsSideLine) l.TakeEndOrientations();
}

bool inheritsFrom(const TClass* c, const TClass& base) {
    return c && c->InheritsFrom(base);
}

std::string lastSegment(const std::string& reference) {
    const size_t dot = reference.rfind('.');
    return dot == std::string::npos ? reference : reference.substr(dot + 1);
}

std::string upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
}

} // namespace

// --- TDControlListItem ---------------------------------------------------------

const TClass& TDControlListItem::StaticClass() {
    using T = TDControlListItem;
    static const TClass c =
        DescribeClass<T>("TDControlListItem", &TCollectionItem::StaticClass(),
                         [](auto& p) { p.Component("DControl", &T::DControl, &T::SetDControl); });
    return c;
}

TDControlListItem::~TDControlListItem() {
    // Normally reported while still in the list (TDControlList::Notify).
    try {
        SetDControl(nullptr);
    } catch (...) {
    }
}

TDControlList* TDControlListItem::list() const {
    return dynamic_cast<TDControlList*>(Collection());
}

void TDControlListItem::SetDControl(TDiagramControl* value) {
    if (value == dControl_) return;
    TDControlList* l = list();
    if (value && l) l->CheckDControl(value);
    if (TDiagramControl* old = dControl_) {
        dControl_ = nullptr;
        if (l) l->DControlRemoved(old);
    }
    dControl_ = value;
    if (value && l) l->DControlAdded(value);
}

void TDControlListItem::Assign(const TPersistent* source) {
    if (auto* s = dynamic_cast<const TDControlListItem*>(source)) {
        SetDControl(s->DControl());
        return;
    }
    TCollectionItem::Assign(source);
}

// --- TDControlList -------------------------------------------------------------

TDControlList::TDControlList(TPersistent* owner, const TClass& itemClass)
    : TCollection(itemClass, owner) {}

TDControlList::~TDControlList() = default;

TDControlListItem* TDControlList::AddDControl(TDiagramControl* control) {
    // A handler told of the joining may free the owner, and this list with
    // it, or the control, and its item with it: the item is looked for
    // again by its number, which is never given twice.
    TFreeWatch watch;
    auto* owner = dynamic_cast<TComponent*>(GetOwner());
    watch.Watch(owner);
    const auto freed = [&] { return owner && watch.Freed(owner); };
    const auto find = [this](int id) -> TDControlListItem* {
        // Still the last one, unless a handler changed the list.
        if (Count() > 0 && GetItem(Count() - 1)->ID() == id) return GetItem(Count() - 1);
        return static_cast<TDControlListItem*>(FindItemID(id));
    };
    int id = 0;
    {
        // The list is told it changed once the item holds the control; what
        // that tells may free the owner too.
        BeginUpdate();
        ScopeExit end([&] {
            if (!freed()) EndUpdate();
        });
        auto* item = static_cast<TDControlListItem*>(Add());
        id = item->ID();
        try {
            item->SetDControl(control);
        } catch (...) {
            if (!freed())
                if (TDControlListItem* left = find(id)) Delete(left->Index());
            throw;
        }
    }
    return freed() ? nullptr : find(id);
}

TDControlListItem* TDControlList::FindItem(const TDiagramControl* control) const {
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DControl() == control) return GetItem(i);
    return nullptr;
}

void TDControlList::RemoveDControl(TDiagramControl* control) {
    if (TDControlListItem* item = FindItem(control)) Delete(item->Index());
}

std::vector<TDiagramControl*> TDControlList::Controls() const {
    std::vector<TDiagramControl*> out;
    for (int i = 0; i < Count(); ++i)
        if (TDiagramControl* c = GetItem(i)->DControl()) out.push_back(c);
    return out;
}

void TDControlList::Notify(TCollectionItem* item, TCollectionNotification action) {
    if (action == cnDeleting || action == cnExtracting)
        static_cast<TDControlListItem*>(item)->SetDControl(nullptr);
}

// --- TGroupMemberList ----------------------------------------------------------

TGroupMemberList::TGroupMemberList(TBaseGroupBlock* group) : TDControlList(group), group_(group) {}

TGroupMemberList::~TGroupMemberList() {
    // The group has gone through ReleaseMembers; what is left leaves quietly.
    group_ = nullptr;
    Clear();
}

void TGroupMemberList::CheckDControl(TDiagramControl* control) {
    if (group_) group_->CheckMember(control);
}

void TGroupMemberList::DControlAdded(TDiagramControl* control) {
    if (group_) group_->MemberAdded(control);
}

void TGroupMemberList::DControlRemoved(TDiagramControl* control) {
    if (group_) group_->MemberRemoved(control);
}

void TGroupMemberList::Update(TCollectionItem*) {
    if (group_) group_->MembersChanged();
}

void TGroupMemberList::ReferencesRead() {
    if (group_) group_->MembersRead();
}

// --- bounds --------------------------------------------------------------------

TRect CalcControlListRect(const std::vector<TDiagramControl*>& list, bool blocksOnly,
                          double angle) {
    std::vector<TPointX> pts;
    for (TDiagramControl* c : list) {
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) {
            // Turned like the painted block, so the frame holds what is drawn.
            for (TPointX p : b->GetRotatedCorners(b->Angle()))
                pts.push_back(p);
        } else if (auto* l = dynamic_cast<TCustomDiagramLine*>(c); l && !blocksOnly) {
            l->UpdatePoints(l->Handles());
            for (TPointX p : l->PathPoints())
                pts.push_back(p);
        }
    }
    // Nothing to surround: an empty rectangle, not one reaching from 2^31.
    if (pts.empty()) return TRect();
    TPoint centre;
    if (angle != 0) {
        float sx = 0, sy = 0;
        for (TPointX p : pts) {
            sx += p.X;
            sy += p.Y;
        }
        const float n = float(pts.size());
        centre = Point(int(Round(sx / n)), int(Round(sy / n)));
        const Turner back(centre, -angle);
        for (TPointX& p : pts)
            p = back.turn(p.X, p.Y);
    }
    // Right and bottom start from the first point too, so a list lying at
    // negative coordinates keeps its own rectangle.
    long double l = pts[0].X, t = pts[0].Y, r = pts[0].X, b = pts[0].Y;
    for (TPointX p : pts) {
        l = std::min<long double>(l, p.X);
        t = std::min<long double>(t, p.Y);
        r = std::max<long double>(r, p.X);
        b = std::max<long double>(b, p.Y);
    }
    TRect out(int(Round(l)), int(Round(t)), int(Round(r)), int(Round(b)));
    if (angle != 0) out = Turner(centre, angle).moveRect(out);
    return out;
}

TRect CalcControlListRect(const TDControlList& list, bool blocksOnly, double angle) {
    return CalcControlListRect(list.Controls(), blocksOnly, angle);
}

// --- TBaseGroupBlock -----------------------------------------------------------

const TClass& TBaseGroupBlock::StaticClass() {
    static const TClass c = DescribeClass<TBaseGroupBlock>(
        "TBaseGroupBlock", &TCustomDiagramBlock::StaticClass(), [](auto&) {});
    return c;
}

TBaseGroupBlock::TBaseGroupBlock() : members_(std::make_unique<TGroupMemberList>(this)) {
    shape_ = bsNoShape;
}

TBaseGroupBlock::~TBaseGroupBlock() {
    ReleaseMembers();
}

void TBaseGroupBlock::ReleaseMembers() {
    if (members_) members_->Clear();
}

void TBaseGroupBlock::SetMembers(const TDControlList* value) {
    members_->BeginUpdate();
    ScopeExit end([this] { members_->EndUpdate(); });
    members_->Clear();
    if (!value) return;
    for (int i = 0; i < value->Count(); ++i)
        members_->AddDControl(value->GetItem(i)->DControl());
}

void TBaseGroupBlock::GroupMembers(std::vector<TDiagramControl*>& out) const {
    out = members_->Controls();
}

void TBaseGroupBlock::ForEachMember(const std::function<void(TDiagramControl*)>& proc) {
    proc(this);
    for (TDiagramControl* m : members_->Controls()) {
        if (auto* g = dynamic_cast<TGroupBlock*>(m))
            g->ForEachMember(proc);
        else
            proc(m);
    }
}

void TBaseGroupBlock::StoreRect(const TRect& r) {
    TCustomDiagramBlock::StoreBlockRect(r);
}

bool TBaseGroupBlock::UpdateGroupBounds() {
    const TRect r = CalcControlListRect(*members_, false, Angle());
    if (r == BlockRect()) return false;
    StoreRect(r);
    return true;
}

TRect TBaseGroupBlock::mapMemberRect(const TCustomDiagramBlock& member, const TRect& o,
                                     const TRect& n) const {
    const double a = Angle();
    const TRect r0 = Turner(roundedCentre(o), -a).moveRect(member.BlockRect());
    TBlockDrawer map;
    map.DesignRect = o;
    map.BlockRect = n;
    // An axis of the old rectangle with no extent cannot be scaled from:
    // members move along it by the shift of the edge that a least size
    // keeps in place (the left one, the bottom one), so that a group grown
    // to its least size as a member leaves its own members where they were.
    auto mapX = [&](int x) { return o.Left == o.Right ? x + n.Left - o.Left : map.MapX(x); };
    auto mapY = [&](int y) { return o.Top == o.Bottom ? y + n.Bottom - o.Bottom : map.MapY(y); };
    TRect g(mapX(r0.Left), mapY(r0.Top), mapX(r0.Right), mapY(r0.Bottom));
    const int w0 = r0.Right - r0.Left, h0 = r0.Bottom - r0.Top;
    const TControlRestrictions rs = member.Restrictions();
    if (rs.Contains(crNoResize)) {
        // The member keeps its size exactly, odd sizes included.
        const TPoint c = truncatedCentre(g);
        g.Left = c.X - w0 / 2;
        g.Right = g.Left + w0;
        g.Top = c.Y - h0 / 2;
        g.Bottom = g.Top + h0;
    }
    if (rs.Contains(crNoMove)) {
        const TPoint c = truncatedCentre(g), c0 = truncatedCentre(r0);
        OffsetRect(g, c0.X - c.X, c0.Y - c.Y);
    }
    // A member of no width or height has no ratio to keep.
    if (rs.Contains(crKeepRatio) && w0 != 0 && h0 != 0) {
        const int w = g.Right - g.Left, h = g.Bottom - g.Top;
        if (w < h) {
            const int h2 = MulDiv(w, h0, w0);
            if (g.Bottom == r0.Bottom)
                g.Top = g.Bottom - h2;
            else
                g.Bottom = g.Top + h2;
        } else {
            const int w2 = MulDiv(h, w0, h0);
            if (g.Right == r0.Right)
                g.Left = g.Right - w2;
            else
                g.Right = g.Left + w2;
        }
    }
    if (g.Right - g.Left < member.MinWidth()) g.Right = g.Left + member.MinWidth();
    if (g.Bottom - g.Top < member.MinHeight()) g.Top = g.Bottom - member.MinHeight();
    return Turner(roundedCentre(n), a).moveRect(g);
}

TPoint TBaseGroupBlock::mapLineEnd(TPointX p, const TRect& o, const TRect& n) const {
    const double a = Angle();
    const TPointX q = Turner(roundedCentre(o), -a).turn(p.X, p.Y);
    TBlockDrawer map;
    map.DesignRect = o;
    map.BlockRect = n;
    const double x = o.Left == o.Right ? q.X + n.Left - o.Left : map.MapXF(q.X);
    const double y = o.Top == o.Bottom ? q.Y + n.Bottom - o.Bottom : map.MapYF(q.Y);
    const TPointX r = Turner(roundedCentre(n), a).turn(x, y);
    return Point(int(Round(static_cast<long double>(r.X) - p.X)),
                 int(Round(static_cast<long double>(r.Y) - p.Y)));
}

void TBaseGroupBlock::placeMembers(TFreeWatch& watch,
                                   const std::function<void(TDiagramControl*)>& place) {
    RefreshMembers();
    const std::vector<TDiagramControl*> members = members_->Controls();
    // A hook told of a member's change may free the group, members still to
    // be placed, or everything: what was freed, or left the canvas, is
    // placed no further.
    for (TDiagramControl* m : members)
        watch.Watch(m);
    TDiagram* d = Diagram();
    // A hook that throws as one member is placed leaves none of the others
    // where it was: the first exception goes on once they all are.
    std::exception_ptr first;
    const auto placeAll = [&] {
        for (TDiagramControl* m : members) {
            if (watch.Freed(this)) return;
            if (watch.Freed(m) || m->Diagram() != d) continue;
            try {
                place(m);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
    };
    if (d) {
        // The members move in one move step: a join that moves with its
        // anchor keeps its place on it. What hangs on them follows once
        // they are all placed; as the level finishes, the group is measured
        // round them however their placing ended, and their moves are
        // announced after that.
        d->ChangeStep().Run(
            [&] {
                d->BeginMoveStep();
                ScopeExit endStep([d] { d->EndMoveStep(); });
                // Lowered before the step finishes: the groups it measures
                // then are placed by none.
                ++placing_;
                ScopeExit placed([this, &watch] {
                    if (!watch.Freed(this)) --placing_;
                });
                d->ChangeStep().Hold(members, placeAll);
                if (first) std::rethrow_exception(first);
            },
            [&] {
                // Also when a hook threw: the member lines' ends go back on
                // what they hang on, and the group frames them.
                if (watch.Freed(this)) return;
                std::exception_ptr thrown;
                try {
                    d->ChangeStep().Follow(anchorsLeftBehind(members, watch));
                } catch (...) {
                    thrown = std::current_exception();
                }
                if (!watch.Freed(this)) MembersPlaced();
                if (thrown) std::rethrow_exception(thrown);
            });
        return;
    }
    ++placing_;
    ScopeExit placed([this, &watch] {
        if (!watch.Freed(this)) --placing_;
    });
    std::vector<TDiagramControl*> held = members;
    for (TDiagramControl* m : held)
        m->BeginLinkUpdate();
    {
        ScopeExit lower([&] {
            std::erase_if(held, [&](TDiagramControl* m) { return watch.Freed(m); });
            for (TDiagramControl* m : held)
                m->EndLinkUpdate();
        });
        placeAll();
    }
    ::UpdateAnchoredLinks(held);
    if (first) std::rethrow_exception(first);
}

std::vector<TDiagramControl*>
TBaseGroupBlock::anchorsLeftBehind(const std::vector<TDiagramControl*>& members,
                                   const TFreeWatch& watch) const {
    std::vector<TDiagramControl*> out;
    for (TDiagramControl* m : members) {
        if (watch.Freed(m) || m->Diagram() != Diagram() || !dynamic_cast<TCustomDiagramLine*>(m))
            continue;
        for (int i = 0; i < m->LinkPoints()->Count(); ++i) {
            TLinkPoint* p = m->LinkPoints()->Items(i);
            TLinkPoint* a = p->AnchorLink();
            if (!a) continue;
            TPoint at, on;
            p->GetPosition(at);
            a->GetPosition(on);
            if (at != on) out.push_back(a->DControl());
        }
    }
    return out;
}

void TBaseGroupBlock::changeThenPlace(TFreeWatch& watch, const std::function<void()>& change,
                                      const std::function<void(TDiagramControl*)>& place) {
    // One level for the group's change and its members' placing: what both
    // say waits until the members are placed and the groups measured round
    // them, and the members are placed whatever a hook of the group's own
    // change throws, unless it freed the group.
    TChangeStep alone;
    TDiagram* d = Diagram();
    (d ? d->ChangeStep() : alone).Run(change, [&] {
        if (!watch.Freed(this)) placeMembers(watch, place);
    });
}

void TBaseGroupBlock::BoundsChanged(const TRect& oldRect, const TRect& newRect) {
    // A handler told of the group's own change may free the group.
    TFreeWatch watch{this};
    const auto place = [&](TDiagramControl* m) {
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(m)) {
            b->SetBlockRect(mapMemberRect(*b, oldRect, newRect));
        } else if (auto* l = dynamic_cast<TCustomDiagramLine*>(m)) {
            mapLine(*l, TurnKind::None, [&](TPointX p) { return mapLineEnd(p, oldRect, newRect); });
        }
    };
    changeThenPlace(
        watch, [&] { TCustomDiagramBlock::BoundsChanged(oldRect, newRect); }, place);
}

void TBaseGroupBlock::AngleChanged(double newAngle, double oldAngle) {
    TFreeWatch watch{this};
    const double d = float(newAngle - oldAngle);
    const Turner turner(truncatedCentre(BlockRect()), d);
    const auto place = [&](TDiagramControl* m) {
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(m)) {
            // Turned also when a hook threw as it was moved, unless it left
            // the group or was freed (a member group places its own members
            // there, whose hooks may free it).
            TChangeStep alone;
            (Diagram() ? Diagram()->ChangeStep() : alone)
                .Run([&] { b->SetBlockRect(turner.moveRect(b->BlockRect())); },
                     [&] {
                         if (!watch.Freed(this) && !watch.Freed(b) && members_->FindItem(b) &&
                             !b->Restrictions().Contains(crNoRotation))
                             b->SetAngle(b->Angle() + d);
                     });
        } else if (auto* l = dynamic_cast<TCustomDiagramLine*>(m)) {
            TurnKind kind = TurnKind::None;
            if (std::fmod(std::fabs(d), 180.0) == 90.0)
                kind = TurnKind::Quarter;
            else if (std::fmod(d, 180.0) != 0.0)
                kind = TurnKind::Other;
            mapLine(*l, kind, [&](TPointX p) {
                const TPointX q = turner.turn(p.X, p.Y);
                return Point(int(Round(static_cast<long double>(q.X) - p.X)),
                             int(Round(static_cast<long double>(q.Y) - p.Y)));
            });
        }
    };
    changeThenPlace(
        watch, [&] { TCustomDiagramBlock::AngleChanged(newAngle, oldAngle); }, place);
}

void TBaseGroupBlock::UpdateHandleDrag(THandleDragInfo& info) {
    RefreshMembers();
    TDiagram* d = Diagram();
    if (info.Mode != dmApply || !d) {
        TCustomDiagramBlock::UpdateHandleDrag(info);
        return;
    }
    d->BeginUpdate();
    ScopeExit end([d] { d->EndUpdate(); });
    // A line end keeps its anchor only when what it hangs on goes along. A
    // handler told an end let go may free the group, lines still to come,
    // or everything: what was freed, or left the canvas, is passed over.
    std::vector<TDiagramControl*> lines;
    for (TDiagramControl* m : members_->Controls())
        if (dynamic_cast<TCustomDiagramLine*>(m)) lines.push_back(m);
    TFreeWatch watch{this};
    for (TDiagramControl* l : lines)
        watch.Watch(l);
    for (TDiagramControl* l : lines) {
        if (watch.Freed(this)) return;
        if (!watch.Freed(l) && l->Diagram() == d) l->TDiagramControl::DetachUnselectedAnchors();
    }
    if (!watch.Freed(this)) TCustomDiagramBlock::UpdateHandleDrag(info);
}

// --- TGroupBlock ---------------------------------------------------------------

const TClass& TGroupBlock::StaticClass() {
    using T = TGroupBlock;
    static const TClass c =
        DescribeClass<T>("TGroupBlock", &TBaseGroupBlock::StaticClass(), [](auto& p) {
            p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::AngleStored);
            p.Set("Restrictions", ControlRestrictionInfo, &T::Restrictions, &T::SetRestrictions);
            p.Integer("MinWidth", &T::MinWidth, &T::SetMinWidth).Magnitude(MaxStoredMagnitude);
            p.Integer("MinHeight", &T::MinHeight, &T::SetMinHeight).Magnitude(MaxStoredMagnitude);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
            p.Collection("Members", &T::Members);
        });
    return c;
}

TGroupBlock::TGroupBlock() = default;

TGroupBlock::~TGroupBlock() {
    // While still a group: every member leaves it and stays on the page.
    releasing_ = true;
    ReleaseMembers();
}

void TGroupBlock::CheckMember(TDiagramControl* control) {
    if (control == this)
        throw EComponentError(
            Format("Le groupe %s ne peut pas être son propre membre", Name().c_str()));
    for (TDiagramControl* g = ParentGroup(); g; g = g->ParentGroup())
        if (g == control)
            throw EComponentError(
                Format("Le groupe %s ne peut pas contenir le groupe %s qui le contient",
                       Name().c_str(), control->Name().c_str()));
    if (control->ParentGroup())
        throw EComponentError(
            Format("L'élément %s appartient déjà à un groupe", control->Name().c_str()));
}

void TGroupBlock::MemberAdded(TDiagramControl* control) {
    if (ComponentState().Contains(csLoading))
        boundsPending_ = true;
    else
        UpdateGroupBounds();
    listChanged_ = true;
    // Last: a handler told of the joining may free the group.
    control->JoinGroup(this);
}

void TGroupBlock::MembersRead() {
    if (!boundsPending_) return;
    boundsPending_ = false;
    UpdateGroupBounds();
}

void TGroupBlock::Loaded() {
    // Members set while loading other than by the reader's references.
    MembersRead();
    TBaseGroupBlock::Loaded();
}

void TGroupBlock::MemberFollowed() {
    std::vector<TGroupBlock*> chain;
    for (TDiagramControl* g = this; g; g = g->ParentGroup()) {
        auto* group = dynamic_cast<TGroupBlock*>(g);
        if (!group || group->placing_ > 0) return;
        chain.push_back(group);
    }
    // Inside a move step more members may follow yet.
    if (Diagram() && Diagram()->MoveStep() != 0) {
        Diagram()->MeasureAfterMoveStep(this);
        return;
    }
    // Inner groups first: an outer group measures the inner ones by their
    // rectangles.
    bool changed = false;
    for (TGroupBlock* g : chain)
        changed = g->UpdateGroupBounds() || changed;
    // Stored silently, so that measuring moves no member: the page still
    // hears of it, and of a member leaving once the list is whole again.
    if (!changed) return;
    if (quiet_)
        listChanged_ = true;
    else if (Diagram())
        Diagram()->PageChanged();
}

void TGroupBlock::MembersChanged() {
    if (std::exchange(listChanged_, false) && !releasing_ && Diagram()) Diagram()->PageChanged();
}

void TGroupBlock::MembersPlaced() {
    // What hangs on the members may follow up to the end of the outermost
    // move step: the group is measured then.
    if (Diagram() && !Members()->Controls().empty()) Diagram()->MeasureAfterMoveStep(this);
}

void TGroupBlock::MemberRemoved(TDiagramControl* control) {
    if (control->ParentGroup() == this) control->LeaveGroup();
    // The group frames what it still holds, as it is framed when the page is
    // read back. A group left with no member keeps its rectangle: a page
    // read back keeps that of a group read with none. Nothing is measured
    // for a group that goes too, whether it is freed, deleted with the
    // member, or freed with the rest of its owner's components.
    if (releasing_) return;
    listChanged_ = true;
    if (Members()->Controls().empty()) return;
    if (Owner() && Owner()->FreeingComponents()) return;
    if (Diagram() && Diagram()->AwaitsDeletion(this)) return;
    if (ComponentState().Contains(csLoading)) {
        boundsPending_ = true;
        return;
    }
    // The item is still in the list: the page hears of it once it is out.
    TemporaryChange<bool> quiet(quiet_, true);
    MemberFollowed();
}

// --- TSelectionBlock -----------------------------------------------------------

const TClass& TSelectionBlock::StaticClass() {
    static const TClass c = DescribeClass<TSelectionBlock>(
        "TSelectionBlock", &TBaseGroupBlock::StaticClass(), [](auto&) {});
    return c;
}

TSelectionBlock::TSelectionBlock() {
    SetVisible(false);
}

TSelectionBlock::~TSelectionBlock() {
    ReleaseMembers();
}

void TSelectionBlock::RefreshMembers() {
    TGroupMemberList& list = *Members();
    list.BeginUpdate();
    ScopeExit end([&list] { list.EndUpdate(); });
    list.Clear();
    TDiagram* d = Diagram();
    if (!d) return;
    for (int i = 0; i < d->SelectedCount(); ++i)
        if (!d->GetSelected(i)->IsGroupMember()) list.AddDControl(d->GetSelected(i));
}

// --- documents -----------------------------------------------------------------

namespace {

// Calls f with every member reference a group's object in a tree holds.
template <class F> void forEachMemberReference(const TStreamObject& node, F&& f) {
    if (!inheritsFrom(GetClass(node.ClassName), TGroupBlock::StaticClass())) return;
    for (const TStreamProp& prop : node.Props) {
        if (!SameText(prop.Name, "Members") || prop.Value.Kind != TStreamValue::Collection)
            continue;
        for (const auto& item : prop.Value.Elements)
            for (const TStreamProp& p : item)
                if (SameText(p.Name, "DControl") && p.Value.Kind == TStreamValue::Ident &&
                    !SameText(p.Value.Text, "nil"))
                    f(p.Value.Text);
    }
}

} // namespace

void CheckGroupMembership(const TStreamObject& tree) {
    std::map<std::string, std::string> names; // upper-cased name -> name
    for (const TStreamObject& node : tree.Children)
        if (!node.Name.empty()) names[upper(node.Name)] = node.Name;
    std::map<std::string, std::string> parentOf; // member -> group, upper-cased
    for (const TStreamObject& node : tree.Children) {
        const std::string group = upper(node.Name);
        forEachMemberReference(node, [&](const std::string& reference) {
            const std::string member = upper(lastSegment(reference));
            if (!names.count(member))
                throw EReadError(Format("Le membre %s du groupe %s est introuvable",
                                        reference.c_str(), node.Name.c_str()));
            if (member == group)
                throw EReadError(
                    Format("Le groupe %s ne peut pas être son propre membre", node.Name.c_str()));
            if (parentOf.count(member))
                throw EReadError(
                    Format("L'élément %s appartient à deux groupes", names[member].c_str()));
            parentOf[member] = group;
        });
    }
    // Each control has one group at most: from every member the chain of
    // groups either ends or runs into a ring. A chain is walked once; one
    // that reaches a control checked before ends there.
    enum TMark { onPath, checked };
    std::map<std::string, TMark> marks;
    for (const auto& [start, ignored] : parentOf) {
        std::vector<std::string> path;
        for (std::string at = start;;) {
            const auto mark = marks.find(at);
            if (mark != marks.end()) {
                if (mark->second == onPath)
                    throw EReadError(Format("Le groupe %s se contient lui-même par ses membres",
                                            names[at].c_str()));
                break;
            }
            marks[at] = onPath;
            path.push_back(at);
            const auto up = parentOf.find(at);
            if (up == parentOf.end()) break;
            at = up->second;
        }
        for (const std::string& n : path)
            marks[n] = checked;
    }
}

std::vector<bool> GroupMembersOfTree(const TStreamObject& tree) {
    std::set<std::string> members;
    for (const TStreamObject& node : tree.Children)
        forEachMemberReference(node, [&](const std::string& reference) {
            members.insert(upper(lastSegment(reference)));
        });
    std::vector<bool> flags;
    for (const TStreamObject& node : tree.Children)
        flags.push_back(!node.Name.empty() && members.count(upper(node.Name)));
    return flags;
}
