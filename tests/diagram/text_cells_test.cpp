/*
 * Tests the in-place text editor of a canvas and the text cell's own rules. EditorFixture shows a
 * 400 x 300 canvas and records every change report, and every editor close as the cell text
 * followed by whether it was written back. Each editor test opens a cell with EditTextCell, types
 * into the QPlainTextEdit found under the canvas widget with real key events, then checks the cell
 * text, the undo entry, the reports and the editor's state. Other tests check editor size and font
 * against zoom and wrapping, that the edited cell is not drawn, and TTextCell bounds, angle,
 * assign and loading without a canvas.
 */
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramMemo.h"
#include "diagram/GroupBlock.h"
#include "platform/QtControl.h"
#include "platform/RecordingCanvas.h"

namespace {

using Log = std::vector<std::string>;

struct EditorFixture : ::testing::Test {
    TComponent owner;
    TDiagram* d = owner.CreateComponent<TDiagram>();
    Log closes;
    int modified = 0;
    // Destroying the components in the body, not via the owner member's own destruction, lets any
    // close report fired during teardown still reach closes, which is destroyed before owner.
    ~EditorFixture() override { owner.DestroyComponents(); }
    void SetUp() override {
        d->SetBounds(0, 0, 400, 300);
        TControlAccess::Widget(*d)->show();
        d->OnModified = [this](TObject*) { ++modified; };
        d->OnCloseEditor = [this](TObject*, TTextCell* c, bool update) {
            closes.push_back(c->Text() + (update ? " true" : " false"));
        };
    }
    // Each cell is 100 x 50 at the block's corner, with text old0, old1, and so on.
    TTestBlock* block(int cells = 1) {
        auto* b = static_cast<TTestBlock*>(d->CreateDControl(TTestBlock::StaticClass(), ""));
        b->SetBounds(10, 10, 200, 100);
        b->SetDiagram(d);
        for (int i = 0; i < cells; ++i) {
            TTextCell* c = b->TextCells()->Add();
            c->SetBounds(0, 0, 100, 50);
            c->SetText("old" + std::to_string(i));
        }
        return b;
    }
    // Counts the canvas's change reports from here on.
    void startCounting() { modified = 0; }
    QPlainTextEdit* editor() { return TControlAccess::Widget(*d)->findChild<QPlainTextEdit*>(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(editor(), k, m);
    }
};

} // namespace

TEST_F(EditorFixture, CtrlEnterWritesTheTypedLinesBack) {
    TTestBlock* b = block();
    TTextCell* cell = b->TextCells()->Items(0);
    cell->SetText("");
    d->EditTextCell(cell);
    startCounting();
    ASSERT_TRUE(d->IsEditing());
    QTest::keyClicks(editor(), "ab");
    key(Qt::Key_Return);
    QTest::keyClicks(editor(), "c");
    // Plain Return only adds a line; Ctrl+Return closes and writes back, with lines joined by
    // CRLF.
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(cell->Text(), "ab\r\nc");
    EXPECT_EQ(modified, 1);
    const TDiagramUndoStack* history = d->UndoStack();
    EXPECT_EQ(history->Item(history->CurrentIndex())->Caption, "text edit");
    EXPECT_EQ(closes, Log{"ab\r\nc true"});
    EXPECT_FALSE(d->IsEditing());
    EXPECT_EQ(d->Editor()->Cell(), nullptr);
    EXPECT_FALSE(d->Editor()->Visible());
}

TEST_F(EditorFixture, EscapeKeepsTheOldText) {
    TTextCell* cell = block()->TextCells()->Items(0);
    d->EditTextCell(cell);
    startCounting();
    QTest::keyClicks(editor(), "zz");
    key(Qt::Key_Escape);
    // Escape drops the typed "zz", reports no change and closes with false.
    EXPECT_EQ(cell->Text(), "old0");
    EXPECT_EQ(modified, 0);
    EXPECT_NE(d->UndoStack()->Item(d->UndoStack()->CurrentIndex())->Caption, "text edit");
    EXPECT_EQ(closes, Log{"old0 false"});
}

TEST_F(EditorFixture, TabMovesBetweenVisibleCellsAndWraps) {
    TTestBlock* lone = block(1);
    d->EditTextCell(lone->TextCells()->Items(0));
    key(Qt::Key_Tab);
    // With only one cell, Tab has nowhere to go: the editor stays open and nothing closes.
    EXPECT_EQ(d->Editor()->Cell(), lone->TextCells()->Items(0)) << "a single cell stays open";
    EXPECT_TRUE(closes.empty());
    d->CloseEditor(false);

    TTestBlock* b = block(3);
    b->TextCells()->Items(1)->SetVisible(false);
    d->EditTextCell(b->TextCells()->Items(0));
    startCounting();
    // Cell 1 is hidden, so Tab goes 0 to 2, then wraps to 0, and Shift+Tab goes back to 2.
    key(Qt::Key_Tab);
    EXPECT_EQ(d->Editor()->Cell(), b->TextCells()->Items(2));
    key(Qt::Key_Tab);
    EXPECT_EQ(d->Editor()->Cell(), b->TextCells()->Items(0));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(d->Editor()->Cell(), b->TextCells()->Items(2));
    EXPECT_EQ(modified, 3) << "each move writes the text back";
}

TEST_F(EditorFixture, TabCrossesGroupMembers) {
    auto* g = static_cast<TGroupBlock*>(d->CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(d);
    TTestBlock* m1 = block(1);
    TTestBlock* m2 = block(2);
    g->Members()->AddDControl(m1);
    g->Members()->AddDControl(m2);
    d->EditTextCell(m2->TextCells()->Items(1));
    // From m2's last cell, Tab wraps to m1's first cell, so the order runs through group members
    // in the order they were added.
    key(Qt::Key_Tab);
    EXPECT_EQ(d->Editor()->Cell(), m1->TextCells()->Items(0));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(d->Editor()->Cell(), m2->TextCells()->Items(1));
}

TEST_F(EditorFixture, FreeingTheEditedCellClosesWithoutWriteBack) {
    TTestBlock* b = block(2);
    d->EditTextCell(b->TextCells()->Items(1));
    startCounting();
    QTest::keyClicks(editor(), "x");
    b->TextCells()->Delete(1);
    EXPECT_FALSE(d->IsEditing());
    // The typed "x" is never written: the close reports the old text with false.
    EXPECT_EQ(closes, Log{"old1 false"});
    EXPECT_EQ(d->Editor()->Element(), nullptr);
    // Keys reaching the closed editor write nowhere.
    key(Qt::Key_Return, Qt::ControlModifier);
    key(Qt::Key_Tab);
    EXPECT_EQ(modified, 0);

    // Re-assigning the cells frees the edited one too.
    d->EditTextCell(b->TextCells()->Items(0));
    TTestBlock* other = block(1);
    // The old cells are freed when new ones are assigned, which closes the editor.
    b->SetTextCells(other->TextCells());
    EXPECT_FALSE(d->IsEditing());

    // And so does freeing the element.
    d->EditTextCell(other->TextCells()->Items(0));
    d->FreeDControl(other);
    EXPECT_FALSE(d->IsEditing());
    EXPECT_EQ(closes.back(), "old0 false");
}

TEST_F(EditorFixture, EditorFontFollowsTheZoomAndOnlyItsOwnCell) {
    TTestBlock* b = block(2);
    TTextCell* cell = b->TextCells()->Items(0);
    TFont f;
    f.SetSize(12);
    cell->SetFont(&f);
    d->SetZoom(200);
    d->EditTextCell(cell);
    // Editor font size is the cell size times the zoom: 12 at 200 gives 24.
    EXPECT_EQ(d->Editor()->Font()->Size(), 24);
    f.SetSize(10);
    cell->SetFont(&f);
    EXPECT_EQ(d->Editor()->Font()->Size(), 20);
    f.SetSize(30);
    b->TextCells()->Items(1)->SetFont(&f);
    EXPECT_EQ(d->Editor()->Font()->Size(), 20) << "another cell's font leaves the editor alone";
    d->SetZoom(5);
    // 10 at zoom 5 is half a point; the editor keeps size 1.
    EXPECT_EQ(d->Editor()->Font()->Size(), 1) << "never rounds to nothing";
}

TEST_F(EditorFixture, EditorGrowsByALineAsSoonAsEnterIsTyped) {
    TTextCell* cell = block()->TextCells()->Items(0);
    cell->SetText("");
    d->EditTextCell(cell);
    QTest::keyClicks(editor(), "ab");
    const int before = d->Editor()->BoundsRect().Height();
    key(Qt::Key_Return);
    const int after = d->Editor()->BoundsRect().Height();
    EXPECT_GT(after, before);
    // After Return, TextHeight covers two lines, so half of it is one line, the amount the editor
    // grew.
    EXPECT_EQ(after - before, d->Editor()->TextHeight() / 2);
}

// A sentence typed into a narrow cell wraps over several lines: the editor
// grows with every wrapped line as it is typed and shows all of them from
// the first, not only the line being typed. The comic face has a line gap,
// so its lines stand further apart than its letters are high.
TEST_F(EditorFixture, TheEditorShowsEveryWrappedLineWhileItIsTyped) {
    TTextCell* cell = block()->TextCells()->Items(0);
    cell->SetText("");
    TFont lettering;
    lettering.SetName("Comic Neue");
    lettering.SetSize(16);
    cell->SetFont(&lettering);
    d->EditTextCell(cell);
    QTest::keyClicks(editor(),
                     "Nous voila partis au bord de la mer pour une semaine, et il pleut depuis "
                     "hier");
    TDiagramMemo& memo = *d->Editor();
    const int lines = memo.LineCount();
    ASSERT_GE(lines, 3);
    // The editor is tall enough for all of its text plus 2, with its scroll bar at the top, so the
    // first line shows.
    EXPECT_EQ(memo.BoundsRect().Height(), memo.TextHeight() + 2);
    EXPECT_EQ(editor()->verticalScrollBar()->value(), 0);

    // Every line's band of the editor as drawn holds ink.
    const QImage shot = editor()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Splits the grabbed image into equal bands, one per line, and looks in each band for an
    // opaque dark pixel.
    const int lineHeight = memo.TextHeight() / lines;
    for (int line = 0; line < lines; ++line) {
        bool ink = false;
        for (int y = line * lineHeight; y < (line + 1) * lineHeight && y < shot.height(); ++y)
            for (int x = 0; x < shot.width() && !ink; ++x) {
                const QRgb p = shot.pixel(x, y);
                ink = qAlpha(p) > 128 && qGray(p) < 128;
            }
        EXPECT_TRUE(ink) << "line " << line << " of " << lines << " shows nothing";
    }
}

TEST_F(EditorFixture, TheEditedCellIsNotDrawn) {
    TTestBlock* b = block(2);
    // With GDI+ off, cell text is drawn through TextOut calls the recording canvas can count: two
    // cells give two calls, and once cell 0 is edited only old1 is drawn.
    b->SetGdiPlusEnabled(false);
    TRecordingCanvas canvas(400, 300);
    b->DrawTextCells(canvas);
    EXPECT_EQ(canvas.CallsOf("TextOut").size(), 2u);
    d->EditTextCell(b->TextCells()->Items(0));
    canvas.ClearCalls();
    b->DrawTextCells(canvas);
    ASSERT_EQ(canvas.CallsOf("TextOut").size(), 1u);
    EXPECT_EQ(canvas.CallsOf("TextOut")[0].Text, "old1");
}

TEST(TextCell, BoundsAngleAndAssign) {
    TTestBlock b;
    TTextCell* c = b.TextCells()->Add();
    c->SetLeft(50);
    // A negative width moves the left edge: left 50 with width -20 becomes left 30, width 20.
    c->SetWidth(-20);
    EXPECT_EQ(c->Left(), 30);
    EXPECT_EQ(c->Width(), 20);

    b.SetAngle(30);
    EXPECT_EQ(c->Angle(), 30);
    // Setting the cell's own angle stops it following the block, so the block's later 60 leaves it
    // at 10 until DControlAngle is set again.
    c->SetAngle(10);
    EXPECT_FALSE(c->DControlAngle());
    b.SetAngle(60);
    EXPECT_EQ(c->Angle(), 10);
    c->SetDControlAngle(true);
    EXPECT_EQ(c->Angle(), 60);

    TTextCell* d = b.TextCells()->Add();
    c->CellFrame()->SetVisible(true);
    c->SetText("t");
    // Assign copies the text but not the frame's visibility, and leaves the copy not using the
    // block's font.
    d->Assign(c);
    EXPECT_EQ(d->Text(), "t");
    EXPECT_FALSE(d->CellFrame()->Visible());
    EXPECT_FALSE(d->DControlFont());
}

TEST(TextCell, AnUnrotatedCellOfARotatedBlockLoadsBackUnrotated) {
    TTestBlock b;
    b.SetAngle(30);
    TTextCell* c = b.TextCells()->Add();
    EXPECT_EQ(c->Angle(), 30);
    EXPECT_FALSE(c->CellFrame()->Visible());
    // As the stream reader does: the zero Angle is not written, only
    // DControlAngle False.
    b.BeginLoading();
    c->SetDControlAngle(false);
    // Clearing DControlAngle while loading leaves the cell at angle 0, not the block's 30.
    b.Loaded();
    EXPECT_EQ(c->Angle(), 0);
    EXPECT_FALSE(c->DControlAngle());
}
