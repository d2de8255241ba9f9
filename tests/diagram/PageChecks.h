#pragma once
// What the handler tests check of a page after an operation: the canvas
// lists only what is on it, and every anchored end sits on its anchor.
#include <gtest/gtest.h>

#include "diagram/Diagram.h"

inline bool OnPage(TDiagram& d, const TDiagramControl* c) {
    for (int i = 0; i < d.DControlCount(); ++i)
        if (d.GetDControl(i) == c) return true;
    return false;
}

// Whether every control the canvas lists is on it.
inline bool ListsOnlyItsOwn(TDiagram& d) {
    for (int i = 0; i < d.DControlCount(); ++i)
        if (d.GetDControl(i)->Diagram() != &d) return false;
    return true;
}

// Every anchored end of the page lies on its anchor, and every anchor it
// names is on the page.
inline void ExpectEndsOnAnchors(TDiagram& d) {
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        for (int k = 0; k < c->LinkPoints()->Count(); ++k) {
            TLinkPoint* p = c->LinkPoints()->Items(k);
            if (p->Anchor()) {
                EXPECT_TRUE(OnPage(d, p->Anchor())) << c->Name() << "." << k;
            }
            TLinkPoint* anchor = p->AnchorLink();
            if (!anchor) continue;
            TPoint at, on;
            p->GetPosition(at);
            anchor->GetPosition(on);
            EXPECT_EQ(at, on) << c->Name() << "." << k << " on " << anchor->DControl()->Name();
        }
    }
}
