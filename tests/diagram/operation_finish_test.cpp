// Every operation of the canvas finishes at one point, in one order: what
// hangs on the changed controls follows, the range shifts (and what that
// moves follows), the groups are measured, and only then is the change
// announced. So the last Modified of an operation sees the page as it stays.
// A handler that throws stops no deletion halfway, and a group resized or
// turned by code places its members whatever a handler throws; the
// exception then reaches the caller.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "ShownCanvas.h"
#include "diagram/SideLine.h"

namespace {

struct THandlerThrew : std::runtime_error {
    THandlerThrew() : std::runtime_error("le gestionnaire a levé une exception") {}
};

// A line whose AnchorUpdated runs a hook after it followed, as an override
// that calls the inherited method first.
class TFinishLine : public TDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c =
            DescribeClass<TFinishLine>("TFinishLine", &TDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TFinishLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    std::function<void()> hook;
    void AnchorUpdated(TLinkPoint* point, int action) override {
        TDiagramLine::AnchorUpdated(point, action);
        if (hook) hook();
    }
};

// The controls of a page's text, without the canvas's own settings.
std::string ControlsOf(const std::string& text) {
    const size_t at = text.find("\r\n  object ");
    return at == std::string::npos ? std::string() : text.substr(at);
}

struct OperationFinish : ShownCanvas {
    // Block A outside any group; lines L1, L2, L3 hang on A, members of
    // groups G1 = L1 + B2, G2 = L2 + B3, G3 = G2 + L3 + B4 + L4; L4 joins B3
    // to B4 inside G3.
    TDiagramBlock *a = nullptr, *b2 = nullptr, *b3 = nullptr, *b4 = nullptr;
    TFinishLine *l1 = nullptr, *l2 = nullptr, *l3 = nullptr, *l4 = nullptr;
    TGroupBlock *g1 = nullptr, *g2 = nullptr, *g3 = nullptr;
    // The page as the last Modified saw it, and how many there were.
    std::string announced;
    int modifieds = 0;

    void SetUp() override {
        ShownCanvas::SetUp();
        RegisterClass(TFinishLine::StaticClass());
    }
    void TearDown() override {
        d.OnModified = nullptr;
        d.OnRemoveDControl = nullptr;
        QGuiApplication::clipboard()->clear();
    }

    TFinishLine* line(TLinkPoint* from, TPoint to) {
        TPoint p;
        from->GetPosition(p);
        auto* l = AddLine<TFinishLine>(f, p, to);
        l->SourceLinkPoint()->AnchorTo(from);
        return l;
    }
    void build() {
        d.OnModified = nullptr;
        d.OnRemoveDControl = nullptr;
        d.Clear();
        d.SetCanMoveOutOfBounds(true);
        a = AddLinkedBlock(f, Rect(40, 40, 100, 100));
        b2 = AddLinkedBlock(f, Rect(300, 200, 360, 260));
        b3 = AddLinkedBlock(f, Rect(400, 300, 460, 360));
        b4 = AddLinkedBlock(f, Rect(500, 380, 560, 440));
        TLinkPoint* right = a->LinkPoints()->Items(1);
        l1 = line(right, Point(200, 150));
        l2 = line(right, Point(250, 330));
        l3 = line(right, Point(200, 420));
        l4 = line(b3->LinkPoints()->Items(1), Point(500, 410));
        l4->TargetLinkPoint()->AnchorTo(b4->LinkPoints()->Items(0));
        g1 = group({l1, b2});
        g2 = group({l2, b3});
        g3 = group({g2, l3, b4, l4});
    }
    void watch() {
        announced.clear();
        modifieds = 0;
        d.OnModified = [this](TObject*) {
            ++modifieds;
            announced = SaveText(d);
        };
    }
    // What the page holds, by name.
    std::set<std::string> names() {
        std::set<std::string> out;
        for (int i = 0; i < d.DControlCount(); ++i)
            out.insert(d.GetDControl(i)->Name());
        return out;
    }
    QPoint client(TPoint p) const {
        const TPoint q = d.CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    // The page reads back as it was saved: every group frames its members
    // and every anchored end lies where its anchor puts it.
    void expectReadsBack() {
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(ControlsOf(SaveText(d)), ControlsOf(saved));
    }
};

TRect GroupRect(const std::string& text, const std::string& name) {
    // The group's stored bounds, from the page's text.
    const size_t at = text.find("object " + name + ":");
    if (at == std::string::npos) return TRect();
    auto value = [&](const std::string& key) {
        const size_t k = text.find("\r\n    " + key + " = ", at);
        return k == std::string::npos ? -1 : std::stoi(text.substr(k + key.size() + 9));
    };
    const int l = value("Left"), t = value("Top");
    return Rect(l, t, l + value("Width"), t + value("Height"));
}

} // namespace

// A moved by Ctrl+arrow: L1 and L2 follow it, and the groups holding them
// are measured again before the one Modified of the move, which sees G1 and
// G2 where they stay.
TEST_F(OperationFinish, AKeyMoveAnnouncesTheGroupsItsFollowersMeasured) {
    build();
    const TRect was = g1->BlockRect();
    a->SetSelected(true);
    watch();
    d.MoveSelection(-40, 20);
    EXPECT_EQ(modifieds, 1);
    EXPECT_NE(g1->BlockRect(), was);
    EXPECT_EQ(GroupRect(announced, g1->Name()), g1->BlockRect());
    EXPECT_EQ(GroupRect(announced, g2->Name()), g2->BlockRect());
    EXPECT_EQ(announced, SaveText(d));
    expectReadsBack();
}

// Every operation on the page above: its last Modified saw the page as it
// stays, and the page reads back as saved.
TEST_F(OperationFinish, TheLastModifiedOfEveryOperationSeesThePageAsItStays) {
    struct TOperation {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> run;
    };
    const auto select = [this](std::initializer_list<TDiagramControl*> controls) {
        d.UnselectAll();
        for (TDiagramControl* c : controls)
            c->SetSelected(true);
    };
    TDiagramBlock* loose = nullptr;
    const auto dragA = [this](int dx, int dy) {
        MouseDrag(w, client(Point(70, 70)), client(Point(70 + dx, 70 + dy)));
    };
    const std::vector<TOperation> operations = {
        {"key move", [&] { select({a}); },
         [&] { QTest::keyClick(w, Qt::Key_Left, Qt::ControlModifier); }},
        {"drag", [&] { select({a}); }, [&] { dragA(-40, 20); }},
        {"group move", [&] { select({g1}); }, [&] { d.MoveSelection(30, 10); }},
        {"group resize by code", [] {}, [&] { g3->SetBounds(80, 60, 400, 300); }},
        {"group turn by code", [] {}, [&] { g3->SetAngle(90); }},
        {"paste",
         [&] {
             select({a, g1});
             d.CopyToClipboard();
         },
         [&] { d.PasteFromClipboard(); }},
        {"cut",
         [&] {
             select({a, g1});
         },
         [&] { d.CutToClipboard(); }},
        {"delete",
         [&] {
             select({a, b4});
         },
         [&] { d.DeleteSelection(); }},
        {"clear", [] {}, [&] { d.Clear(); }},
        {"keep in bounds",
         [&] {
             d.SetCanMoveOutOfBounds(false);
             select({a});
             a->SetLeft(-30);
         },
         [&] { d.KeepInBounds(); }},
        {"drag kept in bounds",
         [&] {
             d.SetCanMoveOutOfBounds(false);
             select({a});
         },
         [&] { dragA(-60, 20); }},
        {"range shift by key", [&] { select({a}); }, [&] { d.MoveSelection(-100, 20); }},
        // By code, one call each: no operation around them.
        {"member turned by code", [] {}, [&] { b3->SetAngle(30); }},
        {"member line moved by code", [] {}, [&] { l4->MoveBy(0, 40); }},
        {"member freed by code", [] {}, [&] { d.FreeDControl(b2); }},
        {"line anchored by code", [&] { l4->TargetLinkPoint()->SetAnchor(nullptr); },
         [&] { l4->TargetLinkPoint()->AnchorTo(b2->LinkPoints()->Items(0)); }},
        {"side line anchored by code", [] {},
         [&] {
             auto* l = AddLine<TDiagramSideLine>(f, Point(600, 100), Point(620, 130));
             l->TargetLinkPoint()->AnchorTo(b2->LinkPoints()->Items(1));
         }},
        {"group by code", [&] { loose = block(Rect(700, 100, 740, 150)); },
         [&] {
             TGroupBlock* g = group({});
             g->Members()->AddDControl(a);
             g->Members()->AddDControl(loose);
         }},
        {"ungroup by code", [] {}, [&] { g3->Members()->Clear(); }},
        {"member leaves by code", [] {}, [&] { g3->Members()->RemoveDControl(b4); }},
        {"range shift by code", [&] { a->MoveBy(-90, 0); }, [&] { d.UpdateScrollRange(); }},
        {"range shift by drag", [&] { select({a}); }, [&] { dragA(-80, 20); }},
    };
    for (const TOperation& op : operations) {
        SCOPED_TRACE(op.name);
        build();
        op.prepare();
        const std::string before = SaveText(d);
        watch();
        op.run();
        d.OnModified = nullptr;
        const std::string after = SaveText(d);
        EXPECT_NE(ControlsOf(after), ControlsOf(before)) << "the operation changed the page";
        EXPECT_GT(modifieds, 0);
        EXPECT_EQ(ControlsOf(announced), ControlsOf(after));
        expectReadsBack();
    }
}

// Clear, cut and delete, with a handler that throws at every call: each
// goes to the end as it does undisturbed, and the caller hears of the first
// exception.
TEST_F(OperationFinish, ClearCutAndDeleteGoToTheEndPastAThrowingHandler) {
    struct TOperation {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<TOperation> operations = {
        {"delete", [&] { d.DeleteSelection(); }},
        {"cut", [&] { d.CutToClipboard(); }},
        {"clear", [&] { d.Clear(); }},
    };
    enum class THandler { Modified, RemoveDControl };
    for (const TOperation& op : operations) {
        build();
        a->SetSelected(true);
        g1->SetSelected(true);
        b4->SetSelected(true);
        op.run();
        const std::set<std::string> left = names();
        const std::string page = ControlsOf(SaveText(d));
        for (THandler h : {THandler::Modified, THandler::RemoveDControl}) {
            SCOPED_TRACE(std::string(op.name) +
                         (h == THandler::Modified ? " OnModified" : " OnRemoveDControl"));
            build();
            a->SetSelected(true);
            g1->SetSelected(true);
            b4->SetSelected(true);
            int calls = 0;
            if (h == THandler::Modified)
                d.OnModified = [&](TObject*) {
                    ++calls;
                    throw THandlerThrew();
                };
            else
                d.OnRemoveDControl = [&](TObject*, TDiagramControl*) {
                    ++calls;
                    throw THandlerThrew();
                };
            int thrown = 0;
            try {
                op.run();
            } catch (const THandlerThrew&) {
                ++thrown;
            }
            d.OnModified = nullptr;
            d.OnRemoveDControl = nullptr;
            EXPECT_GT(calls, 1);
            EXPECT_EQ(thrown, 1);
            EXPECT_EQ(names(), left);
            EXPECT_EQ(ControlsOf(SaveText(d)), page);
            expectReadsBack();
        }
    }
}

// G3 resized or turned by code while OnModified throws, or while L4, a
// member joining B3 to B4, throws from AnchorUpdated: the members are placed
// as undisturbed, the groups frame them, and the caller hears of it.
TEST_F(OperationFinish, AGroupChangedByCodePlacesItsMembersPastAThrowingHandler) {
    struct TOperation {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<TOperation> operations = {
        {"resize", [&] { g3->SetBounds(60, 50, 620, 320); }},
        {"turn", [&] { g3->SetAngle(90); }},
    };
    enum class THandler { Modified, AnchorUpdated };
    for (const TOperation& op : operations) {
        build();
        op.run();
        const std::string page = ControlsOf(SaveText(d));
        for (THandler h : {THandler::Modified, THandler::AnchorUpdated}) {
            SCOPED_TRACE(std::string(op.name) +
                         (h == THandler::Modified ? " OnModified" : " AnchorUpdated"));
            build();
            int calls = 0;
            const auto throws = [&] {
                ++calls;
                throw THandlerThrew();
            };
            if (h == THandler::Modified)
                d.OnModified = [&](TObject*) { throws(); };
            else
                l4->hook = throws;
            int thrown = 0;
            try {
                op.run();
            } catch (const THandlerThrew&) {
                ++thrown;
            }
            d.OnModified = nullptr;
            l4->hook = nullptr;
            EXPECT_GT(calls, 0);
            EXPECT_EQ(thrown, 1);
            EXPECT_EQ(ControlsOf(SaveText(d)), page);
            expectReadsBack();
        }
    }
}

// G3 turned by code while L4, told as G2 places its members, takes G2 out
// of G3: G2, no longer a member, is not turned with G3.
TEST_F(OperationFinish, AMemberThatLeavesItsGroupAsItIsPlacedIsNotTurnedWithIt) {
    build();
    l4->hook = [&] {
        if (g3->Members()->FindItem(g2)) g3->Members()->RemoveDControl(g2);
    };
    g3->SetAngle(90);
    l4->hook = nullptr;
    EXPECT_EQ(g2->ParentGroup(), nullptr);
    EXPECT_EQ(g2->Angle(), 0);
    EXPECT_EQ(g3->Angle(), 90);
    expectReadsBack();
}
