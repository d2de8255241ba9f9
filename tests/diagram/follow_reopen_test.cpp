// A page whose lines followed their anchors saves what it shows: read back,
// it shows the same routes, text cells and group frames, exports the same
// pixels and saves the same text again.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShownCanvas.h"
#include "diagram/CurveLines.h"
#include "diagram/LineJoin.h"
#include "diagram/SideLine.h"
#include "platform/Streams.h"

namespace {

using Pts = std::vector<TPoint>;

TDiagramControl* Named(TDiagram& d, const std::string& name) {
    for (int i = 0; i < d.DControlCount(); ++i)
        if (d.GetDControl(i)->Name() == name) return d.GetDControl(i);
    return nullptr;
}

// The page's saved text but for where its window is scrolled: a route
// stepping above the page's top shifts the page when it is read back.
std::string WithoutScroll(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("ScrollBar.Position") == std::string::npos) out += line;
        at = end;
    }
    return out;
}

// The page as a BMP export shows it.
std::string Exported(TDiagram& d) {
    TMemoryStream s;
    d.ExportAsBMPStream(s, 0);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

std::vector<TRect> CellRects(TDiagramControl* c) {
    std::vector<TRect> out;
    for (int i = 0; i < c->TextCells()->Count(); ++i) {
        const TTextCell* cell = c->TextCells()->Items(i);
        out.push_back(Rect(cell->Left(), cell->Top(), cell->Left() + cell->Width(),
                           cell->Top() + cell->Height()));
    }
    return out;
}

enum class Style { straight, side, straightAsSide, parabolic, circular, bezier, poly, join };

struct TStyleName {
    Style style;
    const char* name;
};
const TStyleName Styles[] = {{Style::straight, "straight"},
                             {Style::side, "side"},
                             {Style::straightAsSide, "straight line in the side style"},
                             {Style::parabolic, "parabolic"},
                             {Style::circular, "circular"},
                             {Style::bezier, "bezier"},
                             {Style::poly, "poly"},
                             {Style::join, "side line on a join"}};

const char* const OrientationNames[] = {"aoNone", "aoHorz", "aoVert", "aoUp",
                                        "aoDown", "aoLeft", "aoRight"};

struct FollowReopen : ShownCanvas {
    // A block with one link point facing o, at (px, py) percent of it.
    TDiagramBlock* pointBlock(TRect r, double px, double py, TAnchorOrientation o) {
        TDiagramBlock* b = block(r);
        b->LinkPoints()->AddLinkPoint(px, py, o);
        return b;
    }
    TGroupBlock* namedGroup(std::initializer_list<TDiagramControl*> members) {
        TGroupBlock* g = group(members);
        g->SetName("Group");
        return g;
    }
    // Moves b by key, as the user does.
    void moveByKey(TDiagramControl* b, TPoint by) {
        d.UnselectAll();
        b->SetSelected(true);
        d.MoveSelection(by.X, by.Y);
        d.UnselectAll();
    }
};

} // namespace

// A straight line given the side style writes no directions: read back, it
// leaves its ends as the route between them did, not as a new line would.
TEST_F(FollowReopen, AStraightLineInTheSideStyleReopensWithTheRouteItFollowedTo) {
    TDiagramBlock* a = pointBlock(Rect(40, 100, 140, 200), 100, 50, aoNone);
    TDiagramBlock* b = pointBlock(Rect(460, 500, 560, 600), 0, 50, aoNone);
    auto* l = AddLine<TDiagramLine>(f, Point(140, 150), Point(460, 550));
    l->SetName("Side");
    l->SetLineStyle(lsSideLine);
    l->LinkPoints()->Items(0)->AnchorTo(a->LinkPoints()->Items(0));
    l->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
    l->TextCells()->Items(0)->SetText("Bulle");
    moveByKey(b, Point(-300, -200));
    // Taller than wide between points of no side: down first.
    const Pts route = {{140, 150}, {140, 350}, {160, 350}};
    ASSERT_EQ(LinePath(l), route);
    const std::vector<TRect> cells = CellRects(l);
    const std::string shown = Exported(d), saved = SaveText(d);

    LoadText(d, saved);
    l = dynamic_cast<TDiagramLine*>(Named(d, "Side"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LinePath(l), route);
    EXPECT_EQ(CellRects(l), cells);
    EXPECT_TRUE(Exported(d) == shown);
    EXPECT_EQ(SaveText(d), saved);
}

// A group holding a line anchored outside it takes the line's new extent
// when the line follows, whether the anchor moves by key (in a move step)
// or by code, and a group holding that group too.
TEST_F(FollowReopen, AGroupHoldingAFollowingLineIsMeasuredAsItReopens) {
    for (bool byKey : {true, false}) {
        for (bool nested : {false, true}) {
            SCOPED_TRACE(std::string(byKey ? "by key" : "by code") + (nested ? ", nested" : ""));
            d.Clear();
            TDiagramBlock* a = pointBlock(Rect(60, 100, 160, 200), 100, 50, aoNone);
            TDiagramBlock* b = pointBlock(Rect(360, 100, 460, 200), 0, 50, aoNone);
            auto* l = AddLine<TDiagramLine>(f, Point(160, 150), Point(360, 150));
            l->LinkPoints()->Items(0)->AnchorTo(a->LinkPoints()->Items(0));
            l->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
            TGroupBlock* g = namedGroup({l});
            TGroupBlock* outer = nullptr;
            if (nested) {
                outer = group({g, block(Rect(200, 300, 260, 340))});
                outer->SetName("Outer");
            }
            ASSERT_EQ(g->BlockRect(), Rect(160, 150, 360, 150));
            if (byKey)
                moveByKey(a, Point(-40, 0));
            else
                a->MoveBy(-40, 0);
            EXPECT_EQ(g->BlockRect(), Rect(120, 150, 360, 150));
            if (outer) {
                EXPECT_EQ(outer->BlockRect(), Rect(120, 150, 360, 340));
            }
            const std::string saved = SaveText(d);

            LoadText(d, saved);
            auto* back = dynamic_cast<TGroupBlock*>(Named(d, "Group"));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->BlockRect(), Rect(120, 150, 360, 150));
            EXPECT_EQ(SaveText(d), saved);
        }
    }
}

// Every kind of line, anchored at both ends to link points of every
// orientation, alone or in a group, follows a block moved by key: exported
// and saved, then read back, it exports the same pixels and saves the same
// text.
TEST_F(FollowReopen, EveryLineFollowedReopensAsItShowed) {
    for (const TStyleName& s : Styles) {
        for (int o = aoNone; o <= aoRight; ++o) {
            for (bool grouped : {false, true}) {
                for (TPoint by : {Point(-300, -200), Point(-100, -350)}) {
                    SCOPED_TRACE(std::string(s.name) + ", " + OrientationNames[o] +
                                 (grouped ? ", grouped" : "") + ", moved by " +
                                 std::to_string(by.X) + "," + std::to_string(by.Y));
                    d.Clear();
                    const auto orientation = TAnchorOrientation(o);
                    TDiagramBlock* a = pointBlock(Rect(40, 300, 140, 400), 100, 50, orientation);
                    TDiagramBlock* b = pointBlock(Rect(500, 600, 600, 700), 0, 50, orientation);
                    TLinkPoint* target = b->LinkPoints()->Items(0);
                    const TPoint from = Point(140, 350), to = Point(500, 650);
                    TCustomDiagramLine* l = nullptr;
                    TDiagramLineJoin* join = nullptr;
                    switch (s.style) {
                    case Style::straight:
                        l = AddLine<TDiagramLine>(f, from, to);
                        break;
                    case Style::side:
                        l = AddLine<TDiagramSideLine>(f, from, to);
                        break;
                    case Style::straightAsSide:
                        l = AddLine<TDiagramLine>(f, from, to);
                        l->SetLineStyle(lsSideLine);
                        break;
                    case Style::parabolic:
                        l = AddLine<TDiagramArc>(f, from, to);
                        break;
                    case Style::circular: {
                        auto* arc = AddLine<TDiagramArc>(f, from, to);
                        arc->SetArcType(atCircular);
                        l = arc;
                        break;
                    }
                    case Style::bezier:
                        l = AddLine<TDiagramBezier>(f, from, to);
                        break;
                    case Style::poly: {
                        TDiagramPolyLine* poly = polyLine({from, Point(300, 400), to});
                        l = poly;
                        break;
                    }
                    case Style::join:
                        // The join hangs on the block's point, 10 units
                        // below it, and the line ends on the join.
                        join = static_cast<TDiagramLineJoin*>(
                            d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
                        join->SetBounds(490, 650, 20, 20);
                        join->SetOrientation(orientation);
                        join->SetDiagram(&d);
                        join->LinkPoints()->Items(0)->AnchorTo(target);
                        l = AddLine<TDiagramSideLine>(f, from, Point(500, 660));
                        target = join->LinkPoints()->Items(0);
                        break;
                    }
                    l->LinkPoints()->Items(0)->AnchorTo(a->LinkPoints()->Items(0));
                    l->LinkPoints()->Items(1)->AnchorTo(target);
                    l->TextCells()->Items(0)->SetText("Bulle");
                    if (grouped) {
                        if (join)
                            namedGroup({l, join});
                        else
                            namedGroup({l});
                    }
                    moveByKey(b, by);
                    const std::string shown = Exported(d), saved = SaveText(d);

                    LoadText(d, saved);
                    EXPECT_TRUE(Exported(d) == shown);
                    EXPECT_EQ(WithoutScroll(SaveText(d)), WithoutScroll(saved));
                }
            }
        }
    }
}
