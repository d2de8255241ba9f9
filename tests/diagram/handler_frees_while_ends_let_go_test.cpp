// Handlers that free a control while the ends hanging on an element let go
// of it, or while an end moves from one element to another: the line told
// of its release frees the line hanging beside it, the element told that a
// line left it frees that line's neighbour or the element the line is
// joining. Nothing freed is read afterwards (the sanitizer build,
// scripts/test-sanitizers, stops at such a use), and the page goes on
// whole: what is left hangs on nothing freed, saves, reads back and clears.
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LineFixtures.h"
#include "PageChecks.h"

namespace {

// A line that, told it let go of its anchor, runs released once, told its
// anchor moved, runs followed once, and told its anchor changed, runs changed
// once.
class TReleasedLine : public TDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TReleasedLine>(
            "TReleasedLine", &TDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TReleasedLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    std::function<void(TReleasedLine*)> released, followed, changed;
    void AnchorChanged(TLinkPoint* point) override {
        TDiagramLine::AnchorChanged(point);
        if (!changed) return;
        const auto run = std::exchange(changed, nullptr);
        run(this);
    }
    void AnchorUpdated(TLinkPoint* point, int action) override {
        TDiagramLine::AnchorUpdated(point, action);
        auto& handler = action == 1 ? released : followed;
        if (!handler) return;
        // The handler may free this line: nothing of it is touched after.
        const auto run = std::exchange(handler, nullptr);
        run(this);
    }
};

// Every end on the page hangs on an element of the page, or on nothing.
void ExpectAnchorsOnPage(TDiagram& d) {
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        for (int k = 0; k < c->LinkPoints()->Count(); ++k)
            if (TDiagramControl* anchor = c->LinkPoints()->Items(k)->Anchor()) {
                EXPECT_TRUE(OnPage(d, anchor)) << c->Name() << "." << k;
            }
    }
}

// The page goes on: saved, read back as saved, cleared.
void ExpectPageGoesOn(TDiagram& d) {
    ExpectAnchorsOnPage(d);
    const std::string saved = SaveText(d);
    LoadText(d, saved);
    EXPECT_EQ(SaveText(d), saved);
    d.Clear();
    EXPECT_EQ(d.DControlCount(), 0);
}

// A block, and two lines whose sources hang on the same point of it (its
// right side), the first anchored first.
struct TTwoLinesOnOnePoint {
    TTestForm form;
    TDiagram& d = *form.diagram;
    TDiagramBlock* block = AddLinkedBlock(form, Rect(40, 40, 140, 100));
    TReleasedLine* lines[2] = {};

    explicit TTwoLinesOnOnePoint(bool blockOnCanvas) {
        if (!blockOnCanvas) block->SetDiagram(nullptr);
        lines[0] = AddLine<TReleasedLine>(form, Point(140, 70), Point(300, 70));
        lines[1] = AddLine<TReleasedLine>(form, Point(140, 70), Point(300, 150));
        for (TReleasedLine* l : lines)
            l->SourceLinkPoint()->AnchorTo(block->LinkPoints()->Items(1));
    }
    TReleasedLine* besides(const TDiagramControl* l) const {
        return l == lines[0] ? lines[1] : lines[0];
    }
};

} // namespace

// Whichever way the block lets go of the two lines, a handler told of the
// first frees the second before its turn: the second is passed over, not
// told from freed memory, and the first ends on no anchor.
TEST(HandlerFreesWhileEndsLetGo, TheNeighbourOfTheLineToldIsPassedOver) {
    enum class THandler { LineReleased, BlockLinkRemoved };
    const struct Way {
        const char* name;
        bool blockOnCanvas;
        std::function<void(TTwoLinesOnOnePoint&)> letGo;
    } ways[] = {
        {"the block freed by code", true, [](auto& p) { p.d.FreeDControl(p.block); }},
        {"the block taken off the canvas", true, [](auto& p) { p.block->SetDiagram(nullptr); }},
        {"the block deleted", true,
         [](auto& p) {
             p.d.UnselectAll();
             p.block->SetSelected(true);
             p.d.DeleteSelection();
         }},
        {"the block's points cleared", true, [](auto& p) { p.block->LinkPoints()->Clear(); }},
        {"the point deleted", true, [](auto& p) { p.block->LinkPoints()->Delete(1); }},
        {"the block freed off any canvas", false,
         [](auto& p) { p.form.RemoveComponent(p.block).reset(); }},
    };
    // The page is read back.
    if (!GetClass("TReleasedLine")) RegisterClass(TReleasedLine::StaticClass());
    for (const Way& way : ways)
        for (THandler handler : {THandler::LineReleased, THandler::BlockLinkRemoved}) {
            SCOPED_TRACE(std::string(way.name) + (handler == THandler::LineReleased
                                                      ? ", the line's release frees"
                                                      : ", the block's link event frees"));
            TTwoLinesOnOnePoint page(way.blockOnCanvas);
            ASSERT_EQ(page.block->LinkPoints()->Items(1)->AnchoredCount(), 2);
            TDiagramControl* freed = nullptr;
            const auto freeBesides = [&](TDiagramControl* told) {
                if (freed) return;
                freed = page.besides(told);
                page.d.FreeDControl(freed);
            };
            if (handler == THandler::LineReleased)
                for (TReleasedLine* l : page.lines)
                    l->released = freeBesides;
            else
                page.block->OnLinkRemoved = [&](TObject*, TCustomDiagramLine* l, TLinkPoint*) {
                    freeBesides(l);
                };

            way.letGo(page);

            ASSERT_NE(freed, nullptr) << "the handler ran";
            EXPECT_FALSE(OnPage(page.d, freed));
            TReleasedLine* kept = page.besides(freed);
            ASSERT_TRUE(OnPage(page.d, kept));
            EXPECT_EQ(kept->SourceLinkPoint()->Anchor(), nullptr);
            EXPECT_EQ(kept->SourceLinkPoint()->AnchorLink(), nullptr);
            ExpectPageGoesOn(page.d);
        }
}

namespace {

// A line whose source hangs on the right point of one block, beside
// another block it may be moved to. Every link said added is noted.
struct TEndToMove {
    TTestForm form;
    TDiagram& d = *form.diagram;
    TDiagramBlock* from = AddLinkedBlock(form, Rect(40, 40, 140, 100));
    TDiagramBlock* to = AddLinkedBlock(form, Rect(40, 200, 140, 260));
    TDiagramLine* line = AddLine(form, Point(140, 70), Point(300, 70));
    std::vector<std::string> joined;

    TEndToMove() {
        line->SourceLinkPoint()->AnchorTo(from->LinkPoints()->Items(1));
        const auto note = [this](TDiagramControl* c) {
            return [this, name = c->Name()](TObject*, TCustomDiagramLine*, TLinkPoint*) {
                joined.push_back(name);
            };
        };
        from->OnLinkAdded = note(from);
        to->OnLinkAdded = note(to);
        d.OnLinkAdded = [this](TObject*, TDiagramControl* c, TCustomDiagramLine*, TLinkPoint*) {
            joined.push_back("canvas " + c->Name());
        };
    }
};

} // namespace

// An end moved by code from one element to another tells the element it
// left, then the one it joins. A handler of the first word that frees the
// element joined, or the line itself, silences the rest: nothing is said
// of (or to) what is gone, and the end hangs on nothing freed.
TEST(HandlerFreesWhileEndsLetGo, FreeingWhatTheEndJoinsSilencesTheRest) {
    const struct Case {
        const char* name;
        std::function<TDiagramControl*(TEndToMove&)> victim;
        std::function<void(TEndToMove&)> move;
    } cases[] = {
        {"the block joined, the end given another anchor", [](auto& p) { return p.to; },
         [](auto& p) { p.line->SourceLinkPoint()->SetAnchor(p.to); }},
        {"the block joined, the end given another point of it", [](auto& p) { return p.from; },
         [](auto& p) { p.line->SourceLinkPoint()->SetAnchorIndex(0); }},
        {"the line, the end given another anchor", [](auto& p) { return p.line; },
         [](auto& p) { p.line->SourceLinkPoint()->SetAnchor(p.to); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEndToMove page;
        TDiagramControl* victim = c.victim(page);
        int removed = 0;
        page.from->OnLinkRemoved = [&](TObject*, TCustomDiagramLine*, TLinkPoint*) {
            if (removed++ == 0) page.d.FreeDControl(victim);
        };

        c.move(page);

        EXPECT_GE(removed, 1);
        EXPECT_FALSE(OnPage(page.d, victim));
        EXPECT_TRUE(page.joined.empty()) << "a link was said added: " << page.joined.front();
        if (victim != page.line) {
            ASSERT_TRUE(OnPage(page.d, page.line));
            EXPECT_EQ(page.line->SourceLinkPoint()->AnchorLink(), nullptr);
        }
        ExpectPageGoesOn(page.d);
    }
}

// An end anchored, let go or detached by code in two halves (the element,
// then the point): a handler told of the first half frees the line, the
// element it joins or the other line hanging there. The second half is not
// done on what is gone.
TEST(HandlerFreesWhileEndsLetGo, AnEndChangedInTwoHalvesStopsAtWhatAHandlerFreed) {
    if (!GetClass("TReleasedLine")) RegisterClass(TReleasedLine::StaticClass());
    enum class TVictim { Line, Block, OtherLine };
    const struct Case {
        const char* name;
        TVictim victim;
        std::function<void(TTwoLinesOnOnePoint&)> change;
    } cases[] = {
        {"AnchorTo, the line freed", TVictim::Line,
         [](auto& p) { p.lines[0]->TargetLinkPoint()->AnchorTo(p.block->LinkPoints()->Items(0)); }},
        {"AnchorTo, the block joined freed", TVictim::Block,
         [](auto& p) { p.lines[0]->TargetLinkPoint()->AnchorTo(p.block->LinkPoints()->Items(0)); }},
        {"AnchorTo nothing, the line freed", TVictim::Line,
         [](auto& p) { p.lines[0]->SourceLinkPoint()->AnchorTo(nullptr); }},
        {"unselected anchors detached, the line freed", TVictim::Line,
         [](auto& p) { p.lines[0]->DetachUnselectedAnchors(); }},
        {"loose ends let go as their block goes, the other line freed", TVictim::OtherLine,
         [](auto& p) {
             for (TReleasedLine* l : p.lines) {
                 l->SourceLinkPoint()->AnchorTo(nullptr);
                 l->TargetLinkPoint()->SetAnchor(p.block);
             }
             p.lines[0]->changed = [&p](TReleasedLine* told) { p.d.FreeDControl(p.besides(told)); };
             p.lines[1]->changed = p.lines[0]->changed;
             p.d.FreeDControl(p.block);
         }},
        {"loose ends let go as their block goes, the line told freed", TVictim::OtherLine,
         [](auto& p) {
             for (TReleasedLine* l : p.lines) {
                 l->SourceLinkPoint()->AnchorTo(nullptr);
                 l->TargetLinkPoint()->SetAnchor(p.block);
             }
             p.lines[0]->changed = [&p](TReleasedLine* told) { p.d.FreeDControl(told); };
             p.lines[1]->changed = p.lines[0]->changed;
             p.d.FreeDControl(p.block);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoLinesOnOnePoint page(true);
        TDiagramControl* victim = nullptr;
        if (c.victim == TVictim::Line) victim = page.lines[0];
        if (c.victim == TVictim::Block) victim = page.block;
        TFreeWatch watch{page.block, page.lines[0], page.lines[1]};
        if (victim)
            page.lines[0]->changed = [&page, victim](TReleasedLine*) {
                page.d.FreeDControl(victim);
            };

        c.change(page);

        int freed = 0;
        for (TComponent* k :
             std::initializer_list<TComponent*>{page.block, page.lines[0], page.lines[1]})
            freed += watch.Freed(k) ? 1 : 0;
        EXPECT_GE(freed, 1) << "the handler ran";
        if (victim) {
            EXPECT_TRUE(watch.Freed(victim));
        }
        ExpectPageGoesOn(page.d);
    }
}

// A block turned by code, alone or as a member of a group: the first line
// told to follow it frees the block. The turn reads nothing more of it (the
// group is not told of a member gone), and the lines hang on nothing.
TEST(HandlerFreesWhileEndsLetGo, ABlockFreedAsTheLinesOnItFollowItsTurnIsReadNoMore) {
    if (!GetClass("TReleasedLine")) RegisterClass(TReleasedLine::StaticClass());
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "a member of a group" : "alone");
        TTwoLinesOnOnePoint page(true);
        if (grouped)
            AddGroup(page.d, {page.block, AddLinkedBlock(page.form, Rect(40, 300, 140, 360))});
        TFreeWatch watch{page.block};
        int told = 0;
        for (TReleasedLine* l : page.lines)
            l->followed = [&](TReleasedLine*) {
                if (told++ == 0) page.d.FreeDControl(page.block);
            };

        page.block->SetAngle(30);

        EXPECT_EQ(told, 1) << "the line told first freed the block; the other was not told";
        EXPECT_TRUE(watch.Freed(page.block));
        for (TReleasedLine* l : page.lines) {
            ASSERT_TRUE(OnPage(page.d, l));
            EXPECT_EQ(l->SourceLinkPoint()->AnchorLink(), nullptr);
        }
        ExpectPageGoesOn(page.d);
    }
}

namespace {

// What a line's handler throws.
struct TLineHandlerThrew : std::runtime_error {
    TLineHandlerThrew() : std::runtime_error("le gestionnaire de la ligne a levé une exception") {}
};

// A form whose lines of the kind below, also those a read or a paste makes,
// hand it what they are told: that they followed their anchor, or that
// their anchor changed. Each hook runs once.
struct TToldForm : TTestForm {
    using THook = std::function<void(TDiagramControl* line, TDiagramControl* anchor)>;
    THook followed, changed;
};

// Told, the line runs the inherited method first, then its form's hook with
// the element its end hangs on, as an override reads its point after the
// inherited method.
class TToldLine : public TDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c =
            DescribeClass<TToldLine>("TToldLine", &TDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TToldLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    void AnchorChanged(TLinkPoint* point) override {
        TDiagramLine::AnchorChanged(point);
        tell(&TToldForm::changed, point);
    }
    void AnchorUpdated(TLinkPoint* point, int action) override {
        TDiagramLine::AnchorUpdated(point, action);
        if (action == 0) tell(&TToldForm::followed, point);
    }

private:
    void tell(TToldForm::THook TToldForm::*hook, TLinkPoint* point) {
        TLinkPoint* anchor = point ? point->AnchorLink() : nullptr;
        auto* form = dynamic_cast<TToldForm*>(Owner());
        if (!form || !(form->*hook)) return;
        const auto run = std::exchange(form->*hook, nullptr);
        run(this, anchor ? anchor->DControl() : nullptr);
    }
};

// A block, and a line whose source hangs on its right side.
struct TLineOnBlock {
    TToldForm form;
    TDiagram& d = *form.diagram;
    TDiagramBlock* block = AddLinkedBlock(form, Rect(40, 40, 140, 100));
    TToldLine* line = AddLine<TToldLine>(form, Point(140, 70), Point(300, 70));

    TLineOnBlock() { line->SourceLinkPoint()->AnchorTo(block->LinkPoints()->Items(1)); }
};

} // namespace

// A line's hook, told as the line follows its anchor or as its anchor is
// set, frees what the operation under way still holds: the block being
// read, the line being pasted, the line being laid out as the one it hangs
// on goes, or the whole page, then throws. The operation reads nothing
// freed, what the hook threw reaches the caller, and the page goes on.
TEST(HandlerFreesWhileEndsLetGo, ALineToldAsItFollowsFreesWhatTheOperationHolds) {
    if (!GetClass("TToldLine")) RegisterClass(TToldLine::StaticClass());
    const struct Case {
        const char* name;
        std::function<void(TLineOnBlock&)> run;
        bool throws = false;
    } cases[] = {
        {"the page read back, the line frees the block it hangs on",
         [](auto& p) {
             // Read onto an empty canvas: only what is read is told.
             const std::string text = SaveText(p.d);
             p.d.Clear();
             p.form.followed = [&p](TDiagramControl*, TDiagramControl* anchor) {
                 p.d.FreeDControl(anchor);
             };
             LoadText(p.d, text);
         }},
        {"the line pasted without the block it hangs on, moved since the copy, frees itself",
         [](auto& p) {
             p.d.UnselectAll();
             p.line->SetSelected(true);
             p.d.CopyToClipboard();
             p.block->SetTop(p.block->Top() + 30);
             p.form.followed = [&p](TDiagramControl* line, TDiagramControl*) {
                 p.d.FreeDControl(line);
             };
             p.d.PasteFromClipboard();
         }},
        {"a line freed, the line behind the one it lets go frees that one",
         [](auto& p) {
             auto* middle = AddLine<TToldLine>(p.form, Point(300, 70), Point(400, 150));
             middle->SourceLinkPoint()->AnchorTo(p.line->TargetLinkPoint());
             auto* behind = AddLine<TToldLine>(p.form, Point(400, 150), Point(500, 150));
             behind->SourceLinkPoint()->AnchorTo(middle->TargetLinkPoint());
             p.form.followed = [&p](TDiagramControl*, TDiagramControl* anchor) {
                 p.d.FreeDControl(anchor);
             };
             p.d.FreeDControl(p.line);
         }},
        {"the page pasted, the line told its anchor clears the page and throws",
         [](auto& p) {
             p.d.SelectAll();
             p.d.CopyToClipboard();
             p.form.changed = [&p](TDiagramControl*, TDiagramControl*) {
                 p.d.Clear();
                 throw TLineHandlerThrew();
             };
             p.d.PasteFromClipboard();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineOnBlock page;
        if (c.throws) {
            EXPECT_THROW(c.run(page), TLineHandlerThrew);
        } else {
            EXPECT_NO_THROW(c.run(page));
        }
        EXPECT_FALSE(page.form.followed || page.form.changed) << "the hook ran";
        ASSERT_TRUE(ListsOnlyItsOwn(page.d));
        ExpectPageGoesOn(page.d);
        QGuiApplication::clipboard()->clear();
    }
}
