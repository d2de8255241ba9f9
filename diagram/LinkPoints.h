#pragma once
// Link points: the places on an element where lines connect, and the
// anchoring between a line end and a block's point.
#include <vector>

#include "diagram/DiagramUtils.h"
#include "platform/Components.h"

class TDiagramControl;

enum TAnchorOrientation { aoNone, aoHorz, aoVert, aoUp, aoDown, aoLeft, aoRight };
enum TLinkConstraint { lcAll, lcSourceOnly, lcTargetOnly, lcNone };
extern const TEnumInfo AnchorOrientationInfo, LinkConstraintInfo;

class TLinkPoint : public TCollectionItem {
    PLATFORM_CLASS(TLinkPoint)
    TLinkPoint() = default;
    ~TLinkPoint() override;
    void Assign(const TPersistent* source) override;

    double OrX() const { return orX_; }
    void SetOrX(double v) { orX_ = v; }
    double OrY() const { return orY_; }
    void SetOrY(double v) { orY_ = v; }
    void SetOrPoint(TPointX p);
    int AnchorIndex() const { return anchorIndex_; }
    void SetAnchorIndex(int value);
    TDiagramControl* Anchor() const { return anchor_; }
    void SetAnchor(TDiagramControl* value);
    void AnchorTo(TLinkPoint* target);
    TLinkPoint* AnchorLink() const;
    TAnchorOrientation Orientation() const { return orientation_; }
    void SetOrientation(TAnchorOrientation v) { orientation_ = v; }
    TAnchorOrientation RotatedOrientation() const;
    bool Collapsable() const { return collapsable_; }
    void SetCollapsable(bool v) { collapsable_ = v; }
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool value);
    bool CanCollapse() const;
    TLinkConstraint LinkConstraint() const { return linkConstraint_; }
    void SetLinkConstraint(TLinkConstraint v) { linkConstraint_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    bool CanLink() const { return canLink_; }
    void SetCanLink(bool v) { canLink_ = v; }
    bool AcceptsAnchor() const { return acceptsAnchor_; }
    void SetAcceptsAnchor(bool v) { acceptsAnchor_ = v; }
    bool IsLineEnd() const { return isLineEnd_; }
    void SetIsLineEnd(bool v) { isLineEnd_ = v; }
    bool SnapsOnMove() const { return snapsOnMove_; }
    void SetSnapsOnMove(bool v) { snapsOnMove_ = v; }

    int AnchoredCount() const { return int(anchoredBy_.size()); }
    TLinkPoint* AnchoredLink(int i) const { return anchoredBy_.at(size_t(i)); }
    void AnchorMoved(int action);
    TDiagramControl* DControl() const;
    void GetPosition(TPoint& p) const;
    int DrawStyle() const;

private:
    friend class TLinkPoints;
    friend class TDiagramControl;
    // Leaves the target's list and releases every point anchored here, so
    // none keeps a pointer to this one once it is gone.
    void release();
    // A point whose Anchor names an element but whose AnchorIndex names
    // none of its link points is in no AnchoredBy list; it is listed with
    // the element instead (TDiagramControl::looseAnchored_), which lets it
    // go before it leaves its canvas or is freed. Called around every
    // change of the anchor or the index.
    void unlistLoose();
    void listIfLoose();
    // Says that the point left the element left and joined the element
    // joined (each null if not), then lets its own element lay itself out
    // again.
    void anchorChanged(TDiagramControl* left, TDiagramControl* joined, bool unlessDestroying);
    double orX_ = 0, orY_ = 0;
    int anchorIndex_ = -1;
    TDiagramControl* anchor_ = nullptr;
    TAnchorOrientation orientation_ = aoNone;
    std::vector<TLinkPoint*> anchoredBy_;
    bool collapsable_ = false, collapsed_ = false;
    TLinkConstraint linkConstraint_ = lcAll;
    bool visible_ = true, canLink_ = false, acceptsAnchor_ = true, isLineEnd_ = false,
         snapsOnMove_ = false;
    bool released_ = false;
    bool listedLoose_ = false;
};

class TLinkPoints : public TCollection {
public:
    explicit TLinkPoints(TDiagramControl* element);
    ~TLinkPoints() override;
    TDiagramControl* DControl() const { return element_; }
    TLinkPoint* Add() { return static_cast<TLinkPoint*>(TCollection::Add()); }
    TLinkPoint* AddLinkPoint(double orX, double orY, TAnchorOrientation orientation = aoNone);
    TLinkPoint* Items(int i) const { return ItemAs<TLinkPoint>(i); }
    // Every point leaves its target and lets go of the points anchored to
    // it; the element calls it while it is still whole, before freeing them.
    void ReleaseAll();

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    TDiagramControl* element_;
};
