// Groups and the selection block: members follow the group's rectangle and
// angle, groups nest, documents carry them, and a group selection moves,
// resizes and turns several controls as one.
#include <algorithm>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "CanvasMouse.h"
#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "diagram/GroupBlock.h"
#include "platform/ComponentStreams.h"
#include "platform/QtControl.h"
#include "platform/RecordingCanvas.h"

namespace {

// Fixture giving each test its own TTestForm and diagram. `d` is bound to `*f.diagram` when the
// fixture is built, which works only because `f` is declared first and so is constructed first.
// The helpers below all create controls on that one diagram.
struct Groups : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;

    // Creates a block from a rectangle by passing its left, top, width and height to SetBounds. It
    // uses a minimum size of 5x5, which tests raise where a minimum must take effect. The
    // restrictions are set before the block is attached to the diagram.
    TDiagramBlock* block(TRect r, TControlRestrictions rs = {}) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetMinWidth(5);
        b->SetMinHeight(5);
        b->SetRestrictions(rs);
        b->SetDiagram(&d);
        return b;
    }
    // Tests rely on the returned group already holding every listed member, with its rectangle
    // fitted round them. For example, a group of `a` alone equals `a`'s rectangle.
    TGroupBlock* group(std::initializer_list<TDiagramControl*> members) {
        return AddGroup(d, members);
    }
    // Builds a line whose handles run from `a` to `b`. Its ends are read back through `end()`.
    TDiagramLine* line(TPoint a, TPoint b) {
        auto* l = static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
        l->SetDiagram(&d);
        TLineEnds ends;
        ends.SourcePoint = a;
        ends.TargetPoint = b;
        l->BuildHandles(l->Handles(), ends);
        return l;
    }
    // Any `i` other than 0 reads the last handle, so only the two ends are ever read, never a
    // middle handle.
    static TPoint end(TDiagramLine* l, int i) {
        TPoint p;
        l->Handles()->Items(i == 0 ? 0 : l->Handles()->Count() - 1)->GetPosition(p);
        return p;
    }
};

// Saves the diagram into memory and copies the raw bytes into a string, so that whole documents
// can be compared exactly.
std::string text(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
}

} // namespace

// `g` starts as `a` alone. Adding `b` makes the rectangle the union: left min(10,100)=10, top
// min(20,30)=20, right max(60,140)=140, bottom max(70,90)=90.
TEST_F(Groups, AddingAMemberFitsTheGroupAndJoinsIt) {
    TDiagramBlock* a = block(Rect(10, 20, 60, 70));
    TDiagramBlock* b = block(Rect(100, 30, 140, 90));
    TGroupBlock* g = group({a});
    EXPECT_EQ(g->BlockRect(), Rect(10, 20, 60, 70));
    g->Members()->AddDControl(b);
    EXPECT_EQ(g->BlockRect(), Rect(10, 20, 140, 90));
    EXPECT_EQ(b->ParentGroup(), g);
    EXPECT_EQ(b->OutermostGroup(), g);
    EXPECT_TRUE(IsGroupBlock(g));
    // The diagram's selection block is a separate frame and does not count as a group block.
    EXPECT_FALSE(IsGroupBlock(d.SelectionBlock()));
    EXPECT_EQ(a->BlockRect(), Rect(10, 20, 60, 70)) << "joining moves nothing";

    // Taking `b` out clears its parent link and leaves `a` as the only item.
    g->Members()->RemoveDControl(b);
    EXPECT_EQ(b->ParentGroup(), nullptr);
    EXPECT_EQ(g->Members()->Count(), 1);
}

// The group spans x 0..100 and is widened to 200, so every x doubles about the left edge. `m` at
// 20..40 scales to 40..80. crNoResize keeps width 20 round centre 60, giving 50..70. crNoMove
// keeps centre 30 and doubles the width, giving 10..50. With crKeepRatio the height stays 40, so
// the width stays 20 from the scaled left edge at 40.
TEST_F(Groups, ScalingFollowsTheMembersRestrictions) {
    struct Case {
        const char* name;
        TControlRestrictions rs;
        TRect expected;
    } cases[] = {
        // Twice the width: twice the width and twice the distance from the left edge.
        {"free", {}, Rect(40, 0, 80, 40)},
        {"crNoResize keeps its size, centred on its scaled place", {crNoResize}, Rect(50, 0, 70, 40)},
        {"crNoMove keeps its centre", {crNoMove}, Rect(10, 0, 50, 40)},
        {"crKeepRatio keeps its shape", {crKeepRatio}, Rect(40, 0, 60, 40)},
    };
    // Each case uses a fresh form, so no control or group carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestForm form;
        TDiagram& dd = *form.diagram;
        // Same steps as `block()`, but on this case's own diagram `dd`.
        auto make = [&](TRect r, TControlRestrictions rs) {
            auto* b =
                static_cast<TDiagramBlock*>(dd.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            b->SetMinWidth(5);
            b->SetMinHeight(5);
            b->SetRestrictions(rs);
            b->SetDiagram(&dd);
            return b;
        };
        TDiagramBlock* anchor = make(Rect(0, 0, 10, 40), {});
        TDiagramBlock* m = make(Rect(20, 0, 40, 40), c.rs);
        // `far` fixes the group's right edge at 100, so the group spans exactly 0..100 and the
        // scale factor is exactly 2.
        TDiagramBlock* far = make(Rect(90, 0, 100, 40), {});
        auto* g = static_cast<TGroupBlock*>(dd.CreateDControl(TGroupBlock::StaticClass(), ""));
        g->SetDiagram(&dd);
        for (TDiagramControl* x : {anchor, m, far})
            g->Members()->AddDControl(x);
        ASSERT_EQ(g->BlockRect(), Rect(0, 0, 100, 40));
        g->SetBounds(0, 0, 200, 40);
        EXPECT_EQ(m->BlockRect(), c.expected);
        // `far` lands at 180..200 whatever `m`'s restriction is, so one member's rule does not
        // affect another member.
        EXPECT_EQ(far->BlockRect(), Rect(180, 0, 200, 40));
    }
}

// The group spans 0..51 by 0..47 and becomes 102x94, a factor of 2 both ways. The crNoResize
// member keeps 21x17 exactly, even though its scaled centre lies on a half unit.
TEST_F(Groups, OddSizedMemberUnderNoResizeKeepsItsSizeExactly) {
    TDiagramBlock* a = block(Rect(0, 0, 10, 10));
    TDiagramBlock* m = block(Rect(30, 30, 51, 47), {crNoResize});
    TGroupBlock* g = group({a, m});
    g->SetBounds(0, 0, 102, 94);
    EXPECT_EQ(m->Width(), 21);
    EXPECT_EQ(m->Height(), 17);
}

// Scaling the 100x100 block by half gives 0..50 both ways. The 60x80 minimum then widens it
// rightward to 60 and raises its top from 50-80 to -30.
TEST_F(Groups, ShrinkingBelowAMinimumGrowsUpwardAndRightward) {
    TDiagramBlock* a = block(Rect(0, 0, 100, 100));
    a->SetMinWidth(60);
    a->SetMinHeight(80);
    TGroupBlock* g = group({a});
    g->SetBounds(0, 0, 50, 50);
    // The bottom and the left edge stay where the scaling put them.
    EXPECT_EQ(a->BlockRect(), Rect(0, -30, 60, 50));
}

// The group is (0,0,200,100) with centre (100,50). `a`'s centre offset (-80,-40) turns to
// (40,-80), giving centre (140,-30). `fixed`'s offset (80,40) turns to (-40,80), giving centre
// (60,130).
TEST_F(Groups, TurningAGroupTurnsItsMembersButCrNoRotationOnlyMoves) {
    TDiagramBlock* a = block(Rect(0, 0, 40, 20));
    TDiagramBlock* fixed = block(Rect(160, 80, 200, 100), {crNoRotation});
    TDiagramBlock* tilted = block(Rect(80, 40, 120, 60));
    tilted->SetAngle(10);
    TGroupBlock* g = group({a, fixed, tilted});
    ASSERT_EQ(g->BlockRect(), Rect(0, 0, 200, 100));
    g->SetAngle(90);
    // Angles add: 0+90 for `a` and 10+90 for `tilted`. crNoRotation leaves `fixed` at 0 while its
    // place still turns.
    EXPECT_EQ(a->Angle(), 90);
    EXPECT_EQ(tilted->Angle(), 100);
    EXPECT_EQ(fixed->Angle(), 0);
    // Centres turn a quarter clockwise about the group's centre (100, 50).
    EXPECT_EQ(a->BlockRect(), Rect(120, -40, 160, -20));
    EXPECT_EQ(fixed->BlockRect(), Rect(40, 120, 80, 140));
    EXPECT_EQ(tilted->BlockRect(), Rect(80, 40, 120, 60)) << "the centre stays";
    EXPECT_EQ(a->Width(), 40) << "sizes stay";
}

// After the quarter turn, the group's own x axis runs down the page. Widening the group therefore
// moves the members apart vertically and lengthens each member's own width.
TEST_F(Groups, ATurnedGroupScalesAlongItsOwnAxes) {
    TDiagramBlock* a = block(Rect(0, 0, 40, 20));
    TDiagramBlock* b = block(Rect(160, 80, 200, 100));
    TGroupBlock* g = group({a, b});
    g->SetAngle(90);
    // The turned rectangle is read back and grown by 100 on each side, so its centre stays and its
    // width grows by 200.
    const TRect turned = g->BlockRect();
    // Twice as wide in the group's frame: on the page the members spread
    // vertically and each grows along its own (turned) width.
    g->SetBounds(turned.Left - 100, turned.Top, turned.Width() + 200, turned.Height());
    EXPECT_EQ(a->Width(), 80);
    EXPECT_EQ(a->Height(), 20);
    EXPECT_EQ(b->Width(), 80);
    const int ay = (a->Top() + a->Bottom()) / 2, by = (b->Top() + b->Bottom()) / 2;
    const int ax = (a->Left() + a->Right()) / 2, bx = (b->Left() + b->Right()) / 2;
    // The centre offsets along the group's axis were -80 and +80, a gap of 160, which doubles to
    // 320. The offsets across the axis, 40 and -40, stay, giving ax-bx = 80.
    EXPECT_EQ(by - ay, 2 * 160) << "the vertical distance of the centres doubled";
    EXPECT_EQ(ax - bx, 80) << "across the axis nothing scales";
}

// The line counts toward the group's rectangle only through its ends: (20,10) and (100,50) give
// the right and bottom edges at 100 and 50.
TEST_F(Groups, LineMembersFollowByTheirEnds) {
    TDiagramBlock* a = block(Rect(0, 0, 20, 20));
    TDiagramLine* l = line(Point(20, 10), Point(100, 50));
    TGroupBlock* g = group({a, l});
    ASSERT_EQ(g->BlockRect(), Rect(0, 0, 100, 50));
    // A factor of 2 about (0,0) sends the ends to (40,20) and (200,100).
    g->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(end(l, 0), Point(40, 20));
    EXPECT_EQ(end(l, 1), Point(200, 100));
    // A half turn about the centre (100,50) maps (x,y) to (200-x, 100-y): (40,20) becomes (160,80)
    // and (200,100) becomes (0,0).
    g->SetAngle(180);
    EXPECT_EQ(end(l, 0), Point(160, 80));
    EXPECT_EQ(end(l, 1), Point(0, 0));
}

TEST_F(Groups, NestedGroupsCarryTheirOwnMembers) {
    TDiagramBlock* a = block(Rect(0, 0, 20, 20));
    TDiagramBlock* b = block(Rect(30, 0, 50, 20));
    TGroupBlock* inner = group({a, b});
    TDiagramBlock* c = block(Rect(80, 0, 100, 20));
    TGroupBlock* outer = group({inner, c});
    // OutermostGroup climbs past `inner` to the top group.
    EXPECT_EQ(a->OutermostGroup(), outer);
    // Moving `outer` reaches `a` and `b` through `inner`, and `inner`'s own rectangle moves by the
    // same (10,5).
    outer->MoveBy(10, 5);
    EXPECT_EQ(a->BlockRect(), Rect(10, 5, 30, 25));
    EXPECT_EQ(b->BlockRect(), Rect(40, 5, 60, 25));
    EXPECT_EQ(inner->BlockRect(), Rect(10, 5, 60, 25));
    std::vector<std::string> visited;
    // The visit order is the group itself first, then depth first: `inner`, then its members, and
    // only then `c`.
    outer->ForEachMember([&](TDiagramControl* x) { visited.push_back(x->Name()); });
    EXPECT_EQ(visited, (std::vector<std::string>{outer->Name(), inner->Name(), a->Name(),
                                                 b->Name(), c->Name()}));
}

// A group may not hold itself, may not hold a group that already holds it, and a control already
// in one group may not join another. Each refusal throws EComponentError.
TEST_F(Groups, GroupingRulesAreEnforcedWhenMembersAreSet) {
    TDiagramBlock* a = block(Rect(0, 0, 20, 20));
    TGroupBlock* g = group({a});
    TGroupBlock* outer = group({g});
    EXPECT_THROW(g->Members()->AddDControl(g), EComponentError);
    EXPECT_THROW(g->Members()->AddDControl(outer), EComponentError);
    TGroupBlock* other = group({});
    EXPECT_THROW(other->Members()->AddDControl(a), EComponentError);
    // The refused add leaves `other` empty and does not touch `a`'s existing membership.
    EXPECT_EQ(other->Members()->Count(), 0) << "a refused member leaves no item";
    EXPECT_EQ(a->ParentGroup(), g);
}

TEST_F(Groups, ControlListBoundsAreEmptyForNothingAndExactAtNegativeCoordinates) {
    // An empty list gives an empty TRect whatever angle is passed.
    EXPECT_EQ(CalcControlListRect(std::vector<TDiagramControl*>{}, false, 0), TRect());
    EXPECT_EQ(CalcControlListRect(std::vector<TDiagramControl*>{}, false, 30), TRect());
    // Off the canvas, which would push them back into positive coordinates.
    auto loose = [&](TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetMinHeight(5);
        return b;
    };
    TDiagramBlock* a = loose(Rect(-300, -200, -250, -150));
    TDiagramBlock* b = loose(Rect(-120, -90, -100, -60));
    // Plain union of the two: left -300, top -200, right -100, bottom -60.
    EXPECT_EQ(CalcControlListRect(std::vector<TDiagramControl*>{a, b}, false, 0), Rect(-300, -200, -100, -60));
    // The group is also not attached to the diagram, so its rectangle stays at negative
    // coordinates.
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->Members()->AddDControl(a);
    g->Members()->AddDControl(b);
    EXPECT_EQ(g->BlockRect(), Rect(-300, -200, -100, -60));
    // The width doubles from 200 to 400 about the left edge -300. `b` at -120..-100 goes to
    // -300+2*180=60 and -300+2*200=100. The height is unchanged.
    g->SetBounds(-300, -200, 400, 140);
    EXPECT_EQ(b->BlockRect(), Rect(60, -90, 100, -60));
    // A turned list: the frame turned back about the common centre.
    TDiagramBlock* c = loose(Rect(0, 0, 100, 20));
    c->SetAngle(90);
    // A single block turned by 90, listed at angle 90, gives back its own unturned rectangle.
    EXPECT_EQ(CalcControlListRect(std::vector<TDiagramControl*>{c}, false, 90), Rect(0, 0, 100, 20));
}

// A vertical line gives a group of width 0, which cannot be scaled horizontally.
TEST_F(Groups, AGroupWithoutExtentMovesItsMembersInsteadOfCollapsingThem) {
    TDiagramLine* l = line(Point(50, 10), Point(50, 90));
    TGroupBlock* g = group({l});
    ASSERT_EQ(g->BlockRect(), Rect(50, 10, 50, 90));
    // The members are shifted by the move of the left edge, 50 to 70. The height 80 becomes 160
    // from the top 10, so the bottom end goes from 90 to 170.
    g->SetBounds(70, 10, 40, 160);
    EXPECT_EQ(end(l, 0), Point(70, 10));
    EXPECT_EQ(end(l, 1), Point(70, 170));
}

TEST_F(Groups, AFreedMemberLeavesItsGroupAndAFreedGroupReleasesItsMembers) {
    TDiagramBlock* a = block(Rect(0, 0, 20, 20));
    TDiagramBlock* b = block(Rect(30, 0, 50, 20));
    TGroupBlock* g = group({a, b});
    // Freeing a member removes its item from the group, leaving only `b`.
    d.FreeDControl(a);
    EXPECT_EQ(g->Members()->Count(), 1);
    EXPECT_EQ(g->Members()->GetItem(0)->DControl(), b);
    // Freeing the group clears `b`'s parent link and leaves `b` on the page as the only control.
    d.FreeDControl(g);
    EXPECT_EQ(b->ParentGroup(), nullptr);
    EXPECT_EQ(d.DControlCount(), 1);
}

// Selecting either the outer group or a member selects all five controls. DeleteSelection then
// frees each one exactly once, whichever comes first in the selection.
TEST_F(Groups, DeletingGroupsWithTheirMembersInAnyOrderFreesEachOnce) {
    // The selection order decides what goes first: the group, or a member.
    for (bool groupFirst : {true, false}) {
        SCOPED_TRACE(groupFirst ? "group first" : "members first");
        TTestForm form;
        TDiagram& dd = *form.diagram;
        auto make = [&](int x) {
            auto* b =
                static_cast<TDiagramBlock*>(dd.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(x, 0, 20, 20);
            b->SetDiagram(&dd);
            return b;
        };
        auto makeGroup = [&] {
            auto* g = static_cast<TGroupBlock*>(dd.CreateDControl(TGroupBlock::StaticClass(), ""));
            g->SetDiagram(&dd);
            return g;
        };
        TDiagramBlock* a = make(0);
        TDiagramBlock* b = make(40);
        TDiagramBlock* c = make(80);
        TGroupBlock* inner = makeGroup();
        // The groups are filled in after creation. `inner` must be complete before it joins
        // `outer`.
        TGroupBlock* outer = makeGroup();
        inner->Members()->AddDControl(a);
        inner->Members()->AddDControl(b);
        outer->Members()->AddDControl(inner);
        outer->Members()->AddDControl(c);
        if (groupFirst)
            outer->SetSelected(true);
        else
            a->SetSelected(true); // a comes first, then its groups
        // Five: `a`, `b`, `c`, `inner` and `outer`.
        ASSERT_EQ(dd.SelectedCount(), 5);
        dd.DeleteSelection();
        // The diagram is left with no controls and no selection.
        EXPECT_EQ(dd.DControlCount(), 0);
        EXPECT_EQ(dd.SelectedCount(), 0);
    }
}

// Editing a group searches its members depth first. `locked` is skipped for crNoEdit, and `a` in
// the inner group is found before `b`.
TEST_F(Groups, EditingAGroupsTextOpensItsFirstEditableBlockMember) {
    TDiagramBlock* locked = block(Rect(0, 0, 50, 50), {crNoEdit});
    TDiagramBlock* a = block(Rect(60, 0, 110, 50));
    TDiagramBlock* b = block(Rect(120, 0, 170, 50));
    TGroupBlock* inner = group({locked, a});
    TGroupBlock* g = group({inner, b});
    // The window is shown before the editor is opened.
    TControlAccess::Widget(d)->window()->show();
    d.EditDControlText(g);
    ASSERT_TRUE(d.IsEditing());
    EXPECT_EQ(d.Editor()->Element(), a);
    d.CloseEditor(false);
}

// Controls are listed in creation order: `a`, `b`, `l`, `inner`, `outer`. Index 4 is therefore the
// outer group after reading.
TEST_F(Groups, GroupsSurviveSaveAndReload) {
    TDiagramBlock* a = block(Rect(10, 10, 60, 40));
    TDiagramBlock* b = block(Rect(80, 20, 120, 90));
    TDiagramLine* l = line(Point(60, 25), Point(80, 50));
    TGroupBlock* inner = group({a, b});
    TGroupBlock* outer = group({inner, l});
    // The stream is rewound to 0 after writing, so that reading starts at the document's
    // beginning. The result is the reloaded page saved again.
    auto reload = [](const std::string& doc, TTestForm& into) {
        TMemoryStream s;
        s.WriteBuffer(doc.data(), int64_t(doc.size()));
        s.SetPosition(0);
        into.diagram->LoadFromStream(s, true);
        return text(*into.diagram);
    };
    const std::string saved = text(d);
    TTestForm other;
    // A round trip must reproduce the saved text byte for byte.
    EXPECT_EQ(reload(saved, other), saved);
    ASSERT_EQ(other.diagram->DControlCount(), 5);
    auto* g = dynamic_cast<TGroupBlock*>(other.diagram->GetDControl(4));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Members()->Count(), 2);
    // Index 0 (`a`) reaches `outer` through `inner`. Index 2 (the line) sits directly in `outer`.
    EXPECT_EQ(other.diagram->GetDControl(0)->OutermostGroup(), g);
    EXPECT_EQ(other.diagram->GetDControl(2)->ParentGroup(), g);

    // A turned group is fitted round its turned members when read, and from
    // then on comes back as it was written. (Lower on the page, so that the
    // turn leaves nothing above the top edge for the reading to shift.)
    outer->MoveBy(0, 40);
    // The first reload fits the group round its turned members. The second reload checks that a
    // page read once comes back unchanged.
    outer->SetAngle(30);
    TTestForm first, second;
    const std::string once = reload(text(d), first);
    // The reloaded outer group keeps its written angle.
    EXPECT_EQ(dynamic_cast<TGroupBlock*>(first.diagram->GetDControl(4))->Angle(), 30);
    EXPECT_EQ(reload(once, second), once);
}

// A page whose controls reach above its top edge, as a turned group leaves
// it: reading it shifts the whole page down once, so every control keeps its
// place relative to the others and a group keeps its shape.
TEST_F(Groups, APageReachingAboveItsTopIsShiftedWholeWhenRead) {
    // The same page is run loose and grouped. In both, `a` ends above the top edge while `b` keeps
    // its place.
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "loose");
        TTestForm form;
        TDiagram& dd = *form.diagram;
        auto make = [&](TRect r) {
            auto* b =
                static_cast<TDiagramBlock*>(dd.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            b->SetDiagram(&dd);
            return b;
        };
        TDiagramBlock* a = make(Rect(0, 0, 200, 80));
        TDiagramBlock* b = make(Rect(400, 0, 600, 80));
        if (grouped) {
            auto* g = static_cast<TGroupBlock*>(dd.CreateDControl(TGroupBlock::StaticClass(), ""));
            g->SetDiagram(&dd);
            g->Members()->AddDControl(a);
            g->Members()->AddDControl(b);
            g->SetAngle(30); // a's corner goes to (27, -100)
        } else {
            // Loose case: `a` alone is raised above the page.
            a->SetTop(-100);
        }
        ASSERT_LT(a->Top(), 0);
        // `b`'s offset from `a` before saving, which reading must keep.
        const TPoint apart = Point(b->Left() - a->Left(), b->Top() - a->Top());

        TTestForm other;
        TMemoryStream s;
        const std::string doc = text(dd);
        s.WriteBuffer(doc.data(), int64_t(doc.size()));
        s.SetPosition(0);
        other.diagram->LoadFromStream(s, true);
        // Indexes 0 and 1 are `a` and `b`, which were created first.
        auto* ra = static_cast<TCustomDiagramBlock*>(other.diagram->GetDControl(0));
        auto* rb = static_cast<TCustomDiagramBlock*>(other.diagram->GetDControl(1));
        // Reading must bring everything on or below the top edge.
        EXPECT_GE(ra->Top(), 0);
        // A turned group carries its members through its own turned frame,
        // which may round a unit either way.
        EXPECT_NEAR(rb->Left() - ra->Left(), apart.X, grouped ? 1 : 0);
        EXPECT_NEAR(rb->Top() - ra->Top(), apart.Y, grouped ? 1 : 0);
    }
}

// Each document names blocks B1 and B2 and adds broken groups. Reading must throw with a matching
// message and leave the page as it was before the read.
TEST_F(Groups, BrokenMembershipInADocumentIsRefusedAndLeavesThePage) {
    const std::string head = "object TDiagram\r\n"
                             "  object B1: TDiagramBlock\r\n    Left = 0\r\n  end\r\n"
                             "  object B2: TDiagramBlock\r\n    Left = 0\r\n  end\r\n";
    // Builds a group object whose Members collection lists each given name as a DControl item.
    auto groupOf = [](const char* name, std::initializer_list<const char*> members) {
        std::string s = std::string("  object ") + name + ": TGroupBlock\r\n    Members = <";
        for (const char* m : members)
            s += std::string("\r\n      item\r\n        DControl = ") + m + "\r\n      end";
        return s + ">\r\n  end\r\n";
    };
    struct Case {
        const char* name;
        std::string body;
        const char* message;
    } cases[] = {
        {"own member", groupOf("G1", {"G1"}), "Le groupe G1 ne peut pas être son propre membre"},
        {"two groups", groupOf("G1", {"B1"}) + groupOf("G2", {"B1", "B2"}),
         "L'élément B1 appartient à deux groupes"},
        {"twice in one", groupOf("G1", {"B1", "B1"}), "L'élément B1 appartient à deux groupes"},
        {"ring", groupOf("G1", {"G2"}) + groupOf("G2", {"G3"}) + groupOf("G3", {"G1"}),
         "se contient lui-même par ses membres"},
        {"unknown member", groupOf("G1", {"Form1.Nobody"}),
         "Le membre Form1.Nobody du groupe G1 est introuvable"},
    };
    // The only control on the page before every read. A refused read must leave exactly this
    // block.
    TDiagramBlock* kept = block(Rect(5, 5, 50, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        // The document is closed after the case's groups.
        const std::string doc = head + c.body + "end\r\n";
        s.WriteBuffer(doc.data(), int64_t(doc.size()));
        s.SetPosition(0);
        try {
            d.LoadFromStream(s, true);
            // Reached only if the broken document was read without an error.
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            // Only a part of each message is required, so that names around it may vary.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        ASSERT_EQ(d.DControlCount(), 1);
        EXPECT_EQ(d.GetDControl(0), kept);
    }
}

// --- the selection block -------------------------------------------------------

TEST_F(Groups, TheSelectionBlockFramesAGroupSelectionOnly) {
    // In group mode, a single selected block is not a group selection. The selection block takes
    // that block's angle, here 0.
    d.SetSelectionMode(slmGroup);
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 40, 150, 120));
    b->SetAngle(20);
    a->SetSelected(true);
    EXPECT_FALSE(d.IsGroupSelection());
    EXPECT_EQ(d.SelectionBlock()->Angle(), 0);
    b->SetSelected(true);
    ASSERT_TRUE(d.IsGroupSelection());
    // With two selected blocks, the frame is the unturned rectangle round the selection.
    EXPECT_EQ(d.SelectionBlock()->BlockRect(), d.GetSelectionRect(false, 0));
    EXPECT_EQ(a->BlockRect(), Rect(10, 10, 60, 60)) << "fitting moves nothing";
    d.UnselectAll();
    b->SetSelected(true);
    // After reselecting `b` alone, the frame takes `b`'s 20 while `b` itself is not turned or
    // moved by it.
    EXPECT_EQ(d.SelectionBlock()->Angle(), 20) << "a lone block lends its angle";
    EXPECT_EQ(b->Angle(), 20);
    EXPECT_EQ(b->BlockRect(), Rect(100, 40, 150, 120)) << "and is not turned by it";

    // Two selected before the mode changes: framed when it does.
    d.SetSelectionMode(slmMultiple);
    // `b` is still selected from before, so in multiple mode two controls are selected. `b` then
    // moves while no frame is kept.
    a->SetSelected(true);
    b->MoveBy(30, 0);
    d.SetSelectionMode(slmGroup);
    // Switching back to group mode fits the frame round the current places at angle 20.
    EXPECT_EQ(d.SelectionBlock()->BlockRect(), d.GetSelectionRect(false, 20));
}

// Selecting a group selects its members, each told to OnSelectDControl: a
// handler told of one frees the group, a member still to come, or
// everything. The selecting stops at what is gone and reads nothing freed.
TEST_F(Groups, AHandlerFreeingWhileAGroupsMembersAreSelectedStopsTheSelecting) {
    // Each act is tried at the first and at the second OnSelectDControl call. All cases share `d`,
    // which is cleared at the end of each pass.
    enum class TAct { FreeGroup, FreeLastMember, Clear };
    for (TAct act : {TAct::FreeGroup, TAct::FreeLastMember, TAct::Clear})
        for (int call : {1, 2}) {
            SCOPED_TRACE("act " + std::to_string(int(act)) + " at call " + std::to_string(call));
            TDiagramBlock* a = block(Rect(10, 10, 60, 60));
            TDiagramBlock* b = block(Rect(100, 10, 160, 60));
            TDiagramBlock* c = block(Rect(200, 10, 260, 60));
            TGroupBlock* g = group({a, b, c});
            int calls = 0;
            // Counts every call and acts only on the chosen one.
            d.OnSelectDControl = [&](TObject*, TDiagramControl*) {
                if (++calls != call) return;
                if (act == TAct::Clear)
                    d.Clear();
                else
                    d.FreeDControl(act == TAct::FreeGroup ? static_cast<TDiagramControl*>(g) : c);
            };
            g->SetSelected(true);
            d.OnSelectDControl = nullptr;
            // At least the chosen call happened. Every control left must still belong to `d`.
            EXPECT_GE(calls, call);
            for (int i = 0; i < d.DControlCount(); ++i)
                EXPECT_EQ(d.GetDControl(i)->Diagram(), &d);
            // Whatever survived must still select and clear, leaving the page empty for the next
            // pass.
            d.SelectAll();
            d.Clear();
            EXPECT_EQ(d.DControlCount(), 0);
        }
}

// Selecting a group tells OnSelectionChanging before its members are set: a
// handler told so takes a member out of the group, frees one, or empties the
// page. The members set are those the group holds after it: one taken out
// stays unselected, and nothing freed is read or selected.
TEST_F(Groups, ASelectionChangingHandlerIsSeenByTheMembersSelected) {
    // The same setup runs once for each act, on `d`, which is cleared after each act.
    enum class TAct { TakeOutMember, FreeMember, Clear };
    for (TAct act : {TAct::TakeOutMember, TAct::FreeMember, TAct::Clear}) {
        SCOPED_TRACE("act " + std::to_string(int(act)));
        TDiagramBlock* a = block(Rect(10, 10, 60, 60));
        TDiagramBlock* b = block(Rect(100, 10, 160, 60));
        TGroupBlock* g = group({a, b});
        // The first call is the group's own selecting; the second opens the
        // setting of its members.
        int calls = 0;
        // Only the second call acts, per the counting described above.
        d.OnSelectionChanging = [&](TObject*) {
            if (++calls != 2) return;
            if (act == TAct::TakeOutMember)
                g->Members()->RemoveDControl(b);
            else if (act == TAct::FreeMember)
                d.FreeDControl(b);
            else
                d.Clear();
        };
        g->SetSelected(true);
        d.OnSelectionChanging = nullptr;
        EXPECT_GE(calls, 2);
        // Everything still selected must still belong to `d`.
        for (int i = 0; i < d.SelectedCount(); ++i)
            EXPECT_EQ(d.GetSelected(i)->Diagram(), &d);
        // Only when `b` was taken out do both controls survive, so the member states are checked
        // only then.
        if (act == TAct::TakeOutMember) {
            EXPECT_TRUE(a->IsSelected());
            EXPECT_FALSE(b->IsSelected());
        }
        d.Clear();
    }
}

namespace {
// Mouse tests: the diagram is sized 900x500, and the window is shown and waited on until exposed,
// so that synthetic mouse events reach the widget.
struct GroupMouse : Groups {
    QWidget* w = TControlAccess::Widget(d);
    void SetUp() override {
        d.SetBounds(0, 0, 900, 500);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    void move(QPoint p) { MouseMoveTo(w, p); }
    void drag(QPoint from, QPoint to) { MouseDrag(w, from, to); }
    // Finds the handle carrying `data` and turns its canvas position into widget client
    // coordinates for the mouse helpers.
    QPoint handleAt(TDiagramControl* c, int data) {
        TPoint p;
        c->Handles()->FindByData(data)->GetPosition(p);
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
};
} // namespace

TEST_F(GroupMouse, AGroupSelectionMovesAndResizesAsOne) {
    // `pinned` is crNoMove, so a move leaves it in place while a resize still reaches it.
    d.SetSelectionMode(slmGroup);
    TDiagramBlock* a = block(Rect(50, 50, 100, 100));
    TDiagramBlock* b = block(Rect(150, 50, 200, 150));
    TDiagramBlock* pinned = block(Rect(250, 50, 300, 100), {crNoMove});
    a->SetSelected(true);
    b->SetSelected(true);
    pinned->SetSelected(true);
    ASSERT_TRUE(d.IsGroupSelection());
    // The frame's handles come first; the controls' own are not drawn.
    TStretchHandle* corner = d.FindHandleAt(Point(300, 150), false);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->DControl(), d.SelectionBlock());

    // A drag from inside `a` by (20,10) moves the whole selection except `pinned`.
    drag(QPoint(75, 75), QPoint(95, 85));
    EXPECT_EQ(a->BlockRect(), Rect(70, 60, 120, 110));
    EXPECT_EQ(b->BlockRect(), Rect(170, 60, 220, 160));
    EXPECT_EQ(pinned->BlockRect(), Rect(250, 50, 300, 100)) << "crNoMove stays";
    // The frame moved with the selection; it is fitted again only when the
    // selection changes.
    EXPECT_EQ(d.SelectionBlock()->BlockRect(), Rect(70, 60, 320, 160));

    // The right edge's handle doubles the frame's width.
    drag(handleAt(d.SelectionBlock(), 4), handleAt(d.SelectionBlock(), 4) + QPoint(250, 0));
    // The frame's width goes from 250 to 500 about left 70. `a` 70..120 becomes 70..170, and `b`
    // 170..220 becomes 270..370.
    EXPECT_EQ(a->BlockRect(), Rect(70, 60, 170, 110));
    EXPECT_EQ(b->BlockRect(), Rect(270, 60, 370, 160));
    // `pinned` keeps its centre at 275 and doubles its width to 100, giving 225..325.
    EXPECT_EQ(pinned->BlockRect(), Rect(225, 50, 325, 100)) << "crNoMove: scaled about its centre";

    // Ctrl+Right moves every selected control by one unit.
    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(a->Left(), 71);
    EXPECT_EQ(b->Left(), 271);
}

TEST_F(GroupMouse, AGroupIsMovedScaledAndTurnedByItsOwnHandles) {
    TDiagramBlock* a = block(Rect(100, 100, 150, 150));
    TDiagramBlock* b = block(Rect(200, 100, 250, 200));
    TGroupBlock* g = group({a, b});
    a->SetSelected(true);
    // Selecting a member selects its group.
    ASSERT_TRUE(g->IsSelected());
    // Dragging from inside `a` moves the group, and `a` with it.
    drag(QPoint(125, 125), QPoint(135, 125));
    EXPECT_EQ(a->BlockRect(), Rect(110, 100, 160, 150));
    EXPECT_EQ(g->BlockRect(), Rect(110, 100, 260, 200));

    // Handle 5 dragged 150 to the right: the width 150 becomes 300, so `a`'s 50 doubles to 100.
    drag(handleAt(g, 5), handleAt(g, 5) + QPoint(150, 0));
    EXPECT_EQ(g->BlockRect(), Rect(110, 100, 410, 200));
    EXPECT_EQ(a->BlockRect(), Rect(110, 100, 210, 150));

    // The rotate handle, dragged a quarter turn about the centre.
    const QPoint rot = handleAt(g, 9);
    const QPoint c((110 + 410) / 2, (100 + 200) / 2);
    drag(rot, c + QPoint(0, rot.x() - c.x()));
    // The members take the group's angle.
    EXPECT_EQ(g->Angle(), 90);
    EXPECT_EQ(a->Angle(), 90);
    EXPECT_EQ(b->Angle(), 90);
}

TEST_F(Groups, TheGroupFrameIsPaintedOnTheScreenAndNotExported) {
    d.SetSelectionMode(slmGroup);
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 40, 150, 120));
    a->SetSelected(true);
    b->SetSelected(true);
    // Paints the page for one target and counts FillRect calls of four arguments whose third minus
    // first and fourth minus second both equal 5.
    auto handlesIn = [&](TPaintTarget target) {
        TRecordingCanvas canvas(400, 300);
        d.PaintForTarget(canvas, target);
        int n = 0;
        for (const TCanvasCall& call : canvas.CallsOf("FillRect")) {
            const std::vector<int>& r = call.Args;
            if (r.size() == 4 && r[2] - r[0] == 5 && r[3] - r[1] == 5) ++n;
        }
        return n;
    };
    // On screen the group frame draws 8 such squares. An export draws none.
    EXPECT_EQ(handlesIn(ptScreen), 8) << "the frame's eight size handles";
    EXPECT_EQ(handlesIn(ptExport), 0);
}

// A page holding groups, read from the documents folder and edited by hand.
// With GROUP_SHOTS naming a folder, each step is also saved there as a
// picture of the window.
TEST_F(GroupMouse, AGroupReadFromAPageIsMovedScaledAndTurnedByHand) {
    // The page is read from the documents folder under the source directory. Control 3 is the
    // group, and control 0 is one of its blocks.
    d.LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) + "/tests/documents/groups.dgr");
    auto* g = dynamic_cast<TGroupBlock*>(d.GetDControl(3));
    ASSERT_NE(g, nullptr);
    auto* hello = static_cast<TCustomDiagramBlock*>(d.GetDControl(0));
    ASSERT_EQ(g->BlockRect(), Rect(40, 40, 280, 140));
    const char* shots = std::getenv("GROUP_SHOTS");
    // Saves a picture only when GROUP_SHOTS is set. Pending events are processed first, so the
    // grab shows the latest paint.
    auto shot = [&](const char* name) {
        if (!shots) return;
        QApplication::processEvents();
        w->grab().save(QString::fromUtf8(shots) + "/" + name + ".png");
    };
    shot("0-loaded");
    // A click inside `hello` selects the group.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(100, 70));
    EXPECT_TRUE(g->IsSelected());
    shot("1-selected");

    // A drag of (60,60) moves the group from (40,40) to (100,100), and `hello` with it.
    drag(QPoint(100, 70), QPoint(160, 130));
    EXPECT_EQ(g->BlockRect(), Rect(100, 100, 340, 200));
    EXPECT_EQ(hello->BlockRect(), Rect(100, 100, 220, 160));
    shot("2-moved");

    // Here handle 5 follows the drag both ways: 240x100 becomes 360x150, a factor of 1.5.
    // `hello`'s 120x60 becomes 180x90.
    drag(handleAt(g, 5), handleAt(g, 5) + QPoint(120, 50));
    EXPECT_EQ(g->BlockRect(), Rect(100, 100, 460, 250));
    EXPECT_EQ(hello->BlockRect(), Rect(100, 100, 280, 190));
    shot("3-scaled");

    // The same quarter-turn drag as above, about the scaled group's centre (280,175).
    const QPoint rot = handleAt(g, 9);
    const QPoint c((100 + 460) / 2, (100 + 250) / 2);
    drag(rot, c + QPoint(0, rot.x() - c.x()));
    EXPECT_EQ(g->Angle(), 90);
    EXPECT_EQ(hello->Angle(), 90);
    shot("4-turned");
}

// A group freed where it stands on its canvas, by its owner as a form frees
// what it made, lets its members go without measuring itself, or the
// groups holding it, as each leaves: nothing is said of a group half freed,
// every Modified said while it goes sees the page without it, its members
// stay as they were, and a group that held only it keeps its rectangle, as
// any group left with no member does.
TEST_F(Groups, AGroupFreedOnItsCanvasIsNotMeasuredAsItsMembersLeave) {
    // `g` holds three blocks and sits alone in `outer`. Both rectangles start at (0,0,90,70).
    TDiagramBlock* a = block(Rect(0, 0, 20, 20));
    TDiagramBlock* b = block(Rect(30, 0, 50, 20));
    TDiagramBlock* c = block(Rect(60, 40, 90, 70));
    TGroupBlock* g = group({a, b, c});
    TGroupBlock* outer = group({g});
    ASSERT_EQ(g->BlockRect(), Rect(0, 0, 90, 70));
    ASSERT_EQ(outer->BlockRect(), Rect(0, 0, 90, 70));
    // Tells whether `g` is still among the diagram's controls when OnModified fires.
    const auto listed = [&] {
        for (int i = 0; i < d.DControlCount(); ++i)
            if (d.GetDControl(i) == g) return true;
        return false;
    };
    std::vector<bool> groupListed;
    d.OnModified = [&](TObject*) { groupListed.push_back(listed()); };
    ASSERT_NE(g->Owner(), nullptr);
    // The owner removes `g`, and the returned pointer is reset at once, so `g` is destroyed
    // without going through FreeDControl.
    g->Owner()->RemoveComponent(g).reset();
    d.OnModified = nullptr;

    // Modified was raised at least once, and never while `g` was still listed.
    EXPECT_FALSE(groupListed.empty());
    EXPECT_EQ(std::count(groupListed.begin(), groupListed.end(), true), 0)
        << "a Modified said while the group went";
    // `a`, `b`, `c` and `outer` remain, unmoved and with no parent group.
    EXPECT_EQ(d.DControlCount(), 4);
    EXPECT_EQ(a->BlockRect(), Rect(0, 0, 20, 20));
    EXPECT_EQ(b->BlockRect(), Rect(30, 0, 50, 20));
    EXPECT_EQ(c->BlockRect(), Rect(60, 40, 90, 70));
    for (TDiagramBlock* m : {a, b, c})
        EXPECT_EQ(m->ParentGroup(), nullptr);
    // `outer` has no member left but keeps the rectangle it had.
    EXPECT_EQ(outer->Members()->Count(), 0);
    EXPECT_EQ(outer->BlockRect(), Rect(0, 0, 90, 70));
}
