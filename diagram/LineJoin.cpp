#include "diagram/LineJoin.h"

#include "diagram/LinkPoints.h"
#include "platform/Properties.h"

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

void TDiagramLineJoin::AnchorChanged(TLinkPoint* linkPoint) {
    if (TLinkPoint* a = linkPoint ? linkPoint->AnchorLink() : nullptr) a->GetPosition(anchorPosition_);
}

void TDiagramLineJoin::AnchorUpdated(TLinkPoint* linkPoint, int) {
    // FIXME: the join follows by the anchor's displacement, so when it moves
    // in the same step as its anchor (both selected and dragged or nudged, a
    // group carrying both, the page shifted into view) it moves twice and
    // leaves its anchor behind.
    // An anchor that went away has released the point already: nothing moves.
    TLinkPoint* a = linkPoint ? linkPoint->AnchorLink() : nullptr;
    if (!a) return;
    TPoint p;
    a->GetPosition(p);
    const TPoint from = anchorPosition_;
    anchorPosition_ = p;
    MoveBy(p.X - from.X, p.Y - from.Y);
}
