// The change step of a canvas: what hangs on a change follows in one round,
// the groups whose members followed are measured once, and the words that
// announce the change wait for both. Handlers that free or throw in the
// middle leave every anchored end on its anchor, every change announced and
// nothing reading freed memory (the sanitizer build, scripts/test-sanitizers,
// stops at such a read). Each canvas has its own step.
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AnchorProbes.h"
#include "LineFixtures.h"
#include "ShownCanvas.h"
#include "diagram/DiagramUndo.h"
#include "diagram/LineJoin.h"

namespace {

// A line that counts how often it follows its anchor, and runs a hook after.
class THookLine : public TDiagramLine {
public:
    int follows = 0;
    // Counts the follows of several lines.
    int* counter = nullptr;
    std::function<void()> followed;
    void AnchorUpdated(TLinkPoint* p, int action) override {
        if (action == 0) {
            ++follows;
            if (counter) ++*counter;
        }
        TDiagramLine::AnchorUpdated(p, action);
        if (followed) followed();
    }
};

struct ChangeStep : ShownCanvas {
    std::vector<std::string>& log = f.log;

    void TearDown() override {
        d.OnModified = nullptr;
        d.OnLinkAdded = nullptr;
        d.OnLinkRemoved = nullptr;
        d.OnInsertDControl = nullptr;
    }

    template <class T> T* make(const std::string& name) {
        T* c = f.CreateComponent<T>();
        c->SetName(name);
        return c;
    }
    // A block with link points in the middle of its left (0) and right (1)
    // sides.
    TProbeBlock* linked(const std::string& name, TRect r) {
        auto* b = make<TProbeBlock>(name);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->LinkPoints()->AddLinkPoint(0, 50);
        b->LinkPoints()->AddLinkPoint(100, 50);
        b->SetDiagram(&d);
        return b;
    }
    template <class T = THookLine> T* line(const std::string& name, TLinkPoint* from, TPoint to) {
        auto* l = AddLine<T>(f, At(from), to);
        l->SetName(name);
        l->SourceLinkPoint()->AnchorTo(from);
        return l;
    }
    // n lines anchored end to end from a point.
    std::vector<THookLine*> chain(const std::string& name, TLinkPoint* from, int n) {
        std::vector<THookLine*> lines;
        for (int i = 0; i < n; ++i) {
            THookLine* l = line(name + std::to_string(i), from,
                                AddPoints(At(from), Point(30, i % 2 ? 20 : -20)));
            lines.push_back(l);
            from = l->TargetLinkPoint();
        }
        return lines;
    }
    TProbeJoin* join(const std::string& name, TLinkPoint* on) {
        auto* j = make<TProbeJoin>(name);
        const TPoint p = At(on);
        j->SetBounds(p.X - 10, p.Y - 10, 20, 20);
        j->SetDiagram(&d);
        j->LinkPoints()->Items(0)->AnchorTo(on);
        return j;
    }
    // The page's words, each noted with the ends found off their anchors.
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
        d.OnLinkAdded = [note](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint*) {
            note("link added " + c->Name() + " " + l->Name());
        };
    }
    bool onPage(const TDiagramControl* c) const {
        for (int i = 0; i < d.DControlCount(); ++i)
            if (d.GetDControl(i) == c) return true;
        return false;
    }
};

} // namespace

// --- following ---------------------------------------------------------------

// A line's hook moves the block it hangs on while the block tells it: the
// block takes another turn, and the line ends on its anchor.
TEST_F(ChangeStep, AnElementMovedWhileItToldTakesAnotherTurn) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    THookLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    bool once = true;
    l->followed = [&] {
        if (std::exchange(once, false)) b->MoveBy(0, 25);
    };
    b->SetSelected(true);
    d.MoveSelection(10, 0);
    EXPECT_EQ(b->Left(), 50);
    EXPECT_EQ(b->Top(), 225);
    EXPECT_EQ(l->follows, 2);
    EXPECT_EQ(OffAnchors(d), "");
    // The hooks name this body's locals.
    d.Clear();
}

// Block A moves. Join J hangs on A's right side; line X runs from A's left
// side to J, and line F hangs on X's end. X is told by A and by J: its turn
// comes after both, and F follows once.
TEST_F(ChangeStep, AnElementTellsAfterAllItHangsOn) {
    TProbeBlock* a = linked("A", Rect(40, 200, 100, 260));
    TProbeJoin* j = join("J", a->LinkPoints()->Items(1));
    THookLine* x = line("X", a->LinkPoints()->Items(0), At(j->LinkPoints()->Items(0)));
    x->TargetLinkPoint()->AnchorTo(j->LinkPoints()->Items(0));
    THookLine* last = line("F", x->TargetLinkPoint(), Point(300, 100));
    a->SetSelected(true);
    d.MoveSelection(0, 30);
    EXPECT_EQ(last->follows, 1);
    EXPECT_EQ(OffAnchors(d), "");
}

// A join J hangs on B; as J follows B, a hook anchors line N to J, or to B
// itself. The words of what hangs on B (J's move, the link) are said before
// B's own, each with everything in place.
TEST_F(ChangeStep, TheWordsOfOneFollowGoInsideOut) {
    for (const bool toBlock : {false, true}) {
        SCOPED_TRACE(toBlock ? "N anchored to B" : "N anchored to J");
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        TProbeJoin* j = join("J", b->LinkPoints()->Items(1));
        THookLine* n = AddLine<THookLine>(f, Point(300, 300), Point(400, 300));
        n->SetName("N");
        j->followed = [&] {
            if (!n->SourceLinkPoint()->Anchor())
                n->SourceLinkPoint()->AnchorTo(toBlock ? b->LinkPoints()->Items(0)
                                                       : j->LinkPoints()->Items(0));
        };
        b->SetSelected(true);
        probe({b, j});
        log.clear();
        d.MoveSelection(10, 0);
        const std::vector<std::string> expected = {
            "modified", "bounds J", toBlock ? "link added B N" : "link added J N",
            "modified", "bounds B",
        };
        EXPECT_EQ(log, expected);
        EXPECT_EQ(OffAnchors(d), "");
        // The hooks name this body's locals.
        d.Clear();
    }
}

// Three lines hang one on the next in a ring whose ends agree once each has
// followed: moved by key, the ring stops there, well short of the turns a
// ring whose ends never agree is allowed (eight again for each element).
TEST_F(ChangeStep, ARingWhoseEndsAgreeStopsThere) {
    std::vector<THookLine*> lines;
    const TPoint corners[] = {Point(100, 100), Point(300, 100), Point(200, 250)};
    int follows = 0;
    for (int i = 0; i < 3; ++i) {
        auto* l = AddLine<THookLine>(f, corners[i], corners[(i + 1) % 3]);
        l->SetName("R" + std::to_string(i));
        l->counter = &follows;
        lines.push_back(l);
    }
    for (int i = 0; i < 3; ++i)
        lines[size_t(i)]->TargetLinkPoint()->AnchorTo(lines[size_t(i + 1) % 3]->SourceLinkPoint());
    lines[0]->SetSelected(true);
    d.MoveSelection(5, 0);
    EXPECT_LT(follows, 3 * 8);
    EXPECT_EQ(OffAnchors(d), "");
}

// As join J follows block B, a hook anchors line N to B, then frees N: the
// word that B gained N, still waiting, is dropped with N.
TEST_F(ChangeStep, AWaitingWordNamingAFreedLineIsDropped) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TProbeJoin* j = join("J", b->LinkPoints()->Items(1));
    TDiagramControl* n = AddLine<THookLine>(f, Point(300, 300), Point(400, 300));
    n->SetName("N");
    j->followed = [&] {
        if (!n) return;
        n->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(0));
        d.FreeDControl(std::exchange(n, nullptr));
    };
    b->SetSelected(true);
    probe({b, j});
    d.MoveSelection(10, 0);
    // The first word is N's removal, said as N goes.
    const std::vector<std::string> expected = {"modified", "modified", "bounds J", "modified",
                                               "bounds B"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(OffAnchors(d), "");
}

// As join J follows block B, a hook anchors line N, on no canvas, to B and
// then frees N: the word that B gained N is said at once, while N lives.
TEST_F(ChangeStep, AWordNamingALineOnNoCanvasIsSaidAtOnce) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TProbeJoin* j = join("J", b->LinkPoints()->Items(1));
    bool done = false;
    j->followed = [&] {
        if (std::exchange(done, true)) return;
        auto* n = AddLine<THookLine>(f, Point(300, 300), Point(400, 300), false);
        n->SetName("N");
        log.push_back("anchor");
        n->SourceLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
        log.push_back("free");
        f.RemoveComponent(n).reset();
    };
    b->SetSelected(true);
    probe({b, j});
    d.MoveSelection(10, 0);
    const std::vector<std::string> expected = {
        "anchor", "link added B N", "free", "modified", "bounds J", "modified", "bounds B",
    };
    EXPECT_EQ(log, expected);
}

// --- the delete set ----------------------------------------------------------

// Lines L0 .. L3 anchored end to end behind block B; B, L0, L1 and L2 go.
// A doomed line re-laid as the one it hangs on goes passes nothing on: L1,
// L2 and L3 do not follow, and L3 is only let go when L2 goes. Emptying the
// page, none of them follows either.
TEST_F(ChangeStep, AControlWaitingDeletionPassesNothingOn) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "delete");
        d.Clear();
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        std::vector<THookLine*> lines = chain("L", b->LinkPoints()->Items(1), 4);
        // L0 hangs on the block itself, which lays out its points once more
        // as it leaves; the rest of the chain hangs on doomed lines.
        int follows = 0;
        for (size_t i = 1; i < lines.size(); ++i)
            lines[i]->counter = &follows;
        if (clear) {
            d.Clear();
            EXPECT_EQ(follows, 0);
            continue;
        }
        for (TDiagramControl* c : std::vector<TDiagramControl*>{b, lines[0], lines[1], lines[2]})
            c->SetSelected(true);
        THookLine* last = lines[3];
        int released = 0;
        last->followed = [&] {
            if (!last->SourceLinkPoint()->Anchor()) ++released;
        };
        d.DeleteSelection();
        EXPECT_EQ(follows, 0);
        EXPECT_EQ(released, 1);
        EXPECT_TRUE(onPage(last));
        // The hooks name this body's locals.
        d.Clear();
    }
}

// A window closes: its owner frees the page, block B first (created last),
// then lines L0 .. L2 hanging one on the next behind it. None of them
// follows.
TEST_F(ChangeStep, APageFreedWithItsOwnerPassesNothingOn) {
    int follows = 0;
    {
        TTestForm other;
        std::vector<THookLine*> lines;
        for (int i = 0; i < 3; ++i) {
            auto* l = AddLine<THookLine>(other, Point(100 + 30 * i, 230), Point(130 + 30 * i, 230));
            lines.insert(lines.begin(), l);
        }
        TDiagramBlock* b = AddLinkedBlock(other, Rect(40, 200, 100, 260));
        lines[0]->SourceLinkPoint()->AnchorTo(b->LinkPoints()->Items(1));
        for (size_t i = 1; i < lines.size(); ++i) {
            lines[i]->SourceLinkPoint()->AnchorTo(lines[i - 1]->TargetLinkPoint());
            lines[i]->counter = &follows;
        }
        follows = 0;
    }
    EXPECT_EQ(follows, 0);
}

// --- groups ------------------------------------------------------------------

// Line L hangs on block B and belongs to group G with block M. Each key move
// of B lets L follow, and G is measured again once the move is over: at the
// second move as at the first.
TEST_F(ChangeStep, AGroupIsMeasuredAgainAtEachMove) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TDiagramBlock* m = block(Rect(300, 100, 360, 140));
    THookLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    TGroupBlock* g = group({l, m});
    b->SetSelected(true);
    const TRect was = g->BlockRect();
    for (int move = 1; move <= 2; ++move) {
        SCOPED_TRACE(move);
        d.MoveSelection(0, 40);
        EXPECT_EQ(g->BlockRect().Bottom, was.Bottom + 40 * move);
        EXPECT_EQ(g->BlockRect().Top, was.Top);
        EXPECT_EQ(OffAnchors(d), "");
    }
    EXPECT_EQ(b->Top(), 280);
}

// A join J in group G with block M follows block B outside the group: the
// group is measured around it where it went, and J keeps its place on B.
TEST_F(ChangeStep, AJoinInsideAGroupFollowsAndItsGroupIsMeasured) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TProbeJoin* j = join("J", b->LinkPoints()->Items(1));
    TDiagramBlock* m = block(Rect(300, 100, 360, 140));
    TGroupBlock* g = group({j, m});
    b->SetSelected(true);
    d.MoveSelection(0, 150);
    EXPECT_EQ(At(j->LinkPoints()->Items(0)), At(b->LinkPoints()->Items(1)));
    // J now lies below M: the group reaches down to it.
    EXPECT_EQ(g->BlockRect().Top, 100);
    EXPECT_EQ(g->BlockRect().Bottom, j->Top() + j->Height());
}

// The group a member followed in is freed before the move is over: it is
// not measured afterwards.
TEST_F(ChangeStep, AFreedGroupIsNotMeasured) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TDiagramBlock* m = block(Rect(300, 100, 360, 140));
    THookLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    TGroupBlock* g = group({l, m});
    b->SetSelected(true);
    TGroupBlock* doomed = g;
    d.OnModified = [&](TObject*) {
        if (doomed) d.FreeDControl(std::exchange(doomed, nullptr));
    };
    d.MoveSelection(0, 40);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(OffAnchors(d), "");
    EXPECT_EQ(l->ParentGroup(), nullptr);
}

// Block B is moved by code, outside any move step; lines L0 .. L2 hang one
// on the next behind it, in group G with block M. G is measured once, after
// all of them followed: a line's hook still finds G where it was.
TEST_F(ChangeStep, AGroupIsMeasuredOnceAfterAMoveByCode) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    TDiagramBlock* m = block(Rect(300, 100, 360, 140));
    std::vector<THookLine*> lines = chain("L", b->LinkPoints()->Items(1), 3);
    TGroupBlock* g = group({lines[0], lines[1], lines[2], m});
    const TRect was = g->BlockRect();
    std::vector<TRect> seen;
    for (THookLine* l : lines)
        l->followed = [&] { seen.push_back(g->BlockRect()); };
    b->MoveBy(0, 100);
    ASSERT_EQ(seen.size(), 3u);
    for (const TRect& r : seen)
        EXPECT_EQ(r, was);
    EXPECT_EQ(g->BlockRect().Bottom, was.Bottom + 100);
    EXPECT_EQ(OffAnchors(d), "");
    // The hooks name this body's locals.
    d.Clear();
}

// --- handlers that free ------------------------------------------------------

// In a key move of blocks A and B, a handler frees B: by B's word that its
// bounds changed, by A's, or by the page's change word (the whole
// selection). Nothing says a word to the freed block; what is left ends on
// its anchors.
TEST_F(ChangeStep, AHandlerFreesAMovedBlockDuringAKeyMove) {
    enum class TBy { itsOwnWord, anotherBlocksWord, thePagesWord };
    for (TBy by : {TBy::itsOwnWord, TBy::anotherBlocksWord, TBy::thePagesWord}) {
        SCOPED_TRACE(int(by));
        d.Clear();
        TProbeBlock* a = linked("A", Rect(40, 200, 100, 260));
        TProbeBlock* b = linked("B", Rect(240, 200, 300, 260));
        THookLine* l = line("L", a->LinkPoints()->Items(1), At(b->LinkPoints()->Items(0)));
        l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
        line("K", b->LinkPoints()->Items(1), Point(500, 100));
        a->SetSelected(true);
        b->SetSelected(true);
        std::vector<std::string> said;
        const auto free = [&](TDiagramControl* c) {
            if (onPage(c)) d.FreeDControl(c);
        };
        a->afterBounds = [&](TDiagramControl*) {
            said.push_back("A");
            if (by == TBy::anotherBlocksWord) free(b);
        };
        b->afterBounds = [&](TDiagramControl*) {
            said.push_back("B");
            if (by == TBy::itsOwnWord) free(b);
        };
        d.OnModified = [&](TObject*) {
            if (by == TBy::thePagesWord && onPage(b)) d.DeleteSelection();
        };
        d.MoveSelection(10, 0);
        d.OnModified = nullptr;
        EXPECT_FALSE(onPage(b));
        EXPECT_EQ(OffAnchors(d), "");
        if (by == TBy::anotherBlocksWord) {
            EXPECT_EQ(said, std::vector<std::string>{"A"});
        }
        d.Clear();
    }
}

// Lines L1 and L2 hang on block B; as L1 follows a key move of B, its hook
// frees L2, or B itself. What is freed is not told afterwards (the
// sanitizer build stops at such a read), and once B is gone, L2 is told
// nothing more.
TEST_F(ChangeStep, AFollowersHookFreesAControlWhileTheBlockTells) {
    for (bool freeBlock : {false, true}) {
        SCOPED_TRACE(freeBlock ? "it frees B" : "it frees L2");
        d.Clear();
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        THookLine* l1 = line("L1", b->LinkPoints()->Items(1), Point(300, 150));
        THookLine* l2 = line("L2", b->LinkPoints()->Items(1), Point(300, 300));
        TDiagramControl* doomed = freeBlock ? static_cast<TDiagramControl*>(b) : l2;
        l1->followed = [&] {
            if (doomed) d.FreeDControl(std::exchange(doomed, nullptr));
        };
        b->SetSelected(true);
        d.MoveSelection(10, 0);
        EXPECT_EQ(doomed, nullptr);
        EXPECT_EQ(OffAnchors(d), "");
        if (freeBlock) {
            EXPECT_EQ(l2->follows, 0);
            EXPECT_TRUE(onPage(l2));
        } else {
            EXPECT_FALSE(onPage(l2));
        }
        // The hooks name this body's locals.
        d.Clear();
    }
}

// A paste's link handler frees the anchor element, or the line: the paste
// reads neither afterwards. The words of a paste are said once it is placed
// and its lines followed: the pasted block stands where the paste put it.
TEST_F(ChangeStep, APastesLinkWordsComeAfterItsLinesFollowed) {
    for (bool freeLine : {false, true}) {
        SCOPED_TRACE(freeLine ? "the handler frees the line" : "it frees the element");
        d.Clear();
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        line("L", b->LinkPoints()->Items(1), Point(300, 150));
        d.SelectAll();
        d.CopyToClipboard();
        std::vector<std::string> seen;
        TDiagramControl* pastedBlock = nullptr;
        d.OnLinkAdded = [&](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint*) {
            auto* block = dynamic_cast<TCustomDiagramBlock*>(c);
            seen.push_back("link " + std::to_string(block ? block->Left() : -1) + OffAnchors(d));
            pastedBlock = c;
            d.FreeDControl(freeLine ? static_cast<TDiagramControl*>(l) : c);
        };
        d.PasteFromClipboard();
        d.OnLinkAdded = nullptr;
        ASSERT_EQ(seen.size(), 1u);
        // A paste over its original steps aside.
        EXPECT_NE(seen[0], "link 40");
        EXPECT_EQ(seen[0].find(" at "), std::string::npos) << seen[0];
        EXPECT_EQ(onPage(pastedBlock), freeLine);
        EXPECT_EQ(d.DControlCount(), 3);
        EXPECT_EQ(OffAnchors(d), "");
    }
}

// --- handlers that throw -----------------------------------------------------

// Blocks A and B move by key; A's word that its bounds changed throws: B's
// is said all the same, so is the page's change, and the exception reaches
// the caller.
TEST_F(ChangeStep, AWordThatThrowsLosesNoneOfTheRest) {
    TProbeBlock* a = linked("A", Rect(40, 200, 100, 260));
    TProbeBlock* b = linked("B", Rect(240, 200, 300, 260));
    line("L", b->LinkPoints()->Items(1), Point(500, 100));
    a->SetSelected(true);
    b->SetSelected(true);
    probe({a, b});
    const auto note = a->afterBounds;
    a->afterBounds = [note](TDiagramControl* c) {
        note(c);
        throw std::runtime_error("A refuses");
    };
    EXPECT_THROW(d.MoveSelection(10, 0), std::runtime_error);
    const std::vector<std::string> expected = {"modified", "bounds A", "modified", "bounds B"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(OffAnchors(d), "");
}

// A line's own follow throws during a key move: the rest still follow, the
// move is announced, and the exception reaches the caller.
TEST_F(ChangeStep, AFollowThatThrowsDuringAKeyMoveStillAnnouncesTheMove) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    THookLine* first = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    std::vector<THookLine*> rest = chain("C", first->TargetLinkPoint(), 3);
    line("K", b->LinkPoints()->Items(0), Point(10, 10));
    first->followed = [] { throw std::runtime_error("L refuses"); };
    b->SetSelected(true);
    probe({b});
    EXPECT_THROW(d.MoveSelection(10, 0), std::runtime_error);
    EXPECT_EQ(b->Left(), 50);
    const std::vector<std::string> expected = {"modified", "bounds B"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(OffAnchors(d), "");
    EXPECT_EQ(rest.back()->follows, 1);
    first->followed = nullptr;
    // The hooks name this body's locals.
    d.Clear();
}

namespace {
// A block whose own notification throws once it has moved: the throw comes
// from inside the change that the step holds, not from what follows it.
class TBalkingBlock : public TProbeBlock {
public:
    bool balks = false;
    void BoundsChanged(const TRect& oldRect, const TRect& newRect) override {
        TProbeBlock::BoundsChanged(oldRect, newRect);
        if (balks) throw std::runtime_error("B refuses");
    }
};
} // namespace

// A canvas in no window sets no range as an operation finishes, so nothing
// follows then but what the step still owes. A selected block's notification
// throws as a key move moves it, while the step holds what hangs on it: the
// lines on it still follow, the move is announced, and the exception reaches
// the caller.
TEST(ChangeStepInNoWindow, AMovedBlockThatThrowsStillHasItsLinesFollow) {
    TComponent owner;
    auto* d = owner.CreateComponent<TDiagram>();
    ASSERT_FALSE(d->HasParentWindow());
    auto* b = owner.CreateComponent<TBalkingBlock>();
    b->SetName("B");
    b->SetBounds(40, 200, 60, 60);
    b->LinkPoints()->AddLinkPoint(100, 50);
    b->SetDiagram(d);
    std::vector<TDiagramLine*> lines;
    TLinkPoint* from = b->LinkPoints()->Items(0);
    // A chain: the second line hangs on the first one's end.
    for (const char* name : {"L", "K"}) {
        auto* l = owner.CreateComponent<TDiagramLine>();
        l->SetName(name);
        TLineEnds ends;
        ends.SourcePoint = At(from);
        ends.TargetPoint = AddPoints(At(from), Point(80, -40));
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(d);
        l->SourceLinkPoint()->AnchorTo(from);
        lines.push_back(l);
        from = l->TargetLinkPoint();
    }
    std::vector<std::string> log;
    d->OnModified = [&](TObject*) { log.push_back("modified" + OffAnchors(*d)); };
    b->afterBounds = [&](TDiagramControl*) { log.push_back("bounds B" + OffAnchors(*d)); };
    b->SetSelected(true);
    b->balks = true;
    EXPECT_THROW(d->MoveSelection(10, 0), std::runtime_error);
    EXPECT_EQ(b->Left(), 50);
    EXPECT_EQ(OffAnchors(*d), "");
    const std::vector<std::string> expected = {"modified", "bounds B"};
    EXPECT_EQ(log, expected);
    d->OnModified = nullptr;
    b->afterBounds = nullptr;
}

// Group G holds block A and group H, which holds block M; line L hangs on A
// and line K on M. G moves by code and places A, then H, which places M: as
// K follows M, its hook throws, or frees A. A, moved already, still has L
// follow it; once freed, it is neither let go nor followed (the sanitizer
// build stops at such a read); what is thrown reaches the caller.
TEST_F(ChangeStep, AHookInsideAGroupsPlacingThrowsOrFreesAMember) {
    for (bool frees : {false, true}) {
        SCOPED_TRACE(frees ? "it frees A" : "it throws");
        d.Clear();
        TProbeBlock* a = linked("A", Rect(40, 200, 100, 260));
        THookLine* l = line("L", a->LinkPoints()->Items(1), Point(200, 100));
        TProbeBlock* m = linked("M", Rect(300, 200, 360, 260));
        THookLine* k = line("K", m->LinkPoints()->Items(1), Point(500, 100));
        TGroupBlock* h = group({m, block(Rect(300, 300, 360, 340))});
        TGroupBlock* g = group({a, h});
        TDiagramControl* doomed = a;
        k->followed = [&] {
            if (!frees) throw std::runtime_error("K refuses");
            if (doomed) d.FreeDControl(std::exchange(doomed, nullptr));
        };
        if (frees) {
            g->MoveBy(10, 0);
            EXPECT_EQ(doomed, nullptr);
            EXPECT_FALSE(l->SourceLinkPoint()->Anchor());
        } else {
            EXPECT_THROW(g->MoveBy(10, 0), std::runtime_error);
            EXPECT_EQ(a->Left(), 50);
            EXPECT_GE(l->follows, 1);
        }
        k->followed = nullptr;
        EXPECT_EQ(OffAnchors(d), "");
    }
}

// The page's change handler throws at every removal: the delete goes on to
// the end, every end left hangs on its anchor, and the first exception
// reaches the caller.
TEST_F(ChangeStep, ADeleteWhoseHandlerThrowsGoesToTheEnd) {
    std::vector<TDiagramControl*> doomed;
    for (int i = 0; i < 3; ++i) {
        TProbeBlock* b =
            linked("B" + std::to_string(i), Rect(40 + 200 * i, 200, 100 + 200 * i, 260));
        chain("C" + std::to_string(i) + "_", b->LinkPoints()->Items(1), 4);
        doomed.push_back(b);
        doomed.push_back(d.GetDControl(d.DControlCount() - 4));
    }
    for (TDiagramControl* c : doomed)
        c->SetSelected(true);
    const int before = d.DControlCount();
    int thrown = 0;
    d.OnModified = [&](TObject*) {
        ++thrown;
        throw std::runtime_error("refused");
    };
    EXPECT_THROW(d.DeleteSelection(), std::runtime_error);
    d.OnModified = nullptr;
    EXPECT_EQ(thrown, 6);
    EXPECT_EQ(d.DControlCount(), before - 6);
    TDiagramUndoStack& undo = *d.UndoStack();
    ASSERT_GT(undo.Count(), 0);
    EXPECT_EQ(undo.Item(undo.Count() - 1)->Caption, "delete");
    for (TDiagramControl* c : doomed)
        EXPECT_FALSE(onPage(c));
    EXPECT_EQ(OffAnchors(d), "");
}

// A line's end is let go by code; the block's own handler, told first,
// frees the block: the canvas is not told of a freed block.
TEST_F(ChangeStep, AnElementThatFreesItselfAsALineLeavesIsNotNamedAfter) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    THookLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 100));
    int canvasHeard = 0;
    d.OnLinkRemoved = [&](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
        ++canvasHeard;
    };
    b->OnLinkRemoved = [this, b](TObject*, TCustomDiagramLine*, TLinkPoint*) { d.FreeDControl(b); };
    l->SourceLinkPoint()->AnchorTo(nullptr);
    EXPECT_EQ(canvasHeard, 0);
    EXPECT_FALSE(onPage(b));
    EXPECT_EQ(l->SourceLinkPoint()->Anchor(), nullptr);
}

// A line or a block freed by code lets go of a line hanging on it whose
// handler throws: it leaves the canvas's lists and is freed all the same,
// the hanging line is let go, and the exception reaches the caller.
TEST_F(ChangeStep, AControlWhoseLeavingThrowsLeavesTheCanvassLists) {
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "a block" : "a line");
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        THookLine* first = line("L", b->LinkPoints()->Items(1), Point(300, 100));
        THookLine* hanging = line("H", first->TargetLinkPoint(), Point(400, 300));
        if (block) hanging->SourceLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
        TDiagramControl* leaving = block ? static_cast<TDiagramControl*>(b) : first;
        hanging->followed = [] { throw std::runtime_error("refused"); };
        const int blocks = d.BlockCount(), links = d.LinkCount();
        TFreeWatch watch{leaving};
        EXPECT_THROW(d.FreeDControl(leaving), std::runtime_error);
        hanging->followed = nullptr;
        EXPECT_EQ(d.BlockCount(), blocks - (block ? 1 : 0));
        EXPECT_EQ(d.LinkCount(), links - (block ? 0 : 1));
        EXPECT_TRUE(watch.Freed(leaving));
        EXPECT_EQ(hanging->SourceLinkPoint()->Anchor(), nullptr);
        d.Clear();
    }
}

// A block moved by code is freed by the hook of a line following it, while
// another line still hangs on it and the block's own OnLinkRemoved throws:
// the block lets go of that line as it leaves, not in its destructor; it is
// freed, the line is let go, and the exception reaches the mover.
TEST_F(ChangeStep, ABlockFreedWhileFollowedLetsGoBeforeItsDestructor) {
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    THookLine* following = line("L", b->LinkPoints()->Items(1), Point(300, 100));
    THookLine* hanging = line("H", b->LinkPoints()->Items(0), Point(0, 100));
    bool once = true;
    following->followed = [&] {
        if (std::exchange(once, false)) d.FreeDControl(b);
    };
    b->OnLinkRemoved = [](TObject*, TCustomDiagramLine*, TLinkPoint*) {
        throw std::runtime_error("refused");
    };
    TFreeWatch watch{b};
    EXPECT_THROW(b->SetBounds(60, 200, 60, 60), std::runtime_error);
    following->followed = nullptr;
    EXPECT_TRUE(watch.Freed(b));
    EXPECT_EQ(hanging->SourceLinkPoint()->Anchor(), nullptr);
    EXPECT_EQ(following->SourceLinkPoint()->Anchor(), nullptr);
    EXPECT_EQ(OffAnchors(d), "");
}

// A handler throws during a paste: the paste takes its controls out again
// and the page is as it was; the exception reaches the caller.
TEST_F(ChangeStep, APasteWhoseHandlerThrowsChangesNothing) {
    enum class TWhich { linkAdded, inserted, modified };
    for (TWhich which : {TWhich::linkAdded, TWhich::inserted, TWhich::modified}) {
        SCOPED_TRACE(int(which));
        d.Clear();
        TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
        chain("C", b->LinkPoints()->Items(1), 10);
        d.SelectAll();
        d.CopyToClipboard();
        const int before = d.DControlCount();
        TMemoryStream page;
        d.SaveToStream(page, false);
        const auto refuse = [] { throw std::runtime_error("refused"); };
        if (which == TWhich::linkAdded)
            d.OnLinkAdded = [&](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
                refuse();
            };
        if (which == TWhich::inserted)
            d.OnInsertDControl = [&](TObject*, TDiagramControl*) { refuse(); };
        if (which == TWhich::modified) d.OnModified = [&](TObject*) { refuse(); };
        EXPECT_THROW(d.PasteFromClipboard(), std::runtime_error);
        TearDown();
        EXPECT_EQ(d.DControlCount(), before);
        EXPECT_EQ(OffAnchors(d), "");
        TMemoryStream now;
        d.SaveToStream(now, false);
        EXPECT_EQ(now.Bytes(), page.Bytes());
    }
}

// --- moves silent one by one --------------------------------------------------

// A block left outside the page is brought back into it with what hangs on
// it: the moves say nothing one by one, and the page hears of the shift
// once, with the line followed.
TEST_F(ChangeStep, KeepInBoundsIsAnnouncedOnce) {
    d.SetCanMoveOutOfBounds(false);
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    line("L", b->LinkPoints()->Items(1), Point(300, 150));
    b->SetSelected(true);
    b->SetLeft(-30);
    probe({b});
    d.KeepInBounds();
    EXPECT_GE(b->Left(), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "modified"), 1);
    EXPECT_EQ(OffAnchors(d), "");
}

// Inside an operation the range is set once, as its step finishes. As line
// L follows a key move, its hook carries block A left of the page and adds a
// block by code, twice: the hook still finds A where it left it, and the
// page shifts once, by the whole way, so block B, which nothing else moves,
// hears of one move.
TEST_F(ChangeStep, TheRangeShiftsOnceAsAnOperationFinishes) {
    TProbeBlock* s = linked("S", Rect(40, 300, 100, 360));
    THookLine* l = line("L", s->LinkPoints()->Items(1), Point(300, 250));
    TProbeBlock* a = linked("A", Rect(100, 100, 160, 160));
    TProbeBlock* b = linked("B", Rect(300, 100, 360, 160));
    int bHeard = 0;
    b->afterBounds = [&](TDiagramControl*) { ++bHeard; };
    bool carried = false;
    l->followed = [&] {
        if (std::exchange(carried, true)) return;
        for (int y : {400, 480}) {
            a->MoveBy(-300, 0);
            block(Rect(200, y, 240, y + 40));
            log.push_back("A at " + std::to_string(a->Left()));
        }
    };
    s->SetSelected(true);
    d.MoveSelection(10, 0);
    b->afterBounds = nullptr;
    l->followed = nullptr;
    const std::vector<std::string> expected = {"A at -200", "A at -500"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(bHeard, 1);
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(b->Left(), 800);
    EXPECT_EQ(OffAnchors(d), "");
}

// --- one step per canvas -----------------------------------------------------

// While a key move on one canvas lets its lines follow, a hook moves a block
// on another canvas: the other canvas says its words at once, not when the
// first canvas's step is over.
TEST_F(ChangeStep, AStepOnOneCanvasDoesNotHoldAnothersWords) {
    TTestForm other;
    TDiagram& e = *other.diagram;
    auto* far = static_cast<TDiagramBlock*>(e.CreateDControl(TDiagramBlock::StaticClass(), ""));
    far->SetBounds(10, 10, 40, 40);
    far->SetDiagram(&e);
    TProbeBlock* b = linked("B", Rect(40, 200, 100, 260));
    THookLine* l = line("L", b->LinkPoints()->Items(1), Point(300, 150));
    l->followed = [&] {
        log.push_back("hook in");
        far->MoveBy(5, 0);
        log.push_back("hook out");
    };
    e.OnModified = [&](TObject*) { log.push_back("other modified"); };
    d.OnModified = [&](TObject*) { log.push_back("modified"); };
    b->SetSelected(true);
    d.MoveSelection(10, 0);
    e.OnModified = nullptr;
    const std::vector<std::string> expected = {"hook in", "other modified", "hook out", "modified"};
    EXPECT_EQ(log, expected);
    // The hooks name this body's locals.
    d.Clear();
}
