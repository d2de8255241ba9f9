#pragma once
// The line join: a small invisible block with one link point in its middle,
// where lines meet. Its link point may hang on another element's link point;
// the join then follows that element, and the lines on the join follow it.
#include "diagram/DiagramBlock.h"

class TDiagramLineJoin : public TCustomDiagramBlock {
    PLATFORM_CLASS(TDiagramLineJoin)
    TDiagramLineJoin();

    // Views of link point 0: Anchor and AnchorIndex through its setters,
    // Orientation stored directly.
    TDiagramControl* Anchor() const;
    void SetAnchor(TDiagramControl* value);
    int AnchorIndex() const;
    void SetAnchorIndex(int value);
    TAnchorOrientation Orientation() const;
    void SetOrientation(TAnchorOrientation value);
    // Where the anchor's link point stood when last taken as the reference.
    TPoint AnchorPosition() const { return anchorPosition_; }

    // A point where lines meet: turned it would stand the same, and a page
    // keeps no angle for it, so a turn by code would not read back.
    bool KeepsAngle() const override { return false; }

    void AnchorChanged(TLinkPoint* linkPoint) override;
    void AnchorUpdated(TLinkPoint* linkPoint, int action) override;

protected:
    void BoundsChanged(const TRect& oldRect, const TRect& newRect) override;

private:
    TLinkPoint* joint() const;
    unsigned currentStep() const;
    // Puts the join where it sits relative to its anchor.
    void placeOnAnchor(TPoint anchor);

    TPoint anchorPosition_{0, 0};
    // Where the join's link point sits relative to its anchor's. A move of
    // the join alone changes it; a move of both in one move step of the
    // canvas does not, whichever of the two moves first.
    TPoint offset_{0, 0};
    // The join's own moves in step ownStep_, taken into offset_ for now and
    // taken back if the anchor turns out to move in the same step.
    TPoint ownMove_{0, 0};
    unsigned ownStep_ = 0;
    unsigned anchorStep_ = 0;
    bool following_ = false;
};
