// The line model: its ends and anchors, its handles rebuilt from TLineEnds,
// the drag steps the canvas drives, text cells along the path, hit testing,
// bounds and streaming.
#include "diagram/DiagramLine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "diagram/CollectionUpdate.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GroupBlock.h"
#include "diagram/LineArrow.h"
#include "platform/Properties.h"
#include "platform/ScopeExit.h"

// Names of the five line styles, in the order of TDiagramLineStyle, so LineStyle can be streamed
// by name.
const TEnumInfo DiagramLineStyleInfo("TDiagramLineStyle", {"lsLine", "lsSideLine", "lsParabolicArc",
                                                           "lsCircularArc", "lsBezier"});

namespace {
// Turns the handle's out-parameter position into a value.
TPoint handlePosition(TStretchHandle* h) {
    TPoint p;
    h->GetPosition(p);
    return p;
}

TPoint linkPointPosition(TLinkPoint* lp) {
    TPoint p;
    lp->GetPosition(p);
    return p;
}

// Expects a non-empty collection; most callers run EnsureHandles first.
TStretchHandle* firstHandle(TStretchHandles* h) {
    return h->Items(0);
}
// Expects a non-empty collection: with no items the index would be -1.
TStretchHandle* lastHandle(TStretchHandles* h) {
    return h->Items(h->Count() - 1);
}

// Keeps an anchor of a moving line only where the anchored element moves too.
TLinkPoint* anchorIfSelected(TLinkPoint* lp) {
    // A null result leaves that end unanchored in the moved copy, so it travels with the line
    // instead of staying on an element that does not move.
    TLinkPoint* a = lp->AnchorLink();
    return a && a->DControl() && a->DControl()->IsSelected() ? a : nullptr;
}
} // namespace

const TClass& TCustomDiagramLine::StaticClass() {
    // Built once, on first call, as a function-local static; this level adds no properties of its
    // own.
    static const TClass c = DescribeClass<TCustomDiagramLine>(
        "TCustomDiagramLine", &TDiagramControl::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TBaseDiagramLine::StaticClass() {
    using T = TBaseDiagramLine;
    // The published properties, each bound to its getter and setter; Font is written only when
    // FontStored says so.
    static const TClass c =
        DescribeClass<T>("TBaseDiagramLine", &TCustomDiagramLine::StaticClass(), [](auto& p) {
            p.Object("Pen", &T::Pen);
            p.Object("SelPen", &T::SelPen);
            p.Object("SourceArrow", &T::SourceArrow);
            p.Object("TargetArrow", &T::TargetArrow);
            p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor);
            p.Collection("TextCells", &T::TextCells);
            p.Object("Font", &T::Font).Stored(&T::FontStored);
            p.String("StringData", &T::StringData, &T::SetStringData);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
            p.Integer("Layer", &T::Layer, &T::SetLayer);
            p.Integer("Transparency", &T::Transparency, &T::SetTransparency);
            p.Enum("LineStyle", DiagramLineStyleInfo, &T::LineStyle, &T::SetLineStyle);
        });
    return c;
}

const TClass& TDiagramLine::StaticClass() {
    static const TClass c =
        DescribeClass<TDiagramLine>("TDiagramLine", &TBaseDiagramLine::StaticClass(), [](auto&) {});
    return c;
}

// --- construction ------------------------------------------------------------

TCustomDiagramLine::TCustomDiagramLine() {
    // Both pens share one change handler, which tells them apart by sender.
    pen_ = std::make_unique<TPen>();
    pen_->SetStyle(psSolid);
    pen_->SetColor(0);
    pen_->OnChange = [this](TObject* s) { PenObjectChanged(s); };
    selPen_ = std::make_unique<TPen>();
    // selPen_ copies pen_ before it gets its OnChange, so no change event from the copy reaches
    // PenObjectChanged while the line is half built.
    selPen_->Assign(pen_.get());
    selPen_->OnChange = [this](TObject* s) { PenObjectChanged(s); };
    sourceArrow_ = std::make_unique<TLineArrow>(this);
    targetArrow_ = std::make_unique<TLineArrow>(this);
    pendingHandles_ = std::make_unique<TStretchHandles>(nullptr);
    // Ends first: link points 0 and 1 must exist before anything maps handles to ends.
    EnsureLinkPoints();
    TLineEnds ends;
    ends.SourcePoint = Point(0, 0);
    ends.TargetPoint = Point(100, 50);
    // lineStyle_ still holds its default lsLine here, so this takes the default branch: two
    // handles at (0,0) and (100,50).
    BuildHandles(Handles(), ends);
}

TCustomDiagramLine::~TCustomDiagramLine() {
    // A destructor cannot pass on what a remove handler throws.
    try {
        // Leaving the diagram runs DiagramChanged, which releases lines anchored to this one and
        // removes it from the canvas's line list.
        SetDiagram(nullptr);
    } catch (...) {
    }
}

const TClass& TCustomDiagramLine::ArrowClass() const {
    return TLineArrow::StaticClass();
}

void TCustomDiagramLine::SetSourceArrow(const TLineArrow* v) {
    // Copies the settings; the line keeps its own arrow object, not v.
    sourceArrow_->Assign(v);
}

void TCustomDiagramLine::SetTargetArrow(const TLineArrow* v) {
    targetArrow_->Assign(v);
}

void TCustomDiagramLine::SetLineStyle(TDiagramLineStyle value) {
    // An equal value returns before the handles are rebuilt and before Changed is raised.
    if (value == lineStyle_) return;
    lineStyle_ = value;
    // The handles are rebuilt for the new style from the current ends before listeners hear of the
    // change.
    LineStyleChanged();
    Changed();
}

void TCustomDiagramLine::PenObjectChanged(TObject* sender) {
    // Any other sender still raises Changed, with no pen-specific hook.
    if (sender == pen_.get())
        PenChanged();
    else if (sender == selPen_.get())
        SelPenChanged();
    Changed();
}

void TCustomDiagramLine::AddPathPoint(double x, double y) {
    pathPoints_.push_back(FloatPoint(x, y));
}

// --- ends ----------------------------------------------------------------------

TLinkPoint* TCustomDiagramLine::SourceLinkPoint() const {
    // Null until EnsureLinkPoints has added the ends.
    return LinkPoints()->Count() > 0 ? LinkPoints()->Items(0) : nullptr;
}

TLinkPoint* TCustomDiagramLine::TargetLinkPoint() const {
    return LinkPoints()->Count() > 1 ? LinkPoints()->Items(1) : nullptr;
}

void TCustomDiagramLine::EnsureLinkPoints() {
    // Only link points added here are marked as line ends; existing ones keep their flag, which is
    // why Loaded marks both again.
    while (LinkPoints()->Count() < 2)
        LinkPoints()->Add()->SetIsLineEnd(true);
}

void TCustomDiagramLine::EnsureHandles() {
    TStretchHandles* h = Handles();
    // Fills only what is missing: with one handle already present, only the second is added, at
    // (100,50).
    if (h->Count() == 0) h->AddHandle(0, 0, crSizeNWSE, 0, hsSize);
    if (h->Count() == 1) h->AddHandle(100, 50, crSizeNWSE, 0, hsSize);
}

TStretchHandle* TCustomDiagramLine::LinkPointHandle(TLinkPoint* linkPoint) {
    if (!linkPoint) return nullptr;
    EnsureHandles();
    // Only the two end link points map to handles: index 0 to the first, 1 to the last; any other
    // link point gets null.
    if (linkPoint->Index() == 0) return firstHandle(Handles());
    if (linkPoint->Index() == 1) return lastHandle(Handles());
    return nullptr;
}

TLinkPoint* TCustomDiagramLine::HandleLinkPoint(TStretchHandle* handle) {
    // The inverse of LinkPointHandle: inner handles, such as the bends of routed styles, have no
    // link point and give null.
    if (!handle) return nullptr;
    EnsureLinkPoints();
    if (handle == firstHandle(Handles())) return LinkPoints()->Items(0);
    if (handle == lastHandle(Handles())) return LinkPoints()->Items(1);
    return nullptr;
}

void TCustomDiagramLine::GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p) {
    TStretchHandle* h = LinkPointHandle(linkPoint);
    // A link point with no handle reports UndefinedPoint rather than a position.
    p = h ? handlePosition(h) : UndefinedPoint();
}

TLineEnds TCustomDiagramLine::currentEnds(TLineEndsMode mode) {
    // Both collections are filled up first, so the Items(0), Items(1) and first/last handle reads
    // below are in range.
    EnsureLinkPoints();
    EnsureHandles();
    TLineEnds ends;
    ends.SourceAnchor = LinkPoints()->Items(0)->AnchorLink();
    ends.TargetAnchor = LinkPoints()->Items(1)->AnchorLink();
    // Only the end positions are captured; the inner handles stay in the collection for the style
    // builders to consult.
    ends.SourcePoint = handlePosition(firstHandle(Handles()));
    ends.TargetPoint = handlePosition(lastHandle(Handles()));
    ends.Mode = mode;
    return ends;
}

// --- geometry ------------------------------------------------------------------

void TCustomDiagramLine::BuildHandles(TStretchHandles* handles, TLineEnds ends) {
    // Each style lays its handles from the ends; the default branch, lsLine and any unlisted
    // value, discards inner handles and keeps exactly two.
    switch (lineStyle_) {
    case lsSideLine:
        buildSideLineHandles(handles, ends);
        break;
    case lsParabolicArc:
    case lsCircularArc:
        buildArcHandles(handles, ends);
        break;
    case lsBezier:
        buildBezierHandles(handles, ends);
        break;
    default:
        // Clearing and both adds sit in one update, so the collection reports a single change
        // rather than three.
        inUpdate(*handles, [&] {
            handles->Clear();
            handles->AddHandle(ends.SourcePoint.X, ends.SourcePoint.Y, crSizeNWSE, 0, hsSize);
            handles->AddHandle(ends.TargetPoint.X, ends.TargetPoint.Y, crSizeNWSE, 0, hsSize);
        });
        break;
    }
}

void TCustomDiagramLine::UpdatePoints(TStretchHandles* handles) {
    // Styles with their own path computation return here; the code below is the straight-line
    // path.
    switch (lineStyle_) {
    case lsSideLine:
        sideLinePath(handles);
        return;
    case lsParabolicArc:
    case lsCircularArc:
    case lsBezier:
        curvePath(handles);
        return;
    default:
        break;
    }
    // One path point per handle with coordinates rounded; e.g. a handle at (0.4, 10.6) gives the
    // point (0, 11).
    pathPoints_.clear();
    pathPoints_.reserve(size_t(handles->Count()));
    for (int i = 0; i < handles->Count(); ++i) {
        TStretchHandle* h = handles->Items(i);
        pathPoints_.push_back(FloatPoint(Round(h->OrX()), Round(h->OrY())));
    }
}

void TCustomDiagramLine::LineStyleChanged() {
    BuildHandles(Handles(), currentEnds(lmRebuild));
}

void TCustomDiagramLine::UpdateAnchoredEnds() {
    // While the page is being read the anchored elements may not be in place yet; only
    // EndsBackOnAnchors, through endsBack_, forces a follow then.
    if (!endsBack_ && ComponentState().Contains(csLoading)) return;
    TDiagram* d = Diagram();
    if (!endsBack_ && d && d->StreamingCount() > 0) return;
    const auto follow = [&] {
        // Anchored ends jump to their anchors' positions; an unanchored end keeps its handle
        // position.
        TLineEnds ends = currentEnds(lmFollow);
        if (ends.SourceAnchor) ends.SourcePoint = linkPointPosition(ends.SourceAnchor);
        if (ends.TargetAnchor) ends.TargetPoint = linkPointPosition(ends.TargetAnchor);
        BuildHandles(Handles(), ends);
        // Once this line's handles moved, the lines hanging on its link points follow in turn.
        UpdateAnchoredLinks(0);
        if (lineStyle_ == lsSideLine) {
            TakeEndOrientations();
            // Also when the handles stayed where they were.
            if (Diagram()) Diagram()->PageChanged();
        }
        if (auto* group = dynamic_cast<TGroupBlock*>(ParentGroup())) group->MemberFollowed();
    };
    // The orientations the ends take are part of the change: the page hears
    // of it once they are taken.
    if (d)
        d->ChangeStep().Run(follow);
    else
        follow();
}

bool TCustomDiagramLine::EndsBackOnAnchors() {
    // Only the first end found off its anchor triggers the follow, which moves both ends, so the
    // loop stops there.
    for (int i = 0; i < LinkPoints()->Count(); ++i) {
        TLinkPoint* p = LinkPoints()->Items(i);
        TLinkPoint* a = p->AnchorLink();
        // Ends with no anchor, or already on it, need nothing.
        if (!a || linkPointPosition(p) == linkPointPosition(a)) continue;
        // endsBack_ is set for the follow only and restored when back leaves scope, even if the
        // follow throws.
        TemporaryChange<bool> back(endsBack_, true);
        UpdateAnchoredEnds();
        return true;
    }
    return false;
}

void TCustomDiagramLine::HandlesChanged() {
    // Nothing is rearranged while the line is being destroyed.
    if (IsDestroying()) return;
    const auto change = [this] {
        // Cells come first: they are placed from the path this recomputes.
        ArrangeTextCells();
        // A member line changed other than by its group placing it (moved
        // by code, a handle set): its groups frame it again, as a page read
        // back frames them.
        if (auto* group = dynamic_cast<TGroupBlock*>(ParentGroup())) group->MemberFollowed();
        UpdateAnchoredLinks(0);
        // A line says nothing of its own change: the page hears of it once
        // what hangs on the line followed and its groups are measured.
        if (TDiagram* d = Diagram()) d->PageChanged();
    };
    if (TDiagram* d = Diagram())
        d->ChangeStep().Run(change);
    else
        change();
}

void TCustomDiagramLine::AnchorChanged(TLinkPoint* linkPoint) {
    // Only gaining an anchor moves the line; a link point left without an anchor keeps its place.
    if (linkPoint && linkPoint->AnchorLink()) UpdateAnchoredEnds();
}

void TCustomDiagramLine::AnchorUpdated(TLinkPoint*, int) {
    // Whatever the action was, the ends follow their anchors again.
    UpdateAnchoredEnds();
}

void TCustomDiagramLine::DetachUnselectedAnchors() {
    // With sticky ends the base detaching is skipped, so the anchors survive a move that left the
    // anchored element in place.
    if (!stickyEnds_) TDiagramControl::DetachUnselectedAnchors();
}

void TCustomDiagramLine::MoveBy(int dx, int dy) {
    // A zero move returns without touching the handles, so no change is reported.
    if (dx == 0 && dy == 0) return;
    // The handles are told once all of them moved: what follows the line
    // may rebuild its handles, and none may go while they are walked.
    TStretchHandles& handles = *Handles();
    inUpdate(handles, [&] {
        for (int i = 0; i < handles.Count(); ++i) {
            TStretchHandle* h = handles.Items(i);
            h->SetOrX(h->OrX() + dx);
            h->SetOrY(h->OrY() + dy);
        }
    });
}

void TCustomDiagramLine::GetBoundsRect(TRect& rect) {
    // Without handles the path would be empty and the bounds inside out,
    // which the canvas's grown extents would overflow.
    EnsureHandles();
    UpdatePoints(Handles());
    // Starts inside out so the first path point sets all four sides; e.g. points (10,20) and
    // (50,5) give Left 10, Top 5, Right 50, Bottom 20.
    rect = Rect(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
    for (TPointX p : pathPoints_) {
        const int x = int(Round(p.X)), y = int(Round(p.Y));
        rect.Left = std::min(rect.Left, x);
        rect.Top = std::min(rect.Top, y);
        rect.Right = std::max(rect.Right, x);
        rect.Bottom = std::max(rect.Bottom, y);
    }
    // An empty path falls back to the normalised box of the first and last handles.
    if (pathPoints_.empty()) {
        const TPoint a = handlePosition(firstHandle(Handles()));
        const TPoint b = handlePosition(lastHandle(Handles()));
        rect = NormalRect(a.X, a.Y, b.X, b.Y);
    }
}

bool TCustomDiagramLine::HitTest(TPoint p) {
    // A path with fewer than two points has no segment, so nothing hits.
    constexpr int tolerance = 5;
    UpdatePoints(Handles());
    for (size_t i = 1; i < pathPoints_.size(); ++i) {
        const TPointX a = pathPoints_[i - 1], b = pathPoints_[i];
        bool near;
        // Exactly equal coordinates pick the vertical or horizontal tests; any other segment uses
        // the general distance-to-line test.
        if (a.X == b.X)
            near = PointNearVertSegment(p, tolerance, a.X, a.Y, b.Y);
        else if (a.Y == b.Y)
            near = PointNearHorzSegment(p, tolerance, a.Y, a.X, b.X);
        else
            near = PointNearLine(p, tolerance, a.X, a.Y, b.X, b.Y);
        if (near) return true;
    }
    return false;
}

// --- text cells ----------------------------------------------------------------

void TCustomDiagramLine::ArrangeTextCells() {
    // The path is recomputed first, because the cells are placed from pathPoints_.
    UpdatePoints(Handles());
    TTextCells* cells = TextCells();
    // Adding, deleting and placing all sit in one update of the cell collection.
    inUpdate(*cells, [&] { arrangeCells(*cells); });
}

void TCustomDiagramLine::arrangeCells(TTextCells& cells) {
    auto addCell = [&cells] {
        TTextCell* c = cells.Add();
        c->SetVertAlign(vaCenter);
        c->SetWordWrap(true);
        c->SetAngle(0);
        c->SetRotateFont(true);
        return c;
    };
    if (cellLayout_ == 0) {
        // One cell per segment; an empty or one-point path wants none.
        const int wanted = std::max(0, int(pathPoints_.size()) - 1);
        // Cells are added or removed only at the end, so earlier cells keep their settings.
        while (cells.Count() < wanted)
            addCell();
        while (cells.Count() > wanted)
            cells.Delete(cells.Count() - 1);
        for (int i = 0; i < wanted; ++i) {
            const TPoint a = RoundFloatPoint(pathPoints_[size_t(i)]);
            const TPoint b = RoundFloatPoint(pathPoints_[size_t(i) + 1]);
            TRect r = NormalRect(a.X, a.Y, b.X, b.Y);
            // Grown evenly to at least 200 wide and 30 high, with integer halves: a 101-wide
            // segment grows 49 per side, to 199.
            if (r.Width() < 200) InflateRect(r, (200 - r.Width()) / 2, 0);
            if (r.Height() < 30) InflateRect(r, 0, (30 - r.Height()) / 2);
            cells.Items(i)->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        }
        return;
    }
    // Any other layout keeps a single cell, the first, placed at the path's middle and not
    // clipped.
    while (cells.Count() > 1)
        cells.Delete(cells.Count() - 1);
    if (cells.Count() == 0) addCell();
    placeCentreCell(cells.Items(0));
    cells.Items(0)->SetClip(false);
}

void TCustomDiagramLine::placeCentreCell(TTextCell* cell) {
    // With no segment the cell keeps its bounds.
    if (pathPoints_.size() < 2) return;
    long double total = 0;
    for (size_t i = 1; i < pathPoints_.size(); ++i)
        total += Distance(pathPoints_[i - 1].X, pathPoints_[i - 1].Y, pathPoints_[i].X,
                          pathPoints_[i].Y);
    // Walks the segments until the length covered reaches half the total; rest is the distance
    // still to go into that segment from its start.
    const long double half = total / 2;
    long double walked = 0, rest = 0;
    size_t i = 1;
    // E.g. (0,0),(30,0),(30,40): total 70, half 35; the first segment covers 30, so the second is
    // chosen with rest 5.
    for (; i < pathPoints_.size(); ++i) {
        rest = half - walked;
        walked += Distance(pathPoints_[i - 1].X, pathPoints_[i - 1].Y, pathPoints_[i].X,
                           pathPoints_[i].Y);
        if (walked >= half) break;
    }
    // If rounding leaves walked below half after the last segment, the last segment is used.
    i = std::min(i, pathPoints_.size() - 1);
    const TPointX p0 = pathPoints_[i - 1], p1 = pathPoints_[i];
    const long double theta = VectorAngle(p0.X, p0.Y, p1.X, p1.Y);
    const long double side = theta + std::numbers::pi_v<long double> / 2;
    TPoint m =
        Point(int(Round(p0.X - rest * std::cos(theta))), int(Round(p0.Y + rest * std::sin(theta))));
    // Shifted 10 units off the path, perpendicular to the segment.
    m.X += int(-Round(10 * std::cos(side)));
    m.Y += int(Round(10 * std::sin(side)));
    // A 20 by 20 box about that point, grown to 300 wide and 100 high toward the cell's alignment:
    // left-justified grows 280 to the right, centred 140 per side.
    TRect r = Rect(m.X - 10, m.Y - 10, m.X + 10, m.Y + 10);
    if (r.Width() < 300) {
        const int grow = 300 - r.Width();
        switch (cell->Alignment()) {
        case taLeftJustify:
            r.Right += grow;
            break;
        case taRightJustify:
            r.Left -= grow;
            break;
        case taCenter:
            InflateRect(r, grow / 2, 0);
            break;
        }
    }
    if (r.Height() < 100) {
        const int grow = 100 - r.Height();
        switch (cell->VertAlign()) {
        case vaTop:
            r.Bottom += grow;
            break;
        case vaBottom:
            r.Top -= grow;
            break;
        case vaCenter:
            InflateRect(r, 0, grow / 2);
            break;
        }
    }
    cell->SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

// --- canvas membership and streaming ------------------------------------------------

void TCustomDiagramLine::DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) {
    if (oldDiagram) {
        // Off the canvas's lists whatever a handler told of the release
        // throws.
        ScopeExit off([this, oldDiagram] { oldDiagram->RemoveLink(this); });
        UpdateAnchoredLinks(1);
    }
    // The base change runs before the new diagram hears of the line.
    TDiagramControl::DiagramChanged(oldDiagram, newDiagram);
    // Last: the handler told of it may free the line.
    if (newDiagram) newDiagram->AddLink(this);
}

void TCustomDiagramLine::DefineProperties(TFiler& filer) {
    TDiagramControl::DefineProperties(filer);
    // Handles and link points are streamed as collections, beside the published properties.
    filer.DefineCollectionProperty("Handles", *Handles(), true);
    filer.DefineCollectionProperty("LinkPoints", *LinkPoints(), true);
}

void TCustomDiagramLine::Loaded() {
    TDiagramControl::Loaded();
    // The stream replaces the end link points by plain ones: they are still
    // this line's ends and are never drawn as link-point marks.
    EnsureLinkPoints();
    LinkPoints()->Items(0)->SetIsLineEnd(true);
    LinkPoints()->Items(1)->SetIsLineEnd(true);
    // A routed line gets its streamed directions back on its end handles before its cells are
    // arranged and its ends follow.
    if (lineStyle_ == lsSideLine) recordStreamedOrientations();
    // The cells lie along the handles as they stand once all is read: a page
    // without handles, or with its cells after them, opens as it saves.
    ArrangeTextCells();
    UpdateAnchoredEnds();
}

// --- drag steps ------------------------------------------------------------------

void TCustomDiagramLine::StartMove() {
    // The drag works on a copy; the line's own handles stay untouched until the apply step.
    pendingHandles_->Clear();
    pendingHandles_->Assign(Handles());
}

// As for a move: the drag starts from a copy of the handles as they are.
void TCustomDiagramLine::StartHandleDrag() {
    pendingHandles_->Clear();
    pendingHandles_->Assign(Handles());
}

void TCustomDiagramLine::UpdateMove(TControlMoveInfo& info) {
    // Erase leaves the copy as last built, so the outline drawn before is drawn again, which
    // removes it.
    if (info.Mode != dmErase) {
        EnsureLinkPoints();
        TLinkPoint* source = LinkPoints()->Items(0);
        TLinkPoint* target = LinkPoints()->Items(1);
        TLineEnds ends;
        ends.Mode = lmMove;
        ends.SourceAnchor = anchorIfSelected(source);
        ends.TargetAnchor = anchorIfSelected(target);
        EnsureHandles();
        ends.Delta = info.Delta;
        // Both ends shift by the drag's offset from the handles as they stand, not from the last
        // copy.
        ends.SourcePoint = AddPoints(handlePosition(firstHandle(Handles())), ends.Delta);
        ends.TargetPoint = AddPoints(handlePosition(lastHandle(Handles())), ends.Delta);
        // When the link being dragged is one of this line's ends and it snaps to a link point,
        // that end sits on the snapped point.
        if (info.MovingLink && info.AnchorLink && info.MovingLink->DControl() == this) {
            if (info.MovingLink == source) {
                ends.SourceAnchor = info.AnchorLink;
                ends.SourcePoint = linkPointPosition(info.AnchorLink);
            } else if (info.MovingLink == target) {
                ends.TargetAnchor = info.AnchorLink;
                ends.TargetPoint = linkPointPosition(info.AnchorLink);
            }
        }
        pendingHandles_->Assign(Handles());
        BuildHandles(pendingHandles_.get(), ends);
    }
    if (info.Mode == dmErase || info.Mode == dmDraw) {
        if (info.Canvas) DrawDragOutline(*info.Canvas, pendingHandles_.get());
    } else if (info.Mode == dmApply) {
        // Applying copies the built handles; anchors are not set here.
        Handles()->Assign(pendingHandles_.get());
        if (lineStyle_ == lsSideLine) TakeEndOrientations();
    }
}

void TCustomDiagramLine::UpdateHandleDrag(THandleDragInfo& info) {
    if (info.Mode != dmErase) {
        TLineEnds ends = currentEnds(lmHandleDrag);
        // A dragged end takes the offered anchor, which may be null, and sits on it, or else
        // shifts by the offset; an inner handle leaves both ends as they are.
        if (info.Handle == firstHandle(Handles())) {
            ends.SourceAnchor = info.AnchorLink;
            ends.SourcePoint = info.AnchorLink ? linkPointPosition(info.AnchorLink)
                                               : AddPoints(ends.SourcePoint, info.Delta);
        } else if (info.Handle == lastHandle(Handles())) {
            ends.TargetAnchor = info.AnchorLink;
            ends.TargetPoint = info.AnchorLink ? linkPointPosition(info.AnchorLink)
                                               : AddPoints(ends.TargetPoint, info.Delta);
        }
        pendingHandles_->Assign(Handles());
        // The dragged handle and offset tell the style builders which inner handle moves, and by
        // how much.
        ends.DragHandle = info.Handle;
        ends.Delta = info.Delta;
        BuildHandles(pendingHandles_.get(), ends);
    }
    if (info.Mode == dmErase || info.Mode == dmDraw) {
        if (info.Canvas) DrawDragOutline(*info.Canvas, pendingHandles_.get());
    } else if (info.Mode == dmApply) {
        // Looked up before the handles are replaced, since it compares info.Handle by pointer with
        // the current first and last handles.
        TLinkPoint* lp = HandleLinkPoint(info.Handle);
        Handles()->Assign(pendingHandles_.get());
        if (lp) lp->AnchorTo(info.AnchorLink);
        if (lineStyle_ == lsSideLine) TakeEndOrientations();
    }
}

void TCustomDiagramLine::UpdateInsert(TInsertInfo& info) {
    TLineEnds ends;
    ends.SourcePoint = info.StartPoint;
    ends.TargetPoint = info.EndPoint;
    ends.SourceAnchor = info.StartLink;
    ends.TargetAnchor = info.EndLink;
    ends.Mode = lmInsert;
    switch (info.Mode) {
    case dmDraw:
        // Drawing builds the copy from the insert's ends, maps it to client pixels and falls
        // through to draw it; erase redraws the last copy to remove it.
        pendingHandles_->Assign(Handles());
        BuildHandles(pendingHandles_.get(), ends);
        if (info.Diagram) MapHandlesToClient(pendingHandles_.get(), info.Diagram);
        [[fallthrough]];
    case dmErase:
        if (info.Canvas) DrawDragOutline(*info.Canvas, pendingHandles_.get());
        break;
    case dmApply:
        // A short drag gives a line of the constructor's default extent, 100 by 50, from the start
        // point.
        if (info.SmallDrag) ends.TargetPoint = AddPoints(ends.SourcePoint, Point(100, 50));
        // The applied handles stay in diagram units: unlike the drawn copy, they are not mapped to
        // client pixels.
        BuildHandles(Handles(), ends);
        EnsureLinkPoints();
        LinkPoints()->Items(0)->AnchorTo(info.StartLink);
        LinkPoints()->Items(1)->AnchorTo(info.EndLink);
        if (lineStyle_ == lsSideLine) TakeEndOrientations();
        break;
    default:
        break;
    }
}

void TCustomDiagramLine::MapHandlesToClient(TStretchHandles* handles, TDiagram* diagram) {
    for (int i = 0; i < handles->Count(); ++i) {
        TStretchHandle* h = handles->Items(i);
        // Each handle is rounded, converted and written back in place.
        const TPoint p = diagram->CanvasToClient(Point(int(Round(h->OrX())), int(Round(h->OrY()))));
        h->SetOrX(p.X);
        h->SetOrY(p.Y);
    }
}
