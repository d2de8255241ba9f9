// The canvas's editing actions: when each is enabled, what it does, what it
// leaves for undo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QTimer>

#include <memory>

#include "DiagramFixtures.h"
#include "diagram/DiagramActns.h"
#include "diagram/DiagramEditors.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramUndo.h"
#include "diagram/GroupBlock.h"
#include "platform/QtControl.h"

namespace {

// Answers the next modal colour chooser with color, or cancels it.
void AnswerColor(std::optional<QColor> color) {
    // The zero-delay timer runs the lambda once control reaches an event loop. Here that loop is
    // the modal loop Execute enters, so the chooser is already the active modal widget when it is
    // answered.
    QTimer::singleShot(0, [color] {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The gtest ASSERT macros return from the enclosing function, which is this lambda. A
        // missing chooser is recorded as a failure and setCurrentColor is never reached.
        ASSERT_NE(chooser, nullptr);
        if (color) {
            chooser->setCurrentColor(*color);
            chooser->accept();
        } else {
            chooser->reject();
        }
    });
}

// The fixture holds one test form with its canvas and ten actions. SetUp binds each action to that
// canvas, and TearDown clears the global editor hooks afterwards.
struct Actions : ::testing::Test {
    TTestForm f;
    TDiagram& d = *f.diagram;
    TDiagramDelete del;
    TDiagramEditText editText;
    TDiagramGrid grid;
    TDiagramShapeColor shapeColor;
    TDiagramLineColor lineColor;
    TDiagramBringToFront toFront;
    TDiagramSendToBack toBack;
    TDiagramControlFont font;
    TDiagramGradientSetting gradient;
    TDiagramShadow shadow;
    // The order of this list fixes the position of each digit in the strings enabledSet returns,
    // so every expected string must follow it.
    std::vector<TDiagramAction*> all{&del,     &editText, &grid, &shapeColor, &lineColor,
                                     &toFront, &toBack,   &font, &gradient,   &shadow};

    void SetUp() override {
        for (TDiagramAction* a : all)
            a->SetDiagram(&d);
    }
    // The editor hooks are global, and the hooks tests install capture their locals by reference.
    // Clearing them here keeps a later test from calling a dead capture and leaves the next test
    // with no editor installed.
    void TearDown() override {
        SetGradientEditHook({});
        SetShadowEditHook({});
    }
    // UpdateAll runs first so each action's Enabled state is current. Then one '1' or '0' is
    // written per action in list order; for example, only the grid enabled gives "0010000000".
    std::string enabledSet() {
        TAction::UpdateAll();
        std::string s;
        for (TDiagramAction* a : all)
            s += a->Enabled() ? '1' : '0';
        return s;
    }
    // A test compares the undo index before and after an action to tell whether the action pushed
    // anything, and lastUndo reads the caption of the current item.
    int undoIndex() const { return d.UndoStack()->CurrentIndex(); }
    std::string lastUndo() const {
        const TDiagramUndoStack* s = d.UndoStack();
        return s->Item(s->CurrentIndex())->Caption;
    }
};

TEST_F(Actions, EnablingFollowsTheSelection) {
    // Order: delete, edit text, grid, shape colour, line colour, front, back,
    // font, gradient, shadow.
    EXPECT_EQ(enabledSet(), "0010000000");
    TTestLine* line = f.line({{0, 0}, {50, 50}});
    line->SetSelected(true);
    EXPECT_EQ(enabledSet(), "1110111111") << "lines only: no shape colour";
    line->SetSelected(false);
    TTestBlock* b = f.block(Rect(10, 10, 60, 60));
    b->SetSelected(true);
    EXPECT_EQ(enabledSet(), "1111111111");
    // The crNoEdit restriction clears only the second digit, edit text, and leaves every other
    // action enabled.
    b->SetRestrictions(TControlRestrictions{crNoEdit});
    EXPECT_EQ(enabledSet(), "1011111111");
}

// Unbinding must disable every action and turn Execute into a no-op that still returns true. The
// unchanged block count and the throwing shadow hook show that nothing was deleted and no editor
// was opened.
TEST_F(Actions, WithoutCanvasEverythingIsDisabledAndDoesNothing) {
    f.block(Rect(10, 10, 60, 60))->SetSelected(true);
    d.SnapGrid()->SetVisible(true);
    for (TDiagramAction* a : all)
        a->SetDiagram(nullptr);
    // Checked is set by hand while the canvas still shows its grid. The UpdateAll inside
    // enabledSet has to clear it again, because no canvas is bound.
    grid.SetChecked(true);
    EXPECT_EQ(enabledSet(), "0000000000");
    EXPECT_FALSE(grid.Checked());
    SetShadowEditHook([](TBlockShadow&) -> bool { throw std::logic_error("no dialog expected"); });
    for (TDiagramAction* a : all)
        EXPECT_TRUE(a->Execute());
    EXPECT_EQ(d.BlockCount(), 1);
}

// This test checks two lifetimes. An action freed while bound must unlink itself from the canvas.
// A canvas freed while an action points at it must reset that action's Diagram to null.
TEST_F(Actions, FreedCanvasClearsTheLinkAndAFreedActionIsForgotten) {
    auto spare = std::make_unique<TDiagramGrid>();
    spare->SetDiagram(&d);
    spare.reset(); // the canvas must not tell a dead action anything later
    auto other = std::make_unique<TTestForm>();
    grid.SetDiagram(other->diagram);
    other.reset();
    EXPECT_EQ(grid.Diagram(), nullptr);
    TAction::UpdateAll();
    EXPECT_FALSE(grid.Enabled());
}

// Each toggle pushes its own undo item, even with the same caption, so two runs move the index by
// two.
TEST_F(Actions, GridTogglesAndPushesACaptionEachTime) {
    TAction::UpdateAll();
    EXPECT_FALSE(grid.Checked());
    const int before = undoIndex();
    grid.Execute();
    EXPECT_TRUE(d.SnapGrid()->Visible());
    EXPECT_EQ(lastUndo(), "view snap grid");
    grid.Execute();
    EXPECT_FALSE(d.SnapGrid()->Visible());
    EXPECT_EQ(undoIndex(), before + 2);
    EXPECT_EQ(lastUndo(), "view snap grid");
}

// Selecting the member also selects its group, and the loose block stays unselected. Shape colour
// should reach only the selected non-group block. Line colour should reach that block's pen and
// the line, but not the group's pen.
TEST_F(Actions, ColoursGoToSelectedNonGroupElements) {
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    TTestBlock* member = f.block(Rect(10, 10, 60, 60));
    TTestBlock* loose = f.block(Rect(100, 10, 160, 60));
    g->Members()->AddDControl(member);
    const TColor groupColor = g->Color(), looseColor = loose->Color();
    TTestLine* line = f.line({{0, 100}, {50, 150}});
    member->SetSelected(true); // selects the group too
    line->SetSelected(true);

    // The answer is queued before Execute because Execute blocks in the modal chooser until the
    // chooser is accepted or rejected.
    AnswerColor(QColor(0, 0, 255));
    shapeColor.Execute();
    // QColor(0, 0, 255) is expected back as TColor(0xFF0000), so TColor holds blue in its highest
    // byte. Both the fill and the selected fill colour change.
    EXPECT_EQ(member->Color(), TColor(0xFF0000));
    EXPECT_EQ(member->SelColor(), TColor(0xFF0000));
    EXPECT_EQ(g->Color(), groupColor);
    EXPECT_EQ(loose->Color(), looseColor);
    EXPECT_EQ(lastUndo(), "color");

    AnswerColor(QColor(0, 255, 0));
    lineColor.Execute();
    EXPECT_EQ(member->Pen()->Color(), TColor(0x00FF00));
    EXPECT_EQ(line->Pen()->Color(), TColor(0x00FF00));
    EXPECT_EQ(line->SelPen()->Color(), TColor(0x00FF00));
    EXPECT_NE(g->Pen()->Color(), TColor(0x00FF00));
    EXPECT_EQ(lastUndo(), "line color");

    // A rejected chooser must leave the undo index unchanged and keep the colour from the previous
    // run.
    const int before = undoIndex();
    AnswerColor(std::nullopt);
    shapeColor.Execute();
    EXPECT_EQ(undoIndex(), before);
    EXPECT_EQ(member->Color(), TColor(0xFF0000));
}

TEST_F(Actions, ZOrderCommandsPushTheirCaptions) {
    TTestBlock* a = f.block(Rect(10, 10, 60, 60));
    TTestBlock* b = f.block(Rect(20, 20, 70, 70));
    a->SetSelected(true);
    toFront.Execute();
    EXPECT_EQ(lastUndo(), "bring to front");
    a->SetSelected(false);
    b->SetSelected(true);
    toBack.Execute();
    EXPECT_EQ(lastUndo(), "send to back");
}

// These three actions are local and bound here. The clipboard is cleared at both ends so earlier
// content cannot enable paste and nothing carries into later tests.
TEST_F(Actions, ClipboardActionsFollowTheSelectionAndTheClipboard) {
    QGuiApplication::clipboard()->clear();
    TDiagramCut cut;
    TDiagramCopy copy;
    TDiagramPaste paste;
    for (TDiagramAction* a : std::initializer_list<TDiagramAction*>{&cut, &copy, &paste})
        a->SetDiagram(&d);
    EXPECT_EQ(copy.Hint(), "Copy");
    TAction::UpdateAll();
    EXPECT_FALSE(cut.Enabled());
    EXPECT_FALSE(copy.Enabled());
    EXPECT_FALSE(paste.Enabled());
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetBounds(10, 10, 50, 50);
    b->SetDiagram(&d);
    b->SetSelected(true);
    TAction::UpdateAll();
    EXPECT_TRUE(cut.Enabled());
    EXPECT_TRUE(copy.Enabled());
    copy.Execute();
    // Paste enablement depends on clipboard content, so it is read only after copy and a fresh
    // UpdateAll.
    TAction::UpdateAll();
    EXPECT_TRUE(paste.Enabled());
    // Paste adds a second block, and cut then removes the selected one. The count goes 1, 2, 1.
    paste.Execute();
    EXPECT_EQ(d.BlockCount(), 2);
    cut.Execute();
    EXPECT_EQ(d.BlockCount(), 1);
    QGuiApplication::clipboard()->clear();
}

TEST_F(Actions, DeleteRemovesTheSelection) {
    f.block(Rect(10, 10, 60, 60))->SetSelected(true);
    TAction::UpdateAll();
    ASSERT_TRUE(del.Enabled());
    del.Execute();
    EXPECT_EQ(d.BlockCount(), 0);
}

TEST_F(Actions, DeleteIsDisabledWhileTheTextEditorIsOpen) {
    d.SetBounds(0, 0, 400, 300);
    TControlAccess::Widget(d)->show();
    TTestBlock* b = f.block(Rect(10, 10, 210, 110));
    TTextCell* cell = b->TextCells()->Add();
    cell->SetBounds(0, 0, 100, 50);
    b->SetSelected(true);
    TAction::UpdateAll();
    ASSERT_TRUE(del.Enabled());
    // The block stays selected while its cell is edited, so only the editing state can turn delete
    // off.
    d.EditTextCell(cell);
    ASSERT_TRUE(d.IsEditing());
    ASSERT_TRUE(b->IsSelected());
    TAction::UpdateAll();
    EXPECT_FALSE(del.Enabled()) << "the Delete key belongs to the text being typed";
    // Closing the editor turns delete back on, with the same selection still in place.
    d.CloseEditor(true);
    TAction::UpdateAll();
    EXPECT_TRUE(del.Enabled());
}

// The hook gets a working copy seeded from the first selected block. That block's gradient is not
// visible, so the copy shows the fill colour 0x0000FF at both ends. After the hook confirms, every
// selected block gets the hook's direction and end colour, the seeded start colour, and a visible
// gradient.
TEST_F(Actions, GradientSeedsFromTheFirstBlockAndAppliesVisible) {
    TTestBlock* a = f.block(Rect(10, 10, 60, 60));
    TTestBlock* b = f.block(Rect(100, 10, 160, 60));
    a->SetColor(TColor(0x0000FF));
    a->SetSelected(true);
    b->SetSelected(true);
    // Both values start at zero, so a hook that never runs fails the comparisons below.
    TColor seenStart = 0, seenEnd = 0;
    SetGradientEditHook([&](TDiagramGradient& g) {
        seenStart = g.StartColor();
        seenEnd = g.EndColor();
        g.SetDirection(grOutIn);
        g.SetEndColor(TColor(0x00FF00));
        return true;
    });
    gradient.Execute();
    EXPECT_EQ(seenStart, TColor(0x0000FF)) << "an invisible gradient shows the fill colour";
    EXPECT_EQ(seenEnd, TColor(0x0000FF));
    for (TTestBlock* x : {a, b}) {
        EXPECT_TRUE(x->Gradient()->Visible());
        EXPECT_EQ(x->Gradient()->Direction(), grOutIn);
        EXPECT_EQ(x->Gradient()->StartColor(), TColor(0x0000FF));
        EXPECT_EQ(x->Gradient()->EndColor(), TColor(0x00FF00));
    }
    EXPECT_EQ(lastUndo(), "gradient");
}

// The first hook edits its copy but returns false, which acts as cancel: no undo item is pushed
// and the block keeps its own values. The second hook returns true, so the edited offset and a
// visible shadow are applied.
TEST_F(Actions, ShadowSeedsGreyAndCancelChangesNothing) {
    TTestBlock* a = f.block(Rect(10, 10, 60, 60));
    a->SetSelected(true);
    a->Shadow()->SetColor(TColor(0x123456));
    TColor seen = 0;
    SetShadowEditHook([&](TBlockShadow& s) {
        seen = s.Color();
        s.SetHOffset(9);
        return false;
    });
    const int before = undoIndex();
    shadow.Execute();
    EXPECT_EQ(seen, TColor(0x123456)) << "the block's own shadow colour is copied";
    // The hook's 9 was not written back, and the offset reads the 2 the block already had.
    EXPECT_EQ(a->Shadow()->HOffset(), 2);
    EXPECT_FALSE(a->Shadow()->Visible());
    EXPECT_EQ(undoIndex(), before);

    SetShadowEditHook([&](TBlockShadow& s) {
        s.SetHOffset(9);
        return true;
    });
    shadow.Execute();
    EXPECT_TRUE(a->Shadow()->Visible());
    EXPECT_EQ(a->Shadow()->HOffset(), 9);
    EXPECT_EQ(lastUndo(), "shadow");
}

// TearDown left no hooks installed, so both editors behave as cancelled. No undo item is pushed,
// and neither gradient nor shadow turns on.
TEST_F(Actions, WithoutEditorsGradientAndShadowActAsCancel) {
    TTestBlock* a = f.block(Rect(10, 10, 60, 60));
    a->SetSelected(true);
    const int before = undoIndex();
    gradient.Execute();
    shadow.Execute();
    EXPECT_EQ(undoIndex(), before);
    EXPECT_FALSE(a->Gradient()->Visible());
    EXPECT_FALSE(a->Shadow()->Visible());
}

// With only a line selected, no block seeds the copy, so the shadow copy starts at clGray.
// Confirming still pushes both captions.
TEST_F(Actions, ConfirmingWithOnlyLinesSelectedStillPushesTheCaption) {
    f.line({{0, 0}, {50, 50}})->SetSelected(true);
    TColor seen = 0;
    SetShadowEditHook([&](TBlockShadow& s) {
        seen = s.Color();
        return true;
    });
    SetGradientEditHook([](TDiagramGradient&) { return true; });
    shadow.Execute();
    EXPECT_EQ(seen, clGray);
    EXPECT_EQ(lastUndo(), "shadow");
    gradient.Execute();
    EXPECT_EQ(lastUndo(), "gradient");
}

// The font dialog is seeded from the first selected block. Only the size is changed to 20, and
// that size goes to both blocks with the seeded family kept.
TEST_F(Actions, FontDialogSeedsFromTheFirstAndSetsEverySelectedControl) {
    TTestBlock* a = f.block(Rect(10, 10, 60, 60));
    TTestBlock* b = f.block(Rect(100, 10, 160, 60));
    a->Font()->SetName("Liberation Serif");
    a->Font()->SetSize(14);
    a->SetSelected(true);
    b->SetSelected(true);
    QString seeded;
    // Same pattern as AnswerColor: the zero-delay timer answers the modal font dialog from inside
    // Execute. It reads the seeded family before changing the point size.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        seeded = chooser->currentFont().family();
        QFont bigger = chooser->currentFont();
        bigger.setPointSize(20);
        chooser->setCurrentFont(bigger);
        chooser->accept();
    });
    font.Execute();
    EXPECT_EQ(seeded, QStringLiteral("Liberation Serif"));
    for (TTestBlock* x : {a, b}) {
        EXPECT_EQ(x->Font()->Name(), "Liberation Serif");
        EXPECT_EQ(x->Font()->Size(), 20);
    }
    EXPECT_EQ(lastUndo(), "text font");
}

} // namespace
