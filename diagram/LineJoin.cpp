/*
 * Implements a 20-unit join block whose single link point can follow an anchor's link point at a
 * fixed offset. The accessors forward to link point 0 and fall back to null, -1 or aoNone when it
 * is gone. AnchorChanged takes a fresh reference and offset, AnchorUpdated moves the join to
 * anchor plus offset, and BoundsChanged adds the join's own moves to the offset. The canvas's move
 * step links the two, so a join and its anchor moved in one step keep their offset.
 */
#include "diagram/LineJoin.h"

#include "diagram/DiagramCanvas.h"
#include "diagram/GroupBlock.h"
#include "diagram/LinkPoints.h"
#include "platform/Properties.h"
#include "platform/ScopeExit.h"

const TClass& TDiagramLineJoin::StaticClass() {
    using T = TDiagramLineJoin;
    static const TClass c =
        DescribeClass<T>("TDiagramLineJoin", &TCustomDiagramBlock::StaticClass(), [](auto& p) {
            p.Object("Brush", &T::Brush);
            p.Object("SelBrush", &T::SelBrush);
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
            p.Mapped("SelColor", ColorIdents, &T::SelColor, &T::SetSelColor);
            p.Object("Pen", &T::Pen);
            p.Component("Anchor", &T::Anchor, &T::SetAnchor);
            p.Integer("AnchorIndex", &T::AnchorIndex, &T::SetAnchorIndex);
            p.Enum("Orientation", AnchorOrientationInfo, &T::Orientation, &T::SetOrientation);
        });
    return c;
}

TDiagramLineJoin::TDiagramLineJoin() {
    SetRestrictions(TControlRestrictions{crNoResize, crNoRotation, crNoEdit});
    SetWidth(20);
    SetHeight(20);
    Drawer().DesignRect = Rect(0, 0, 20, 20);
    UpdateHandles();
    // The single link point sits at the block's centre, and joint() expects it to be item 0.
    LinkPoints()->AddLinkPoint(10, 10, aoNone);
}

TLinkPoint* TDiagramLineJoin::joint() const {
    return LinkPoints()->Count() > 0 ? LinkPoints()->Items(0) : nullptr;
}

TDiagramControl* TDiagramLineJoin::Anchor() const {
    return joint() ? joint()->Anchor() : nullptr;
}

void TDiagramLineJoin::SetAnchor(TDiagramControl* value) {
    if (TLinkPoint* p = joint()) p->SetAnchor(value);
}

int TDiagramLineJoin::AnchorIndex() const {
    return joint() ? joint()->AnchorIndex() : -1;
}

void TDiagramLineJoin::SetAnchorIndex(int value) {
    if (TLinkPoint* p = joint()) p->SetAnchorIndex(value);
}

TAnchorOrientation TDiagramLineJoin::Orientation() const {
    return joint() ? joint()->Orientation() : aoNone;
}

void TDiagramLineJoin::SetOrientation(TAnchorOrientation value) {
    if (TLinkPoint* p = joint()) p->SetOrientation(value);
}

unsigned TDiagramLineJoin::currentStep() const {
    // 0 means no move step, which turns off the same-step bookkeeping.
    return Diagram() ? Diagram()->MoveStep() : 0;
}

void TDiagramLineJoin::AnchorChanged(TLinkPoint* linkPoint) {
    TLinkPoint* a = linkPoint ? linkPoint->AnchorLink() : nullptr;
    if (!a) return;
    a->GetPosition(anchorPosition_);
    TPoint p;
    linkPoint->GetPosition(p);
    // The offset is recomputed from where both points stand now, and any pending same-step move is
    // dropped.
    offset_ = Point(p.X - anchorPosition_.X, p.Y - anchorPosition_.Y);
    ownMove_ = Point(0, 0);
    ownStep_ = anchorStep_ = 0;
}

void TDiagramLineJoin::AnchorUpdated(TLinkPoint* linkPoint, int) {
    // An anchor that went away has released the point already: nothing moves.
    TLinkPoint* a = linkPoint ? linkPoint->AnchorLink() : nullptr;
    if (!a) return;
    TPoint p;
    a->GetPosition(p);
    if (p.X != anchorPosition_.X || p.Y != anchorPosition_.Y) {
        const unsigned step = currentStep();
        // Example in step 5: the join moved (3,0) first, so offset_ grew by 3. The anchor now
        // moves (3,0) too, so the 3 is taken back and placeOnAnchor finds nothing to move.
        if (step != 0 && ownStep_ == step) {
            // The join moved earlier in this step: it moved with its anchor.
            offset_.X -= ownMove_.X;
            offset_.Y -= ownMove_.Y;
        }
        ownMove_ = Point(0, 0);
        ownStep_ = 0;
        anchorStep_ = step;
        anchorPosition_ = p;
    }
    // This runs even when the anchor has not moved, which pulls the join back to anchor plus
    // offset.
    placeOnAnchor(p);
}

void TDiagramLineJoin::placeOnAnchor(TPoint anchor) {
    TLinkPoint* j = joint();
    if (!j) return;
    TPoint p;
    j->GetPosition(p);
    const int dx = anchor.X + offset_.X - p.X, dy = anchor.Y + offset_.Y - p.Y;
    if (dx == 0 && dy == 0) return;
    {
        // following_ makes the BoundsChanged caused by this MoveBy leave offset_ alone.
        TemporaryChange<bool> follow(following_, true);
        MoveBy(dx, dy);
    }
    if (auto* group = dynamic_cast<TGroupBlock*>(ParentGroup())) group->MemberFollowed();
}

void TDiagramLineJoin::BoundsChanged(const TRect& oldRect, const TRect& newRect) {
    // A handler told of the move may free the join.
    TFreeWatch watch{this};
    TCustomDiagramBlock::BoundsChanged(oldRect, newRect);
    if (watch.Freed(this)) return;
    TLinkPoint* j = joint();
    TLinkPoint* a = j ? j->AnchorLink() : nullptr;
    // Bounds set while loading leave the offset as it is.
    if (following_ || !a || ComponentState().Contains(csLoading)) return;
    const int dx = newRect.Left - oldRect.Left, dy = newRect.Top - oldRect.Top;
    if (dx == 0 && dy == 0) return;
    const unsigned step = currentStep();
    // The other order in step 5: the anchor moved first and carried the join, so the join's own
    // (3,0) is undone by putting it back on anchor plus offset.
    if (step != 0 && anchorStep_ == step) {
        // The anchor has moved in this step already: the join goes with it.
        TPoint p;
        a->GetPosition(p);
        placeOnAnchor(p);
        return;
    }
    offset_.X += dx;
    offset_.Y += dy;
    // Without a move step the change to the offset is final.
    if (step == 0) return;
    if (ownStep_ != step) ownMove_ = Point(0, 0);
    ownStep_ = step;
    ownMove_.X += dx;
    ownMove_.Y += dy;
}
