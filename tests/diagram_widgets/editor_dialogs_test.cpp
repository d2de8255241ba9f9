// The gradient and shadow editors driven with real clicks on their widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "diagram/DiagramEditors.h"
#include "diagram/DiagramGradient.h"
#include "diagram_widgets/DiagramGradientEditor.h"
#include "diagram_widgets/DiagramShadowEditor.h"
#include "diagram_widgets/PaintBoxes.h"
#include "platform/widgets/UpDown.h"

namespace {

// Runs step on the dialog once it is shown modally, then lets Edit return.
template <class D> void WhenShown(D& dialog, std::function<void(D&)> step) {
    // The timer only fires once Edit has entered the dialog's modal loop, because Edit blocks
    // until the dialog closes. QTRY_VERIFY then polls until the dialog is visible. The dialog is
    // the timer's context, so the step is dropped if the dialog is destroyed first. step is
    // captured by value because WhenShown returns before it runs, but the dialog is captured by
    // reference and must outlive the timer.
    QTimer::singleShot(0, &dialog, [&dialog, step] {
        QTRY_VERIFY(dialog.isVisible());
        step(dialog);
    });
}

// Answers the next colour chooser with color.
void AnswerColorChooser(QColor color) {
    // Armed just before the click that opens the chooser. The zero timer fires only once the
    // chooser's own modal loop spins, so activeModalWidget is then the chooser and not the editor
    // underneath it. With no context object, the timer fires even if no chooser opens, and the
    // assertion then fails.
    QTimer::singleShot(0, [color] {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentColor(color);
        chooser->accept();
    });
}

// grab renders the widget into a pixmap, so the pixel checks read what the widget paints rather
// than what the screen shows.
QImage Grab(QWidget* w) { return w->grab().toImage(); }

TEST(ShadowEditor, CancelLeavesShadowExactlyAsItWas) {
    TBlockShadow shadow;
    shadow.SetVisible(true);
    shadow.SetHOffset(150); // beyond the arrows' reach: kept as is
    shadow.SetVOffset(-7);
    shadow.SetColor(TColor(0x123456));
    TShadowEditor editor;
    WhenShown<TShadowEditor>(editor, [](TShadowEditor& e) {
        // One arrow step, a red colour through the swatch and then Button2: every change lands in
        // the editor's working copy, and cancelling must drop them all.
        QTest::mouseClick(e.UpDown1->UpButton(), Qt::LeftButton);
        AnswerColorChooser(Qt::red);
        QTest::mouseClick(e.Panel1, Qt::LeftButton);
        QTest::mouseClick(e.Button2, Qt::LeftButton);
    });
    // A false result from Edit means cancel, and all four properties must still hold what was set
    // above.
    EXPECT_FALSE(editor.Edit(shadow));
    EXPECT_EQ(shadow.HOffset(), 150);
    EXPECT_EQ(shadow.VOffset(), -7);
    EXPECT_EQ(shadow.Color(), TColor(0x123456));
    EXPECT_TRUE(shadow.Visible());
}

TEST(ShadowEditor, OkWithoutTouchingKeepsEvenOutOfRangeOffsets) {
    TBlockShadow shadow;
    shadow.SetHOffset(150);
    shadow.SetVOffset(-150);
    TShadowEditor editor;
    WhenShown<TShadowEditor>(editor, [](TShadowEditor& e) {
        // The horizontal arrows clamp their display, so 150 shows as 100. OK must still write back
        // the stored 150 and -150, not the arrows' positions.
        EXPECT_EQ(e.UpDown2->Position(), 100);
        QTest::mouseClick(e.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(editor.Edit(shadow));
    EXPECT_EQ(shadow.HOffset(), 150);
    EXPECT_EQ(shadow.VOffset(), -150);
    // The shadow was never made visible, and OK leaves that as it is.
    EXPECT_FALSE(shadow.Visible());
}

TEST(ShadowEditor, UpperArrowLowersVerticalOffsetAndArrowsStopAtHundred) {
    TBlockShadow shadow;
    shadow.SetVOffset(0);
    shadow.SetHOffset(99);
    TShadowEditor editor;
    WhenShown<TShadowEditor>(editor, [](TShadowEditor& e) {
        QTest::mouseClick(e.UpDown1->UpButton(), Qt::LeftButton);
        QTest::mouseClick(e.UpDown1->UpButton(), Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(e.UpDown2->UpButton(), Qt::LeftButton);
        // UpDown1's up arrow subtracts, so two clicks go 0 → -1 → -2. UpDown2 reaches 100 from 99
        // on its first click, and the next two clicks stay there.
        EXPECT_EQ(e.Working().VOffset(), -2);
        EXPECT_EQ(e.Working().HOffset(), 100);
        QTest::mouseClick(e.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(editor.Edit(shadow));
    EXPECT_EQ(shadow.VOffset(), -2);
    EXPECT_EQ(shadow.HOffset(), 100);
}

TEST(ShadowEditor, InvisibleShadowShowsGreySwatchButKeepsItsColour) {
    TBlockShadow shadow;
    shadow.SetColor(TColor(0x0000FF));
    TShadowEditor editor;
    WhenShown<TShadowEditor>(editor, [](TShadowEditor& e) {
        // The shadow is not visible, so the swatch shows clGray, which grabs as 0x80 grey. The
        // stored colour is untouched, as the check after OK shows.
        EXPECT_EQ(e.Panel1->Color(), clGray);
        const QImage swatch = Grab(e.Panel1->PaintBox());
        EXPECT_EQ(swatch.pixelColor(5, 5), QColor(0x80, 0x80, 0x80));
        QTest::mouseClick(e.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(editor.Edit(shadow));
    EXPECT_EQ(shadow.Color(), TColor(0x0000FF));
}

TEST(ShadowEditor, PreviewDrawsFrameShadowAndBlock) {
    TBlockShadow shadow;
    shadow.SetVisible(true);
    shadow.SetColor(TColor(0x0000FF)); // red
    shadow.SetHOffset(10);
    shadow.SetVOffset(10);
    TShadowEditor editor;
    WhenShown<TShadowEditor>(editor, [](TShadowEditor& e) {
        const QImage img = Grab(e.PaintBox1); // 153 x 97
        EXPECT_EQ(img.pixelColor(1, 1), QColor(0xC0, 0xC0, 0xC0));          // frame
        EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::white));               // block
        EXPECT_EQ(img.pixelColor(16, 16), QColor(0xC0, 0xC0, 0xC0));        // block border
        EXPECT_EQ(img.pixelColor(140, 88), QColor(Qt::red));                // shadow corner
        QTest::mouseClick(e.Button2, Qt::LeftButton);
    });
    // Button2 closes the dialog, so the result does not matter; only the preview's drawing is
    // checked.
    editor.Edit(shadow);
}

TEST(GradientEditor, LoadsChangesAndReturnsOnOk) {
    TDiagramGradient gradient;
    gradient.SetDirection(grLeftRight);
    gradient.SetStartColor(TColor(0x0000FF));
    gradient.SetEndColor(TColor(0xFF0000));
    TGradientEditor editor;
    WhenShown<TGradientEditor>(editor, [](TGradientEditor& e) {
        // The combo's index equals the direction's enum value, and there are 14 entries.
        EXPECT_EQ(e.ComboBox1->currentIndex(), int(grLeftRight));
        EXPECT_EQ(e.ComboBox1->count(), 14);
        EXPECT_EQ(e.ComboBox1->itemText(10), QStringLiteral("Horz. In Out"));
        // Left to right from red to blue: the preview's ends show both.
        const QImage img = Grab(e.PaintBox1);
        // From left to right, red fades to blue: the left edge is mostly red and the right edge
        // mostly blue.
        EXPECT_GT(img.pixelColor(1, 70).red(), 200);
        EXPECT_GT(img.pixelColor(335, 70).blue(), 200);
        // After switching to top-to-bottom and giving Panel2 green as the end colour, the preview
        // runs from red at the top row to green at row 151.
        e.ComboBox1->setCurrentIndex(int(grTopBottom));
        AnswerColorChooser(QColor(0, 255, 0));
        QTest::mouseClick(e.Panel2->PaintBox(), Qt::LeftButton);
        const QImage after = Grab(e.PaintBox1);
        EXPECT_GT(after.pixelColor(170, 1).red(), 200);
        EXPECT_GT(after.pixelColor(170, 151).green(), 200);
        QTest::mouseClick(e.Button1, Qt::LeftButton);
    });
    EXPECT_TRUE(editor.Edit(gradient));
    EXPECT_EQ(gradient.Direction(), grTopBottom);
    EXPECT_EQ(gradient.StartColor(), TColor(0x0000FF));
    EXPECT_EQ(gradient.EndColor(), TColor(0x00FF00));
    // OK does not make the gradient visible.
    EXPECT_FALSE(gradient.Visible());
}

TEST(GradientEditor, CancelAndEscapeLeaveGradientUntouched) {
    // The same edits are made twice: one round closes with Button2 and the other with Escape, and
    // both must reject. Each round builds a fresh gradient and editor.
    for (bool escape : {false, true}) {
        TDiagramGradient gradient;
        gradient.SetVisible(true);
        gradient.SetDirection(grOutIn);
        gradient.SetStartColor(TColor(0x111111));
        TGradientEditor editor;
        WhenShown<TGradientEditor>(editor, [escape](TGradientEditor& e) {
            e.ComboBox1->setCurrentIndex(0);
            AnswerColorChooser(Qt::yellow);
            QTest::mouseClick(e.Panel1, Qt::LeftButton);
            if (escape)
                QTest::keyClick(&e, Qt::Key_Escape);
            else
                QTest::mouseClick(e.Button2, Qt::LeftButton);
        });
        EXPECT_FALSE(editor.Edit(gradient));
        EXPECT_EQ(gradient.Direction(), grOutIn);
        EXPECT_EQ(gradient.StartColor(), TColor(0x111111));
        EXPECT_TRUE(gradient.Visible());
    }
}

TEST(DiagramEditors, InstalledHooksRunTheDialogs) {
    // Installs the hooks that RunShadowEditor goes through. The dialog it opens is found as the
    // active modal widget and rejected, so RunShadowEditor returns false.
    InstallDiagramEditors();
    TBlockShadow shadow;
    QTimer::singleShot(0, [] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("ShadowEditor"));
        editor->reject();
    });
    EXPECT_FALSE(RunShadowEditor(shadow));
    // Clearing both hooks keeps later tests in the same process from opening dialogs through them.
    SetGradientEditHook({});
    SetShadowEditHook({});
}

} // namespace
