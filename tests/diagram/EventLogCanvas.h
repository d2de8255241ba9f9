#pragma once
// A shown canvas whose events, and its elements' link events, are written
// to the form's log.
#include <string>
#include <vector>

#include "ShownCanvas.h"

struct EventLogCanvas : ShownCanvas {
    std::vector<std::string>& log = f.log;

    std::string name(const TDiagramControl* c) const { return c ? c->Name() : "nil"; }
    std::string point(TLinkPoint* p) const {
        return p ? name(p->DControl()) + "." + std::to_string(p->Index()) : "nil";
    }
    // Every canvas event and every element's link events go into the log.
    void watchAll() {
        f.watch();
        d.OnLinkAdded = [this](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint* p) {
            log.push_back("LinkAdded " + name(c) + " " + name(l) + " " + point(p));
        };
        d.OnLinkRemoved = [this](TObject*, TDiagramControl* c, TCustomDiagramLine* l,
                                 TLinkPoint* p) {
            log.push_back("LinkRemoved " + name(c) + " " + name(l) + " " + point(p));
        };
        for (int i = 0; i < d.DControlCount(); ++i) {
            TDiagramControl* c = d.GetDControl(i);
            c->OnLinkRemoved = [this](TObject* s, TCustomDiagramLine* l, TLinkPoint* p) {
                log.push_back("element LinkRemoved " + name(static_cast<TDiagramControl*>(s)) +
                              " " + name(l) + " " + point(p));
            };
        }
    }
};
