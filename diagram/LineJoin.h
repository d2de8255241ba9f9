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

    void AnchorChanged(TLinkPoint* linkPoint) override;
    void AnchorUpdated(TLinkPoint* linkPoint, int action) override;

private:
    TLinkPoint* joint() const;
    TPoint anchorPosition_{0, 0};
};
