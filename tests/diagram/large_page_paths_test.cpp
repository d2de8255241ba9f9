// The paths that large pages made slow, checked against the behaviour they
// replace: a group read from a page is measured once its members are all
// in, a cleared page sets its scroll range once, a paint finds the lines a
// side line hops over through a grid, and a page is written as text
// without first building its tree. Each must give what the old path gave.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "diagram/GroupBlock.h"
#include "platform/ComponentStreams.h"
#include "platform/RecordingCanvas.h"

namespace {

// --- groups read from a page ------------------------------------------------

// Where the text of a top-level object starts and ends (after its "end").
struct TSpan {
    size_t At, End;
};
TSpan objectSpan(const std::string& text, const std::string& name) {
    const size_t at = text.find("  object " + name + ": ");
    EXPECT_NE(at, std::string::npos) << name;
    return {at, text.find("\r\n  end\r\n", at) + 9};
}

// Adds delta to an integer property written at the top level of an object.
void shiftProp(std::string& text, const std::string& name, const std::string& prop, int delta) {
    const TSpan s = objectSpan(text, name);
    const std::string key = "\r\n    " + prop + " = ";
    const size_t at = text.find(key, s.At);
    ASSERT_LT(at, s.End) << name << "." << prop;
    const size_t from = at + key.size(), to = text.find("\r\n", from);
    const int value = std::stoi(text.substr(from, to - from));
    text.replace(from, to - from, std::to_string(value + delta));
}

// Adds delta to the first integer property prop written after marker in
// the object named name.
void shiftAfter(std::string& text, const std::string& name, const std::string& marker,
                const std::string& prop, int delta) {
    const TSpan s = objectSpan(text, name);
    const size_t mark = text.find(marker, s.At);
    ASSERT_LT(mark, s.End) << name << " " << marker;
    const size_t at = text.find(prop + " = ", mark);
    ASSERT_LT(at, s.End) << name << "." << prop;
    const size_t from = at + prop.size() + 3, to = text.find("\r\n", from);
    const int value = std::stoi(text.substr(from, to - from));
    text.replace(from, to - from, std::to_string(value + delta));
}

// The text without its lines' anchors.
std::string withoutAnchors(std::string text) {
    for (size_t at = text.find("        Anchor = "); at != std::string::npos;
         at = text.find("        Anchor = "))
        text.erase(at, text.find("\r\n", at) + 2 - at);
    return text;
}

// Moves the object named name to just before the object named before.
void moveBefore(std::string& text, const std::string& name, const std::string& before) {
    const TSpan s = objectSpan(text, name);
    const std::string object = text.substr(s.At, s.End - s.At);
    text.erase(s.At, s.End - s.At);
    text.insert(objectSpan(text, before).At, object);
}

// The group's rectangle by name, for every group of the page.
std::map<std::string, TRect> groupRects(TDiagram& d) {
    std::map<std::string, TRect> out;
    for (int i = 0; i < d.DControlCount(); ++i)
        if (auto* g = dynamic_cast<TGroupBlock*>(d.GetDControl(i))) out[g->Name()] = g->BlockRect();
    return out;
}

// The page read as it was before groups were measured once: read without
// its groups' members, which then join one by one, group after group in the
// page's order, each join measuring the group again.
std::map<std::string, TRect> readMemberByMember(TTestForm& form, std::string text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (size_t at = text.find("    Members = <"); at != std::string::npos;
         at = text.find("    Members = <")) {
        const size_t head = text.rfind("\r\n  object ", at) + 11;
        const std::string name = text.substr(head, text.find(':', head) - head);
        const size_t end = text.find(">\r\n", at) + 3;
        std::vector<std::string> members;
        const std::string key = "DControl = ";
        for (size_t m = text.find(key, at); m < end; m = text.find(key, m + 1))
            members.push_back(text.substr(m + key.size(), text.find("\r\n", m) - m - key.size()));
        groups.emplace_back(name, members);
        text.erase(at, end - at);
    }
    LoadText(*form.diagram, text);
    for (const auto& [name, members] : groups) {
        auto* g = dynamic_cast<TGroupBlock*>(form.FindComponent(name));
        EXPECT_NE(g, nullptr) << name;
        for (const std::string& m : members)
            g->Members()->AddDControl(dynamic_cast<TDiagramControl*>(form.FindComponent(m)));
    }
    return groupRects(*form.diagram);
}

struct GroupsRead : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;

    template <class T> T* make(const std::string& name) {
        auto* c = static_cast<T*>(d.CreateDControl(T::StaticClass(), ""));
        c->SetName(name);
        c->SetDiagram(&d);
        return c;
    }
    TDiagramBlock* block(const std::string& name, TRect r, double angle = 0) {
        auto* b = make<TDiagramBlock>(name);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetAngle(angle);
        b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
        return b;
    }
    TDiagramLine* line(const std::string& name, TPoint a, TPoint b) {
        auto* l = make<TDiagramLine>(name);
        TLineEnds ends;
        ends.SourcePoint = a;
        ends.TargetPoint = b;
        l->BuildHandles(l->Handles(), ends);
        return l;
    }
    TGroupBlock* group(const std::string& name, std::initializer_list<TDiagramControl*> members) {
        auto* g = make<TGroupBlock>(name);
        for (TDiagramControl* m : members)
            g->Members()->AddDControl(m);
        return g;
    }
};

// Pages whose stored group rectangles disagree with their members, as a
// page written elsewhere may have them, and whose groups come before what
// they hold: a group measured at the wrong moment, or before or after the
// group it holds when it should not be, gets another rectangle.
TEST_F(GroupsRead, AGroupReadWholeIsMeasuredAsMemberByMember) {
    TDiagramBlock* b1 = block("B1", Rect(100, 120, 180, 170));
    TDiagramBlock* b2 = block("B2", Rect(240, 100, 330, 190), 20);
    TDiagramBlock* b3 = block("B3", Rect(400, 300, 470, 330));
    TDiagramBlock* b4 = block("B4", Rect(600, 500, 700, 560), 45);
    TDiagramLine* l1 = line("L1", Point(150, 400), Point(380, 260));
    TDiagramLine* l2 = line("L2", Point(620, 620), Point(790, 480));
    // A line that hangs on two blocks: it is placed on them when its
    // anchors are read.
    TDiagramLine* l3 = line("L3", Point(0, 0), Point(10, 10));
    l3->SourceLinkPoint()->AnchorTo(b1->LinkPoints()->Items(0));
    l3->TargetLinkPoint()->AnchorTo(b3->LinkPoints()->Items(0));
    TGroupBlock* inner = group("GInner", {b1, b2});
    group("GOuter", {inner, l1, b3, l3});
    group("GTurned", {b4, l2})->SetAngle(30);
    const std::string page = SaveText(d);

    // Each group's stored rectangle off by some units, and the anchored
    // line stored away from its anchors.
    std::string off = page;
    for (const char* g : {"GInner", "GOuter", "GTurned"}) {
        shiftProp(off, g, "Left", 37);
        shiftProp(off, g, "Top", -23);
        shiftProp(off, g, "Width", 11);
    }
    shiftAfter(off, "L3", "Handles = <", "OrX", -60);
    shiftAfter(off, "L3", "Handles = <", "OrY", 45);
    std::string outerFirst = off;
    moveBefore(outerFirst, "GOuter", "GInner");
    std::string groupsFirst = outerFirst;
    moveBefore(groupsFirst, "GOuter", "B1");
    moveBefore(groupsFirst, "GInner", "B1");
    moveBefore(groupsFirst, "GTurned", "B1");

    // Read member by member, a group written before the line it holds was
    // measured before the line was placed on its anchors.
    struct TCase {
        const char* What;
        std::string Text, Stepwise;
    };
    const TCase cases[] = {
        {"as saved", page, page},
        {"stored rectangles off", off, off},
        {"outer group before the inner one", outerFirst, outerFirst},
        {"groups before their members", groupsFirst, withoutAnchors(groupsFirst)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTestForm whole, stepwise;
        LoadText(*whole.diagram, c.Text);
        const std::map<std::string, TRect> read = groupRects(*whole.diagram);
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read, readMemberByMember(stepwise, c.Stepwise));
    }
}

// --- clearing a page shown in a window ------------------------------------------

struct TScrollState {
    int HRange, HPosition, VRange, VPosition;
    bool operator==(const TScrollState&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TScrollState& s) {
    return o << "h " << s.HRange << "@" << s.HPosition << " v " << s.VRange << "@" << s.VPosition;
}
TScrollState scrollState(TDiagram& d) {
    return {d.HorzScrollBar()->Range(), d.HorzScrollBar()->Position(), d.VertScrollBar()->Range(),
            d.VertScrollBar()->Position()};
}

TEST(ClearingAPage, LeavesTheScrollBarsAsRemovingEachControlDid) {
    struct TCase {
        const char* What;
        int Zoom;
        bool AutoPage, Rulers;
        TPoint Scroll;
    };
    const TCase cases[] = {
        {"plain", 100, false, false, Point(0, 0)},
        {"scrolled and zoomed in", 250, false, false, Point(700, 500)},
        {"zoomed out with rulers", 40, false, true, Point(30, 20)},
        {"page by page", 100, true, false, Point(400, 300)},
        {"page by page zoomed with rulers", 180, true, true, Point(900, 900)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto build = [&](TTestForm& form) {
            TDiagram& d = *form.diagram;
            d.SetBounds(0, 0, 500, 400);
            d.SetZoom(c.Zoom);
            d.SetAutoPage(c.AutoPage);
            d.TopRuler()->SetVisible(c.Rulers);
            d.LeftRuler()->SetVisible(c.Rulers);
            std::vector<TDiagramBlock*> blocks;
            for (int i = 0; i < 12; ++i) {
                auto* b =
                    static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
                b->SetBounds(40 + (i % 4) * 700, 30 + (i / 4) * 900 + i * 13, 120, 80);
                b->LinkPoints()->AddLinkPoint(0, 50, aoLeft);
                b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
                b->SetDiagram(&d);
                blocks.push_back(b);
            }
            // Lines hanging on blocks that go before them, and a group.
            for (int i = 0; i + 1 < 12; i += 2) {
                auto* l =
                    static_cast<TDiagramLine*>(d.CreateDControl(TDiagramLine::StaticClass(), ""));
                l->SetDiagram(&d);
                l->SourceLinkPoint()->AnchorTo(blocks[size_t(i)]->LinkPoints()->Items(0));
                l->TargetLinkPoint()->AnchorTo(blocks[size_t(i + 1)]->LinkPoints()->Items(1));
            }
            auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
            g->SetDiagram(&d);
            g->Members()->AddDControl(blocks[10]);
            g->Members()->AddDControl(blocks[11]);
            d.HorzScrollBar()->SetPosition(c.Scroll.X);
            d.VertScrollBar()->SetPosition(c.Scroll.Y);
        };
        TTestForm cleared, oneByOne;
        build(cleared);
        build(oneByOne);
        ASSERT_EQ(scrollState(*cleared.diagram), scrollState(*oneByOne.diagram));
        cleared.diagram->Clear();
        while (oneByOne.diagram->DControlCount() > 0)
            oneByOne.diagram->FreeDControl(oneByOne.diagram->GetDControl(0));
        EXPECT_EQ(cleared.diagram->DControlCount(), 0);
        EXPECT_EQ(scrollState(*cleared.diagram), scrollState(*oneByOne.diagram));
    }
}

// Every control removed by a clear is still reported to the page's
// handlers, one by one, before the page is drawn again once.
TEST(ClearingAPage, ReportsEachRemovedControl) {
    TTestForm f;
    for (int i = 0; i < 3; ++i)
        f.block(Rect(10 + 100 * i, 10, 60 + 100 * i, 50))->SetName("B" + std::to_string(i));
    f.watch();
    f.diagram->Clear();
    std::vector<std::string> removed;
    for (const std::string& e : f.log)
        if (e.starts_with("RemoveDControl")) removed.push_back(e);
    EXPECT_EQ(removed, (std::vector<std::string>{"RemoveDControl B0", "RemoveDControl B1",
                                                 "RemoveDControl B2"}));
}

// --- a page torn down by its owner ----------------------------------------------

// A block that counts the times its extent is asked for.
class TCountedBlock : public TTestBlock {
public:
    int* asked = nullptr;
    void GetExtentRect(TRect& r) override {
        ++*asked;
        TTestBlock::GetExtentRect(r);
    }
};

// An owner freeing its page, the blocks first and the canvas after them as a
// closing form does, still reports each block leaving; it measures none of
// the blocks left behind, which made a page of n blocks take n * n to go.
TEST(TearingDownAPage, ReportsEachBlockAndMeasuresNoneOfThoseLeft) {
    constexpr int n = 200;
    int asked = 0;
    std::vector<std::string> removed;
    int modified = 0;
    {
        TTestForm f;
        for (int i = 0; i < n; ++i) {
            auto* b =
                static_cast<TCountedBlock*>(f.InsertComponent(std::make_unique<TCountedBlock>()));
            b->asked = &asked;
            b->SetName("B" + std::to_string(i));
            b->SetBounds(10 + 30 * (i % 40), 10 + 30 * (i / 40), 20, 20);
            b->SetDiagram(f.diagram);
        }
        f.diagram->OnRemoveDControl = [&](TObject*, TDiagramControl* c) {
            removed.push_back(c->Name());
        };
        f.diagram->OnModified = [&](TObject*) { ++modified; };
        asked = 0;
    }
    ASSERT_EQ(removed.size(), size_t(n));
    // Last first, as an owner frees what it holds.
    EXPECT_EQ(removed.front(), "B" + std::to_string(n - 1));
    EXPECT_EQ(removed.back(), "B0");
    EXPECT_EQ(modified, n);
    EXPECT_LE(asked, n);
}

// A canvas no component owns frees its blocks one by one as any caller
// does: each removal still sets the range over the blocks left.
TEST(TearingDownAPage, ACanvasOfNoOwnerMeasuresWhatIsLeftAtEachRemoval) {
    TDiagram d;
    THostWindow window{d};
    d.SetBounds(0, 0, 500, 400);
    auto* far = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    far->SetBounds(3000, 2000, 100, 80);
    far->SetDiagram(&d);
    ASSERT_GT(d.HorzScrollBar()->Range(), 3000);
    d.FreeDControl(far);
    // Nothing left to scroll to: the bars span the window at most.
    EXPECT_LE(d.HorzScrollBar()->Range(), 500);
    EXPECT_LE(d.VertScrollBar()->Range(), 400);
}

// --- hops over earlier side lines -----------------------------------------------

using TDrawn = std::vector<std::string>;

TDrawn linesDrawn(const TRecordingCanvas& canvas) {
    TDrawn out;
    for (const TCanvasCall& c : canvas.Calls())
        if (c.Op == "MoveTo" || c.Op == "LineTo")
            out.push_back(c.Op + " " + std::to_string(c.Args[0]) + " " + std::to_string(c.Args[1]));
    return out;
}

// Random pages of side lines, short and long, some hidden or on a layer
// that is not shown (they are still hopped over), among blocks and plain
// lines: the hops a paint draws are those each line finds when it is drawn
// alone, outside a paint, asking every earlier line.
TEST(SideLineHops, APaintHopsOverTheLinesAScanOfEveryEarlierLineFinds) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto coord = [&](int span) {
            const int v = int(rng() % unsigned(span));
            // Now and then on a cell's edge of the index.
            return rng() % 5 == 0 ? v / 128 * 128 : v;
        };
        TTestForm f;
        TDiagram& d = *f.diagram;
        d.SetBounds(0, 0, 400, 300);
        d.SetShowCrossIndicators(true);
        d.SetActiveLayers(1 << 1);
        const int page = 4000;
        int hopping = 0;
        for (int i = 0; i < 160; ++i) {
            const unsigned kind = rng() % 10;
            if (kind == 0) {
                f.block(Rect(coord(page), coord(page), 0, 0))
                    ->SetBounds(coord(page), coord(page), 40, 30);
                continue;
            }
            TCustomDiagramLine* l;
            if (kind == 1)
                l = static_cast<TCustomDiagramLine*>(
                    d.CreateDControl(TDiagramLine::StaticClass(), ""));
            else
                l = static_cast<TCustomDiagramLine*>(
                    d.CreateDControl(TDiagramSideLine::StaticClass(), ""));
            // Mostly short lines; some across much of the page.
            const int reach = rng() % 6 == 0 ? page : 400;
            const TPoint a = Point(coord(page), coord(page));
            const TPoint b = Point(std::clamp(a.X + coord(2 * reach) - reach, 0, page),
                                   std::clamp(a.Y + coord(2 * reach) - reach, 0, page));
            TLineEnds ends;
            ends.SourcePoint = a;
            ends.TargetPoint = b;
            l->BuildHandles(l->Handles(), ends);
            l->SetGdiPlusEnabled(false);
            l->SetDiagram(&d);
            if (kind == 2) l->SetVisible(false);
            if (kind == 3) l->SetLayer(3);
            if (kind >= 2) ++hopping;
        }
        ASSERT_GT(hopping, 100);
        // The window shows the whole page.
        d.SetZoom(10);

        TRecordingCanvas painted(page, page);
        d.PaintTo(painted, ptScreen);
        TRecordingCanvas alone(page, page);
        size_t pathPoints = 0;
        for (int i = 0; i < d.DControlCount(); ++i)
            if (auto* l = dynamic_cast<TCustomDiagramLine*>(d.GetDControl(i));
                l && l->IsDrawable()) {
                l->DrawLine(alone, l->Handles(), true);
                pathPoints += l->PathPoints().size();
            }
        const TDrawn a = linesDrawn(painted), b = linesDrawn(alone);
        // Three points a hop: the pages hop a good many times.
        EXPECT_GT(a.size(), pathPoints + 3 * 40);
        EXPECT_EQ(a, b);
    }
}

// --- pages written as text --------------------------------------------------

// Every page of the documents folder, and one with a long bubble text,
// written straight is the text of its tree, byte for byte.
TEST(PageText, WrittenStraightIsTheTextOfThePagesTree) {
    namespace fs = std::filesystem;
    std::vector<fs::path> pages;
    for (const auto& e :
         fs::directory_iterator(fs::path(GRIMASKA_SOURCE_DIR) / "tests" / "documents"))
        if (e.path().extension() == ".dgr") pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    ASSERT_GE(pages.size(), 10u);
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.filename().string());
        TTestForm f;
        TDiagram& d = *f.diagram;
        d.LoadFromFile(page.string());
        if (page.filename() == "empty.dgr") {
            auto* b =
                static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
            b->SetDiagram(&d);
            b->Strings()->SetText(std::string(200, 'x') +
                                  "\r\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 'q'\r\n");
        }
        // Designing, the canvas hands out every control as the page's own
        // writing has it do (and writes its bounds too).
        d.SetDesigning(true);
        const std::string straight = ComponentToText(d);
        EXPECT_EQ(straight, TreeToText(ComponentToTree(d)));
        EXPECT_NE(straight.find("  object "), std::string::npos);
        d.SetDesigning(false);
    }
}

} // namespace
