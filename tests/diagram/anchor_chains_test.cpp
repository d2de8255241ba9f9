// Lines anchored end to end behind a block, and fans of lines on one block:
// whatever moves, each element hanging on it, directly or through others,
// follows once, and ends where following element by element puts it
// (reference/anchor_follow.txt holds the places that following gives, each
// element told again for every path the change reaches it by).
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "ShownCanvas.h"
#include "diagram/CurveLines.h"
#include "diagram/LineJoin.h"
#include "diagram/SideLine.h"
#include "platform/QtControl.h"

namespace {

const std::filesystem::path ReferenceFile = std::filesystem::path(GRIMASKA_SOURCE_DIR) / "tests" /
                                            "diagram" / "reference" / "anchor_follow.txt";

enum class Style { straight, side, parabolic, circular, bezier, poly };

struct TStyleName {
    Style style;
    const char* name;
};
const TStyleName Styles[] = {{Style::straight, "straight"},   {Style::side, "side"},
                             {Style::parabolic, "parabolic"}, {Style::circular, "circular"},
                             {Style::bezier, "bezier"},       {Style::poly, "poly"}};

// A line that counts how often an anchor tells it to follow.
class TCountingLine : public TDiagramLine {
public:
    int follows = 0;
    void AnchorUpdated(TLinkPoint* p, int action) override {
        ++follows;
        TDiagramLine::AnchorUpdated(p, action);
    }
};

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Every control's place, in page order: a block's rectangle, a line's
// handles.
std::string Places(TDiagram& d) {
    std::string out;
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        out += ' ';
        if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) {
            out += "[" + std::to_string(b->Left()) + "," + std::to_string(b->Top()) + "," +
                   std::to_string(b->Width()) + "," + std::to_string(b->Height()) + "]";
            continue;
        }
        out += "(";
        for (int k = 0; k < c->Handles()->Count(); ++k) {
            const TStretchHandle* h = c->Handles()->Items(k);
            out += (k ? " " : "") + Number(h->OrX()) + "," + Number(h->OrY());
        }
        out += ")";
    }
    return out;
}

// The places with each line reduced to its two ends.
std::string Ends(const std::string& places) {
    std::string out;
    size_t at = 0;
    while (at < places.size()) {
        const size_t open = places.find('(', at);
        if (open == std::string::npos) {
            out += places.substr(at);
            break;
        }
        const size_t close = places.find(')', open);
        const std::string handles = places.substr(open + 1, close - open - 1);
        const size_t first = handles.find(' '), last = handles.rfind(' ');
        out += places.substr(at, open - at) + "(" + handles.substr(0, first) + " " +
               handles.substr(last + 1) + ")";
        at = close + 1;
    }
    return out;
}

bool Curved(const std::string& row) {
    return row.starts_with("parabolic") || row.starts_with("circular") || row.starts_with("bezier");
}

std::map<std::string, std::string> ReadReference() {
    std::map<std::string, std::string> table;
    std::ifstream in(ReferenceFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) table[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return table;
}

struct Chains : ShownCanvas {
    TCustomDiagramLine* line(Style s, TPoint a, TPoint b) {
        switch (s) {
        case Style::straight:
            return AddLine<TDiagramLine>(f, a, b);
        case Style::side:
            return AddLine<TDiagramSideLine>(f, a, b);
        case Style::parabolic:
            return AddLine<TDiagramArc>(f, a, b);
        case Style::circular: {
            auto* l = AddLine<TDiagramArc>(f, a, b);
            l->SetArcType(atCircular);
            return l;
        }
        case Style::bezier:
            return AddLine<TDiagramBezier>(f, a, b);
        case Style::poly: {
            auto* l = AddLine<TDiagramPolyLine>(f, a, b);
            TStretchHandle* h = l->Handles()->AddHandle(0, 0, crSizeNWSE, 0, hsSize);
            h->SetIndex(1);
            h->SetOrPoint(FloatPoint((a.X + b.X) / 2.0 + 7, (a.Y + b.Y) / 2.0 - 11));
            return l;
        }
        }
        return nullptr;
    }

    // A block with link points on its left (0) and right (1) sides.
    TDiagramBlock* linkedBlock() { return AddLinkedBlock(f, Rect(40, 200, 100, 260)); }

    // n lines end to end from the block's right side, zigzagging right.
    std::vector<TCustomDiagramLine*> chain(Style s, TDiagramBlock* b, int n) {
        std::vector<TCustomDiagramLine*> lines;
        TPoint at;
        b->LinkPoints()->Items(1)->GetPosition(at);
        TLinkPoint* anchor = b->LinkPoints()->Items(1);
        for (int i = 0; i < n; ++i) {
            const TPoint next = AddPoints(at, Point(37 + 3 * i, i % 2 ? 23 : -19));
            TCustomDiagramLine* l = line(s, at, next);
            l->LinkPoints()->Items(0)->AnchorTo(anchor);
            anchor = l->LinkPoints()->Items(1);
            lines.push_back(l);
            at = next;
        }
        return lines;
    }

    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    // Inside the block, clear of the line across its middle.
    QPoint grip(TCustomDiagramBlock* b) const {
        return client(Point(b->Left() + b->Width() / 2, b->Top() + b->Height() * 3 / 4));
    }

    using THandlePlaces = std::map<TCustomDiagramLine*, std::vector<TPointX>>;

    // Every line's handles.
    THandlePlaces LineHandles() {
        THandlePlaces out;
        for (int i = 0; i < d.DControlCount(); ++i)
            if (auto* l = dynamic_cast<TCustomDiagramLine*>(d.GetDControl(i)))
                for (int k = 0; k < l->Handles()->Count(); ++k)
                    out[l].push_back(l->Handles()->Items(k)->GetOrPoint());
        return out;
    }

    // After a move, every anchored line end lies on its anchor, but the end
    // of a line moved alone: it stays where the move took it until its
    // anchor moves. With `exact` (the moves by key, of the block alone and
    // of its size), every curve's handles, the middle ones too, are where
    // the move puts them: those of a curve moved by key (selected) shift
    // with it; then, from there, a curve follows its ends to where they are
    // at most once for each of its anchored ends (a curve reshapes its
    // middle a little at each follow, so one told over and over drifts).
    void ExpectFollowed(const THandlePlaces& before, TPoint shift, bool exact) {
        for (auto& [l, was] : before) {
            SCOPED_TRACE(l->Name());
            int anchored = 0;
            for (int k = 0; k < l->LinkPoints()->Count(); ++k) {
                TLinkPoint* end = l->LinkPoints()->Items(k);
                if (!end->AnchorLink()) continue;
                ++anchored;
                if (l->Selected() && !end->AnchorLink()->DControl()->Selected()) continue;
                TPoint at, anchor;
                end->GetPosition(at);
                end->AnchorLink()->GetPosition(anchor);
                EXPECT_EQ(at, anchor) << "end " << k;
            }
            if (!exact || (!dynamic_cast<TDiagramArc*>(l) && !dynamic_cast<TDiagramBezier*>(l)))
                continue;
            const TPoint by = l->Selected() ? shift : Point(0, 0);
            TStretchHandles followed(nullptr);
            for (TPointX p : was)
                followed.AddHandle(p.X + by.X, p.Y + by.Y, crSizeNWSE, 0, hsSize);
            TStretchHandles* now = l->Handles();
            TLineEnds ends;
            ends.Mode = lmFollow;
            ends.SourcePoint = RoundFloatPoint(now->Items(0)->GetOrPoint());
            ends.TargetPoint = RoundFloatPoint(now->Items(now->Count() - 1)->GetOrPoint());
            auto same = [&] {
                for (int k = 0; k < now->Count(); ++k)
                    if (followed.Items(k)->GetOrPoint() != now->Items(k)->GetOrPoint())
                        return false;
                return followed.Count() == now->Count();
            };
            bool found = same();
            for (int times = 1; times <= anchored && !found; ++times) {
                l->BuildHandles(&followed, ends);
                found = same();
            }
            EXPECT_TRUE(found) << "its handles are not where following at most once for each of "
                               << anchored << " anchored ends puts them";
        }
    }

    // The moves each arrangement goes through, one after the other, and the
    // places after each; each checked as it goes.
    std::vector<std::pair<std::string, std::string>> MoveAll(TCustomDiagramBlock* b,
                                                             TDiagramControl* first) {
        std::vector<std::pair<std::string, std::string>> out;
        THandlePlaces before;
        auto move = [&](const char* what, TPoint shift, bool exact, auto action) {
            SCOPED_TRACE(what);
            before = LineHandles();
            action();
            ExpectFollowed(before, shift, exact);
            out.emplace_back(what, Places(d));
        };
        move("block by key", Point(7, -3), true, [&] {
            d.UnselectAll();
            b->SetSelected(true);
            d.MoveSelection(7, -3);
        });
        move("first line by key", Point(-5, 4), true, [&] {
            d.UnselectAll();
            first->SetSelected(true);
            d.MoveSelection(-5, 4);
        });
        move("everything by key", Point(3, 6), true, [&] {
            d.SelectAll();
            d.MoveSelection(3, 6);
        });
        move("block dragged", Point(0, 0), true, [&] {
            d.UnselectAll();
            MouseDrag(w, grip(b), grip(b) + QPoint(21, 13));
        });
        move("block resized", Point(0, 0), true,
             [&] { b->SetBounds(b->Left(), b->Top(), b->Width() + 15, b->Height() + 9); });
        // The drag moves the selection in steps, each followed.
        move("everything dragged", Point(-12, 8), false, [&] {
            d.SelectAll();
            MouseDrag(w, grip(b), grip(b) + QPoint(-12, 8));
        });
        return out;
    }
};

} // namespace

// Each arrangement, each move, the places after it: the same as in the
// reference table. With GRIMASKA_WRITE_FOLLOW_REFERENCE set the table is
// written instead.
TEST_F(Chains, ChainsAndFansEndWhereTheyAlwaysDid) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto run = [&](const std::string& name, auto arrange) {
        SCOPED_TRACE(name);
        d.Clear();
        TDiagramBlock* b = linkedBlock();
        TDiagramControl* first = arrange(b);
        for (auto& [move, places] : MoveAll(b, first))
            rows.emplace_back(name + " / " + move, places);
    };
    for (const TStyleName& s : Styles) {
        for (int n : {1, 2, 3, 4, 6, 10})
            run(std::string(s.name) + " chain of " + std::to_string(n),
                [&](TDiagramBlock* b) { return chain(s.style, b, n)[0]; });
        // The last line of the chain also ends on the block: it hangs on two
        // things that move.
        run(std::string(s.name) + " chain back to its block", [&](TDiagramBlock* b) {
            auto lines = chain(s.style, b, 5);
            lines.back()->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(0));
            return lines[0];
        });
        // Lines from both sides, and one line with both its ends on the block.
        run(std::string(s.name) + " fan", [&](TDiagramBlock* b) {
            TDiagramControl* first = nullptr;
            for (int i = 0; i < 6; ++i) {
                TPoint from;
                b->LinkPoints()->Items(i % 2)->GetPosition(from);
                TCustomDiagramLine* l =
                    line(s.style, from,
                         AddPoints(from, Point(i % 2 ? 60 + 9 * i : -60 - 9 * i, -70 + 31 * i)));
                l->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(i % 2));
                if (!first) first = l;
            }
            TCustomDiagramLine* both = line(s.style, Point(0, 0), Point(10, 10));
            both->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(0));
            both->LinkPoints()->Items(1)->AnchorTo(b->LinkPoints()->Items(1));
            return first;
        });
    }
    // A join on the chain, and a line going on from the join.
    run("straight chain through a join", [&](TDiagramBlock* b) {
        auto lines = chain(Style::straight, b, 2);
        auto* join =
            static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
        join->SetBounds(300, 180, 20, 20);
        join->SetDiagram(&d);
        join->LinkPoints()->Items(0)->AnchorTo(lines[1]->LinkPoints()->Items(1));
        TCustomDiagramLine* on = line(Style::straight, Point(310, 190), Point(400, 260));
        on->LinkPoints()->Items(0)->AnchorTo(join->LinkPoints()->Items(0));
        return lines[0];
    });

    if (const char* out = std::getenv("GRIMASKA_WRITE_FOLLOW_REFERENCE")) {
        std::ofstream file(out);
        for (auto& [name, places] : rows)
            file << name << ":" << places << "\n";
        GTEST_SKIP() << "written to " << out;
    }
    const auto reference = ReadReference();
    ASSERT_EQ(reference.size(), rows.size());
    for (auto& [name, places] : rows) {
        const auto at = reference.find(name);
        ASSERT_NE(at, reference.end()) << name;
        // A curve reshapes its middle a little each time it is told to
        // follow, even when its ends stay, and the table's curves were told
        // once for every path the change reached them by: their middle
        // handles are checked as each move goes (MoveAll), their ends
        // against the table. In the table's chains of 10 the tenth arc, told
        // 1024 times, bulged so far that the page was shifted to hold it:
        // every place in those rows is off by that shift, and MoveAll's
        // checks alone hold for them.
        if (Curved(name)) {
            if (name.find("chain of 10") == std::string::npos) {
                EXPECT_EQ(Ends(places), Ends(at->second)) << name;
            }
        } else
            EXPECT_EQ(places, at->second) << name;
    }
}

// Twelve lines end to end: after each move, every line that hangs on what
// moved, directly or through the lines before it, has followed once.
TEST_F(Chains, EachLineOfAChainFollowsOncePerMove) {
    TDiagramBlock* b = linkedBlock();
    std::vector<TCountingLine*> lines;
    TLinkPoint* anchor = b->LinkPoints()->Items(1);
    TPoint at;
    anchor->GetPosition(at);
    for (int i = 0; i < 12; ++i) {
        const TPoint next = AddPoints(at, Point(30, i % 2 ? 20 : -20));
        auto* l = AddLine<TCountingLine>(f, at, next);
        l->LinkPoints()->Items(0)->AnchorTo(anchor);
        anchor = l->LinkPoints()->Items(1);
        lines.push_back(l);
        at = next;
    }
    struct TMove {
        const char* name;
        std::function<void()> move;
        int first; // how often the first line follows
    };
    const TMove moves[] = {
        {"block by key",
         [&] {
             d.UnselectAll();
             b->SetSelected(true);
             d.MoveSelection(4, 2);
         },
         1},
        {"first line by key",
         [&] {
             d.UnselectAll();
             lines[0]->SetSelected(true);
             d.MoveSelection(-3, 5);
         },
         0},
        {"everything by key",
         [&] {
             d.SelectAll();
             d.MoveSelection(2, -1);
         },
         1},
        {"block dragged",
         [&] {
             d.UnselectAll();
             MouseDrag(w, grip(b), grip(b) + QPoint(15, 9));
         },
         1},
        {"everything dragged",
         [&] {
             d.SelectAll();
             MouseDrag(w, grip(b), grip(b) + QPoint(-9, 6));
         },
         1},
        {"block resized", [&] { b->SetBounds(b->Left(), b->Top(), b->Width() + 8, 70); }, 1},
    };
    for (const TMove& m : moves) {
        SCOPED_TRACE(m.name);
        for (TCountingLine* l : lines)
            l->follows = 0;
        m.move();
        EXPECT_EQ(lines[0]->follows, m.first);
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i]->follows, 1) << "line " << i;
        // Each line starts where the one before it ends.
        TPoint end = Point(0, 0), start;
        lines[0]->Handles()->Items(1)->GetPosition(end);
        for (size_t i = 1; i < lines.size(); ++i) {
            lines[i]->Handles()->Items(0)->GetPosition(start);
            EXPECT_EQ(start, end) << "line " << i;
            lines[i]->Handles()->Items(1)->GetPosition(end);
        }
    }
}
