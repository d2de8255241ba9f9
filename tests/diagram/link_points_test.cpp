/*
 * Tests how a line's link points anchor to a block's link points, and what follows from that: the
 * notices sent, index handling, rotation, deletion, release, collapse, copying, hit-testing and
 * anchor constraints. The fixture builds blocks whose points lie along the top edge and two-point
 * lines of class TNotedLine. TNotedLine logs each AnchorChanged or AnchorUpdated callback into its
 * notes. watch hooks a block's and the diagram's link added and removed events into the shared
 * events log, so tests can check the exact order of notices.
 */
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "diagram/Diagram.h"

namespace {

using Log = std::vector<std::string>;

// A line that notes what its link points tell it.
class TNotedLine : public TTestLine {
public:
    // Class metadata chains to TTestLine's, so the diagram's factory can create this type by
    // class; the function-local static is built on the first call only.
    static const TClass& StaticClass() {
        static const TClass c =
            DescribeClass<TNotedLine>("TNotedLine", &TTestLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TNotedLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    // Callbacks in arrival order; tests compare whole sequences, so duplicates or reordering fail
    // them.
    Log notes;
    void AnchorChanged(TLinkPoint* p) override {
        // The index logged is that of this line's own point, not of the point it anchors to.
        notes.push_back("AnchorChanged " + std::to_string(p->Index()));
    }
    void AnchorUpdated(TLinkPoint* p, int action) override {
        // The action value is logged after the index; the tests below expect 0 and 1.
        notes.push_back("AnchorUpdated " + std::to_string(p->Index()) + " " +
                        std::to_string(action));
    }
};

struct LinkFixture : ::testing::Test {
    TTestForm form;
    TDiagram& d = *form.diagram;
    Log events;
    // Places a block at (0,0,100,100) with points at y 0 and x = i*10, so the default three sit at
    // x 0, 10 and 20.
    TTestBlock* block(int points = 3) {
        TTestBlock* b = form.block(Rect(0, 0, 100, 100));
        for (int i = 0; i < points; ++i)
            b->LinkPoints()->AddLinkPoint(i * 10, 0);
        return b;
    }
    TNotedLine* line() {
        // The cast holds because the factory is asked for TNotedLine's class; the two added points
        // become Items(0) and Items(1).
        auto* l = static_cast<TNotedLine*>(d.CreateDControl(TNotedLine::StaticClass(), ""));
        l->SetDiagram(&d);
        l->LinkPoints()->Add();
        l->LinkPoints()->Add();
        return l;
    }
    // Assigning replaces any earlier handlers on the block and on the diagram, so only the latest
    // watch logs.
    void watch(TTestBlock* b) {
        b->OnLinkAdded = [this](TObject*, TCustomDiagramLine*, TLinkPoint*) {
            events.push_back("block+");
        };
        b->OnLinkRemoved = [this](TObject*, TCustomDiagramLine*, TLinkPoint*) {
            events.push_back("block-");
        };
        d.OnLinkAdded = [this](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
            events.push_back("diagram+");
        };
        d.OnLinkRemoved = [this](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
            events.push_back("diagram-");
        };
    }
};

} // namespace

TEST_F(LinkFixture, AnchorToAndIndexChangeNotifyOnceEach) {
    TTestBlock* b = block();
    TNotedLine* l = line();
    watch(b);
    TLinkPoint* end = l->LinkPoints()->Items(0);
    EXPECT_TRUE(end->CanLink());
    EXPECT_TRUE(end->SnapsOnMove());
    // Only the line end may start a link; the block's own points report false.
    EXPECT_FALSE(b->LinkPoints()->Items(0)->CanLink());

    end->AnchorTo(b->LinkPoints()->Items(2));
    // One AnchorTo on one end yields two AnchorChanged notices, both for point 0.
    EXPECT_EQ(l->notes, (Log{"AnchorChanged 0", "AnchorChanged 0"}));
    EXPECT_EQ(events, (Log{"block+", "diagram+"}));
    EXPECT_EQ(end->AnchorLink(), b->LinkPoints()->Items(2));
    EXPECT_EQ(b->LinkPoints()->Items(2)->AnchoredCount(), 1);

    l->notes.clear();
    events.clear();
    end->SetAnchorIndex(0);
    EXPECT_EQ(l->notes, (Log{"AnchorChanged 0"}));
    // Moving to another index first detaches from point 2 (block-, diagram-) and then attaches to
    // point 0, with the block told before the diagram each time.
    EXPECT_EQ(events, (Log{"block-", "diagram-", "block+", "diagram+"}));
    EXPECT_EQ(b->LinkPoints()->Items(2)->AnchoredCount(), 0);
    EXPECT_EQ(b->LinkPoints()->Items(0)->AnchoredLink(0), end);
}

TEST_F(LinkFixture, AnIndexOutsideTheTargetEndsUnanchoredAndInNoList) {
    TTestBlock* b = block(2);
    TNotedLine* l = line();
    TLinkPoint* end = l->LinkPoints()->Items(0);
    // The block has only points 0 and 1, so index 5 is out of range once a target is set.
    end->SetAnchorIndex(5);
    EXPECT_EQ(end->AnchorIndex(), 5); // kept until an anchor names a target
    end->SetAnchor(b);
    // Naming the target resets the index to -1, and neither of the block's points lists the end.
    EXPECT_EQ(end->AnchorIndex(), -1);
    EXPECT_EQ(end->AnchorLink(), nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(b->LinkPoints()->Items(i)->AnchoredCount(), 0);
}

TEST_F(LinkFixture, RotatedOrientationFollowsTheQuarterTurn) {
    TTestBlock* b = block(1);
    TLinkPoint* p = b->LinkPoints()->Items(0);
    p->SetOrientation(aoUp);
    struct Case {
        double angle;
        TAnchorOrientation o;
    } cases[] = {{0, aoUp}, {44, aoUp}, {45, aoRight}, {180, aoDown}, {270, aoLeft}, {315, aoUp}};
    for (const Case& c : cases) {
        b->SetAngle(c.angle);
        EXPECT_EQ(p->RotatedOrientation(), c.o) << c.angle;
    }
    p->SetOrientation(aoHorz);
    b->SetAngle(90);
    // A quarter turn swaps the axis of an axis-only orientation: aoHorz becomes aoVert.
    EXPECT_EQ(p->RotatedOrientation(), aoVert);
}

TEST_F(LinkFixture, FreeingAPointReleasesThePointsAnchoredToIt) {
    TTestBlock* b = block(3);
    TNotedLine* l = line();
    TLinkPoint* end = l->LinkPoints()->Items(1);
    end->AnchorTo(b->LinkPoints()->Items(1));
    TNotedLine* l2 = line();
    l2->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(2));
    l->notes.clear();

    // Deleting point 1 detaches the end anchored to it, and its last notice is index 1 with action
    // 1.
    b->LinkPoints()->Delete(1);
    EXPECT_EQ(end->Anchor(), nullptr);
    EXPECT_EQ(end->AnchorIndex(), -1);
    EXPECT_EQ(l->notes.back(), "AnchorUpdated 1 1");
    // The point after it moved down one place and keeps its line.
    EXPECT_EQ(l2->LinkPoints()->Items(0)->AnchorIndex(), 1);
    // The old point 2 becomes Items(1), and the anchored end's index follows it.
    EXPECT_EQ(l2->LinkPoints()->Items(0)->AnchorLink(), b->LinkPoints()->Items(1));

    // A whole block going away leaves no line pointing at it.
    d.FreeDControl(b);
    // Freeing the whole block clears the anchor of every end still on it.
    EXPECT_EQ(l2->LinkPoints()->Items(0)->Anchor(), nullptr);
}

TEST_F(LinkFixture, UpdateAnchoredLinksReleasesEachLineOnce) {
    TTestBlock* b = block(2);
    TNotedLine* l1 = line();
    TNotedLine* l2 = line();
    l1->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(0));
    l2->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
    l1->notes.clear();
    l2->notes.clear();
    // Action 0 notifies the anchored ends but keeps them anchored; action 1 releases them.
    b->UpdateAnchoredLinks(0);
    EXPECT_EQ(l1->notes, (Log{"AnchorUpdated 0 0"}));
    b->UpdateAnchoredLinks(1);
    EXPECT_EQ(l1->notes.back(), "AnchorUpdated 0 1");
    EXPECT_EQ(l2->notes.back(), "AnchorUpdated 1 1");
    // Counting the matching notices checks that the release reports each end only once.
    EXPECT_EQ(std::count(l2->notes.begin(), l2->notes.end(), "AnchorUpdated 1 1"), 1);
    EXPECT_EQ(l1->LinkPoints()->Items(0)->Anchor(), nullptr);
    EXPECT_EQ(b->LinkPoints()->Items(0)->AnchoredCount(), 0);
}

namespace {
// block a --line--> block b, built for the collapse cases.
struct Chain {
    // Child block reached from the collapsable point, and the line that joins them.
    TTestBlock* block;
    TNotedLine* line;
};
} // namespace

// Two lines hang from one collapsable point, each leading to its own child block.
TEST_F(LinkFixture, CollapseHidesBothBranchesAndExpandRestoresThem) {
    TTestBlock* root = block(1);
    TLinkPoint* node = root->LinkPoints()->Items(0);
    node->SetCollapsable(true);
    std::vector<Chain> branches;
    for (int i = 0; i < 2; ++i) {
        TTestBlock* child = block(1);
        TNotedLine* l = line();
        l->LinkPoints()->Items(0)->AnchorTo(node);
        l->LinkPoints()->Items(1)->AnchorTo(child->LinkPoints()->Items(0));
        branches.push_back({child, l});
    }
    node->SetCollapsed(true);
    EXPECT_TRUE(node->Collapsed());
    for (const Chain& c : branches) {
        EXPECT_TRUE(c.block->Collapsed());
        EXPECT_TRUE(c.line->Collapsed());
    }
    // Collapsing marks what hangs from the point, not the block that owns it.
    EXPECT_FALSE(root->Collapsed());
    node->SetCollapsed(false);
    for (const Chain& c : branches) {
        EXPECT_FALSE(c.block->Collapsed());
        EXPECT_FALSE(c.line->Collapsed());
    }
}

TEST_F(LinkFixture, CollapseChangesNothingOnACycleOrWithNothingHanging) {
    TTestBlock* root = block(2);
    TLinkPoint* node = root->LinkPoints()->Items(0);
    node->SetCollapsable(true);
    // With nothing anchored the request is ignored, and Collapsed stays false.
    node->SetCollapsed(true); // nothing anchored: CanCollapse is false
    EXPECT_FALSE(node->Collapsed());

    TTestBlock* child = block(1);
    TNotedLine* out = line();
    out->LinkPoints()->Items(0)->AnchorTo(node);
    out->LinkPoints()->Items(1)->AnchorTo(child->LinkPoints()->Items(0));
    TNotedLine* back = line();
    back->LinkPoints()->Items(0)->AnchorTo(child->LinkPoints()->Items(0));
    // The back line returns from the child to the root's other point, closing a cycle; collapse is
    // then refused and leaves every member unchanged.
    back->LinkPoints()->Items(1)->AnchorTo(root->LinkPoints()->Items(1));
    node->SetCollapsed(true);
    EXPECT_FALSE(node->Collapsed());
    EXPECT_FALSE(child->Collapsed());
    EXPECT_FALSE(out->Collapsed());
}

TEST_F(LinkFixture, CollapseWalksALongChainWithoutRecursion) {
    TTestBlock* root = block(1);
    TLinkPoint* node = root->LinkPoints()->Items(0);
    node->SetCollapsable(true);
    TLinkPoint* from = node;
    const int length = 400;
    TTestBlock* last = nullptr;
    // Each block takes the incoming line on point 0 and sends the next line from point 1, building
    // a chain 400 links deep.
    for (int i = 0; i < length; ++i) {
        TTestBlock* next = block(2);
        TNotedLine* l = line();
        l->LinkPoints()->Items(0)->AnchorTo(from);
        l->LinkPoints()->Items(1)->AnchorTo(next->LinkPoints()->Items(0));
        from = next->LinkPoints()->Items(1);
        last = next;
    }
    node->SetCollapsed(true);
    // The last block being collapsed shows the walk reached the far end of the chain.
    EXPECT_TRUE(last->Collapsed());
}

TEST_F(LinkFixture, AssignCopiesThePositionOnly) {
    TTestBlock* b = block(2);
    TNotedLine* l = line();
    TLinkPoint* a = b->LinkPoints()->Items(0);
    TLinkPoint* c = b->LinkPoints()->Items(1);
    l->LinkPoints()->Items(0)->AnchorTo(a);
    a->SetOrX(12.5);
    a->SetOrY(7);
    c->SetCollapsable(true);
    // Only OrX and OrY come across: c keeps its own Collapsable flag, and a's anchored end is not
    // copied.
    c->Assign(a);
    EXPECT_EQ(c->OrX(), 12.5);
    EXPECT_EQ(c->OrY(), 7);
    EXPECT_TRUE(c->Collapsable());
    EXPECT_EQ(c->AnchoredCount(), 0);
}

TEST_F(LinkFixture, CanvasFindsLinkPointsAndAsksTheConstraint) {
    TTestBlock* b = block(2);
    b->LinkPoints()->Items(1)->SetOrX(50);
    b->LinkPoints()->Items(1)->SetOrY(50);
    // The point sits at (50,50); a dx of 5 still hits, while a dx of 6 at (56,45) misses.
    EXPECT_EQ(d.FindLinkPointAt(Point(55, 45), nullptr, false, false, false),
              b->LinkPoints()->Items(1));
    EXPECT_EQ(d.FindLinkPointAt(Point(56, 45), nullptr, false, false, false), nullptr);
    // Passing b as the second argument gives no hit, even exactly on b's point.
    EXPECT_EQ(d.FindLinkPointAt(Point(50, 50), b, false, false, false), nullptr);

    TNotedLine* l = line();
    TLinkPoint* anchor = b->LinkPoints()->Items(0);
    struct Case {
        TLinkConstraint constraint;
        bool source, target;
    } cases[] = {{lcAll, true, true},
                 {lcSourceOnly, true, false},
                 {lcTargetOnly, false, true},
                 {lcNone, false, false}};
    for (const Case& c : cases) {
        anchor->SetLinkConstraint(c.constraint);
        EXPECT_EQ(d.AcceptAnchor(l->LinkPoints()->Items(0), anchor), c.source) << c.constraint;
        EXPECT_EQ(d.AcceptAnchor(l->LinkPoints()->Items(1), anchor), c.target) << c.constraint;
    }
    // The loop left the constraint at lcNone, yet the handler's accept = true still wins.
    d.OnAcceptAnchor = [](TObject*, TLinkPoint*, TLinkPoint*, bool& accept) { accept = true; };
    EXPECT_TRUE(d.AcceptAnchor(l->LinkPoints()->Items(0), anchor))
        << "the handler has the last word";
}
