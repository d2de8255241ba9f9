// A page saved after any sequence of edits reads back as it was saved: read
// into a fresh canvas and saved again, it gives the same text. The edits mix
// groups (nested ones too), lines of several kinds anchored to blocks, to
// other lines and loosely to a whole element, and run by the user's routes
// (moves, Delete, cut and paste) and by code (grouping, ungrouping, frees,
// moves of a group or of a member alone).
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LineFixtures.h"
#include "ReadBack.h"
#include "diagram/CurveLines.h"
#include "diagram/LineJoin.h"
#include "diagram/SideLine.h"

namespace {

struct TEditedPage {
    TTestForm f;
    TDiagram& d = *f.diagram;
    std::mt19937 random;
    std::string last; // the edit last made, for the failure message

    explicit TEditedPage(unsigned seed) : random(seed) {}

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); }
    int coordinate() { return 20 + pick(560); }

    TDiagramBlock* addBlock() {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(coordinate(), coordinate(), 30 + pick(90), 30 + pick(60));
        b->SetMinWidth(5);
        b->SetMinHeight(5);
        b->LinkPoints()->AddLinkPoint(0, 50, aoLeft);
        b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
        b->LinkPoints()->AddLinkPoint(50, 100, aoDown);
        if (pick(3) == 0) b->SetAngle(15 * pick(12));
        b->SetDiagram(&d);
        return b;
    }

    TCustomDiagramLine* addLine() {
        const TPoint a = Point(coordinate(), coordinate()), b = Point(coordinate(), coordinate());
        switch (pick(4)) {
        case 0:
            return AddLine<TDiagramSideLine>(f, a, b);
        case 1:
            return AddLine<TDiagramBezier>(f, a, b);
        case 2: {
            auto* l = AddLine<TDiagramPolyLine>(f, a, b);
            l->Handles()->Clear();
            for (TPoint p : {a, Point((a.X + b.X) / 2, a.Y), b})
                l->Handles()->AddHandle(p.X, p.Y, crSizeNWSE, 0, hsSize);
            l->EnsureLinkPoints();
            return l;
        }
        default:
            return AddLine<TDiagramLine>(f, a, b);
        }
    }

    std::vector<TDiagramControl*> all() {
        std::vector<TDiagramControl*> out;
        for (int i = 0; i < d.DControlCount(); ++i)
            out.push_back(d.GetDControl(i));
        return out;
    }
    template <class T> std::vector<T*> allOf() {
        std::vector<T*> out;
        for (TDiagramControl* c : all())
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    std::vector<TDiagramControl*> loose() {
        std::vector<TDiagramControl*> out;
        for (TDiagramControl* c : all())
            if (!c->IsGroupMember()) out.push_back(c);
        return out;
    }
    template <class T> T* any(const std::vector<T*>& v) {
        return v.empty() ? nullptr : v[size_t(pick(int(v.size())))];
    }

    // An end of the line onto a link point of a block or of another line,
    // or loosely onto a whole element without naming a point of it.
    void anchorEnd(TCustomDiagramLine* l) {
        l->EnsureLinkPoints();
        TLinkPoint* end = l->LinkPoints()->Items(pick(2));
        TDiagramControl* to = any(all());
        if (!to || to == l) return;
        if (pick(4) == 0 || to->LinkPoints()->Count() == 0) {
            end->SetAnchor(to);
            return;
        }
        end->AnchorTo(to->LinkPoints()->Items(pick(to->LinkPoints()->Count())));
    }

    void build() {
        for (int i = 0; i < 5; ++i)
            addBlock();
        for (int i = 0; i < 4; ++i)
            anchorEnd(addLine());
        for (TCustomDiagramLine* l : allOf<TCustomDiagramLine>())
            if (pick(2)) anchorEnd(l);
        group();
        group();
    }

    void selectOnly(TDiagramControl* c) {
        d.UnselectAll();
        c->SetSelected(true);
    }

    // Two to four controls that belong to no group, groups included.
    void group() {
        std::vector<TDiagramControl*> free = loose();
        if (free.size() < 2) return;
        std::shuffle(free.begin(), free.end(), random);
        free.resize(std::min<size_t>(free.size(), size_t(2 + pick(3))));
        auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
        g->SetDiagram(&d);
        // A group left empty reads back no narrower than these.
        g->SetMinWidth(0);
        g->SetMinHeight(0);
        for (TDiagramControl* m : free)
            g->Members()->AddDControl(m);
    }

    void edit() {
        TDiagramControl* c = any(all());
        switch (pick(13)) {
        case 0:
            last = "new block";
            addBlock();
            break;
        case 1:
            last = "new line";
            anchorEnd(addLine());
            break;
        case 2:
            last = "group";
            group();
            break;
        case 3:
            if (!c) break;
            last = "move " + c->Name() + " by key";
            selectOnly(c);
            d.MoveSelection(pick(81) - 40, pick(81) - 40);
            break;
        case 4:
            if (!c) break;
            last = "Delete " + c->Name();
            selectOnly(c);
            d.DeleteSelection();
            break;
        case 5:
            if (!c) break;
            last = "cut " + c->Name() + " and paste";
            selectOnly(c);
            d.CutToClipboard();
            d.PasteFromClipboard();
            if (pick(2)) d.MoveSelection(pick(41) - 20, pick(41) - 20);
            break;
        case 6:
        case 7:
            if (!c) break;
            last = "free " + c->Name() + " by code";
            d.FreeDControl(c);
            break;
        case 8: {
            TGroupBlock* g = any(allOf<TGroupBlock>());
            if (!g) break;
            if (pick(2)) {
                last = "ungroup " + g->Name() + " by freeing it";
                d.FreeDControl(g);
            } else {
                last = "empty " + g->Name();
                g->Members()->Clear();
            }
            break;
        }
        case 9: {
            TCustomDiagramLine* l = any(allOf<TCustomDiagramLine>());
            if (!l) break;
            last = "anchor an end of " + l->Name();
            anchorEnd(l);
            break;
        }
        case 10: {
            TGroupBlock* g = any(allOf<TGroupBlock>());
            if (!g) break;
            last = "move " + g->Name() + " by code";
            g->MoveBy(pick(81) - 40, pick(81) - 40);
            break;
        }
        case 11: {
            std::vector<TDiagramControl*> members;
            for (TDiagramControl* m : all())
                if (m->IsGroupMember()) members.push_back(m);
            TDiagramControl* m = any(members);
            if (!m) break;
            auto* b = dynamic_cast<TCustomDiagramBlock*>(m);
            if (b && pick(2)) {
                last = "give " + m->Name() + " new bounds by code";
                b->SetBounds(coordinate(), coordinate(), 30 + pick(90), 30 + pick(60));
            } else {
                last = "move " + m->Name() + " alone by code";
                m->MoveBy(pick(81) - 40, pick(81) - 40);
            }
            break;
        }
        default:
            last = "save and reopen";
            LoadText(d, SaveText(d));
            break;
        }
    }
};

// The page reads back as it stands, but for where its window is scrolled.
void ExpectReadsBack(TDiagram& d) {
    const std::string saved = WithoutScroll(SaveText(d));
    const std::string back = WithoutScroll(ReadBack(SaveText(d)));
    EXPECT_EQ(FirstDifference(saved, back), "");
}

// The rectangle a group has when its page is read back: the frame of its
// members.
TRect Framed(TGroupBlock* g) {
    return CalcControlListRect(*g->Members(), false, g->Angle());
}

} // namespace

// A member leaves its group by each route code has: the group, and the
// group holding it, frame what is left, as the page read back frames them;
// the last member leaving leaves the rectangle as it was.
TEST(ReadBackEdits, AGroupFramesWhatIsLeftWhenAMemberGoesByCode) {
    struct TRoute {
        const char* name;
        void (*run)(TDiagram&, TDiagramControl*);
    };
    const TRoute routes[] = {
        {"freed by the canvas", [](TDiagram& d, TDiagramControl* m) { d.FreeDControl(m); }},
        {"freed by its owner",
         [](TDiagram&, TDiagramControl* m) { m->Owner()->RemoveComponent(m).reset(); }},
        {"taken out of the list",
         [](TDiagram&, TDiagramControl* m) {
             dynamic_cast<TGroupBlock*>(m->ParentGroup())->Members()->RemoveDControl(m);
         }},
    };
    for (const TRoute& route : routes) {
        for (double angle : {0.0, 30.0}) {
            SCOPED_TRACE(std::string(route.name) + (angle != 0 ? ", turned" : ""));
            TTestForm f;
            TDiagram& d = *f.diagram;
            auto* a = AddLinkedBlock(f, Rect(140, 140, 200, 180));
            auto* b = AddLinkedBlock(f, Rect(400, 300, 460, 360));
            auto* l = AddLine<TDiagramLine>(f, Point(200, 400), Point(500, 520));
            auto* c = AddLinkedBlock(f, Rect(600, 160, 640, 200));
            TGroupBlock* inner = AddGroup(d, {a, b, l});
            TGroupBlock* outer = AddGroup(d, {inner, c});
            inner->SetAngle(angle);
            const auto framed = [](TGroupBlock* g) {
                return CalcControlListRect(*g->Members(), false, g->Angle());
            };
            for (TDiagramControl* m : std::vector<TDiagramControl*>{l, b}) {
                SCOPED_TRACE(m->Name());
                const TRect before = inner->BlockRect();
                route.run(d, m);
                EXPECT_FALSE(inner->BlockRect() == before);
                EXPECT_EQ(inner->BlockRect(), framed(inner));
                EXPECT_EQ(outer->BlockRect(), framed(outer));
                const std::string saved = WithoutScroll(SaveText(d));
                const std::string back = WithoutScroll(ReadBack(SaveText(d)));
                EXPECT_EQ(FirstDifference(saved, back), "");
            }
            const TRect last = inner->BlockRect();
            route.run(d, a);
            EXPECT_EQ(inner->Members()->Count(), 0);
            EXPECT_EQ(inner->BlockRect(), last);
            const std::string saved = WithoutScroll(SaveText(d));
            const std::string back = WithoutScroll(ReadBack(SaveText(d)));
            EXPECT_EQ(FirstDifference(saved, back), "");
        }
    }
}

// An empty group two units tall inside another grows to its least height as
// the outer group moves: the outer group frames it grown, by whichever route
// it is moved.
TEST(ReadBackEdits, AGroupFramesAMemberGrownAsItMoves) {
    struct TRoute {
        const char* name;
        void (*run)(TDiagram&, TGroupBlock*);
    };
    const TRoute routes[] = {
        {"by key",
         [](TDiagram& d, TGroupBlock* g) {
             d.UnselectAll();
             g->SetSelected(true);
             d.MoveSelection(10, 10);
         }},
        {"by code", [](TDiagram&, TGroupBlock* g) { g->MoveBy(10, 10); }},
        {"resized by code",
         [](TDiagram&, TGroupBlock* g) { g->SetBounds(g->Left(), g->Top(), 90, 120); }},
    };
    for (const TRoute& route : routes) {
        SCOPED_TRACE(route.name);
        TTestForm f;
        TDiagram& d = *f.diagram;
        TGroupBlock* inner = AddGroup(d, {});
        inner->SetBounds(100, 100, 60, 2);
        auto* a = AddLinkedBlock(f, Rect(100, 120, 160, 180));
        TGroupBlock* outer = AddGroup(d, {inner, a});
        ASSERT_EQ(outer->BlockRect(), Rect(100, 100, 160, 180));
        route.run(d, outer);
        ASSERT_EQ(inner->Height(), inner->MinHeight()) << "the inner group grew upward";
        EXPECT_EQ(outer->BlockRect(), Framed(outer));
        EXPECT_EQ(outer->Top(), inner->Top());
        ExpectReadsBack(d);
    }
}

// A group holding only a level line and a block of no height (or upright
// ones of no width) has no height (or width): inside another group it grows
// to its least size as the outer group moves, is framed round its members
// again, and grows again at the next move. Its members keep their place
// among the outer group's members all along.
TEST(ReadBackEdits, AFlatGroupInsideAnotherKeepsItsMembersInPlaceMoveAfterMove) {
    struct TCase {
        const char* name;
        TPoint from, to;
        TRect flat;
    };
    const TCase cases[] = {
        {"level", Point(100, 100), Point(200, 100), Rect(120, 100, 160, 100)},
        {"upright", Point(100, 100), Point(100, 60), Rect(100, 40, 100, 80)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTestForm f;
        TDiagram& d = *f.diagram;
        auto* l = AddLine<TDiagramLine>(f, c.from, c.to);
        auto* flat = AddLinkedBlock(f, c.flat);
        TGroupBlock* inner = AddGroup(d, {l, flat});
        auto* a = AddLinkedBlock(f, Rect(100, 120, 160, 180));
        TGroupBlock* outer = AddGroup(d, {inner, a});
        // Where the line's start and the flat block's bottom left corner
        // stand from the outer group's block.
        const auto places = [&] {
            TPoint p;
            l->LinkPoints()->Items(0)->GetPosition(p);
            const TPoint o = a->BlockRect().TopLeft();
            return std::vector<TPoint>{SubtractPoints(p, o),
                                       SubtractPoints(Point(flat->Left(), flat->Bottom()), o)};
        };
        const std::vector<TPoint> before = places();
        for (int move = 0; move < 3; ++move) {
            SCOPED_TRACE(move);
            if (move == 2) {
                d.UnselectAll();
                outer->SetSelected(true);
                d.MoveSelection(-20, 15);
            } else {
                outer->MoveBy(10, 7);
            }
            EXPECT_EQ(places(), before);
            EXPECT_EQ(inner->BlockRect(), Framed(inner));
            EXPECT_EQ(outer->BlockRect(), Framed(outer));
            ExpectReadsBack(d);
        }
    }
}

// A group moved by code whose lines hang on blocks outside it: the lines
// keep their outer ends on what they hang on, and the group frames the lines
// as they end up.
TEST(ReadBackEdits, AGroupMovedByCodeFramesItsLinesHeldOutside) {
    struct TKind {
        const char* name;
        TCustomDiagramLine* (*add)(TTestForm&, TPoint, TPoint);
    };
    const TKind kinds[] = {
        {"straight line",
         [](TTestForm& f, TPoint a, TPoint b) -> TCustomDiagramLine* {
             return AddLine<TDiagramLine>(f, a, b);
         }},
        {"Bezier curve",
         [](TTestForm& f, TPoint a, TPoint b) -> TCustomDiagramLine* {
             return AddLine<TDiagramBezier>(f, a, b);
         }},
        {"side line",
         [](TTestForm& f, TPoint a, TPoint b) -> TCustomDiagramLine* {
             return AddLine<TDiagramSideLine>(f, a, b);
         }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TTestForm f;
        TDiagram& d = *f.diagram;
        auto* a = AddLinkedBlock(f, Rect(100, 100, 160, 140));
        auto* outside = AddLinkedBlock(f, Rect(400, 300, 460, 340));
        TCustomDiagramLine* l = kind.add(f, Point(160, 120), Point(400, 320));
        l->EnsureLinkPoints();
        l->LinkPoints()->Items(0)->AnchorTo(a->LinkPoints()->Items(1));
        l->LinkPoints()->Items(1)->AnchorTo(outside->LinkPoints()->Items(0));
        TGroupBlock* g = AddGroup(d, {a, l});
        ASSERT_EQ(g->BlockRect(), Framed(g));
        g->MoveBy(-37, 23);
        TPoint end, held;
        l->LinkPoints()->Items(1)->GetPosition(end);
        outside->LinkPoints()->Items(0)->GetPosition(held);
        EXPECT_EQ(end, held) << "the outer end stays on what it hangs on";
        EXPECT_EQ(g->BlockRect(), Framed(g));
        ExpectReadsBack(d);
    }
}

// A member moved alone by code: its group, and the group holding that,
// frame it where it went.
TEST(ReadBackEdits, AMemberMovedAloneByCodeIsFramedByItsGroups) {
    struct TRoute {
        const char* name;
        void (*run)(TDiagramBlock*, TCustomDiagramLine*);
    };
    const TRoute routes[] = {
        {"block moved", [](TDiagramBlock* b, TCustomDiagramLine*) { b->MoveBy(-30, 45); }},
        {"block given new bounds",
         [](TDiagramBlock* b, TCustomDiagramLine*) { b->SetBounds(20, 400, 150, 90); }},
        {"block turned", [](TDiagramBlock* b, TCustomDiagramLine*) { b->SetAngle(30); }},
        {"line moved", [](TDiagramBlock*, TCustomDiagramLine* l) { l->MoveBy(50, 80); }},
    };
    for (const TRoute& route : routes) {
        SCOPED_TRACE(route.name);
        TTestForm f;
        TDiagram& d = *f.diagram;
        auto* a = AddLinkedBlock(f, Rect(100, 100, 160, 140));
        auto* b = AddLinkedBlock(f, Rect(300, 100, 360, 140));
        auto* l = AddLine<TDiagramLine>(f, Point(200, 200), Point(360, 260));
        auto* c = AddLinkedBlock(f, Rect(500, 100, 560, 140));
        TGroupBlock* inner = AddGroup(d, {a, b, l});
        TGroupBlock* outer = AddGroup(d, {inner, c});
        const TRect before = inner->BlockRect();
        route.run(a, l);
        EXPECT_FALSE(inner->BlockRect() == before);
        EXPECT_EQ(inner->BlockRect(), Framed(inner));
        EXPECT_EQ(outer->BlockRect(), Framed(outer));
        ExpectReadsBack(d);
    }
}

// A join is a point where lines meet and a page keeps no angle for it: a
// turn by code leaves it unturned, so its group, measured round it, stands
// where the page read back puts it.
TEST(ReadBackEdits, AJoinTurnedByCodeStaysUnturnedAndItsGroupsReadBack) {
    for (double angle : {45.0, 225.0}) {
        SCOPED_TRACE(angle);
        TTestForm f;
        TDiagram& d = *f.diagram;
        auto* a = AddLinkedBlock(f, Rect(100, 100, 160, 140));
        auto* j =
            static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
        j->SetBounds(40, 60, 20, 20);
        j->SetDiagram(&d);
        auto* l = AddLine<TDiagramLine>(f, Point(50, 70), Point(100, 120));
        l->SourceLinkPoint()->AnchorTo(j->LinkPoints()->Items(0));
        l->TargetLinkPoint()->AnchorTo(a->LinkPoints()->Items(0));
        TGroupBlock* inner = AddGroup(d, {a, j});
        TGroupBlock* outer = AddGroup(d, {inner, l});
        const TRect before = inner->BlockRect();
        j->SetAngle(angle);
        EXPECT_EQ(j->Angle(), 0);
        EXPECT_EQ(inner->BlockRect(), before);
        EXPECT_EQ(outer->BlockRect(), Framed(outer));
        ExpectReadsBack(d);
    }
}

namespace {
// A Bézier that only adds a hook, as the handler tests' own kinds do.
class THookedBezier : public TDiagramBezier {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<THookedBezier>(
            "THookedBezier", &TDiagramBezier::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "THookedBezier"; }
    const TClass* ClassType() const override { return &StaticClass(); }
};
} // namespace

// A curve's cell laid one unit apart from handles read back a hair off is
// let pass for every kind of curve, by its class and not its class's name,
// and for no other element.
TEST(ReadBackEdits, ACurveCellOneUnitApartIsLetPassForEveryKindOfCurve) {
    RegisterClass(THookedBezier::StaticClass());
    struct {
        const char* className;
        bool letPass;
    } cases[] = {{"TDiagramBezier", true},
                 {"TDiagramArc", true},
                 {"THookedBezier", true},
                 {"TDiagramLine", false},
                 {"TDiagramBlock", false}};
    const auto page = [](const std::string& className, int left) {
        return "object TDiagram\r\n  object Curve1: " + className +
               "\r\n    TextCells = <\r\n      item\r\n        Left = " + std::to_string(left) +
               "\r\n      end>\r\n  end\r\nend\r\n";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(FirstDifference(page(c.className, 498), page(c.className, 497)).empty(),
                  c.letPass);
        EXPECT_FALSE(FirstDifference(page(c.className, 498), page(c.className, 496)).empty());
    }
}

// Random edits, the page saved after each and read back. Where the window
// is scrolled is left out of the comparison (see WithoutScroll).
TEST(ReadBackEdits, APageReadsBackAsSavedAfterAnyEdits) {
    for (unsigned seed = 1; seed <= 80; ++seed) {
        TEditedPage page(seed);
        page.build();
        for (int step = 0; step < 40; ++step) {
            page.edit();
            // An edit by code leaves a page reaching past its top or left
            // edge where it is; the canvas brings it back onto the page
            // when it next sets its scroll range, as reading it does.
            page.d.UpdateScrollRange();
            const std::string saved = WithoutScroll(SaveText(page.d));
            const std::string back = WithoutScroll(ReadBack(SaveText(page.d)));
            if (const std::string difference = FirstDifference(saved, back); !difference.empty()) {
                ADD_FAILURE() << "seed " << seed << ", step " << step << " (" << page.last
                              << "): " << difference;
                break;
            }
            if (page.d.DControlCount() == 0) page.build();
        }
    }
    QGuiApplication::clipboard()->clear();
}
