// Pagefolio's main window: the start state, page availability, and the
// canvas handlers of selection, click, double-click and Delete.
#include "EditorFixture.h"

#include "diagram/DiagramUndo.h"
#include "platform/QtControl.h"
#include "platform/ScopeExit.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QTest>

namespace {

// SetUp leaves the window in this state, with the fixture's recorders already hooked. The table
// below fixes the order, captions and enabled state of every ribbon page, so adding, moving or
// renaming a page changes both the count and the table.
TEST_F(EditorTest, StartsOnPolicesWithOnlyThreePagesEnabled) {
    TForm1& f = *form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Pagefolio"));
    EXPECT_EQ(page().DControlCount(), 0);
    EXPECT_FALSE(page().SnapGrid()->Active());
    EXPECT_FALSE(page().SnapGrid()->Visible());
    EXPECT_EQ(f.AdvToolBarPager1->activePage(), f.pageFonts);

    // One row per ribbon page, in the pager's order. Captions are UTF-8 literals and are read with
    // fromUtf8, so the accented ones compare equal to the page's QString.
    struct PageCase {
        TAdvPage* page;
        const char* caption;
        bool enabled;
    };
    const PageCase pages[] = {{f.pageFonts, "Polices", true},
                              {f.pageParlees, "Bulles parlées", false},
                              {f.pageLegende, "Bulles légende", false},
                              {f.pagePensees, "Bulles pensées", false},
                              {f.pageActions, "Bulles actions", false},
                              {f.pageSOns, "Bulles sons", false},
                              {f.pageComics, "Planche dessin", true},
                              {f.pagePropriete, "Propriete page", false},
                              {f.pageAide, "Aide", true}};
    // This is an ASSERT rather than an EXPECT because the loop reads the pager and the table at
    // indices 0 to 8; a shorter pager would end the test here instead.
    ASSERT_EQ(f.AdvToolBarPager1->pageCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(f.AdvToolBarPager1->page(i), pages[i].page) << i;
        EXPECT_EQ(pages[i].page->caption(), QString::fromUtf8(pages[i].caption));
        EXPECT_EQ(pages[i].page->isEnabled(), pages[i].enabled) << pages[i].caption;
    }
    // Only open/new and save/export on "Polices".
    EXPECT_FALSE(f.openToolbar->isHidden());
    EXPECT_FALSE(f.exportToolbar->isHidden());
    EXPECT_TRUE(f.panelClipBoard->isHidden());
    EXPECT_TRUE(f.formatpanel->isHidden());
    EXPECT_TRUE(f.VignettesContainer->isHidden());
    EXPECT_TRUE(f.shadowContainer->isHidden());
    EXPECT_TRUE(f.panelInfo->isHidden());
    EXPECT_TRUE(f.Image1->isHidden());
    // Image1 starts hidden but already has its 55 by 55 size.
    EXPECT_EQ(f.Image1->size(), QSize(55, 55));
    EXPECT_FALSE(f.btnEditPage->isEnabled());
    EXPECT_FALSE(f.btneditText->isEnabled());

    // 18 fonts, the first selected and current; size 11.
    ASSERT_EQ(f.FontCombo->count(), 18);
    // The first of the 18 names is both the combo's current text and the font the window writes
    // next (checked two lines down).
    EXPECT_EQ(f.FontCombo->currentText(), QStringLiteral("BadaBoom BB"));
    EXPECT_EQ(f.FontCombo->itemText(17), QStringLiteral("Comic Sans Ms"));
    EXPECT_EQ(f.currentTextFont(), QStringLiteral("BadaBoom BB"));
    EXPECT_EQ(f.FontCombo->ItemHeight(), 24);
    EXPECT_EQ(f.fontsizeCombo->SelectedFontSize(), 11);
    EXPECT_EQ(f.fontsizeCombo->Text(), QStringLiteral("11"));
    // The install folder is the fixture's temporary folder with the trailing slash that SetUp
    // adds.
    EXPECT_EQ(f.Session().State().installFolder, folder.path().toStdString() + "/");
    EXPECT_EQ(f.Session().State().currentBlock, nullptr);
}

// The canvas properties the window sets on its page, read back one by one.
TEST_F(EditorTest, CanvasCarriesTheFormSettings) {
    TDiagram& d = page();
    EXPECT_EQ(d.Zoom(), 100);
    EXPECT_EQ(d.HandlesStyle(), hsVisio);
    EXPECT_EQ(d.MouseWheelMode(), mwOff);
    EXPECT_EQ(d.SmoothMode(), smHighSpeed);
    EXPECT_FALSE(d.CanMoveOutOfBounds());
    EXPECT_TRUE(d.IgnoreScreenDPI());
    // EXPECT_DOUBLE_EQ tolerates only a few units in the last place, so the grid size has to come
    // through as exactly this literal.
    EXPECT_DOUBLE_EQ(d.SnapGrid()->SizeX(), 7.55905511811024);
    EXPECT_TRUE(d.TopRuler()->Visible());
    EXPECT_TRUE(d.LeftRuler()->Visible());
    EXPECT_EQ(d.TopRuler()->Size(), 16);
    EXPECT_EQ(d.TopRuler()->Font()->Name(), "Arial");
    EXPECT_EQ(d.TopRuler()->Font()->Height(), -9);
    EXPECT_TRUE(d.Background()->Visible());
    EXPECT_EQ(d.Background()->Style(), biFixed);
    EXPECT_TRUE(d.Background()->Gradient()->Visible());
    EXPECT_EQ(d.Background()->Gradient()->EndColor(), TColor(16776176));
    EXPECT_TRUE(d.HorzScrollBar()->Tracking());
    EXPECT_FALSE(d.PageLines()->Visible());
}

// The loop goes over whatever count the pager reports, so it holds however many pages there are.
TEST_F(EditorTest, EnablePagesOpensEveryPageAndShowsTheTools) {
    form->enablePages();
    for (int i = 0; i < form->AdvToolBarPager1->pageCount(); ++i)
        EXPECT_TRUE(form->AdvToolBarPager1->page(i)->isEnabled()) << i;
    EXPECT_FALSE(form->panelClipBoard->isHidden());
    EXPECT_FALSE(form->formatpanel->isHidden());
}

// Selection handlers that run before and after enablePages: the first half shows that they leave
// the ribbon alone while its other pages are disabled.
TEST_F(EditorTest, SelectionChangeSwitchesPagesOnceTheyAreEnabled) {
    TForm1& f = *form;
    TDiagramBlock* bubble = block(Rect(10, 10, 100, 80));
    // Before a template: an empty selection keeps the ribbon on an enabled page.
    bubble->SetSelected(true);
    bubble->SetSelected(false);
    EXPECT_EQ(f.AdvToolBarPager1->activePage(), f.pageFonts);
    EXPECT_FALSE(f.btneditText->isEnabled());

    // A second block on the page, so that bubble ending up last in the order below is a move
    // rather than the only place it could be.
    f.enablePages();
    TDiagramBlock* other = block(Rect(20, 20, 100, 80));
    bubble->SetSelected(true);
    EXPECT_EQ(f.AdvToolBarPager1->activePage(), f.pageFonts);
    EXPECT_TRUE(f.btneditText->isEnabled());
    // The first selected control comes to the front.
    EXPECT_EQ(page().GetDControl(page().DControlCount() - 1), bubble);
    bubble->SetSelected(false);
    // Once the pages are enabled, emptying the selection moves the ribbon to pageParlees instead
    // of keeping pageFonts.
    EXPECT_EQ(f.AdvToolBarPager1->activePage(), f.pageParlees);
    EXPECT_FALSE(f.btneditText->isEnabled());
    (void)other;
}

TEST_F(EditorTest, ClickMakesABlockCurrentAndBringsTheSelectionForward) {
    TDiagramBlock* a = block(Rect(0, 0, 50, 50));
    TDiagramBlock* b = block(Rect(60, 0, 50, 50));
    // The handler is called directly with the page as sender; a block passed in becomes the
    // session's current block.
    page().OnDControlClick(&page(), a);
    EXPECT_EQ(form->Session().State().currentBlock, a);
    b->SetSelected(true);
    // A click on no block keeps the current block as it was, yet still brings the selected b to
    // the end of the page's order.
    page().OnDControlClick(&page(), nullptr);
    EXPECT_EQ(form->Session().State().currentBlock, a);
    EXPECT_EQ(page().GetDControl(page().DControlCount() - 1), b);
    // A block that leaves the page is no longer current.
    page().FreeDControl(a);
    EXPECT_EQ(form->Session().State().currentBlock, nullptr);
}

TEST_F(EditorTest, DoubleClickCopiesTheBubbleFormatIntoTheControls) {
    TForm1& f = *form;
    f.enablePages();
    TDiagramBlock* bubble = block(Rect(10, 10, 200, 120));
    bubble->Font()->SetName("Arial");
    bubble->Font()->SetSize(14);
    bubble->Font()->SetStyle({fsBold});
    bubble->Font()->SetColor(clRed);
    bubble->SetVertAlign(vaBottom);
    // A copy of the font as set, compared after the double-click to show that the editor read the
    // bubble's format without writing it back.
    const TFont before = *bubble->Font();
    int changes = 0;
    int handlers = 0;
    // The form outlives this body: freeing its page reports changes too.
    ScopeExit detach([&] {
        // Every lambda below captures changes and handlers by reference, and both die with this
        // body. Clearing the hooks here keeps a later call from touching dead locals.
        page().OnModified = nullptr;
        f.FontCombo->OnChange = nullptr;
        f.fontsizeCombo->OnChange = nullptr;
        f.fontColorSelector->OnSelectColor = nullptr;
    });
    page().OnModified = [&](TObject*) { ++changes; };
    // No format handler may run while the controls are set from the bubble.
    for (TAdvGlowButton* b :
         {f.boldButton, f.italicButton, f.underlineButton, f.alignTop, f.alignMiddle, f.alignDown})
        QObject::connect(b, &QAbstractButton::clicked, [&] { ++handlers; });
    // Hooks that count any handler run; the double-click must set each control silently.
    f.FontCombo->OnChange = [&] { ++handlers; };
    f.fontsizeCombo->OnChange = [&] { ++handlers; };
    f.fontColorSelector->OnSelectColor = [&](TColor) { ++handlers; };

    // The double-click handler is called directly: it opens the text editor and loads the controls
    // from the bubble.
    page().OnDControlDblClick(&page(), bubble);

    EXPECT_TRUE(page().IsEditing());
    EXPECT_TRUE(f.boldButton->isChecked());
    EXPECT_FALSE(f.italicButton->isChecked());
    EXPECT_FALSE(f.underlineButton->isChecked());
    EXPECT_EQ(f.fontsizeCombo->SelectedFontSize(), 14);
    EXPECT_TRUE(f.alignDown->isChecked());
    EXPECT_FALSE(f.alignMiddle->isChecked());
    EXPECT_EQ(f.fontColorSelector->SelectedColor(), clRed);
    EXPECT_EQ(f.FontCombo->currentText(), QStringLiteral("Arial"));
    // What the list shows is the font the next change writes.
    EXPECT_EQ(f.currentTextFont(), QStringLiteral("Arial"));
    EXPECT_TRUE(*bubble->Font() == before);
    // Zero here means that opening the editor did not mark the page as modified.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(handlers, 0);
}

TEST_F(EditorTest, StartUpSetsTheControlsWithoutRunningTheirHandlers) {
    int handlers = 0;
    form->FontCombo->OnChange = [&] { ++handlers; };
    form->fontsizeCombo->OnChange = [&] { ++handlers; };
    form->shadowCheckbox->OnClick = [&] { ++handlers; };
    // FormCreate runs again with the counting handlers already in place, so any handler fired
    // while the start values are set would show up in handlers.
    form->FormCreate();
    EXPECT_EQ(handlers, 0);
    EXPECT_EQ(form->FontCombo->currentText(), QStringLiteral("BadaBoom BB"));
    EXPECT_EQ(form->fontsizeCombo->SelectedFontSize(), 11);
}

TEST_F(EditorTest, DoubleClickLeavesSoundEffectsAndOtherClassesAlone) {
    TForm1& f = *form;
    // Tag -1 marks a sound effect here. Its size of 30 must not reach the size combo, which keeps
    // its start value of 11.
    TDiagramBlock* sound = block(Rect(10, 10, 100, 100), -1);
    sound->Font()->SetSize(30);
    page().OnDControlDblClick(&page(), sound);
    EXPECT_FALSE(page().IsEditing());
    EXPECT_EQ(f.fontsizeCombo->SelectedFontSize(), 11);

    // A font the list does not hold keeps the list's selection and font.
    TDiagramBlock* bubble = block(Rect(200, 10, 100, 100));
    // The font is missing from the 18-name list; the size 17 is missing from the size list.
    bubble->Font()->SetName("Times New Roman");
    bubble->Font()->SetSize(17);
    page().OnDControlDblClick(&page(), bubble);
    EXPECT_TRUE(page().IsEditing());
    EXPECT_EQ(f.FontCombo->currentText(), QStringLiteral("BadaBoom BB"));
    EXPECT_EQ(f.currentTextFont(), QStringLiteral("BadaBoom BB"));
    // A size missing from the list joins it, in order.
    EXPECT_EQ(f.fontsizeCombo->SelectedFontSize(), 17);
    // The entry just before the current one is 16, so 17 was inserted in order after it rather
    // than appended.
    EXPECT_EQ(f.fontsizeCombo->combo()->itemText(f.fontsizeCombo->combo()->currentIndex() - 1),
              QStringLiteral("16"));
}

TEST_F(EditorTest, DeleteRemovesSelectedBubblesButNeverPanels) {
    // The panel carries crNoDelete and crNoSelect but is still selected by hand, so Delete meets a
    // selected panel it must skip.
    TDiagramBlock* p = panel(Rect(0, 0, 300, 200));
    TDiagramBlock* bubble = block(Rect(20, 20, 100, 60));
    p->SetSelected(true);
    bubble->SetSelected(true);
    uint16_t key = VK_DELETE;
    page().OnKeyUp(&page(), key, {});
    // ASSERT so that GetDControl(0) below reads an existing control.
    ASSERT_EQ(page().DControlCount(), 1);
    EXPECT_EQ(page().GetDControl(0), p);
    const TDiagramUndoStack& undo = *page().UndoStack();
    // An empty undo stack would give an index below 0, and the Item call would then be invalid.
    ASSERT_GE(undo.CurrentIndex(), 0);
    EXPECT_EQ(undo.Item(undo.CurrentIndex())->Caption, "delete");
}

// With the editor open, Delete belongs to the text being edited, so the bubble stays on the page.
TEST_F(EditorTest, DeleteKeyWhileEditingEditsTheText) {
    form->enablePages();
    TDiagramBlock* bubble = block(Rect(20, 20, 100, 60));
    bubble->SetSelected(true);
    page().OnDControlDblClick(&page(), bubble);
    ASSERT_TRUE(page().IsEditing());
    uint16_t key = VK_DELETE;
    page().OnKeyUp(&page(), key, {});
    EXPECT_EQ(page().DControlCount(), 1);
}

TEST_F(EditorTest, EffacerDeletesLikeTheKey) {
    TDiagramBlock* bubble = block(Rect(20, 20, 100, 60));
    bubble->SetSelected(true);
    // The ribbon's delete button goes through the same path as the key: the selected bubble is
    // removed.
    form->btnDelete->click();
    EXPECT_EQ(page().DControlCount(), 0);
}

// The same message comes up whether the page-edit button is up or down. The click changes neither
// that button nor the panel container tied to it.
TEST_F(EditorTest, PlusDImagesInformsAndKeepsThePageEditButton) {
    TForm1& f = *form;
    f.btnEditPage->setEnabled(true);
    for (bool down : {false, true}) {
        told.clear();
        f.btnEditPage->setChecked(down);
        f.AdvGlowButton4->click();
        // ASSERT because told[0] is read next.
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0], QStringLiteral("Pour insérer plus d'images, editer la page et ajouter "
                                          "des nouvelles vignettes !"));
        EXPECT_EQ(f.btnEditPage->isChecked(), down);
        EXPECT_EQ(f.VignettesContainer->isHidden(), !down);
    }
}

TEST_F(EditorTest, WebSiteButtonOpensTheSite) {
    form->AdvGlowButton5->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QString::fromUtf8(kPagefolioSite));
}

TEST_F(EditorTest, RibbonHintsAndRichHints) {
    TForm1& f = *form;
    EXPECT_EQ(f.AdvGlowButton17->toolTip(), QStringLiteral("New comics"));
    EXPECT_EQ(f.AdvGlowButton16->toolTip(), QStringLiteral("Open comics"));
    EXPECT_EQ(f.AdvGlowButton15->toolTip(), QStringLiteral("Save comics"));
    EXPECT_EQ(f.btnExport->toolTip(), QStringLiteral("Export image"));
    EXPECT_EQ(f.btnExport->officeHintTitle(), QStringLiteral("Exporter image"));
    EXPECT_EQ(f.btnDelete->officeHintTitle(), QStringLiteral("Effacer une sélection"));
    EXPECT_TRUE(f.btnDelete->isCheckable());
    EXPECT_EQ(f.btneditText->text(), QStringLiteral("Editer texte"));
    EXPECT_EQ(f.btneditText->toolTip(),
              QStringLiteral("double cliquez sur la bulle pour l'éditer"));
    for (TAdvGlowButton* b : {f.AdvGlowButton17, f.AdvGlowButton16, f.AdvGlowButton15, f.btnExport})
        EXPECT_FALSE(b->showCaption()) << b->objectName().toStdString();
    EXPECT_TRUE(f.alignMiddle->isChecked());
    EXPECT_TRUE(f.txtAlignMiddleBtn->isChecked());
    EXPECT_EQ(f.AdvOfficeToolSelector11->caption(), QStringLiteral("1 image"));
    EXPECT_EQ(f.AdvOfficeToolSelector6->caption(), QStringLiteral("7 images"));
    ASSERT_EQ(f.AdvOfficeToolSelector2->ToolCount(), 4);
    EXPECT_EQ(f.AdvOfficeToolSelector2->Tool(3).caption, QStringLiteral("page4"));
    EXPECT_EQ(f.AdvOfficeToolSelector2->Tool(0).picture.size(), QSize(96, 128));
    EXPECT_EQ(f.transparenceCombo->ItemIndex(), 5);
    EXPECT_EQ(f.backgroundColor2->SelectedColor(), TColor(16769962));
    EXPECT_EQ(f.zoomGlobal->minimum(), 30);
    EXPECT_EQ(f.zoomGlobal->maximum(), 500);
    EXPECT_EQ(f.zoomGlobal->value(), 100);
    EXPECT_EQ(f.zoomBackground->minimum(), 10);
    EXPECT_EQ(f.zoomBackground->maximum(), 400);
}

// The shown window: the font list's face is drawn in the font it names (a
// lettering font that falls back to an installed comic face, not the
// default sans).
TEST_F(EditorTest, FontListDrawsEachNameInItsOwnFont) {
    // The window is shown and exposed so that the font list really paints.
    form->enablePages();
    form->resize(1200, 800);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QFont lettering(QStringLiteral("BadaBoom BB"));
    QFont plain(QStringLiteral("DejaVu Sans"));
    // Preconditions: the lettering font resolves to an installed family that is neither DejaVu
    // Sans nor its own name, so the check inside the draw hook means something.
    EXPECT_NE(QFontInfo(lettering).family(), QFontInfo(plain).family());
    EXPECT_NE(QFontInfo(lettering).family(), QStringLiteral("BadaBoom BB"));
    int drawn = 0;
    // The original draw handler is kept and called first. The list still draws as usual, and the
    // hook then checks the font it left on the painter.
    auto previous = form->FontCombo->OnDrawItem;
    form->FontCombo->OnDrawItem = [&](QPainter& p, int index, const QRect& r, bool selected) {
        previous(p, index, r, selected);
        EXPECT_EQ(p.font().family(), form->FontCombo->itemText(index));
        ++drawn;
    };
    // repaint paints at once, so drawn has already been counted when the next line checks it.
    form->FontCombo->repaint();
    EXPECT_GE(drawn, 1);
}

// Closing the shown window frees every control on its page.
TEST_F(EditorTest, ClosingTheWindowEmptiesThePage) {
    block(Rect(0, 0, 40, 40));
    form->show();
    form->close();
    EXPECT_EQ(page().DControlCount(), 0);
}

} // namespace

namespace {

// The same handlers reached through real mouse and key events on the shown
// window.
class EditorEventsTest : public EditorTest {
protected:
    // An ASSERT in SetUp ends the test before its body when the window is never exposed.
    void SetUp() override {
        EditorTest::SetUp();
        form->enablePages();
        form->resize(1000, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // The block's centre in canvas coordinates (halves truncated), turned into the canvas widget's
    // client coordinates for QTest.
    QPoint clientCentre(TDiagramBlock* b) {
        const TPoint p = page().CanvasToClient(
            Point(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2));
        return QPoint(p.X, p.Y);
    }
};

TEST_F(EditorEventsTest, DoubleClickOpensTheEditorAndDeleteThenEditsTheText) {
    TDiagramBlock* bubble = block(Rect(100, 100, 200, 120));
    bubble->Font()->SetName("Verdana");
    bubble->Font()->SetSize(20);
    // Pending events are handled first so that the block is laid out and painted before the click
    // lands on it.
    QApplication::processEvents();
    QTest::mouseDClick(form->Diagram1Window, Qt::LeftButton, {}, clientCentre(bubble));
    QApplication::processEvents();
    ASSERT_TRUE(page().IsEditing());
    EXPECT_EQ(form->FontCombo->currentText(), QStringLiteral("Verdana"));
    EXPECT_EQ(form->fontsizeCombo->SelectedFontSize(), 20);
    // The text editor opened by the double-click holds focus, so the Delete key is sent to it
    // rather than to the canvas.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete);
    QApplication::processEvents();
    // Delete edited the text, so the bubble is still on the page.
    EXPECT_EQ(page().DControlCount(), 1);
}

} // namespace
