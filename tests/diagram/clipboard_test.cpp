// Copy, cut and paste of controls through the system clipboard, and the
// in-place editor's own clipboard while it is open.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include "DiagramFixtures.h"
#include "PageChecks.h"
#include "TestSupport.h"
#include "diagram/DiagramMemo.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GroupBlock.h"
#include "platform/Clipboard.h"
#include "platform/ComponentStreams.h"

namespace {

const QString privateMime = QStringLiteral("application/x-qt-windows-mime;value=\"Diagram Canvas\"");

struct Clip : ::testing::Test {
    TTestForm form;
    TDiagram& d = *form.diagram;
    void SetUp() override {
        RegisterClass(TTestBlock::StaticClass());
        RegisterClass(TTestLine::StaticClass());
        QGuiApplication::clipboard()->clear();
    }
    TDiagramBlock* block(TRect r, const std::string& name = {}) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetName(name);
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(&d);
        return b;
    }
    std::string lastCaption() const {
        const TDiagramUndoStack* h = d.UndoStack();
        return h->CurrentIndex() < 0 ? "" : h->Item(h->CurrentIndex())->Caption;
    }
    std::vector<TDiagramControl*> selection() const {
        std::vector<TDiagramControl*> s;
        for (int i = 0; i < d.SelectedCount(); ++i)
            s.push_back(d.GetSelected(i));
        return s;
    }
    static void putPrivate(const QByteArray& bytes) {
        auto* data = new QMimeData;
        data->setData(privateMime, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }
};

} // namespace

TEST_F(Clip, PastesLandShiftedWithFreshNamesAndBecomeTheSelection) {
    TDiagramBlock* a = block(Rect(10, 20, 110, 70), "DiagramBlock1");
    a->SetSelected(true);
    ASSERT_TRUE(d.CanCopy());
    EXPECT_FALSE(d.CanPaste());
    d.CopyToClipboard();
    EXPECT_EQ(a->Name(), "DiagramBlock1");
    EXPECT_TRUE(d.CanPaste());

    d.PasteFromClipboard();
    ASSERT_EQ(d.BlockCount(), 2);
    auto* p1 = static_cast<TCustomDiagramBlock*>(d.GetBlock(1));
    EXPECT_EQ(p1->Name(), "DiagramBlock2");
    EXPECT_EQ(Point(p1->Left(), p1->Top()), Point(30, 40));
    EXPECT_EQ(Point(p1->Width(), p1->Height()), Point(100, 50));
    EXPECT_EQ(selection(), std::vector<TDiagramControl*>{p1});
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(lastCaption(), "paste");

    d.PasteFromClipboard();
    ASSERT_EQ(d.BlockCount(), 3);
    auto* p2 = static_cast<TCustomDiagramBlock*>(d.GetBlock(2));
    EXPECT_EQ(p2->Name(), "DiagramBlock3");
    EXPECT_EQ(Point(p2->Left(), p2->Top()), Point(50, 60));
}

TEST_F(Clip, UnnamedControlsAreCopiedTogetherAndKeepTheirEmptyNames) {
    // The editor's bubbles carry no name.
    TDiagramBlock* a = block(Rect(0, 0, 50, 50));
    TDiagramBlock* b = block(Rect(100, 0, 150, 50));
    d.SelectAll();
    d.CopyToClipboard();
    EXPECT_EQ(a->Name(), "");
    EXPECT_EQ(b->Name(), "");
    d.PasteFromClipboard();
    ASSERT_EQ(d.BlockCount(), 4);
    EXPECT_EQ(d.SelectedCount(), 2);
    for (int i = 2; i < 4; ++i) {
        EXPECT_FALSE(d.GetBlock(i)->Name().starts_with("___clip___"));
        EXPECT_TRUE(d.GetBlock(i)->Selected());
    }
    EXPECT_EQ(d.GetBlock(2)->Left(), 20);
    EXPECT_EQ(d.GetBlock(3)->Left(), 120);
}

TEST_F(Clip, CutCopiesAndDeletesOnlyWhatItMayTake) {
    TDiagramBlock* plain = block(Rect(0, 0, 10, 10), "Plain");
    TDiagramBlock* kept = block(Rect(20, 0, 30, 10), "Kept");
    TDiagramBlock* off = block(Rect(40, 0, 50, 10), "Off");
    kept->SetRestrictions(TControlRestrictions{crNoDelete});
    off->SetRestrictions(TControlRestrictions{crNoClipboard});
    d.SelectAll();
    d.CutToClipboard();
    EXPECT_EQ(lastCaption(), "delete");
    ASSERT_EQ(d.BlockCount(), 2);
    EXPECT_EQ(d.GetBlock(0), kept);
    EXPECT_EQ(d.GetBlock(1), off);
    (void)plain;

    const std::string text = Clipboard()->FormatBytes(DiagramClipboardFormatName);
    EXPECT_NE(text.find("___clip___Plain"), std::string::npos);
    EXPECT_NE(text.find("___clip___Kept"), std::string::npos);
    EXPECT_EQ(text.find("___clip___Off"), std::string::npos);
}

TEST_F(Clip, AGroupTravelsWithItsMembersAndAGroupKeptOffStaysWhole) {
    auto* group = form.CreateComponent<TGroupBlock>();
    group->SetName("Group");
    group->SetDiagram(&d);
    auto* inner = form.CreateComponent<TGroupBlock>();
    inner->SetName("Inner");
    inner->SetDiagram(&d);
    TDiagramBlock* m1 = block(Rect(0, 0, 10, 10), "Member");
    TDiagramBlock* m2 = block(Rect(50, 50, 60, 60), "Nested");
    inner->Members()->AddDControl(m2);
    group->Members()->AddDControl(m1);
    group->Members()->AddDControl(inner);

    group->SetSelected(true);
    d.CopyToClipboard();
    const std::string text = Clipboard()->FormatBytes(DiagramClipboardFormatName);
    for (const char* name : {"___clip___Group", "___clip___Inner", "___clip___Member",
                             "___clip___Nested"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_EQ(m2->Name(), "Nested");

    // Pasted, the copies form the same groups among themselves.
    d.PasteFromClipboard();
    ASSERT_EQ(d.DControlCount(), 8);
    auto* pastedGroup = dynamic_cast<TGroupBlock*>(d.GetDControl(4));
    ASSERT_NE(pastedGroup, nullptr);
    const std::vector<TDiagramControl*> members = pastedGroup->Members()->Controls();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_NE(members[0], m1);
    EXPECT_EQ(members[0]->ParentGroup(), pastedGroup);
    EXPECT_EQ(m1->ParentGroup(), group);
    EXPECT_TRUE(pastedGroup->IsSelected());
    d.UnselectAll();
    group->SetSelected(true);
    ASSERT_EQ(d.SelectedCount(), 4);

    // Kept off the clipboard, the group's selected members stay as well.
    group->SetRestrictions(TControlRestrictions{crNoClipboard});
    d.CutToClipboard();
    EXPECT_EQ(d.DControlCount(), 8);
}

TEST_F(Clip, AnchorsFollowThePastedBlocksOrResolveByName) {
    // References to controls of the form are written through its name.
    form.SetName("Form1");
    auto* b = static_cast<TTestBlock*>(d.CreateDControl(TTestBlock::StaticClass(), ""));
    b->SetBounds(0, 0, 100, 100);
    b->LinkPoints()->AddLinkPoint(50, 50);
    b->SetDiagram(&d);
    TTestLine* l = form.line({{10, 10}, {200, 200}});
    l->LinkPoints()->Add();
    l->LinkPoints()->Add();
    l->LinkPoints()->Items(0)->AnchorTo(b->LinkPoints()->Items(0));

    // Both copied: the pasted line hangs on the pasted block.
    b->SetSelected(true);
    l->SetSelected(true);
    d.CopyToClipboard();
    d.PasteFromClipboard();
    ASSERT_EQ(d.DControlCount(), 4);
    TDiagramControl* pb = d.GetDControl(2);
    TDiagramControl* pl = d.GetDControl(3);
    EXPECT_EQ(pl->LinkPoints()->Items(0)->Anchor(), pb);

    // The line alone: its anchor is found by name on the page.
    d.UnselectAll();
    l->SetSelected(true);
    d.CopyToClipboard();
    d.PasteFromClipboard();
    ASSERT_EQ(d.DControlCount(), 5);
    EXPECT_EQ(d.GetDControl(4)->LinkPoints()->Items(0)->Anchor(), b);
}

namespace {

// A form whose lines call its hook as an end of theirs is anchored: also
// the lines a paste reads, as their references are set.
struct TAnchorHookForm : TTestForm {
    std::function<void()> anchored;
};

class TAnchorHookLine : public TDiagramLine {
public:
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TAnchorHookLine>(
            "TAnchorHookLine", &TDiagramLine::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TAnchorHookLine"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    void AnchorChanged(TLinkPoint* p) override {
        TDiagramLine::AnchorChanged(p);
        auto* f = dynamic_cast<TAnchorHookForm*>(Owner());
        if (f && f->anchored) f->anchored();
    }
};

} // namespace

// A handler pastes while a paste reads, before that one's controls have
// their names: each paste lands whole, under names of its own, its line on
// its block and its group round its own members.
TEST(ClipNested, APasteFromAHandlerWhileAPasteReadsLandsBesideIt) {
    RegisterClass(TAnchorHookLine::StaticClass());
    QGuiApplication::clipboard()->clear();
    TAnchorHookForm form;
    TDiagram& d = *form.diagram;
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetBounds(40, 40, 60, 60);
    b->LinkPoints()->AddLinkPoint(100, 50);
    b->SetDiagram(&d);
    auto* l = static_cast<TAnchorHookLine*>(d.CreateDControl(TAnchorHookLine::StaticClass(), ""));
    TLineEnds ends;
    ends.SourcePoint = Point(100, 70);
    ends.TargetPoint = Point(200, 150);
    l->BuildHandles(l->Handles(), ends);
    l->SetDiagram(&d);
    l->SourceLinkPoint()->AnchorTo(b->LinkPoints()->Items(0));
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    g->Members()->AddDControl(b);
    g->Members()->AddDControl(l);
    g->SetSelected(true);
    d.CopyToClipboard();

    int nested = 0;
    form.anchored = [&] {
        if (nested++ == 0) d.PasteFromClipboard();
    };
    d.PasteFromClipboard();
    form.anchored = nullptr;

    ASSERT_EQ(nested > 0, true) << "the handler ran";
    ASSERT_TRUE(ListsOnlyItsOwn(d));
    ASSERT_EQ(d.DControlCount(), 9);
    std::set<std::string> names;
    for (int i = 0; i < d.DControlCount(); ++i) {
        const std::string name = d.GetDControl(i)->Name();
        EXPECT_FALSE(name.starts_with("___clip___")) << name;
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    for (int i = 0; i < d.DControlCount(); ++i) {
        auto* group = dynamic_cast<TGroupBlock*>(d.GetDControl(i));
        if (!group) continue;
        const std::vector<TDiagramControl*> members = group->Members()->Controls();
        ASSERT_EQ(members.size(), 2u) << group->Name();
        auto* line = dynamic_cast<TAnchorHookLine*>(members[1]);
        ASSERT_NE(line, nullptr) << group->Name();
        EXPECT_EQ(line->SourceLinkPoint()->Anchor(), members[0]) << group->Name();
    }
    ExpectEndsOnAnchors(d);
}

// A group of two lines hanging between two blocks left on the page, copied;
// the blocks move, then a handler pastes the group again while the paste
// reads. The lines of both pastes end where the blocks stand now.
TEST(ClipNested, APasteFromAHandlerWhileAPasteReadsHasItsLinesOnWhatStayed) {
    RegisterClass(TAnchorHookLine::StaticClass());
    QGuiApplication::clipboard()->clear();
    TAnchorHookForm form;
    TDiagram& d = *form.diagram;
    std::vector<TDiagramBlock*> blocks;
    for (TRect r : {Rect(40, 40, 100, 100), Rect(300, 200, 360, 260)}) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->LinkPoints()->AddLinkPoint(100, 50);
        b->SetDiagram(&d);
        blocks.push_back(b);
    }
    const auto line = [&](TDiagramBlock* from, TDiagramBlock* to) {
        auto* l =
            static_cast<TAnchorHookLine*>(d.CreateDControl(TAnchorHookLine::StaticClass(), ""));
        TLineEnds ends;
        from->LinkPoints()->Items(0)->GetPosition(ends.SourcePoint);
        to->LinkPoints()->Items(0)->GetPosition(ends.TargetPoint);
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(&d);
        l->SourceLinkPoint()->AnchorTo(from->LinkPoints()->Items(0));
        l->TargetLinkPoint()->AnchorTo(to->LinkPoints()->Items(0));
        return l;
    };
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    g->Members()->AddDControl(line(blocks[0], blocks[1]));
    g->Members()->AddDControl(line(blocks[1], blocks[0]));
    g->SetSelected(true);
    d.CopyToClipboard();
    for (TDiagramBlock* b : blocks)
        b->SetTop(b->Top() - 5);

    int nested = 0;
    form.anchored = [&] {
        if (nested++ == 0) d.PasteFromClipboard();
    };
    d.PasteFromClipboard();
    form.anchored = nullptr;

    ASSERT_GT(nested, 0) << "the handler ran";
    ASSERT_TRUE(ListsOnlyItsOwn(d));
    ASSERT_EQ(d.DControlCount(), 11);
    ExpectEndsOnAnchors(d);
}

TEST_F(Clip, PastingKeepsTheTargetsSettingsAndLeavesOtherControlsAlone) {
    d.SetZoom(200);
    d.SetNettoExportOffset(9);
    block(Rect(10, 20, 110, 70), "Source")->SetSelected(true);
    d.CopyToClipboard();

    TTestForm other;
    TDiagram& t = *other.diagram;
    t.SetName("Target");
    t.SetZoom(50);
    // A control of the target whose name happens to start like a marked one.
    auto* odd = static_cast<TDiagramBlock*>(t.CreateDControl(TDiagramBlock::StaticClass(), ""));
    odd->SetName("___clip___Odd");
    odd->SetBounds(300, 300, 10, 10);
    odd->SetDiagram(&t);
    t.PasteFromClipboard();
    EXPECT_EQ(t.Zoom(), 50);
    EXPECT_EQ(t.NettoExportOffset(), 3);
    EXPECT_EQ(t.Name(), "Target");
    ASSERT_EQ(t.BlockCount(), 2);
    EXPECT_EQ(t.GetBlock(1)->Name(), "Source");
    EXPECT_EQ(t.GetBlock(1)->Left(), 10); // nothing stood there
    EXPECT_EQ(odd->Name(), "___clip___Odd");
    EXPECT_EQ(odd->Left(), 300);
    EXPECT_FALSE(odd->Selected());
}

TEST_F(Clip, TheTextFormTravelsByteForByteWithAUtf8Copy) {
    TDiagramBlock* b = block(Rect(0, 0, 100, 50), "Bulle");
    b->TextCells()->Items(0)->SetText("é’œ");
    b->SetSelected(true);
    d.CopyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray bytes = data->data(privateMime);
    EXPECT_TRUE(bytes.contains(QByteArray("\xE9\x92\x9C")));
    EXPECT_TRUE(bytes.startsWith("object TDiagram\r\n"));
    EXPECT_TRUE(data->text().contains(QString::fromUtf8("é’œ")));

    d.PasteFromClipboard();
    ASSERT_EQ(d.BlockCount(), 2);
    EXPECT_EQ(d.GetBlock(1)->TextCells()->Items(0)->Text(), "é’œ");
}

TEST_F(Clip, EmptyForeignOrBrokenClipboardsPasteNothing) {
    TDiagramBlock* a = block(Rect(0, 0, 10, 10), "A");
    a->SetSelected(true);

    QGuiApplication::clipboard()->setText("object TDiagram\r\nend\r\n");
    EXPECT_FALSE(d.CanPaste());
    d.PasteFromClipboard();
    EXPECT_EQ(d.DControlCount(), 1);

    putPrivate(QByteArray());
    d.PasteFromClipboard();
    EXPECT_EQ(d.DControlCount(), 1);

    a->SetSelected(true);
    struct Case {
        const char* text;
    } broken[] = {
        {"object TDiagram\r\n  object X: TDiagramBlock\r\n    Left = \r\n"},
        {"object TDiagram\r\n  object X: TNoSuchBlock\r\n  end\r\nend\r\n"},
        {"object TDiagram\r\n  object X: TDiagramBlock\r\n    Nonsense = 1\r\n  end\r\nend\r\n"},
        {"object TDiagram\r\n  object A: TDiagramBlock\r\n  end\r\nend\r\n"}, // name taken
        {"object TDiagram\r\n  object X: TDiagramBlock\r\n  end\r\n"
         "  object X: TDiagramBlock\r\n  end\r\nend\r\n"},
    };
    for (const Case& c : broken) {
        putPrivate(c.text);
        EXPECT_TRUE(d.CanPaste());
        EXPECT_THROW(d.PasteFromClipboard(), Exception) << c.text;
        EXPECT_EQ(d.DControlCount(), 1) << c.text;
        EXPECT_TRUE(a->Selected()) << c.text;
        EXPECT_EQ(form.ComponentCount(), 2) << c.text; // the canvas and A
    }
}

TEST_F(Clip, NothingIsCopiedOrPastedDuringAGesture) {
    block(Rect(0, 0, 10, 10), "A")->SetSelected(true);
    d.CopyToClipboard();
    ASSERT_TRUE(d.CanCopy());
    ASSERT_TRUE(d.CanPaste());
    d.BeginInsert("TDiagramBlock");
    EXPECT_FALSE(d.CanCopy());
    EXPECT_FALSE(d.CanPaste());
    d.CancelInsertion();
    ASSERT_EQ(d.EditState(), esIdle);
    EXPECT_TRUE(d.CanPaste());
}

TEST_F(Clip, TheOpenEditorCopiesCutsAndPastesItsOwnText) {
    d.SetBounds(0, 0, 400, 300);
    TDiagramBlock* b = block(Rect(10, 10, 210, 110), "Bulle");
    b->TextCells()->Items(0)->SetText("bonjour");
    d.EditDControlText(b);
    ASSERT_TRUE(d.IsEditing());
    d.Editor()->SelectAll();
    d.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "bonjour");
    EXPECT_TRUE(d.CanPaste()); // text is enough while editing
    EXPECT_FALSE(Clipboard()->HasFormat(DiagramClipboardFormatName));

    d.CutToClipboard();
    EXPECT_EQ(d.Editor()->Text(), "");
    d.PasteFromClipboard();
    d.PasteFromClipboard();
    EXPECT_EQ(d.Editor()->Text(), "bonjourbonjour");
    EXPECT_EQ(d.DControlCount(), 1);
    d.CloseEditor(false);
}

namespace {

// Where pasted blocks land, worked out one step at a time: each pasted block,
// in stream order, moves 20 right and down while another visible block that
// is no group member has its corner; the move stops with an error where the
// block would leave the range a page stores, and the whole paste is refused.
struct TCornerModel {
    struct TBlockAt {
        int64_t x, y;
        bool visible;
    };
    std::vector<TBlockAt> page;
    // Indexes into page of the pasted blocks, in order; the index of the
    // block the walk stopped at, or -1.
    int Place(const std::vector<size_t>& pasted, int width, int height) {
        for (size_t k = 0; k < pasted.size(); ++k) {
            TBlockAt& b = page[pasted[k]];
            auto taken = [&] {
                for (size_t i = 0; i < page.size(); ++i)
                    if (i != pasted[k] && page[i].visible && page[i].x == b.x && page[i].y == b.y)
                        return true;
                return false;
            };
            while (taken()) {
                if (b.x > MaxStoredMagnitude - 20 - width || b.y > MaxStoredMagnitude - 20 - height)
                    return int(k);
                b.x += 20;
                b.y += 20;
            }
        }
        return -1;
    }
};

} // namespace

TEST_F(Clip, PastedPilesLandWhereTheStepByStepWalkPutsThem) {
    struct TCase {
        const char* name;
        std::vector<TPoint> copied;    // corners of the blocks copied
        std::vector<TPoint> others;    // visible blocks left on the page
        std::vector<TPoint> invisible; // hidden blocks, no obstacle
        bool deleteCopied;             // the copied blocks are gone before the paste
        int pastes;
    };
    const std::vector<TCase> cases = {
        {"a pile of six",
         {{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}},
         {},
         {},
         false,
         1},
        {"a pile over a diagonal with gaps",
         {{100, 100}, {100, 100}, {100, 100}},
         {{140, 140}, {180, 180}, {240, 240}, {120, 100}},
         {{120, 120}},
         false,
         1},
        {"three pastes of a pile", {{0, 0}, {0, 0}, {20, 20}}, {}, {}, false, 3},
        {"a pile pasted where it was deleted",
         {{60, 60}, {60, 60}, {60, 60}, {80, 80}},
         {{100, 100}},
         {},
         true,
         2},
        {"two piles on neighbouring diagonals",
         {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {0, 0}},
         {{20, 20}},
         {},
         false,
         2},
        // Far from the right edge: only the bottom one stops the walk, in
        // the middle of the second paste.
        {"a pile near the bottom edge",
         {{100, MaxStoredMagnitude - 100}, {100, MaxStoredMagnitude - 100}},
         {},
         {},
         false,
         3},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        d.Clear();
        TCornerModel model;
        auto add = [&](TPoint p, bool visible) {
            TDiagramBlock* b = block(Rect(p.X, p.Y, p.X + 30, p.Y + 30));
            b->SetVisible(visible);
            model.page.push_back({p.X, p.Y, visible});
            return b;
        };
        std::vector<TDiagramBlock*> copied;
        std::vector<size_t> copiedAt;
        for (TPoint p : t.copied) {
            copiedAt.push_back(model.page.size());
            copied.push_back(add(p, true));
        }
        for (TPoint p : t.others)
            add(p, true);
        for (TPoint p : t.invisible)
            add(p, false);
        d.UnselectAll();
        for (TDiagramBlock* b : copied)
            b->SetSelected(true);
        d.CopyToClipboard();
        if (t.deleteCopied) {
            for (TDiagramBlock* b : copied)
                d.FreeDControl(b);
            for (size_t i : copiedAt)
                model.page[i].visible = false; // gone: no obstacle
        }
        for (int n = 0; n < t.pastes; ++n) {
            std::vector<size_t> pasted;
            for (TPoint p : t.copied) {
                pasted.push_back(model.page.size());
                model.page.push_back({p.X, p.Y, true});
            }
            const int stopped = model.Place(pasted, 30, 30);
            const int before = d.BlockCount();
            if (stopped >= 0) {
                SCOPED_TRACE("paste " + std::to_string(n + 1) + ", refused");
                const std::string page = SaveText(d);
                EXPECT_THROW(d.PasteFromClipboard(), Exception);
                EXPECT_EQ(d.BlockCount(), before);
                EXPECT_EQ(SaveText(d), page);
                break;
            }
            d.PasteFromClipboard();
            ASSERT_EQ(d.BlockCount(), before + int(pasted.size()));
            for (size_t k = 0; k < pasted.size(); ++k) {
                const TCustomDiagramBlock* b = d.GetBlock(before + int(k));
                const auto& m = model.page[pasted[k]];
                EXPECT_EQ(Point(b->Left(), b->Top()), Point(int(m.x), int(m.y))) << "block " << k;
            }
        }
    }
}

// A paste whose blocks cannot all be placed within the range a page stores
// is refused whole, also when the refusal comes at its last block: the page,
// its names, its selection and its history stay as they were, and no event
// tells of a change.
TEST_F(Clip, ARefusedPasteChangesNothing) {
    constexpr int M = MaxStoredMagnitude;
    struct TCase {
        const char* name;
        std::vector<TRect> copied;
        bool grouped; // the copied blocks are the members of one group
        int fitting;  // pastes placed before the first refused one
    };
    const TCase cases[] = {
        // The third paste puts the first block at the edge; the fourth is
        // refused at its second block.
        {"two blocks near the corner",
         {Rect(M - 130, M - 130, M - 80, M - 80), Rect(M - 110, M - 200, M - 60, M - 150)},
         false,
         3},
        {"the same two as a group",
         {Rect(M - 130, M - 130, M - 80, M - 80), Rect(M - 110, M - 200, M - 60, M - 150)},
         true,
         3},
        // Each edge is measured by the block's own extent along it: one step
        // keeps the far side at most at the edge, the second would cross it.
        {"a tall narrow block at the bottom edge", {Rect(100, M - 130, 110, M - 30)}, false, 1},
        {"a wide flat block at the right edge", {Rect(M - 130, 100, M - 30, 110)}, false, 1},
        // Each would step once off its own corner, past the right edge.
        {"a row of forty at the right edge",
         [&] {
             std::vector<TRect> row;
             for (int i = 0; i < 40; ++i)
                 row.push_back(Rect(M - 50, i * 60, M - 10, i * 60 + 40));
             return row;
         }(),
         false,
         0},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        TTestForm f;
        TDiagram& page = *f.diagram;
        TGroupBlock* group = nullptr;
        if (t.grouped) {
            group = f.CreateComponent<TGroupBlock>();
            group->SetName("Group");
            group->SetDiagram(&page);
        }
        for (const TRect& r : t.copied) {
            TTestBlock* b = f.block(r);
            if (group) group->Members()->AddDControl(b);
        }
        if (group)
            group->SetSelected(true);
        else
            page.SelectAll();
        page.CopyToClipboard();

        int fitting = 0;
        for (; fitting < 10; ++fitting) {
            const std::string text = SaveText(page);
            const int components = f.ComponentCount();
            std::vector<TDiagramControl*> selected;
            for (int i = 0; i < page.SelectedCount(); ++i)
                selected.push_back(page.GetSelected(i));
            const TDiagramUndoStack* history = page.UndoStack();
            const int entries = history->Count(), current = history->CurrentIndex();
            f.watch();
            f.log.clear();
            const std::string error = MessageOf([&] { page.PasteFromClipboard(); });
            if (error == "(no exception)") continue;
            EXPECT_EQ(error, "Impossible de coller : les éléments sortiraient de la page");
            EXPECT_EQ(SaveText(page), text);
            EXPECT_EQ(f.ComponentCount(), components);
            std::vector<TDiagramControl*> after;
            for (int i = 0; i < page.SelectedCount(); ++i)
                after.push_back(page.GetSelected(i));
            EXPECT_EQ(after, selected);
            EXPECT_EQ(history->Count(), entries);
            EXPECT_EQ(history->CurrentIndex(), current);
            EXPECT_EQ(f.log, std::vector<std::string>{});
            // Refused again, the same way.
            EXPECT_EQ(MessageOf([&] { page.PasteFromClipboard(); }), error);
            EXPECT_EQ(SaveText(page), text);
            break;
        }
        EXPECT_EQ(fitting, t.fitting);
    }
}

// A clipboard text whose group says it stands elsewhere than its members
// passes the check made on the text, then is found to leave the range once
// the group is measured from its members: refused then, it still takes
// back all it read, silently, and the page stays as it was.
TEST(ClipRefused, AGroupStoredAwayFromItsMembersIsRefusedWithoutTrace) {
    constexpr int M = MaxStoredMagnitude;
    RegisterClass(TTestBlock::StaticClass());
    std::string text;
    {
        TTestForm source;
        auto* group = source.CreateComponent<TGroupBlock>();
        group->SetName("Group");
        group->SetDiagram(source.diagram);
        group->Members()->AddDControl(source.block(Rect(M - 200, 300, M - 150, 350)));
        group->Members()->AddDControl(source.block(Rect(M - 60, 300, M - 10, 350)));
        group->SetSelected(true);
        source.diagram->CopyToClipboard();
        text = Clipboard()->FormatBytes(DiagramClipboardFormatName);
    }
    const std::string stored = "    Left = " + std::to_string(M - 200) + "\r\n";
    const size_t at = text.find(stored, text.find("TGroupBlock"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, stored.size(), "    Left = 100\r\n");
    Clipboard()->SetFormatAndText(DiagramClipboardFormatName, text, Windows1252ToUtf8(text));

    TTestForm f;
    TDiagram& page = *f.diagram;
    f.block(Rect(M - 200, 300, M - 150, 350))->SetSelected(true);
    const std::string before = SaveText(page);
    const int components = f.ComponentCount();
    f.watch();
    f.log.clear();
    EXPECT_EQ(MessageOf([&] { page.PasteFromClipboard(); }),
              "Impossible de coller : les éléments sortiraient de la page");
    EXPECT_EQ(SaveText(page), before);
    EXPECT_EQ(f.ComponentCount(), components);
    EXPECT_EQ(page.DControlCount(), 1);
    EXPECT_EQ(page.SelectedCount(), 1);
    EXPECT_EQ(f.log, std::vector<std::string>{});
}

// Members move with their group and never walk off a taken corner
// themselves: a member standing on another block's corner near the edge is
// no reason to refuse the paste.
TEST_F(Clip, PastedMembersFollowTheirGroupNotTheWalk) {
    constexpr int M = MaxStoredMagnitude;
    auto* group = form.CreateComponent<TGroupBlock>();
    group->SetName("Group");
    group->SetDiagram(&d);
    group->Members()->AddDControl(block(Rect(100, 100, 150, 150), "Near"));
    group->Members()->AddDControl(block(Rect(M - 200, 300, M - 10, 350), "Far"));
    group->SetSelected(true);
    d.CutToClipboard();
    ASSERT_EQ(d.DControlCount(), 0);
    block(Rect(M - 200, 300, M - 150, 350), "Other");

    ASSERT_NO_THROW(d.PasteFromClipboard());
    ASSERT_EQ(d.DControlCount(), 4);
    const auto* far = dynamic_cast<TCustomDiagramBlock*>(form.FindComponent("Far"));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->ParentGroup()->Name(), "Group");
    EXPECT_EQ(far->BlockRect(), Rect(M - 200, 300, M - 10, 350));
    EXPECT_EQ(lastCaption(), "paste");
}
