// Emptying a shown page: each control's removal fires what it promises, the
// release of each anchor on it before its removal, in the order the page
// holds its controls, and the page is empty and whole afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventLogCanvas.h"

namespace {

using ClearEvents = EventLogCanvas;

// A chain of three lines from one block to another, each line's start on
// the end of the one before; a line from the second block to the first; two
// controls selected.
TEST_F(ClearEvents, EachRemovalFiresWhatItPromisesInPageOrder) {
    TDiagramBlock* first = AddLinkedBlock(f, Rect(40, 40, 100, 100));
    TDiagramBlock* second = AddLinkedBlock(f, Rect(400, 40, 460, 100));
    auto* l1 = AddLine<TDiagramLine>(f, Point(100, 70), Point(160, 150));
    l1->SourceLinkPoint()->AnchorTo(first->LinkPoints()->Items(1));
    auto* l2 = AddLine<TDiagramLine>(f, Point(160, 150), Point(300, 150));
    l2->SourceLinkPoint()->AnchorTo(l1->TargetLinkPoint());
    auto* l3 = AddLine<TDiagramLine>(f, Point(300, 150), Point(400, 70));
    l3->SourceLinkPoint()->AnchorTo(l2->TargetLinkPoint());
    l3->TargetLinkPoint()->AnchorTo(second->LinkPoints()->Items(0));
    auto* back = AddLine<TDiagramLine>(f, Point(460, 70), Point(40, 70));
    back->SourceLinkPoint()->AnchorTo(second->LinkPoints()->Items(1));
    back->TargetLinkPoint()->AnchorTo(first->LinkPoints()->Items(0));
    l2->SetSelected(true);
    second->SetSelected(true);
    watchAll();

    d.Clear();
    EXPECT_EQ(d.DControlCount(), 0);
    EXPECT_EQ(d.SelectedCount(sfAll), 0);

    const std::vector<std::string> expected = {
        "element LinkRemoved DiagramBlock1 DiagramLine4 DiagramLine4.1",
        "element LinkRemoved DiagramBlock1 DiagramLine1 DiagramLine1.0",
        "RemoveDControl DiagramBlock1",
        "Modified",
        "element LinkRemoved DiagramBlock2 DiagramLine3 DiagramLine3.1",
        "element LinkRemoved DiagramBlock2 DiagramLine4 DiagramLine4.0",
        "RemoveDControl DiagramBlock2",
        "Modified",
        "element LinkRemoved DiagramLine1 DiagramLine2 DiagramLine2.0",
        "RemoveDControl DiagramLine1",
        "Modified",
        "element LinkRemoved DiagramLine2 DiagramLine3 DiagramLine3.0",
        "RemoveDControl DiagramLine2",
        "Modified",
        "RemoveDControl DiagramLine3",
        "Modified",
        "RemoveDControl DiagramLine4",
        "Modified",
    };
    EXPECT_EQ(log, expected);
}

} // namespace
