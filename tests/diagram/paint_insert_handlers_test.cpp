// Handlers of the events a paint fires (a block drawn, its shape, its
// outline when its text is clipped to it, after it, a link point, before
// and after the paint) and of the events code adding a
// control fires, on a page of three blocks and a line joining the first two.
// Once, about the middle block (or at the first call of an event that names
// no control), a handler frees that block, the first control, the line,
// the selection or everything, or throws. Whatever it frees, nothing reads
// it afterwards (the sanitizer build, scripts/test-sanitizers, stops at such
// a use); the paint goes on with what is left; what the handler threw
// reaches the caller (for the window, the application's handler); the canvas
// lists exactly the controls on it; and the last Modified saw the page as it
// stands.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageChecks.h"
#include "LineFixtures.h"
#include "diagram/SideLine.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Components.h"
#include "platform/CustomControl.h"
#include "platform/QtControl.h"

namespace {

enum class TAct {
    None,
    FreeSender,
    OwnerFreesSender, // not through the canvas: the owner drops it
    FreeFirst,
    FreeLine,
    DeleteSelection,
    Clear,
    Throw,
    ClearThenThrow,
};
const char* Name(TAct a) {
    const char* names[] = {"None",       "FreesSender", "OwnerFreesSender",
                           "FreesFirst", "FreesLine",   "DeletesSelection",
                           "Clears",     "Throws",      "ClearsThenThrows"};
    return names[int(a)];
}
constexpr TAct kActs[] = {TAct::None,      TAct::FreeSender, TAct::OwnerFreesSender,
                          TAct::FreeFirst, TAct::FreeLine,   TAct::DeleteSelection,
                          TAct::Clear,     TAct::Throw,      TAct::ClearThenThrow};
bool Throws(TAct a) {
    return a == TAct::Throw || a == TAct::ClearThenThrow;
}

struct THandlerThrew : std::runtime_error {
    THandlerThrew() : std::runtime_error("le gestionnaire a levé une exception") {}
};

// The canvas's lists of blocks and of lines hold what it lists as controls,
// nothing else.
bool KindListsAgree(TDiagram& d) {
    int blocks = 0, links = 0;
    for (int i = 0; i < d.DControlCount(); ++i) {
        blocks += dynamic_cast<TCustomDiagramBlock*>(d.GetDControl(i)) ? 1 : 0;
        links += dynamic_cast<TCustomDiagramLine*>(d.GetDControl(i)) ? 1 : 0;
    }
    for (int i = 0; i < d.BlockCount(); ++i)
        if (!OnPage(d, d.GetBlock(i))) return false;
    for (int i = 0; i < d.LinkCount(); ++i)
        if (!OnPage(d, d.GetLink(i))) return false;
    return blocks == d.BlockCount() && links == d.LinkCount();
}

std::string Names(TDiagram& d) {
    std::string out;
    for (int i = 0; i < d.DControlCount(); ++i)
        out += d.GetDControl(i)->Name() + " ";
    return out;
}

// The page, a handler that acts once and what it saw.
struct TPage : ::testing::Test {
    std::unique_ptr<TTestForm> form = std::make_unique<TTestForm>();
    TTestForm& f = *form;
    TDiagram& d = *f.diagram;
    QWidget* w = TControlAccess::Widget(d);
    TDiagramBlock *a = nullptr, *b = nullptr, *c = nullptr;
    TDiagramLine* l = nullptr;
    // The blocks' names, to be looked up once a handler may have freed them.
    std::vector<std::string> blockNames;
    std::vector<std::exception_ptr> reported;

    TAct act = TAct::None;
    bool armed = false, acted = false;
    int calls = 0;
    int modifieds = 0;
    // The controls the last Modified saw.
    std::string announced;
    // The blocks whose drawing began while armed.
    std::set<std::string> drawn;

    void SetUp() override {
        SetControlExceptionHandler([this](std::exception_ptr e) { reported.push_back(e); });
        d.SetBounds(0, 0, 900, 600);
        d.SetShowLinkPoints(true);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        a = AddLinkedBlock(f, Rect(40, 40, 100, 100));
        b = AddLinkedBlock(f, Rect(240, 40, 300, 100));
        c = AddLinkedBlock(f, Rect(440, 40, 500, 100));
        l = AddLine(f, Point(100, 70), Point(240, 70));
        l->SourceLinkPoint()->AnchorTo(a->LinkPoints()->Items(1));
        l->TargetLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
        for (TDiagramBlock* k : {a, b, c}) {
            k->Brush()->SetColor(clRed);
            k->SetSelected(k != b);
            // The shape is drawn first for the shadow, in a step of its own.
            k->Shadow()->SetVisible(true);
            blockNames.push_back(k->Name());
        }
        d.OnModified = [this](TObject*) {
            if (!armed) return;
            ++modifieds;
            announced = Names(d);
        };
    }
    void TearDown() override {
        armed = false;
        d.OnModified = nullptr;
        d.OnDrawBlock = d.OnAfterDrawBlock = nullptr;
        d.OnDrawShape = nullptr;
        d.OnGetSurroundPts = nullptr;
        d.OnDrawLinkPoint = nullptr;
        d.OnBeforePaint = d.OnAfterPaint = nullptr;
        d.OnInsertDControl = nullptr;
        d.OnInsertBlock = nullptr;
        d.OnInsertLink = nullptr;
        d.OnRemoveDControl = nullptr;
        // A canvas listing a control no longer on it can be freed neither by
        // Clear nor by its owner: the test has failed on it already.
        if (!ListsOnlyItsOwn(d)) (void)form.release();
        SetControlExceptionHandler(nullptr);
    }

    void free(TDiagramControl* k) {
        if (k && k->Diagram() == &d) d.FreeDControl(k);
    }
    // The event fired about subject (null: about no control). The handler
    // acts about the middle block, or at the first call when the event
    // names none.
    void fire(TDiagramControl* subject, TDiagramControl* middle) {
        if (!armed) return;
        ++calls;
        if (acted || (subject && subject != middle)) return;
        acted = true;
        switch (act) {
        case TAct::None:
            break;
        case TAct::FreeSender:
            free(subject);
            break;
        case TAct::OwnerFreesSender:
            if (subject) f.RemoveComponent(subject).reset();
            break;
        case TAct::FreeFirst:
            free(d.GetDControl(0));
            break;
        case TAct::FreeLine:
            free(l);
            break;
        case TAct::DeleteSelection:
            d.DeleteSelection();
            break;
        case TAct::Clear:
            d.Clear();
            break;
        case TAct::Throw:
            throw THandlerThrew();
        case TAct::ClearThenThrow:
            d.Clear();
            throw THandlerThrew();
        }
    }

    // What the window system's handler was given since before, counted.
    int reportedSince(size_t before) {
        int thrown = 0;
        for (size_t i = before; i < reported.size(); ++i) {
            try {
                std::rethrow_exception(reported[i]);
            } catch (const THandlerThrew&) {
                ++thrown;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "another exception reached the window system: " << e.what();
            }
        }
        return thrown;
    }

    // The page goes on: painted, moved, saved and read back, cleared.
    void expectThePageGoesOn() {
        armed = false;
        TBitmap bmp(320, 240);
        d.PaintTo(*bmp.Canvas(), ptScreen);
        w->repaint();
        d.SelectAll();
        d.MoveSelection(3, 2);
        const std::string saved = SaveText(d);
        LoadText(d, saved);
        EXPECT_EQ(SaveText(d), saved);
        d.Clear();
        EXPECT_EQ(d.DControlCount(), 0);
    }
};

// --- paint ------------------------------------------------------------------

enum class TTarget { Window, Bitmap, Export };
enum class TPaintEvt {
    DrawBlock,
    DrawShape,
    GetSurroundPts,
    AfterDrawBlock,
    DrawLinkPoint,
    BeforePaint,
    AfterPaint
};

const char* Name(TTarget t) {
    const char* names[] = {"Window", "Bitmap", "Export"};
    return names[int(t)];
}
const char* Name(TPaintEvt e) {
    const char* names[] = {"DrawBlock",     "DrawShape",   "GetSurroundPts", "AfterDrawBlock",
                           "DrawLinkPoint", "BeforePaint", "AfterPaint"};
    return names[int(e)];
}

struct TPaintCase {
    TTarget target;
    TPaintEvt event;
    TAct act;
};

std::vector<TPaintCase> PaintCases() {
    std::vector<TPaintCase> cases;
    for (TTarget t : {TTarget::Window, TTarget::Bitmap, TTarget::Export})
        for (TPaintEvt e : {TPaintEvt::DrawBlock, TPaintEvt::DrawShape, TPaintEvt::GetSurroundPts,
                            TPaintEvt::AfterDrawBlock, TPaintEvt::DrawLinkPoint,
                            TPaintEvt::BeforePaint, TPaintEvt::AfterPaint}) {
            // Link points are editing furniture: an export draws none.
            if (t == TTarget::Export && e == TPaintEvt::DrawLinkPoint) continue;
            const bool named = e != TPaintEvt::BeforePaint && e != TPaintEvt::AfterPaint;
            for (TAct act : kActs) {
                if (!named && (act == TAct::FreeSender || act == TAct::OwnerFreesSender)) continue;
                cases.push_back({t, e, act});
            }
        }
    return cases;
}

struct PaintHandler : TPage, ::testing::WithParamInterface<TPaintCase> {
    void hook(TPaintEvt watched) {
        const auto on = [this, watched](TPaintEvt e, TDiagramControl* subject) {
            if (e == watched) fire(subject, b);
        };
        d.OnDrawBlock = [=, this](TObject*, TCustomDiagramBlock* k, TCanvas*, TRect, bool&) {
            if (armed) drawn.insert(k->Name());
            on(TPaintEvt::DrawBlock, k);
        };
        d.OnDrawShape = [=](TObject*, TCustomDiagramBlock* k, TCanvas*, TRect, double, bool&) {
            on(TPaintEvt::DrawShape, k);
        };
        d.OnGetSurroundPts = [=](TObject*, TCustomDiagramBlock* k, TPointArray&) {
            on(TPaintEvt::GetSurroundPts, k);
        };
        d.OnAfterDrawBlock = [=](TObject*, TCustomDiagramBlock* k, TCanvas*, TRect, bool&) {
            on(TPaintEvt::AfterDrawBlock, k);
        };
        // The text clipped to the outline asks for it as the block is drawn.
        if (watched == TPaintEvt::GetSurroundPts)
            for (TDiagramBlock* k : {a, b, c})
                k->SetClipText(true);
        d.OnDrawLinkPoint = [=](TObject*, TCanvas*, TLinkPoint* p, TPoint, bool&) {
            on(TPaintEvt::DrawLinkPoint, p->DControl());
        };
        d.OnBeforePaint = [=](TObject*, TCanvas*) { on(TPaintEvt::BeforePaint, nullptr); };
        d.OnAfterPaint = [=](TObject*, TCanvas*) { on(TPaintEvt::AfterPaint, nullptr); };
    }
};

TEST_P(PaintHandler, NothingFreedIsReadAndThePaintGoesOnWithWhatIsLeft) {
    const TPaintCase pc = GetParam();
    hook(pc.event);
    act = pc.act;
    const std::string before = Names(d);
    TBitmap bmp(900, 600);
    const size_t reportedBefore = reported.size();
    int thrown = 0;
    armed = true;
    try {
        switch (pc.target) {
        case TTarget::Window:
            w->repaint();
            break;
        case TTarget::Bitmap:
            d.PaintTo(*bmp.Canvas(), ptScreen);
            break;
        case TTarget::Export:
            d.PaintTo(*bmp.Canvas(), ptExport);
            break;
        }
    } catch (const THandlerThrew&) {
        ++thrown;
    }
    thrown += reportedSince(reportedBefore);
    armed = false;

    ASSERT_GT(calls, 0) << "the paint fires the event";
    ASSERT_TRUE(acted) << "the event came about the middle block";
    ASSERT_TRUE(ListsOnlyItsOwn(d)) << "a control left the page half way";
    EXPECT_EQ(thrown, Throws(pc.act) ? 1 : 0) << "what the handler threw reached the caller";
    if (!Throws(pc.act)) {
        for (const std::string& name : blockNames) {
            auto* k = dynamic_cast<TDiagramControl*>(f.FindComponent(name));
            if (!k || !OnPage(d, k)) continue;
            EXPECT_TRUE(drawn.contains(name)) << name << " left unpainted";
        }
    }
    if (Names(d) != before) {
        EXPECT_GT(modifieds, 0) << "the page changed unannounced";
        EXPECT_EQ(announced, Names(d)) << "the page changed after the last Modified";
    }
    expectThePageGoesOn();
}

INSTANTIATE_TEST_SUITE_P(Paint, PaintHandler, ::testing::ValuesIn(PaintCases()),
                         [](const ::testing::TestParamInfo<TPaintCase>& info) {
                             return std::string(Name(info.param.target)) + "_" +
                                    Name(info.param.event) + "_" + Name(info.param.act);
                         });

// Side lines hop over the side lines painted before them, which the paint
// files as it reaches them: one that a handler frees after it was filed is
// not read by a later line crossing where it lay.
TEST_F(TPage, ASideLineFreedDuringThePaintIsNotHoppedOver) {
    d.SetShowCrossIndicators(true);
    for (int freed = 0; freed < 2; ++freed) {
        SCOPED_TRACE(freed == 0 ? "the first line" : "the line that filed it");
        auto* across = AddLine<TDiagramSideLine>(f, Point(20, 300), Point(600, 301));
        auto* first = AddLine<TDiagramSideLine>(f, Point(100, 200), Point(101, 400));
        TDiagramBlock* k = AddLinkedBlock(f, Rect(300, 450, 360, 500));
        auto* later = AddLine<TDiagramSideLine>(f, Point(400, 200), Point(401, 400));
        TDiagramControl* doomed = freed == 0 ? static_cast<TDiagramControl*>(across) : first;
        bool done = false;
        d.OnDrawBlock = [&](TObject*, TCustomDiagramBlock* drawn, TCanvas*, TRect, bool&) {
            if (drawn != k || done) return;
            done = true;
            free(doomed);
        };
        TBitmap bmp(900, 600);
        d.PaintTo(*bmp.Canvas(), ptScreen);
        ASSERT_TRUE(done);
        EXPECT_TRUE(OnPage(d, later));
        EXPECT_TRUE(ListsOnlyItsOwn(d));
        d.OnDrawBlock = nullptr;
        d.PaintTo(*bmp.Canvas(), ptScreen);
        for (TDiagramControl* x :
             {static_cast<TDiagramControl*>(k), static_cast<TDiagramControl*>(later)})
            free(x);
        free(freed == 0 ? static_cast<TDiagramControl*>(first) : across);
    }
    expectThePageGoesOn();
}

// A handler that paints the canvas again, inside whose paint another
// handler frees a block still to come: the outer paint passes over it too.
TEST_F(TPage, ABlockFreedInsideAPaintAHandlerStartedIsPassedOverByTheOuterOne) {
    int depth = 0;
    bool freed = false;
    std::vector<TCustomDiagramBlock*> drawnAfter;
    d.OnDrawBlock = [&](TObject*, TCustomDiagramBlock* drawn, TCanvas*, TRect, bool&) {
        if (freed) drawnAfter.push_back(drawn);
        if (drawn != a || freed) return;
        if (depth == 0) {
            ++depth;
            TBitmap inner(900, 600);
            d.PaintTo(*inner.Canvas(), ptScreen);
            --depth;
        } else {
            freed = true;
            free(c);
        }
    };
    TBitmap bmp(900, 600);
    d.PaintTo(*bmp.Canvas(), ptScreen);
    d.OnDrawBlock = nullptr;
    ASSERT_TRUE(freed);
    EXPECT_EQ(std::count(drawnAfter.begin(), drawnAfter.end(), c), 0);
    EXPECT_GT(std::count(drawnAfter.begin(), drawnAfter.end(), b), 0);
    c = nullptr;
    expectThePageGoesOn();
}

// --- insertion by code -------------------------------------------------------

enum class TAdded { Block, Line };
enum class TInsertEvt { InsertDControl, InsertBlock, InsertLink };

const char* Name(TAdded a) {
    return a == TAdded::Block ? "Block" : "Line";
}
const char* Name(TInsertEvt e) {
    const char* names[] = {"InsertDControl", "InsertBlock", "InsertLink"};
    return names[int(e)];
}

struct TInsertCase {
    TAdded added;
    TInsertEvt event;
    TAct act;
};

std::vector<TInsertCase> InsertCases() {
    std::vector<TInsertCase> cases;
    for (auto [added, event] : {std::pair{TAdded::Block, TInsertEvt::InsertDControl},
                                {TAdded::Block, TInsertEvt::InsertBlock},
                                {TAdded::Line, TInsertEvt::InsertDControl},
                                {TAdded::Line, TInsertEvt::InsertLink}})
        for (TAct act : kActs)
            cases.push_back({added, event, act});
    return cases;
}

struct InsertHandler : TPage, ::testing::WithParamInterface<TInsertCase> {
    void hook(TInsertEvt watched) {
        const auto on = [this, watched](TInsertEvt e, TDiagramControl* subject) {
            if (e == watched) fire(subject, subject);
        };
        d.OnInsertDControl = [=](TObject*, TDiagramControl* k) {
            on(TInsertEvt::InsertDControl, k);
        };
        d.OnInsertBlock = [=](TObject*, TCustomDiagramBlock* k) { on(TInsertEvt::InsertBlock, k); };
        d.OnInsertLink = [=](TObject*, TCustomDiagramLine* k) { on(TInsertEvt::InsertLink, k); };
    }
};

TEST_P(InsertHandler, NothingFreedIsReadAndTheCanvasListsWhatIsOnIt) {
    const TInsertCase ic = GetParam();
    hook(ic.event);
    act = ic.act;
    TDiagramControl* added = nullptr;
    if (ic.added == TAdded::Block) {
        auto* k = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        k->SetBounds(240, 240, 60, 60);
        added = k;
    } else {
        added = AddLine(f, Point(100, 300), Point(300, 400), false);
    }
    const std::string name = added->Name();
    TFreeWatch watch{added};
    const std::string before = Names(d);
    int thrown = 0;
    armed = true;
    try {
        added->SetDiagram(&d);
    } catch (const THandlerThrew&) {
        ++thrown;
    }
    armed = false;

    ASSERT_GT(calls, 0) << "joining fires the event";
    ASSERT_TRUE(ListsOnlyItsOwn(d)) << "a control left the page half way";
    EXPECT_TRUE(KindListsAgree(d));
    EXPECT_EQ(thrown, Throws(ic.act) ? 1 : 0) << "what the handler threw reached the caller";
    if (!watch.Freed(added)) {
        // On the canvas and listed, or on none.
        EXPECT_EQ(added->Diagram() == &d, OnPage(d, added)) << name;
        if (ic.act == TAct::Throw) {
            EXPECT_TRUE(OnPage(d, added)) << "a refusing handler leaves the control in place";
        }
    }
    if (Names(d) != before) {
        EXPECT_GT(modifieds, 0) << "the page changed unannounced";
        EXPECT_EQ(announced, Names(d)) << "the page changed after the last Modified";
    }
    expectThePageGoesOn();
}

INSTANTIATE_TEST_SUITE_P(Insert, InsertHandler, ::testing::ValuesIn(InsertCases()),
                         [](const ::testing::TestParamInfo<TInsertCase>& info) {
                             return std::string(Name(info.param.added)) + "_" +
                                    Name(info.param.event) + "_" + Name(info.param.act);
                         });

// --- removal by code -----------------------------------------------------------

enum class TLeaving { Block, Line };

const char* Name(TLeaving a) {
    return a == TLeaving::Block ? "Block" : "Line";
}

struct TRemoveCase {
    TLeaving leaving;
    TAct act;
};

std::vector<TRemoveCase> RemoveCases() {
    std::vector<TRemoveCase> cases;
    for (TLeaving leaving : {TLeaving::Block, TLeaving::Line})
        for (TAct act : kActs)
            cases.push_back({leaving, act});
    return cases;
}

// A control leaving by code tells the canvas's OnRemoveDControl; the
// canvas's link events are not told (it has left), its elements' are.
struct RemoveHandler : TPage, ::testing::WithParamInterface<TRemoveCase> {
    void hook(TDiagramControl* leaving) {
        d.OnRemoveDControl = [=, this](TObject*, TDiagramControl* k) { fire(k, leaving); };
    }
};

TEST_P(RemoveHandler, NothingFreedIsReadAndTheCanvasListsWhatIsOnIt) {
    const TRemoveCase rc = GetParam();
    TDiagramControl* leaving = rc.leaving == TLeaving::Block ? static_cast<TDiagramControl*>(b) : l;
    hook(leaving);
    act = rc.act;
    TFreeWatch watch{leaving};
    const std::string before = Names(d);
    int thrown = 0;
    armed = true;
    try {
        leaving->SetDiagram(nullptr);
    } catch (const THandlerThrew&) {
        ++thrown;
    }
    armed = false;

    ASSERT_GT(calls, 0) << "leaving fires the event";
    ASSERT_TRUE(ListsOnlyItsOwn(d)) << "a control left the page half way";
    EXPECT_TRUE(KindListsAgree(d));
    EXPECT_EQ(thrown, Throws(rc.act) ? 1 : 0) << "what the handler threw reached the caller";
    if (!watch.Freed(leaving)) {
        EXPECT_EQ(leaving->Diagram(), nullptr);
        EXPECT_FALSE(OnPage(d, leaving));
    }
    if (Names(d) != before) {
        EXPECT_GT(modifieds, 0) << "the page changed unannounced";
        EXPECT_EQ(announced, Names(d)) << "the page changed after the last Modified";
    }
    d.OnRemoveDControl = nullptr;
    expectThePageGoesOn();
}

INSTANTIATE_TEST_SUITE_P(Remove, RemoveHandler, ::testing::ValuesIn(RemoveCases()),
                         [](const ::testing::TestParamInfo<TRemoveCase>& info) {
                             return std::string(Name(info.param.leaving)) + "_" +
                                    Name(info.param.act);
                         });

} // namespace
