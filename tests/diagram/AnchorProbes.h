#pragma once
// Probes for pages of anchored lines: where the ends stand against their
// anchors, and blocks and joins that say when their bounds changed.
#include <functional>
#include <string>

#include "diagram/Diagram.h"
#include "diagram/LineJoin.h"

inline std::string Text(TPoint p) {
    return std::to_string(p.X) + "," + std::to_string(p.Y);
}

inline TPoint At(TLinkPoint* p) {
    TPoint q;
    p->GetPosition(q);
    return q;
}

// Every line end anchored away from the point it hangs on; empty when all
// are in place.
inline std::string OffAnchors(TDiagram& d) {
    std::string out;
    for (int i = 0; i < d.DControlCount(); ++i) {
        auto* l = dynamic_cast<TCustomDiagramLine*>(d.GetDControl(i));
        if (!l) continue;
        for (int k = 0; k < l->LinkPoints()->Count(); ++k) {
            TLinkPoint* p = l->LinkPoints()->Items(k);
            if (TLinkPoint* a = p->AnchorLink(); a && At(p) != At(a))
                out += " " + l->Name() + "." + std::to_string(k) + " at " + Text(At(p)) +
                       ", its anchor at " + Text(At(a));
        }
    }
    return out;
}

// A block, or a join, that says when its bounds changed.
template <class Base> class TProbe : public Base {
public:
    std::function<void(TDiagramControl*)> afterBounds;
    void AfterBoundsChanged() override {
        if (afterBounds) afterBounds(this);
    }
};
using TProbeBlock = TProbe<TDiagramBlock>;

class TProbeJoin : public TProbe<TDiagramLineJoin> {
public:
    // Runs each time the join follows its anchor, while the lines follow.
    std::function<void()> followed;
    void AnchorUpdated(TLinkPoint* p, int action) override {
        TProbe<TDiagramLineJoin>::AnchorUpdated(p, action);
        if (followed) followed();
    }
};
