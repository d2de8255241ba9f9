// What hangs on a change follows before the change is told: whichever way a
// block moves (by key, by mouse, pushed back into the page, shifted with the
// page, carried by its group, pasted), every hook and event that tells of a
// move finds the lines anchored to it in place, and the moves are told in the
// order following them one by one would tell them. Whatever a hook moves while
// lines follow, every anchored end ends on its anchor, and a ring still ends.
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "AnchorProbes.h"
#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "ShownCanvas.h"
#include "diagram/LineJoin.h"

namespace {

// A line that counts how often it follows, and runs a hook after.
class THookLine : public TDiagramLine {
public:
    int follows = 0;
    std::function<void()> followed;
    void AnchorUpdated(TLinkPoint* p, int action) override {
        ++follows;
        TDiagramLine::AnchorUpdated(p, action);
        if (followed) followed();
    }
};

struct FollowOrder : ShownCanvas {
    // The form's: it outlives the controls, whose hooks write into it.
    std::vector<std::string>& log = f.log;

    template <class T>
    T* make() {
        T* c = f.CreateComponent<T>();
        c->SetName(d.UniqueDControlName(c));
        return c;
    }
    // A block with link points in the middle of its left (0) and right (1)
    // sides.
    TProbeBlock* linked(const char* name, TRect r) {
        auto* b = make<TProbeBlock>();
        b->SetName(name);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->LinkPoints()->AddLinkPoint(0, 50);
        b->LinkPoints()->AddLinkPoint(100, 50);
        b->SetDiagram(&d);
        return b;
    }
    template <class T = TDiagramLine>
    T* line(const char* name, TLinkPoint* from, TPoint to) {
        auto* l = AddLine<T>(f, At(from), to);
        l->SetName(name);
        l->SourceLinkPoint()->AnchorTo(from);
        return l;
    }
    TProbeJoin* join(const char* name, TLinkPoint* on) {
        auto* j = make<TProbeJoin>();
        j->SetName(name);
        const TPoint p = At(on);
        j->SetBounds(p.X - 10, p.Y - 10, 20, 20);
        j->SetDiagram(&d);
        j->LinkPoints()->Items(0)->AnchorTo(on);
        return j;
    }
    QPoint grip(TCustomDiagramBlock* b) const {
        return client(Point(b->Left() + b->Width() / 2, b->Top() + b->Height() * 3 / 4));
    }

    // Each event and hook that tells of a change notes what it saw. The
    // notes go to the form, which outlives the fixture while its controls
    // are freed.
    void probe(std::initializer_list<TDiagramControl*> probes) {
        auto note = [out = &f.log, page = &d](const std::string& what) {
            out->push_back(what + OffAnchors(*page));
        };
        for (TDiagramControl* c : probes) {
            auto after = [note](TDiagramControl* c) { note("bounds " + c->Name()); };
            if (auto* b = dynamic_cast<TProbeBlock*>(c)) b->afterBounds = after;
            if (auto* j = dynamic_cast<TProbeJoin*>(c)) j->afterBounds = after;
        }
        d.OnModified = [note](TObject*) { note("modified"); };
        d.OnAfterMove = [note](TObject*) { note("after move"); };
        d.OnInsertDControl = [note](TObject*, TDiagramControl* c) { note("insert " + c->Name()); };
        d.OnLinkAdded = [note](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint*) {
            note("link added " + c->Name() + " " + l->Name());
        };
        d.OnLinkRemoved = [note](TObject*, TDiagramControl* c, TCustomDiagramLine* l,
                                 TLinkPoint*) {
            note("link removed " + c->Name() + " " + l->Name());
        };
    }
};

// Block B, line L from B's right side, join J on B's left side, line N from
// J; each way of moving B, and each event and hook on the way finds every
// anchored end in place.
TEST_F(FollowOrder, EveryWordOfAMoveFindsTheLinesFollowed) {
    struct TWay {
        const char* name;
        std::function<void(TProbeBlock* b)> move;
    };
    const TWay ways[] = {
        {"by key",
         [&](TProbeBlock* b) {
             b->SetSelected(true);
             d.MoveSelection(4, 2);
         }},
        {"dragged", [&](TProbeBlock* b) { MouseDrag(w, grip(b), grip(b) + QPoint(21, 13)); }},
        {"dragged out of the page and pushed back",
         [&](TProbeBlock* b) {
             d.SetCanMoveOutOfBounds(false);
             MouseDrag(w, grip(b), grip(b) + QPoint(-90, 7));
         }},
        {"shifted with the page",
         [&](TProbeBlock* b) {
             // Only the block leaves the page: the page comes back with it.
             b->MoveBy(-70, 0);
             log.clear();
             d.UpdateScrollRange();
         }},
        {"carried by its group",
         [&](TProbeBlock* b) {
             TGroupBlock* g = group({b});
             log.clear();
             g->SetBounds(g->Left() + 9, g->Top() + 5, g->Width(), g->Height());
         }},
        {"pasted",
         [&](TProbeBlock*) {
             d.SelectAll();
             d.CopyToClipboard();
             d.PasteFromClipboard();
         }},
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.name);
        d.Clear();
        d.SetCanMoveOutOfBounds(true);
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        line("L", b->LinkPoints()->Items(1), Point(300, 150));
        TProbeJoin* j = join("J", b->LinkPoints()->Items(0));
        line("N", j->LinkPoints()->Items(0), Point(20, 400));
        d.UnselectAll();
        probe({b, j});
        log.clear();
        way.move(b);
        d.OnModified = nullptr;
        EXPECT_EQ(OffAnchors(d), "");
        EXPECT_FALSE(log.empty());
        for (const std::string& seen : log)
            EXPECT_EQ(seen.find(" at "), std::string::npos) << seen;
    }
}

// A line dragged away from the block its start hangs on lets go of it; line P
// hangs on the dragged line's end. The block is told it lost the line once P
// followed the dragged line.
TEST_F(FollowOrder, ALinkLostInADragIsToldWithTheLinesFollowed) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TCustomDiagramLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    line("P", l->TargetLinkPoint(), Point(400, 260));
    probe({b});
    d.UnselectAll();
    log.clear();
    const TPoint middle = Point((100 + 300) / 2, (230 + 150) / 2);
    MouseDrag(w, client(middle), client(middle) + QPoint(17, 40));
    ASSERT_EQ(l->SourceLinkPoint()->AnchorLink(), nullptr);
    const auto told = std::find_if(log.begin(), log.end(), [](const std::string& seen) {
        return seen.starts_with("link removed B L");
    });
    ASSERT_NE(told, log.end());
    EXPECT_EQ(*told, "link removed B L");
    EXPECT_EQ(OffAnchors(d), "");
}

// Two blocks moved by key and by mouse, a join on the first and a line from
// the join: the join's move is told first, as it moved while the first block
// moved, then the first block's, then the second's.
TEST_F(FollowOrder, MovesAreToldInsideOut) {
    TProbeBlock* b1 = linked("B1", Rect(240, 200, 300, 260));
    TProbeBlock* b2 = linked("B2", Rect(240, 400, 300, 460));
    TProbeJoin* j = join("J", b1->LinkPoints()->Items(0));
    line("L", j->LinkPoints()->Items(0), Point(100, 150));
    probe({b1, b2, j});
    d.UnselectAll();
    b1->SetSelected(true);
    b2->SetSelected(true);
    log.clear();
    d.MoveSelection(4, 2);
    const std::vector<std::string> byKey = {"modified", "bounds J",  "modified",
                                            "bounds B1", "modified", "bounds B2"};
    EXPECT_EQ(log, byKey);

    log.clear();
    MouseDrag(w, grip(b1), grip(b1) + QPoint(15, 9));
    std::vector<std::string> dragged = byKey;
    dragged.insert(dragged.end(), {"after move", "modified"});
    EXPECT_EQ(log, dragged);
    EXPECT_EQ(OffAnchors(d), "");
}

// Block B; line M from B to block X; line N hanging on M's end; a join on
// the start of another line K of B. When the join moves, X moves: the join moves while the
// lines follow B, after M and N had their turn. M follows X, and N follows M.
TEST_F(FollowOrder, WhatAHookMovesIsFollowedToTheEnd) {
    struct TMover {
        const char* name;
        // Has X moved once when the join moves.
        std::function<void(TProbeJoin* j, std::function<void()> moveX)> arrange;
    };
    const TMover movers[] = {
        {"by the join following its anchor",
         [](TProbeJoin* j, std::function<void()> moveX) { j->followed = moveX; }},
        {"by a handler of the page's changes",
         [this](TProbeJoin* j, std::function<void()> moveX) {
             TPoint was = At(j->LinkPoints()->Items(0));
             d.OnModified = [j, was, moveX](TObject*) mutable {
                 if (At(j->LinkPoints()->Items(0)) != was) moveX();
             };
         }},
    };
    for (const TMover& mover : movers) {
        SCOPED_TRACE(mover.name);
        d.Clear();
        d.OnModified = nullptr;
        TProbeBlock* b = linked("B", Rect(100, 100, 160, 160));
        TProbeBlock* x = linked("X", Rect(400, 140, 460, 200));
        TCustomDiagramLine* m = line("M", b->LinkPoints()->Items(1), At(x->LinkPoints()->Items(0)));
        m->TargetLinkPoint()->AnchorTo(x->LinkPoints()->Items(0));
        TCustomDiagramLine* n = line("N", m->TargetLinkPoint(), Point(520, 60));
        TCustomDiagramLine* k = line("K", b->LinkPoints()->Items(0), Point(30, 300));
        TProbeJoin* j = join("J", k->SourceLinkPoint());
        bool moved = false;
        mover.arrange(j, [x, &moved] {
            if (moved) return;
            moved = true;
            x->MoveBy(30, 40);
        });
        d.UnselectAll();
        b->SetSelected(true);
        d.MoveSelection(4, 2);
        d.OnModified = nullptr;
        j->followed = nullptr;
        EXPECT_TRUE(moved);
        EXPECT_EQ(At(m->TargetLinkPoint()), At(x->LinkPoints()->Items(0)));
        EXPECT_EQ(At(n->SourceLinkPoint()), At(m->TargetLinkPoint()));
        EXPECT_EQ(OffAnchors(d), "");
    }
}

// Three lines in a ring, each starting on the end of the one before. Moved
// by key, the ring ends with every end on its anchor; and when a hook of the
// ring moves the first line each time it follows, so that the ring's ends
// never agree, the move still ends, after eight more turns.
TEST_F(FollowOrder, ARingEndsWhateverItsHooksMove) {
    for (bool restless : {false, true}) {
        SCOPED_TRACE(restless ? "a hook moves the first line" : "no hook");
        d.Clear();
        auto* l1 = AddLine<THookLine>(f, Point(100, 100), Point(200, 100));
        auto* l2 = line<THookLine>("L2", l1->TargetLinkPoint(), Point(150, 200));
        auto* l3 = line<THookLine>("L3", l2->TargetLinkPoint(), At(l1->SourceLinkPoint()));
        l1->SourceLinkPoint()->AnchorTo(l3->TargetLinkPoint());
        if (restless) l2->followed = [l1] { l1->MoveBy(1, 0); };
        for (THookLine* l : {l1, l2, l3})
            l->follows = 0;
        d.UnselectAll();
        l1->SetSelected(true);
        d.MoveSelection(10, 5);
        l2->followed = nullptr;
        // Where the ends never agree, L2 is told at its turn and then eight
        // times again, so that the handlers of a restless ring hear a
        // bounded number of words, the same each time.
        EXPECT_EQ(l2->follows, restless ? 9 : 1);
        if (!restless) {
            EXPECT_EQ(OffAnchors(d), "");
        }
    }
}

// A block, a line from it, a join on the line and a line from the join,
// copied and pasted: the pasted block lands beside the copied one with what
// hangs on it; each pasted control is announced in the order read, and each
// announcement finds every anchored end in place.
TEST_F(FollowOrder, APasteAnnouncesEachControlWithItsLinesInPlace) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TCustomDiagramLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    TProbeJoin* j = join("J", l->TargetLinkPoint());
    line("N", j->LinkPoints()->Items(0), Point(420, 300));
    d.SelectAll();
    d.CopyToClipboard();
    const int kept = d.DControlCount();
    probe({});
    log.clear();
    d.PasteFromClipboard();
    ASSERT_EQ(d.DControlCount(), 2 * kept);
    std::vector<std::string> inserted;
    for (const std::string& seen : log)
        if (seen.starts_with("insert ")) inserted.push_back(seen);
    std::vector<std::string> expected;
    for (int i = kept; i < d.DControlCount(); ++i)
        expected.push_back("insert " + d.GetDControl(i)->Name());
    EXPECT_EQ(inserted, expected);
    for (const std::string& seen : log)
        EXPECT_EQ(seen.find(" at "), std::string::npos) << seen;
    EXPECT_EQ(log.back(), "modified");
    EXPECT_EQ(OffAnchors(d), "");
}

// A chain of 300 lines behind a block, pasted: each pasted line is announced
// once, in the order read, with the whole chain in place.
TEST_F(FollowOrder, APastedChainIsAnnouncedLineByLine) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TLinkPoint* anchor = b->LinkPoints()->Items(1);
    for (int i = 0; i < 300; ++i) {
        TCustomDiagramLine* l =
            line(("C" + std::to_string(i)).c_str(), anchor,
                 AddPoints(At(anchor), Point(2, i % 2 ? 3 : -3)));
        anchor = l->TargetLinkPoint();
    }
    d.SelectAll();
    d.CopyToClipboard();
    const int kept = d.DControlCount();
    std::vector<std::string> inserted, offAtInsert;
    d.OnInsertDControl = [&](TObject*, TDiagramControl* c) {
        inserted.push_back(c->Name());
        if (std::string off = OffAnchors(d); !off.empty()) offAtInsert.push_back(off);
    };
    d.PasteFromClipboard();
    std::vector<std::string> expected;
    for (int i = kept; i < d.DControlCount(); ++i)
        expected.push_back(d.GetDControl(i)->Name());
    EXPECT_EQ(inserted, expected);
    EXPECT_TRUE(offAtInsert.empty()) << offAtInsert.front();
    EXPECT_EQ(OffAnchors(d), "");
}

} // namespace
