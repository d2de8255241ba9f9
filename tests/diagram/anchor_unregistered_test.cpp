// Link points that name an element as their anchor without naming one of
// its link points: an index past its points, none at all, an element with no
// link points (a group), a point list the page writes twice, the second one
// shorter. Such a page opens and saves as written while the element is
// there; once the element goes, by whatever route, no point names it any
// more, so nothing written or painted afterwards reaches freed memory (these
// tests run under the sanitizers in the sanitizer build).
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "DiagramFixtures.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/QtControl.h"

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// On the anchored-lines page, the end of DiagramLine1 hangs on point 0 of
// DiagramBlock2; these lines are what the page says of it.
const std::string LineEndAnchor = "        Anchor = DiagramBlock2\r\n        AnchorIndex = 0\r\n";

std::string WithLineEnd(const std::string& lines) {
    return Replaced(AnchoredLines(), LineEndAnchor, lines);
}

std::string EndOn(const std::string& anchor, const std::string& index) {
    return WithLineEnd("        Anchor = " + anchor + "\r\n        AnchorIndex = " + index +
                       "\r\n");
}

// The page with a group holding DiagramBlock2, the line's end naming it.
std::string GroupPage() {
    std::string text = EndOn("GroupBlock1", "0");
    const std::string group = "  object GroupBlock1: TGroupBlock\r\n"
                              "    Left = 320\r\n"
                              "    Top = 200\r\n"
                              "    Width = 120\r\n"
                              "    Height = 60\r\n"
                              "    Members = <\r\n"
                              "      item\r\n"
                              "        DControl = DiagramBlock2\r\n"
                              "      end>\r\n"
                              "  end\r\n";
    text.insert(text.rfind("end\r\n"), group);
    return text;
}

// The page with DiagramBlock2's link points written again, one point only,
// and the line's end on its second point.
std::string PointsTwicePage() {
    std::string text = EndOn("DiagramBlock2", "1");
    const size_t block = text.find("object DiagramBlock2:");
    const std::string close = "      end>\r\n";
    const size_t at = text.find(close, block) + close.size();
    text.insert(at, "    LinkPoints = <\r\n"
                    "      item\r\n"
                    "        OrY = 50\r\n"
                    "        Orientation = aoLeft\r\n"
                    "      end>\r\n");
    return text;
}

struct TCrafted {
    const char* name;
    std::string page;
    const char* target; // the element the line's end names
};

std::vector<TCrafted> CraftedPages() {
    return {
        {"no index", WithLineEnd("        Anchor = DiagramBlock2\r\n"), "DiagramBlock2"},
        {"index 99", EndOn("DiagramBlock2", "99"), "DiagramBlock2"},
        {"index -1", EndOn("DiagramBlock2", "-1"), "DiagramBlock2"},
        {"index 2147483647", EndOn("DiagramBlock2", "2147483647"), "DiagramBlock2"},
        {"a group", GroupPage(), "GroupBlock1"},
        {"points written twice", PointsTwicePage(), "DiagramBlock2"},
    };
}

TDiagramControl* Named(TDiagram& d, const std::string& name) {
    for (int i = 0; i < d.DControlCount(); ++i)
        if (d.GetDControl(i)->Name() == name) return d.GetDControl(i);
    return nullptr;
}

// Every anchor a link point of the page names is on the page, and a point
// whose anchor link is set is in that point's list.
void ExpectAnchorsOnThePage(TDiagram& d) {
    for (int i = 0; i < d.DControlCount(); ++i) {
        TDiagramControl* c = d.GetDControl(i);
        for (int k = 0; k < c->LinkPoints()->Count(); ++k) {
            TLinkPoint* p = c->LinkPoints()->Items(k);
            if (TDiagramControl* a = p->Anchor()) {
                bool onPage = false;
                for (int j = 0; j < d.DControlCount(); ++j)
                    onPage = onPage || d.GetDControl(j) == a;
                EXPECT_TRUE(onPage) << c->Name() << "." << k;
            }
            if (TLinkPoint* t = p->AnchorLink()) {
                bool listed = false;
                for (int j = 0; j < t->AnchoredCount(); ++j)
                    listed = listed || t->AnchoredLink(j) == p;
                EXPECT_TRUE(listed) << c->Name() << "." << k;
            }
        }
    }
}

// The canvas as a snapshot of its history holds it.
void LoadSnapshot(TDiagram& d, int index) {
    TMemoryStream& s = d.UndoStack()->Item(index)->Snapshot();
    TMemoryStream copy;
    copy.WriteBuffer(s.Bytes().data(), int64_t(s.Bytes().size()));
    copy.SetPosition(0);
    d.LoadFromStream(copy, false);
}

void PaintAll(TDiagram& d) {
    TBitmap bmp(320, 240);
    d.PaintTo(*bmp.Canvas(), ptScreen);
    TControlAccess::Widget(d)->repaint();
}

struct Unregistered : ::testing::Test {
    std::unique_ptr<TTestForm> form = std::make_unique<TTestForm>();
    TDiagram* d = form->diagram;

    void SetUp() override { show(); }
    void show() {
        d->SetBounds(0, 0, 700, 500);
        QWidget* w = TControlAccess::Widget(*d);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    TLinkPoint* lineEnd() { return Named(*d, "DiagramLine1")->LinkPoints()->Items(1); }
    // Opens the page and checks the line's end names the target and no
    // point of it.
    void open(const TCrafted& c) {
        ASSERT_NO_THROW(LoadText(*d, c.page));
        ASSERT_NE(Named(*d, c.target), nullptr);
        EXPECT_EQ(lineEnd()->Anchor(), Named(*d, c.target));
        EXPECT_EQ(lineEnd()->AnchorLink(), nullptr);
        // Painting sets the rulers' grid colour, which the page saves:
        // painted once, it saves the same before and after a paint.
        PaintAll(*d);
        d->ClearUndoStack();
    }
    void selectOnly(const std::string& name) {
        d->UnselectAll();
        Named(*d, name)->SetSelected(true);
        ASSERT_TRUE(Named(*d, name)->Selected());
    }
};

} // namespace

// While the element it names is there, the page saves as it was written
// (an index that names no point is not kept) and opens the same again.
TEST_F(Unregistered, APageNamingNoPointSavesAndOpensAsWritten) {
    for (const TCrafted& c : CraftedPages()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c));
        const std::string saved = SaveText(*d);
        EXPECT_NE(saved.find("        Anchor = " + std::string(c.target) +
                             "\r\n        Orientation = aoNone\r\n"),
                  std::string::npos);
        PaintAll(*d);
        LoadText(*d, saved);
        EXPECT_EQ(lineEnd()->Anchor(), Named(*d, c.target));
        EXPECT_EQ(SaveText(*d), saved);
        ExpectAnchorsOnThePage(*d);
    }
}

// The element named is selected and deleted; the delete's snapshot, the
// page before it and after it read back from the history, saved and opened
// again, all name only what is there.
TEST_F(Unregistered, DeletingTheNamedElementLetsThePointGo) {
    for (const TCrafted& c : CraftedPages()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c));
        const std::string before = SaveText(*d);
        selectOnly(c.target);
        d->DeleteSelection();
        EXPECT_EQ(Named(*d, c.target), nullptr);
        EXPECT_EQ(lineEnd()->Anchor(), nullptr);
        ExpectAnchorsOnThePage(*d);
        PaintAll(*d);
        const std::string after = SaveText(*d);
        EXPECT_EQ(after.find("Anchor = " + std::string(c.target)), std::string::npos);

        // Back to the page before the delete, then forward again.
        const int now = d->UndoStack()->CurrentIndex();
        ASSERT_GE(now, 1);
        LoadSnapshot(*d, now - 1);
        EXPECT_EQ(SaveText(*d), before);
        EXPECT_EQ(lineEnd()->Anchor(), Named(*d, c.target));
        PaintAll(*d);
        LoadSnapshot(*d, now);
        EXPECT_EQ(SaveText(*d), after);
        ExpectAnchorsOnThePage(*d);

        // Saved, opened again, and deleted from there once more.
        LoadText(*d, before);
        selectOnly(c.target);
        d->DeleteSelection();
        EXPECT_EQ(SaveText(*d), after);
        LoadText(*d, after);
        EXPECT_EQ(SaveText(*d), after);
        PaintAll(*d);
    }
}

// The element goes by other routes: cut, cleared with a handler that saves
// the page at each removal, freed by its owner, the canvas closed, the line
// deleted before it, the line taken off the canvas and kept.
TEST_F(Unregistered, EveryRouteThatFreesTheElementLetsThePointGo) {
    struct TRoute {
        const char* name;
        std::function<void(Unregistered&, const TCrafted&)> run;
    };
    const TRoute routes[] = {
        {"cut",
         [](Unregistered& t, const TCrafted& c) {
             t.selectOnly(c.target);
             t.d->CutToClipboard();
             EXPECT_EQ(t.lineEnd()->Anchor(), nullptr);
             // Pasted back: the line's end names the pasted element, and
             // still no point of it.
             t.d->PasteFromClipboard();
             ExpectAnchorsOnThePage(*t.d);
             SaveText(*t.d);
         }},
        {"clear, saving at each removal",
         [](Unregistered& t, const TCrafted&) {
             int saves = 0;
             t.d->OnRemoveDControl = [&](TObject*, TDiagramControl*) {
                 ExpectAnchorsOnThePage(*t.d);
                 SaveText(*t.d);
                 ++saves;
             };
             t.d->Clear();
             t.d->OnRemoveDControl = nullptr;
             EXPECT_GT(saves, 0);
         }},
        {"freed by its owner",
         [](Unregistered& t, const TCrafted& c) {
             TDiagramControl* target = Named(*t.d, c.target);
             target->Owner()->RemoveComponent(target).reset();
             EXPECT_EQ(t.lineEnd()->Anchor(), nullptr);
             ExpectAnchorsOnThePage(*t.d);
             t.d->PushUndoState("free");
             PaintAll(*t.d);
         }},
        {"canvas closed",
         [](Unregistered& t, const TCrafted&) {
             // Whatever the canvas frees first, nothing is read from freed
             // memory as it goes.
             t.form.reset();
             t.form = std::make_unique<TTestForm>();
             t.d = t.form->diagram;
             t.show();
         }},
        {"line deleted first",
         [](Unregistered& t, const TCrafted& c) {
             t.selectOnly("DiagramLine1");
             t.d->DeleteSelection();
             t.selectOnly(c.target);
             t.d->DeleteSelection();
             ExpectAnchorsOnThePage(*t.d);
         }},
        {"line off the canvas, kept",
         [](Unregistered& t, const TCrafted& c) {
             TDiagramControl* line = Named(*t.d, "DiagramLine1");
             TLinkPoint* end = t.lineEnd();
             line->SetDiagram(nullptr);
             t.selectOnly(c.target);
             t.d->DeleteSelection();
             EXPECT_EQ(end->Anchor(), nullptr);
             line->SetDiagram(t.d);
             ExpectAnchorsOnThePage(*t.d);
             t.d->PushUndoState("back");
             SaveText(*t.d);
         }},
    };
    for (const TRoute& r : routes)
        for (const TCrafted& c : CraftedPages()) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            ASSERT_NO_FATAL_FAILURE(open(c));
            r.run(*this, c);
            if (d->DControlCount() > 0) {
                LoadText(*d, SaveText(*d));
                PaintAll(*d);
            }
        }
    QGuiApplication::clipboard()->clear();
}

// Points made to name an element without a point of it in code: moved onto
// one of its points, moved off, and the element deleted.
TEST_F(Unregistered, APointMadeInCodeToNameNoPointIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(open(CraftedPages()[0]));
    TLinkPoint* end = lineEnd();
    TDiagramControl* block1 = Named(*d, "DiagramBlock1");
    // Onto a point of block 1, then past its points: still naming block 1.
    end->AnchorTo(block1->LinkPoints()->Items(1));
    ASSERT_NE(end->AnchorLink(), nullptr);
    end->SetAnchorIndex(7);
    EXPECT_EQ(end->Anchor(), block1);
    EXPECT_EQ(end->AnchorLink(), nullptr);
    EXPECT_EQ(block1->LinkPoints()->Items(1)->AnchoredCount(), 1); // DiagramLine1's start
    selectOnly("DiagramBlock1");
    d->DeleteSelection();
    EXPECT_EQ(end->Anchor(), nullptr);
    ExpectAnchorsOnThePage(*d);
    // A line's end naming its own line, which is deleted.
    TDiagramControl* line2 = Named(*d, "DiagramLine2");
    line2->LinkPoints()->Items(1)->SetAnchor(line2);
    line2->LinkPoints()->Items(0)->SetAnchor(Named(*d, "DiagramLine1"));
    selectOnly("DiagramLine2");
    d->DeleteSelection();
    ExpectAnchorsOnThePage(*d);
    SaveText(*d);
}

// Random edits on a page mixing groups and anchors, some of them naming no
// point: after each, every anchor named is on the page, and the history and
// the page save.
TEST_F(Unregistered, RandomEditsNeverLeaveAPointOnAFreedElement) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int n) {
            return int(std::uniform_int_distribution<int>(0, n - 1)(random));
        };
        ASSERT_NO_FATAL_FAILURE(open(CraftedPages()[size_t(seed) % CraftedPages().size()]));
        for (int step = 0; step < 120; ++step) {
            const int n = d->DControlCount();
            if (n == 0) {
                LoadText(*d, GroupPage());
                continue;
            }
            TDiagramControl* c = d->GetDControl(pick(n));
            switch (pick(8)) {
            case 0: // delete one
                d->UnselectAll();
                c->SetSelected(true);
                d->DeleteSelection();
                break;
            case 1: { // anchor a point to anything, at any index
                TDiagramControl* to = d->GetDControl(pick(n));
                if (c->LinkPoints()->Count() == 0) break;
                TLinkPoint* p = c->LinkPoints()->Items(pick(c->LinkPoints()->Count()));
                const int indexes[] = {-1, 0, 1, 2, 99};
                if (pick(2)) {
                    p->SetAnchor(to);
                    p->SetAnchorIndex(indexes[pick(5)]);
                } else {
                    p->SetAnchorIndex(indexes[pick(5)]);
                    p->SetAnchor(to);
                }
                break;
            }
            case 2: // move
                d->UnselectAll();
                c->SetSelected(true);
                d->MoveSelection(pick(21) - 10, pick(21) - 10);
                break;
            case 3: // group two
                if (!c->IsGroupMember() && !IsGroupBlock(c)) {
                    TDiagramControl* other = d->GetDControl(pick(n));
                    if (other != c && !other->IsGroupMember() && !IsGroupBlock(other))
                        AddGroup(*d, {c, other});
                }
                break;
            case 4: // cut and paste back
                d->UnselectAll();
                c->SetSelected(true);
                d->CutToClipboard();
                if (pick(2)) d->PasteFromClipboard();
                break;
            case 5: // back one step in the history, or forward
                if (d->UndoStack()->CurrentIndex() >= 1)
                    LoadSnapshot(*d, d->UndoStack()->CurrentIndex() - pick(2));
                break;
            case 6: // saved and opened again
                LoadText(*d, SaveText(*d));
                break;
            default: // select all and delete
                if (pick(4) == 0) {
                    d->SelectAll();
                    d->DeleteSelection();
                }
                break;
            }
            ExpectAnchorsOnThePage(*d);
            if (::testing::Test::HasFailure()) return;
        }
        PaintAll(*d);
        SaveText(*d);
    }
    QGuiApplication::clipboard()->clear();
}

namespace {

// A line told when one of its ends changes anchor.
class THookLine : public TTestLine {
public:
    std::function<void(TLinkPoint*)> anchorChanged;
    void AnchorChanged(TLinkPoint* p) override {
        if (anchorChanged) anchorChanged(p);
    }
};

} // namespace

// An element that goes lets go of the ends naming it without a point. A
// hook told as one of them is let go may hang another of them, loosely, on
// a second element: that end stays there, and is let go in its turn when the
// second element goes, after its own line was freed.
TEST(LooseEnds, AnEndAHookHangsElsewhereAsItsElementGoesStaysThere) {
    TTestForm form;
    TDiagram& d = *form.diagram;
    TTestBlock* first = form.block(Rect(0, 0, 50, 50));
    TTestBlock* second = form.block(Rect(200, 0, 250, 50));
    const auto line = [&] {
        auto* l = static_cast<THookLine*>(form.InsertComponent(std::make_unique<THookLine>()));
        l->SetPath({FloatPoint(0, 100), FloatPoint(100, 100)});
        l->SetDiagram(&d);
        l->EnsureLinkPoints();
        return l;
    };
    THookLine* told = line();
    THookLine* moved = line();
    TLinkPoint* toldEnd = told->LinkPoints()->Items(0);
    TLinkPoint* movedEnd = moved->LinkPoints()->Items(0);
    toldEnd->SetAnchor(first);
    movedEnd->SetAnchor(first);
    ASSERT_EQ(movedEnd->Anchor(), first);
    ASSERT_EQ(movedEnd->AnchorLink(), nullptr);
    told->anchorChanged = [&](TLinkPoint* p) {
        if (p == toldEnd && !p->Anchor() && movedEnd->Anchor() == first)
            movedEnd->SetAnchor(second);
    };

    d.FreeDControl(first);
    EXPECT_EQ(toldEnd->Anchor(), nullptr);
    EXPECT_EQ(movedEnd->Anchor(), second);
    d.FreeDControl(moved);
    d.FreeDControl(second);
    EXPECT_EQ(d.DControlCount(), 1);
}
