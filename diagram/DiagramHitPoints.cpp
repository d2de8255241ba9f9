// The canvas's hit tests of handles and link points, and whether a line end
// may anchor to a link point.
#include <cstdlib>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GroupBlock.h"

namespace {
bool within(TPoint a, TPoint b, int tolerance) {
    return std::abs(a.X - b.X) <= tolerance && std::abs(a.Y - b.Y) <= tolerance;
}
} // namespace

// Handles are searched within 5 client pixels; scaled turns that into diagram units by dividing by
// the zoom, so 10 at zoom 0.5. The group selection's own handles win over its members, then
// selected drawable controls are tried in list order. A point over a ruler finds no handle.
TStretchHandle* TDiagram::FindHandleAt(TPoint p, bool scaled) {
    if (RulerAt(CanvasToClient(p))) return nullptr;
    const int tolerance = scaled ? int(Round(5 / GetZoomFactor())) : 5;
    auto findIn = [&](TDiagramControl* c) { return c->HandleAt(p, tolerance); };
    if (IsGroupSelection())
        if (TStretchHandle* h = findIn(selectionBlock_.get())) return h;
    for (int i = 0; i < controls_.Count(); ++i) {
        TDiagramControl* c = controls_[i];
        if (!c->IsSelected() || !c->IsDrawable()) continue;
        if (TStretchHandle* h = findIn(c)) return h;
    }
    return nullptr;
}

// blocks_ is tried before controls_, each from its end back, and the first visible link point
// within 5 units on both axes wins. This tolerance does not follow the zoom.
TLinkPoint* TDiagram::FindLinkPointAt(TPoint p, TDiagramControl* exclude, bool acceptingOnly,
                                      bool collapsibleOnly, bool skipSelected) {
    if (RulerAt(CanvasToClient(p))) return nullptr;
    auto tryControl = [&](TDiagramControl* c) -> TLinkPoint* {
        if (c == exclude || (skipSelected && c->IsSelected()) || !c->IsDrawable()) return nullptr;
        for (int i = 0; i < c->LinkPoints()->Count(); ++i) {
            TLinkPoint* lp = c->LinkPoints()->Items(i);
            if (!lp->Visible() || (collapsibleOnly && !lp->CanCollapse())) continue;
            if (acceptingOnly && !lp->AcceptsAnchor()) continue;
            TPoint lpp;
            lp->GetPosition(lpp);
            if (within(lpp, p, 5)) return lp;
        }
        return nullptr;
    };
    for (int i = blocks_.Count() - 1; i >= 0; --i)
        if (TLinkPoint* lp = tryControl(blocks_[i])) return lp;
    for (int i = controls_.Count() - 1; i >= 0; --i)
        if (TLinkPoint* lp = tryControl(controls_[i])) return lp;
    return nullptr;
}

bool TDiagram::AcceptAnchor(TLinkPoint* linkPoint, TLinkPoint* anchor) {
    bool accept = true;
    // With either link point missing, the anchor is accepted without asking OnAcceptAnchor.
    if (!linkPoint || !anchor) return accept;
    // Only a line's ends are limited by the anchor's constraint; for any other control the handler
    // alone decides, starting from true.
    if (dynamic_cast<TCustomDiagramLine*>(linkPoint->DControl())) {
        // A line's link point 0 is its source end, 1 its target end.
        switch (anchor->LinkConstraint()) {
        case lcSourceOnly:
            accept = linkPoint->Index() == 0;
            break;
        case lcTargetOnly:
            accept = linkPoint->Index() == 1;
            break;
        case lcNone:
            accept = false;
            break;
        case lcAll:
            break;
        }
    }
    if (OnAcceptAnchor) OnAcceptAnchor(this, linkPoint, anchor, accept);
    return accept;
}

void TDiagram::ToggleLinkPointCollapsed(TLinkPoint* linkPoint) {
    // A link point that cannot collapse, or a null one, is left as it is.
    if (linkPoint && linkPoint->CanCollapse()) linkPoint->SetCollapsed(!linkPoint->Collapsed());
}
