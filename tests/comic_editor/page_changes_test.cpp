// Whether Pagefolio's page changed since it was last saved or opened: every
// edit, the canvas's and the editor's own, counts; zooming, scrolling,
// selecting and hovering do not; a save clears it; and asking the question
// changes nothing on the page.
#include "EditorFixture.h"

#include "platform/Clipboard.h"
#include "platform/Picture.h"
#include "platform/widgets/ActionBinding.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Every test starts from a page that was just saved, so pageChanged() is false before the step
// under test.
class PageChangeTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InstallActionUpdates();
        Clipboard()->Clear();
        freshPage();
    }
    // A new window whose page, a panel and two bubbles, has just been
    // saved; the bubble with text is in front of every other block.
    void freshPage() {
        // Replaces the window and its page, so p1, bubble and back must be taken again from the
        // new page; the folder path ends in a slash.
        form = std::make_unique<TForm1>(folder.path().toStdString() + "/");
        // The question and file-dialog hooks are installed on the new window before it can ask
        // anything or save.
        hookQuestions();
        hookFileDialogs();
        form->enablePages();
        form->btnEditPage->setEnabled(true);
        form->resize(1200, 900);
        form->show();
        // Created in this order, the panel is first in the page's order and bubble, created last,
        // is frontmost.
        p1 = panel(Rect(20, 20, 320, 240));
        // Far down and right: the page scrolls.
        block(Rect(2400, 2400, 2440, 2440));
        back = block(Rect(400, 200, 560, 300));
        bubble = block(Rect(400, 40, 560, 160));
        bubble->TextCells()->Add();
        bubble->FirstTextCell()->SetText("Salut");
        // The page is saved with all four blocks, and Open is then pointed at that same file.
        save();
        openFrom = saveAs;
        // Whatever was asked while building and saving the page does not count for the checks that
        // follow.
        asked.clear();
        idle();
    }
    void save() {
        // The name is set before the click, so each save writes page.pgo again without a dialog.
        saveAs = folder.filePath("page.pgo");
        form->AdvGlowButton15->click();
    }
    // Lets the event loop run dry once: paints, and the actions update.
    static void idle() {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void drag(QPoint from, QPoint to) {
        // A hover move into the starting point comes before the press, and the moves in between
        // are made with the button held.
        move(from - QPoint(1, 1));
        move(from);
        QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, from);
        move((from + to) / 2, Qt::LeftButton);
        move(to, Qt::LeftButton);
        QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, to);
    }
    // Each point lies inside its block in page coordinates and is turned into a canvas point for
    // the mouse; overNothing lies outside the panel and both bubbles.
    QPoint overPanel() { return clientOf(TPoint{170, 130}); }
    QPoint overBubble() { return clientOf(TPoint{480, 100}); }
    QPoint overBack() { return clientOf(TPoint{480, 250}); }
    QPoint overNothing() { return clientOf(TPoint{700, 400}); }
    QPlainTextEdit* editor() { return form->Diagram1Window->findChild<QPlainTextEdit*>(); }
    void typeInBubble(const char* text) {
        // A double click on the bubble opens its text editor; the asserts stop the helper if it
        // did not open.
        QTest::mouseDClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBubble());
        ASSERT_TRUE(page().IsEditing());
        ASSERT_NE(editor(), nullptr);
        QTest::keyClicks(editor(), text);
    }
    void choosePicture(const char* file) {
        // The picture dialog is replaced by a callback that returns the resource file's path and
        // reports it as chosen; file must outlive the callback, which string literals do.
        form->OpenPictureDialog1 = [file](QString& name) {
            name = QString::fromStdString(std::string(GRIMASKA_SOURCE_DIR) + "/resources/" + file);
            return true;
        };
    }
    // The question as Open asks it, answered "Non": true when it was asked.
    bool openAsks() {
        asked.clear();
        answer = false;
        // Open is the button whose question shows whether the page counts as changed.
        form->AdvGlowButton16->click();
        return asked.size() == 1;
    }

    struct Case {
        const char* name;
        std::function<void()> act;
    };

    TDiagramBlock *p1 = nullptr, *bubble = nullptr, *back = nullptr;
};

// Each edit starts from a fresh page: not changed, then changed once edited, asked about by Open,
// and cleared again by a save.
TEST_F(PageChangeTest, EveryKindOfEditChangesThePageAndASaveClearsIt) {
    const Case edits[] = {
        {"a bubble moved by the mouse", [&] { drag(overBubble(), overBubble() + QPoint(30, 20)); }},
        {"a bubble nudged by the keyboard",
         [&] {
             // Ctrl+Right moves only the selected bubble.
             bubble->SetSelected(true);
             QTest::keyClick(canvas(), Qt::Key_Right, Qt::ControlModifier);
         }},
        {"text typed, the editor still open", [&] { typeInBubble("Zut"); }},
        {"text typed and the editor closed",
         [&] {
             typeInBubble("Zut");
             QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
             ASSERT_FALSE(page().IsEditing());
         }},
        {"bold on the selected bubble",
         [&] {
             bubble->SetSelected(true);
             click(form->boldButton);
         }},
        {"the panels' border colour", [&] { form->borderColor->PickTool(6); }},
        {"the panels' shadow", [&] { form->shadowCheckbox->click(); }},
        {"the background gradient", [&] { form->backgroundColor2->PickTool(11); }},
        {"a background picture",
         [&] {
             choosePicture("tolmek.jpg");
             click(form->AdvGlowButton31);
         }},
        {"a photograph in the panel",
         [&] {
             // The panel is hovered first, and the asserts confirm the control acted on p1.
             move(overPanel());
             choosePicture("tolmek.jpg");
             click(form->butonLoadPicture);
             ASSERT_NE(p1->Picture()->Graphic(), nullptr);
         }},
        {"the panel picture's zoom",
         [&] {
             move(overPanel());
             QTest::keyClick(form->zoomBackground, Qt::Key_PageUp);
             ASSERT_NE(p1->scale(), 100);
         }},
        {"the panel picture locked",
         [&] {
             move(overPanel());
             click(form->lockPicture);
             ASSERT_TRUE(p1->isLocked());
         }},
        {"the panel's frame shape",
         [&] {
             move(overPanel());
             click(form->OvalShapeBtn);
         }},
        {"the panel picture panned",
         [&] {
             drag(overPanel(), overPanel() + QPoint(25, 10));
             ASSERT_NE(p1->offsetX(), 0);
         }},
        {"a bubble deleted",
         [&] {
             bubble->SetSelected(true);
             QTest::keyClick(canvas(), Qt::Key_Delete);
             // Four blocks before, three after.
             ASSERT_EQ(page().BlockCount(), 3);
         }},
        // The page saves its blocks back to front.
        {"a bubble behind another clicked to the front",
         [&] {
             QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBack());
             // The clicked block is now last in the page's order, which is the order the page is
             // saved in.
             ASSERT_EQ(page().GetDControl(page().DControlCount() - 1), back);
         }},
        // The canvas reads a paste in silence; put back where it was cut
        // from, nothing moves either.
        {"a bubble pasted where it was cut after a save",
         [&] {
             // The cut, the save of the page without the bubble, and the paste together leave four
             // blocks that differ from the last save.
             bubble->SetSelected(true);
             idle();
             click(form->AdvGlowButton14);
             save();
             ASSERT_FALSE(form->pageChanged());
             idle();
             click(form->AdvGlowButton1);
             ASSERT_EQ(page().BlockCount(), 4);
         }},
        {"a panel added in page-edit mode",
         [&] {
             // Page-edit mode is turned on, a panel is added, and the mode is turned off again.
             click(form->btnEditPage);
             click(form->btnAjouterVignette);
             click(form->btnEditPage);
         }},
    };
    for (const Case& c : edits) {
        SCOPED_TRACE(c.name);
        freshPage();
        ASSERT_FALSE(form->pageChanged());
        c.act();
        EXPECT_TRUE(form->pageChanged());
        EXPECT_TRUE(openAsks());
        // Saved, it has nothing to lose again.
        save();
        EXPECT_FALSE(form->pageChanged());
        EXPECT_FALSE(openAsks());
    }
}

TEST_F(PageChangeTest, ViewingSelectingAndHoveringChangeNothing) {
    const Case looks[] = {
        {"the zoom buttons",
         [&] {
             click(form->zoom50);
             click(form->zoom200);
         }},
        {"the zoom bar", [&] { form->zoomGlobal->setValue(350); }},
        {"page down", [&] { QTest::keyClick(canvas(), Qt::Key_PageDown); }},
        {"the scroll bars' positions",
         [&] {
             page().HorzScrollBar()->SetPosition(60);
             page().VertScrollBar()->SetPosition(40);
         }},
        {"a click on the bubble",
         [&] {
             QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBubble());
             ASSERT_TRUE(bubble->IsSelected());
         }},
        {"the panel hovered", [&] { move(overPanel()); }},
        {"page-edit mode on and off",
         [&] {
             click(form->btnEditPage);
             click(form->btnEditPage);
         }},
        {"the editor opened, nothing typed", [&] { typeInBubble(""); }},
        {"the editor opened and closed, nothing typed",
         [&] {
             typeInBubble("");
             QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
             ASSERT_FALSE(page().IsEditing());
         }},
    };
    // The idle pass lets delayed updates and paints run before the page is asked whether it
    // changed.
    for (const Case& c : looks) {
        SCOPED_TRACE(c.name);
        freshPage();
        c.act();
        idle();
        EXPECT_FALSE(form->pageChanged());
        EXPECT_FALSE(openAsks());
    }
}

// The question neither leaves page-edit mode nor closes the editor: "Non"
// leaves the page exactly as it was.
TEST_F(PageChangeTest, AskingChangesNothingOnThePage) {
    // Adding a panel in page-edit mode changes the page; the bubble is hidden while the mode is
    // on.
    click(form->btnEditPage);
    click(form->btnAjouterVignette);
    ASSERT_TRUE(form->pageChanged());
    ASSERT_FALSE(bubble->Visible());
    EXPECT_TRUE(openAsks());
    EXPECT_TRUE(form->btnEditPage->isChecked());
    EXPECT_FALSE(bubble->Visible());
    EXPECT_EQ(page().BlockCount(), 5);
    // "Oui": the page goes, page-edit mode with it.
    answer = true;
    form->AdvGlowButton16->click();
    EXPECT_FALSE(form->btnEditPage->isChecked());
    EXPECT_EQ(page().BlockCount(), 4);
    EXPECT_FALSE(form->pageChanged());

    // The old pointer belongs to the page that was replaced; the bubble, saved in front, is the
    // fourth block read back.
    bubble = static_cast<TDiagramBlock*>(page().GetBlock(3));
    idle();
    typeInBubble("Zut");
    // The typed text is only in the editor, so the cell keeps "Salut" while the question is open
    // and "Non" is given.
    EXPECT_TRUE(openAsks());
    EXPECT_TRUE(page().IsEditing());
    EXPECT_EQ(bubble->FirstTextCell()->Text(), "Salut");
    answer = true;
    // "Oui" closes the editor without keeping the text and opens the page again.
    form->AdvGlowButton16->click();
    EXPECT_FALSE(page().IsEditing());
    EXPECT_FALSE(form->pageChanged());
}

// Closing the window asks about the page exactly when the page saved now
// would differ from the one saved last: the editor closed on the text it
// opened with differs in nothing; a click that brings a block to the front
// changes the order the page is saved in.
TEST_F(PageChangeTest, ClosingTheWindowAsksOnlyWhenTheSavedPageWouldDiffer) {
    // Ctrl+Enter closes the editor; the assert checks that it closed.
    const auto closeEditor = [&] {
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_FALSE(page().IsEditing());
    };
    const struct {
        const char* name;
        std::function<void()> act;
        bool asks;
    } cases[] = {
        {"the editor closed by Ctrl+Enter, nothing typed",
         [&] {
             typeInBubble("");
             closeEditor();
         },
         false},
        {"the editor closed by a click beside the bubble, nothing typed",
         [&] {
             typeInBubble("");
             QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overNothing());
             ASSERT_FALSE(page().IsEditing());
         },
         false},
        {"a letter typed and rubbed out",
         [&] {
             typeInBubble("x");
             QTest::keyClick(editor(), Qt::Key_Backspace);
             closeEditor();
         },
         false},
        {"the editor opened by \"Editer texte\" and closed",
         [&] {
             QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBubble());
             idle();
             click(form->btneditText);
             ASSERT_TRUE(page().IsEditing());
             closeEditor();
         },
         false},
        {"the front bubble clicked",
         [&] { QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBubble()); }, false},
        {"a letter typed", [&] { typeInBubble("x"); }, true},
        {"the editor closed with nothing typed, then the bubble moved",
         [&] {
             typeInBubble("");
             closeEditor();
             drag(overBubble(), overBubble() + QPoint(30, 20));
         },
         true},
        {"a letter typed and the editor closed",
         [&] {
             typeInBubble("x");
             closeEditor();
         },
         true},
        {"the bubble made bold while its editor is open, closed with nothing typed",
         [&] {
             typeInBubble("");
             bubble->SetSelected(true);
             click(form->boldButton);
             ASSERT_TRUE(page().IsEditing());
             ASSERT_TRUE(bubble->Font()->Style().Contains(fsBold));
             closeEditor();
         },
         true},
        {"the bubble behind clicked to the front",
         [&] { QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overBack()); }, true},
        // The panels keep the order page-edit mode left them in.
        {"in page-edit mode, the panel behind another clicked to the front",
         [&] {
             // The new panel overlaps p1 and is saved, so the page to compare against already
             // holds it, in front of p1.
             TDiagramBlock* over = panel(Rect(200, 100, 380, 300));
             save();
             click(form->btnEditPage);
             // This point lies only inside p1, so the click brings p1 to the front.
             QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf({60, 60}));
             click(form->btnEditPage);
             const auto at = [&](TDiagramControl* c) {
                 for (int i = 0; i < page().DControlCount(); ++i)
                     if (page().GetDControl(i) == c) return i;
                 return -1;
             };
             // p1 now comes after the new panel in the page's order, so the page saved now would
             // differ.
             ASSERT_GT(at(p1), at(over));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshPage();
        c.act();
        idle();
        // "Non" is the answer, so a question keeps the window open.
        answer = false;
        form->close();
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        // "Non" keeps the window open; with no question it closes.
        EXPECT_EQ(form->isVisible(), c.asks);
    }
}

} // namespace
