// Hooks that run while a group places or takes its members or while what
// hangs on moved controls follows: a member block's AfterBoundsChanged and
// AngleChanged, a line's AnchorUpdated and AnchorChanged and the canvas's
// OnModified and OnSelectionChanging. The page holds a group inside a
// group, lines inside them, a member line anchored out of its group, a line
// from outside anchored into it and a join with a line on that line's end.
// A group is resized, turned, freed or given a block by code or resized by
// its handle, the page is pasted, or a block is moved by key; at its first
// call a hook frees its sender, another control, the selection or
// everything, clears the page, deletes the selection, pastes, moves another
// block or throws. Whatever it frees, nothing reads it afterwards (the
// sanitizer build, scripts/test-sanitizers, stops at such a use); what it
// throws reaches the caller; and once the operation is over every anchored
// end sits on its anchor, every group frames its members, the last Modified
// saw the page as it stays, and the page reads back as saved.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageChecks.h"
#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "diagram/LineJoin.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/CustomControl.h"
#include "platform/QtControl.h"

namespace {

enum class TOp { ResizeGroup, TurnGroup, Paste, KeyMove, FreeGroup, JoinGroup, DragGroupHandle };
enum class THook {
    Modified,
    AfterBoundsChanged,
    AngleChanged,
    AnchorUpdated,
    SelectionChanging,
    AnchorChanged
};
enum class TAct {
    None,
    FreeSender,
    FreeOther,
    FreeSelection,
    FreeAll,
    Clear,
    DeleteSelection,
    Paste,
    MoveOther,
    Throw
};

const char* Name(TOp o) {
    const char* names[] = {"ResizeGroup", "TurnGroup", "Paste",          "KeyMove",
                           "FreeGroup",   "JoinGroup", "DragGroupHandle"};
    return names[int(o)];
}
const char* Name(THook h) {
    const char* names[] = {"Modified",      "AfterBoundsChanged", "AngleChanged",
                           "AnchorUpdated", "SelectionChanging",  "AnchorChanged"};
    return names[int(h)];
}
const char* Name(TAct a) {
    const char* names[] = {"None",   "FreesSender",      "FreesOther", "FreesSelection", "FreesAll",
                           "Clears", "DeletesSelection", "Pastes",     "MovesOther",     "Throws"};
    return names[int(a)];
}

struct THookThrew : std::runtime_error {
    THookThrew() : std::runtime_error("le gestionnaire a levé une exception") {}
};

// A block and a line whose overrides report to the form that owns them,
// also when a paste made them.
class THostileBlock : public TDiagramBlock {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<THostileBlock>(
            "THostileBlock", &TDiagramBlock::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "THostileBlock"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    void AfterBoundsChanged() override;
    void AngleChanged(double newAngle, double oldAngle) override;
};

class THostileLine : public TDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c =
            DescribeClass<THostileLine>("THostileLine", &TDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "THostileLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    void AnchorUpdated(TLinkPoint* point, int action) override;
    void AnchorChanged(TLinkPoint* point) override;
};

struct THostileForm : TTestForm {
    THook hook = THook::Modified;
    TAct act = TAct::None;
    bool armed = false, acted = false;
    int calls = 0, modifieds = 0;
    // The page as the last Modified saw it.
    std::string announced;

    ~THostileForm() override {
        armed = false;
        DestroyComponents();
    }

    // Another block than c, one still to be placed where c is a member:
    // the last block of c's outermost group, else the last of the page. A
    // join moved alone keeps its distance to its anchor: none is taken.
    TDiagramControl* blockBesides(TDiagramControl* c) {
        TDiagramControl* found = nullptr;
        const auto other = [c](TDiagramControl* o) {
            return o != c && !IsGroupBlock(o) && dynamic_cast<THostileBlock*>(o);
        };
        if (c && c->IsGroupMember())
            static_cast<TBaseGroupBlock*>(c->OutermostGroup())
                ->ForEachMember([&](TDiagramControl* m) {
                    if (other(m)) found = m;
                });
        for (int i = diagram->DControlCount() - 1; i >= 0 && !found; --i)
            if (other(diagram->GetDControl(i))) found = diagram->GetDControl(i);
        return found;
    }
    void freeSelection() {
        std::vector<TDiagramControl*> chosen;
        for (int i = 0; i < diagram->SelectedCount(); ++i)
            chosen.push_back(diagram->GetSelected(i));
        // Each free may free more: only what is still on the page goes.
        for (TDiagramControl* c : chosen)
            if (OnPage(*diagram, c)) diagram->FreeDControl(c);
    }
    void freeAll() {
        while (diagram->DControlCount() > 0)
            diagram->FreeDControl(diagram->GetDControl(diagram->DControlCount() - 1));
    }
    // The hook fired about sender; other is the control it names beside
    // (a line's anchor).
    void fire(THook h, TDiagramControl* sender, TDiagramControl* other = nullptr) {
        if (!armed || h != hook) return;
        ++calls;
        if (acted) return;
        acted = true;
        switch (act) {
        case TAct::None:
            break;
        case TAct::FreeSender:
            diagram->FreeDControl(sender);
            break;
        case TAct::FreeOther:
            if (TDiagramControl* o = other ? other : blockBesides(sender)) diagram->FreeDControl(o);
            break;
        case TAct::FreeSelection:
            freeSelection();
            break;
        case TAct::FreeAll:
            freeAll();
            break;
        case TAct::Clear:
            diagram->Clear();
            break;
        case TAct::DeleteSelection:
            diagram->DeleteSelection();
            break;
        case TAct::Paste:
            diagram->PasteFromClipboard();
            break;
        case TAct::MoveOther:
            if (TDiagramControl* o = blockBesides(sender)) o->MoveBy(26, 13);
            break;
        case TAct::Throw:
            throw THookThrew();
        }
    }
    void modified() {
        if (!armed) return;
        ++modifieds;
        announced = SaveText(*diagram);
        fire(THook::Modified, nullptr);
    }
};

THostileForm* FormOf(TComponent* c) {
    return c ? dynamic_cast<THostileForm*>(c->Owner()) : nullptr;
}

void THostileBlock::AfterBoundsChanged() {
    TDiagramBlock::AfterBoundsChanged();
    if (THostileForm* f = FormOf(this)) f->fire(THook::AfterBoundsChanged, this);
}

void THostileBlock::AngleChanged(double newAngle, double oldAngle) {
    TDiagramBlock::AngleChanged(newAngle, oldAngle);
    if (THostileForm* f = FormOf(this)) f->fire(THook::AngleChanged, this);
}

void THostileLine::AnchorUpdated(TLinkPoint* point, int action) {
    // On its anchor before the hook runs, as an override that calls the
    // inherited method first.
    TDiagramLine::AnchorUpdated(point, action);
    TLinkPoint* anchor = point ? point->AnchorLink() : nullptr;
    if (THostileForm* f = FormOf(this))
        f->fire(THook::AnchorUpdated, this, anchor ? anchor->DControl() : nullptr);
}

void THostileLine::AnchorChanged(TLinkPoint* point) {
    TDiagramLine::AnchorChanged(point);
    if (THostileForm* f = FormOf(this)) f->fire(THook::AnchorChanged, this);
}

struct TCase {
    TOp op;
    THook hook;
    TAct act;
};

// FIXME: paths still open, each named by what goes wrong; the rest of
// the checks still run where only the announcement is late.
enum class TGap { None, AnnouncedEarly, Skipped };
TGap KnownGap(const TCase& c, std::string& why) {
    using O = TOp;
    using H = THook;
    using A = TAct;
    const auto is = [&](O o, H h, A a) { return c.op == o && c.hook == h && c.act == a; };
    if (is(O::Paste, H::AnchorUpdated, A::Paste)) {
        why = "a paste a hook makes as the lines of a paste follow, while that paste still "
              "reads, has its lines told in that paste's round, where they do not follow: "
              "they stay a step off the blocks pasted with them";
        return TGap::Skipped;
    }
    if (is(O::KeyMove, H::AfterBoundsChanged, A::FreeOther) ||
        is(O::KeyMove, H::Modified, A::FreeOther) ||
        is(O::KeyMove, H::AnchorUpdated, A::FreeOther) ||
        is(O::KeyMove, H::AnchorUpdated, A::FreeSelection) ||
        is(O::KeyMove, H::AnchorUpdated, A::DeleteSelection) ||
        is(O::ResizeGroup, H::Modified, A::FreeOther) ||
        is(O::TurnGroup, H::AngleChanged, A::FreeOther)) {
        why = "a control freed inside a step is announced before what lets go of it settles";
        return TGap::AnnouncedEarly;
    }
    if (c.op == O::FreeGroup) {
        why = "a member freed by code is announced before its group is measured";
        return TGap::AnnouncedEarly;
    }
    return TGap::None;
}

std::vector<TCase> AllCases() {
    const std::vector<std::pair<TOp, std::vector<THook>>> fired = {
        {TOp::ResizeGroup, {THook::Modified, THook::AfterBoundsChanged, THook::AnchorUpdated}},
        {TOp::TurnGroup,
         {THook::Modified, THook::AfterBoundsChanged, THook::AngleChanged, THook::AnchorUpdated}},
        {TOp::Paste, {THook::Modified, THook::AfterBoundsChanged, THook::AnchorUpdated}},
        {TOp::KeyMove, {THook::Modified, THook::AfterBoundsChanged, THook::AnchorUpdated}},
        {TOp::FreeGroup, {THook::Modified}},
        {TOp::JoinGroup, {THook::Modified, THook::SelectionChanging}},
        {TOp::DragGroupHandle, {THook::Modified, THook::AnchorChanged}},
    };
    std::vector<TCase> cases;
    for (const auto& [op, hooks] : fired)
        for (THook h : hooks)
            for (int a = 0; a <= int(TAct::Throw); ++a) {
                // The canvas's events name no sender.
                if ((h == THook::Modified || h == THook::SelectionChanging) &&
                    TAct(a) == TAct::FreeSender)
                    continue;
                cases.push_back({op, h, TAct(a)});
            }
    return cases;
}

struct GroupHandlerCase : ::testing::TestWithParam<TCase> {
    std::unique_ptr<THostileForm> form = std::make_unique<THostileForm>();
    THostileForm& f = *form;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);
    THostileBlock *a = nullptr, *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
    TGroupBlock *inner = nullptr, *outer = nullptr;
    std::vector<std::exception_ptr> reported;

    void SetUp() override {
        RegisterClass(THostileBlock::StaticClass());
        RegisterClass(THostileLine::StaticClass());
        SetControlExceptionHandler([this](std::exception_ptr e) { reported.push_back(e); });
        d.SetBounds(0, 0, 900, 600);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // A outside any group; inner = B1, B2 and the line between them;
        // outer = inner, B3, a line from B2 to B3 and one from B3 out to A.
        // From outside, a line from A into B1, a join on its end and a line
        // from the join.
        a = block(Rect(40, 40, 100, 100));
        b1 = block(Rect(200, 40, 260, 100));
        b2 = block(Rect(340, 40, 400, 100));
        b3 = block(Rect(260, 200, 320, 260));
        THostileLine* l1 = line(b1->LinkPoints()->Items(1), b2->LinkPoints()->Items(0));
        inner = AddGroup(d, {b1, b2, l1});
        THostileLine* l2 = line(b2->LinkPoints()->Items(1), b3->LinkPoints()->Items(1));
        THostileLine* l3 = line(b3->LinkPoints()->Items(0), a->LinkPoints()->Items(1));
        outer = AddGroup(d, {inner, b3, l2, l3});
        THostileLine* into = line(a->LinkPoints()->Items(1), b1->LinkPoints()->Items(0));
        auto* j =
            static_cast<TDiagramLineJoin*>(d.CreateDControl(TDiagramLineJoin::StaticClass(), ""));
        const TPoint end = at(into->TargetLinkPoint());
        j->SetBounds(end.X - 10, end.Y - 10, 20, 20);
        j->SetDiagram(&d);
        j->LinkPoints()->Items(0)->AnchorTo(into->TargetLinkPoint());
        line(j->LinkPoints()->Items(0), nullptr, Point(150, 300));
        hook();
    }
    void TearDown() override {
        unhook();
        // A canvas that lists a control no longer on it can be freed neither
        // by Clear nor by its owner: the test has failed on it already.
        if (!ListsOnlyItsOwn(d)) (void)form.release();
        SetControlExceptionHandler(nullptr);
        QGuiApplication::clipboard()->clear();
    }
    static TPoint at(TLinkPoint* p) {
        TPoint q;
        p->GetPosition(q);
        return q;
    }
    THostileBlock* block(TRect r) {
        auto* k = static_cast<THostileBlock*>(d.CreateDControl(THostileBlock::StaticClass(), ""));
        k->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        k->SetMinWidth(5);
        k->SetMinHeight(5);
        k->LinkPoints()->AddLinkPoint(0, 50);
        k->LinkPoints()->AddLinkPoint(100, 50);
        k->SetDiagram(&d);
        return k;
    }
    // A line from one link point to another, or to a loose end.
    THostileLine* line(TLinkPoint* from, TLinkPoint* to, TPoint loose = {}) {
        auto* l = static_cast<THostileLine*>(d.CreateDControl(THostileLine::StaticClass(), ""));
        TLineEnds ends;
        ends.SourcePoint = at(from);
        ends.TargetPoint = to ? at(to) : loose;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(&d);
        l->SourceLinkPoint()->AnchorTo(from);
        if (to) l->TargetLinkPoint()->AnchorTo(to);
        return l;
    }
    void hook() {
        d.OnModified = [this](TObject*) { f.modified(); };
        d.OnSelectionChanging = [this](TObject*) { f.fire(THook::SelectionChanging, nullptr); };
    }
    void unhook() {
        f.armed = false;
        d.OnModified = nullptr;
        d.OnSelectionChanging = nullptr;
    }

    // Selects what the operation and a hook that deletes or frees the
    // selection work on; the clipboard holds the whole page.
    void prepare(TOp op) {
        d.SelectAll();
        d.CopyToClipboard();
        d.UnselectAll();
        switch (op) {
        case TOp::ResizeGroup:
        case TOp::TurnGroup:
            inner->SetSelected(true);
            a->SetSelected(true);
            break;
        case TOp::DragGroupHandle:
            outer->SetSelected(true);
            break;
        case TOp::Paste:
            break;
        case TOp::KeyMove:
        case TOp::FreeGroup:
        case TOp::JoinGroup:
            a->SetSelected(true);
            break;
        }
    }
    // Runs the operation and counts what the hook threw that reached the
    // caller, or the window system's handler for a key.
    int run(TOp op) {
        int thrown = 0;
        const size_t before = reported.size();
        try {
            switch (op) {
            case TOp::ResizeGroup:
                outer->SetBounds(outer->Left() - 20, outer->Top() - 10, outer->Width() + 60,
                                 outer->Height() + 40);
                break;
            case TOp::TurnGroup:
                outer->SetAngle(30);
                break;
            case TOp::Paste:
                d.PasteFromClipboard();
                break;
            case TOp::KeyMove:
                QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
                break;
            case TOp::FreeGroup:
                d.FreeDControl(inner);
                break;
            case TOp::DragGroupHandle: {
                // The outer group's lowest right handle, outward: the line
                // from B3 out to A, which stays, lets go of it as the drag
                // is applied.
                TStretchHandle* corner = nullptr;
                TPoint p, at;
                for (int i = 0; i < outer->Handles()->Count(); ++i) {
                    outer->Handles()->Items(i)->GetPosition(p);
                    if (!corner || p.X + p.Y > at.X + at.Y) {
                        corner = outer->Handles()->Items(i);
                        at = p;
                    }
                }
                const TPoint c = d.CanvasToClient(at);
                MouseDrag(w, QPoint(c.X, c.Y), QPoint(c.X + 30, c.Y + 20));
                break;
            }
            case TOp::JoinGroup:
                // The joining selects the group with its members: the
                // handlers told so may free the group as it takes A.
                outer->Members()->AddDControl(a);
                break;
            }
        } catch (const THookThrew&) {
            ++thrown;
        }
        for (size_t i = before; i < reported.size(); ++i) {
            try {
                std::rethrow_exception(reported[i]);
            } catch (const THookThrew&) {
                ++thrown;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "another exception reached the window system: " << e.what();
            }
        }
        return thrown;
    }
};

// Every group of the page stands where a page read back puts it: round its
// members.
void ExpectGroupsFrameMembers(TDiagram& d) {
    for (int i = 0; i < d.DControlCount(); ++i) {
        auto* g = dynamic_cast<TGroupBlock*>(d.GetDControl(i));
        if (!g || g->Members()->Controls().empty()) continue;
        EXPECT_EQ(g->BlockRect(), CalcControlListRect(*g->Members(), false, g->Angle()))
            << g->Name();
    }
}

// Where two page texts part, with the object the line sits in; "" when
// they do not.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t at = 0, object = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        if (a.compare(at, 7, "object ") == 0) object = at;
        ++at;
    }
    if (at == a.size() && at == b.size()) return "";
    const size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    const auto line = [from](const std::string& s) {
        return s.substr(from, s.find('\n', from) - from);
    };
    return a.substr(object, a.find('\n', object) - object) + ": " + line(a) + " / " + line(b);
}

std::string ReadBack(const std::string& saved) {
    TTestForm fresh;
    LoadText(*fresh.diagram, saved);
    return SaveText(*fresh.diagram);
}

} // namespace

TEST_P(GroupHandlerCase, NothingFreedIsReadAndThePageIsWholeAndAnnounced) {
    const TCase c = GetParam();
    std::string why;
    const TGap gap = KnownGap(c, why);
    if (gap == TGap::Skipped) GTEST_SKIP() << why;
    prepare(c.op);
    const std::string before = SaveText(d);
    f.hook = c.hook;
    f.act = c.act;
    f.armed = true;
    const int thrown = run(c.op);
    f.armed = false;

    ASSERT_GT(f.calls, 0) << "the operation runs the hook";
    ASSERT_TRUE(ListsOnlyItsOwn(d)) << "a control left the page half way";
    EXPECT_EQ(thrown, c.act == TAct::Throw ? 1 : 0) << "what the hook threw reached the caller";
    ExpectEndsOnAnchors(d);
    ExpectGroupsFrameMembers(d);
    const std::string after = SaveText(d);
    if (after != before && gap != TGap::AnnouncedEarly) {
        EXPECT_GT(f.modifieds, 0) << "the page changed unannounced";
        EXPECT_EQ(FirstDifference(f.announced, after), "")
            << "the page changed after the last Modified";
    }
    EXPECT_EQ(FirstDifference(after, ReadBack(after)), "") << "the page reads back otherwise";

    // The page goes on: painted, moved, read back, cleared.
    TBitmap bmp(320, 240);
    d.PaintTo(*bmp.Canvas(), ptScreen);
    w->repaint();
    d.SelectAll();
    d.MoveSelection(3, 2);
    ExpectEndsOnAnchors(d);
    ExpectGroupsFrameMembers(d);
    d.Clear();
    EXPECT_EQ(d.DControlCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(GroupHandlers, GroupHandlerCase, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(Name(info.param.op)) + "_" + Name(info.param.hook) +
                                    "_" + Name(info.param.act);
                         });

// The canvas's OnLinkAdded throws as a page is read, at the first link set
// or at every one: the read still sets every reference after it and tells
// every control it is loaded, so each group frames its members and the
// page stands as saved; what the handler threw reaches the caller.
TEST(GroupHandlers, AReadWhoseOnLinkAddedThrowsLeavesEveryGroupRoundItsMembers) {
    for (bool everyLink : {false, true}) {
        SCOPED_TRACE(everyLink ? "throws at every link" : "throws at the first link");
        TTestForm f;
        TDiagram& d = *f.diagram;
        auto* a = AddLinkedBlock(f, Rect(40, 40, 100, 100));
        auto* b1 = AddLinkedBlock(f, Rect(200, 40, 260, 100));
        auto* b2 = AddLinkedBlock(f, Rect(340, 200, 400, 260));
        auto* between = AddLine<TDiagramLine>(f, Point(260, 70), Point(340, 230));
        between->SourceLinkPoint()->AnchorTo(b1->LinkPoints()->Items(1));
        between->TargetLinkPoint()->AnchorTo(b2->LinkPoints()->Items(0));
        auto* into = AddLine<TDiagramLine>(f, Point(100, 70), Point(200, 70));
        into->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
        into->TargetLinkPoint()->AnchorTo(b1->LinkPoints()->Items(0));
        TGroupBlock* inner = AddGroup(d, {b1, b2, between});
        AddGroup(d, {inner, a});
        const std::string innerName = inner->Name();
        const std::string saved = SaveText(d);

        int calls = 0;
        d.OnLinkAdded = [&](TObject*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*) {
            if (calls++ == 0 || everyLink) throw THookThrew();
        };
        EXPECT_THROW(LoadText(d, saved), THookThrew);
        d.OnLinkAdded = nullptr;
        ASSERT_GT(calls, 1) << "the links after the one that threw are set";

        int groups = 0;
        for (int i = 0; i < d.DControlCount(); ++i) {
            TDiagramControl* c = d.GetDControl(i);
            EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name() << " still loading";
            auto* g = dynamic_cast<TGroupBlock*>(c);
            if (!g) continue;
            ++groups;
            EXPECT_EQ(g->Members()->Controls().size(), 2u + (g->Name() == innerName))
                << g->Name();
            EXPECT_EQ(g->BlockRect(), CalcControlListRect(*g->Members(), false, g->Angle()))
                << g->Name();
        }
        EXPECT_EQ(groups, 2);
        ExpectEndsOnAnchors(d);
        EXPECT_EQ(FirstDifference(saved, SaveText(d)), "");
    }
}
