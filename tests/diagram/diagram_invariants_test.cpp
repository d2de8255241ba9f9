/*
 * Randomised test of the canvas's bookkeeping. For each of twenty seeds it runs two hundred random
 * operations on a TTestForm: adding, attaching, detaching, selecting, hiding, layering,
 * reordering, removing and clearing controls. After each operation, checkLists confirms that the
 * control, block, link and selection lists agree with one another and with the controls' flags.
 * Handlers on selection change and control removal check the canvas while it is still changing.
 */
#include "diagram/Diagram.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

#include "DiagramFixtures.h"

namespace {

// What must hold between the canvas's lists and its controls' flags after
// any operation: every block, line and selected control is a listed
// control, none is listed twice, and the selection holds exactly the
// controls whose flag shows.
void checkLists(TDiagram& d, const std::string& step) {
    std::vector<TDiagramControl*> controls;
    for (int i = 0; i < d.DControlCount(); ++i)
        controls.push_back(d.GetDControl(i));
    auto listed = [&](TDiagramControl* c) {
        return std::count(controls.begin(), controls.end(), c) == 1;
    };
    // Each listed control appears once and points back to this canvas.
    for (TDiagramControl* c : controls) {
        ASSERT_TRUE(listed(c)) << step;
        ASSERT_EQ(c->Diagram(), &d) << step;
    }
    std::vector<TDiagramControl*> selection;
    for (int i = 0; i < d.SelectedCount(); ++i)
        selection.push_back(d.GetSelected(i));
    for (TDiagramControl* c : selection) {
        ASSERT_TRUE(listed(c)) << step;
        ASSERT_TRUE(c->SelectedFlag()) << step;
        ASSERT_EQ(std::count(selection.begin(), selection.end(), c), 1) << step;
    }
    // The reverse check: any control reporting itself selected must be in the selection exactly
    // once.
    for (TDiagramControl* c : controls) {
        if (c->IsSelected()) {
            ASSERT_EQ(std::count(selection.begin(), selection.end(), c), 1) << step;
        }
    }
    int blocks = 0, links = 0;
    for (int i = 0; i < d.BlockCount(); ++i)
        ASSERT_TRUE(listed(d.GetBlock(i))) << step;
    for (int i = 0; i < d.LinkCount(); ++i)
        ASSERT_TRUE(listed(d.GetLink(i))) << step;
    // Counting by dynamic type shows the block and link lists hold every block and line, not just
    // some of them.
    for (TDiagramControl* c : controls) {
        if (dynamic_cast<TCustomDiagramBlock*>(c)) ++blocks;
        if (dynamic_cast<TCustomDiagramLine*>(c)) ++links;
    }
    ASSERT_EQ(blocks, d.BlockCount()) << step;
    ASSERT_EQ(links, d.LinkCount()) << step;
}

} // namespace

TEST(DiagramInvariants, ListsAgreeAfterAnySequenceOfOperations) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        // Returns an index in 0..n-1. n must be positive, which is why a control is picked from
        // all only when it is non-empty.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        TTestForm f;
        TDiagram& d = *f.diagram;
        // Handlers that read the canvas while it changes must see it whole.
        d.OnSelectionChanged = [&](TObject*) { checkLists(d, "in OnSelectionChanged"); };
        // By the time a removal is announced, the removed control is already off the list.
        d.OnRemoveDControl = [&](TObject*, TDiagramControl* c) {
            for (int i = 0; i < d.DControlCount(); ++i)
                ASSERT_NE(d.GetDControl(i), c);
        };
        std::vector<TDiagramControl*> all; // owned by the form, attached or not
        for (int step = 0; step < 200; ++step) {
            int op = pick(14);
            // The chosen control may be detached from the canvas, since case 2 can set its diagram
            // to null.
            TDiagramControl* c = all.empty() ? nullptr : all[size_t(pick(int(all.size())))];
            std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                               " op " + std::to_string(op);
            switch (op) {
            case 0:
                all.push_back(f.block(Bounds(pick(300), pick(300), 5 + pick(40), 5 + pick(40))));
                break;
            case 1:
                all.push_back(f.line(
                    {{float(pick(300)), float(pick(300))}, {float(pick(300)), float(pick(300))}}));
                break;
            case 2:
                if (c) c->SetDiagram(pick(2) ? &d : nullptr);
                break;
            case 3:
                if (c) c->SetSelected(pick(3) != 0);
                break;
            case 4:
                if (c) c->SetVisible(pick(3) != 0);
                break;
            case 5:
                if (c) c->SetLayer(pick(3));
                break;
            case 6:
                if (c)
                    c->SetRestrictions(pick(4) ? TControlRestrictions{}
                                               : TControlRestrictions{crNoSelect});
                break;
            case 7:
                if (c) {
                    pick(2) ? d.BringToFront(c) : d.SendToBack(c);
                }
                break;
            case 8:
                if (c) {
                    all.erase(std::find(all.begin(), all.end(), c));
                    // Removes the control from the form and destroys it, after dropping it from
                    // all so it is never picked again.
                    f.RemoveComponent(c).reset();
                }
                break;
            case 9:
                pick(2) ? d.SelectAll() : d.UnselectAll();
                break;
            case 10:
                d.SelectInRect(Bounds(pick(300), pick(300), pick(150), pick(150)));
                break;
            case 11:
                d.SelectNearest(pick(4));
                break;
            case 12:
                pick(2) ? d.BringSelectedToFront() : d.SendSelectedToBack();
                break;
            case 13:
                if (pick(10) == 0) {
                    // Clear happens one time in ten for op 13, so most runs build up many
                    // controls, and all is emptied with it.
                    d.Clear();
                    all.clear();
                } else {
                    d.SetActiveLayers(pick(8));
                }
                break;
            }
            checkLists(d, what);
            // ASSERT failures inside checkLists only leave that function, so the test stops here
            // on the first fatal one.
            if (HasFatalFailure()) return;
        }
    }
}
