// Templates, page-edit mode, the info panel, panning and photographs in
// Pagefolio's window, driven through its controls and real mouse events.
#include "EditorFixture.h"
#include "PageFixture.h"
#include "TestSupport.h"
#include "comic_editor/PageTemplates.h"
#include "platform/Codecs.h"
#include "platform/EncodedImages.h"
#include "platform/Picture.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QDir>
#include <QFrame>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QFileDialog>
#include <QTest>

#include <fstream>
#include <functional>
#include <vector>

namespace {

// The restrictions every panel carries outside page-edit mode; the tests compare against it after
// a template load and after leaving page-edit mode.
const TControlRestrictions panelRestrictions{crNoDelete, crNoSelect};

// Adds to the EditorTest fixture a way to rebuild the window so that it reads the suite's own
// template resources instead of the default folder.
class PanelsTest : public EditorTest {
protected:
    // A window reading the suite's own templates.
    void useResources() {
        // Assigning to the unique_ptr destroys the fixture's earlier window before this one is
        // used, so every later call on form reaches the new window.
        form = std::make_unique<TForm1>(ResourcesFolder());
        // The window is new, so the question hook is attached again; otherwise the tests that read
        // asked or set answer would not see this window's questions.
        hookQuestions();
        // A fixed size and a shown window give the canvas real geometry, so the client positions
        // the tests click and hover at fall on it.
        form->resize(1200, 900);
        form->show();
    }
};

} // namespace

TEST_F(PanelsTest, ChoosingAThumbnailLoadsThatTemplateAsPanels) {
    useResources();
    // The grid is switched on first so that the checks below prove that loading a template turns
    // it off and hides it.
    page().SnapGrid()->SetActive(true);
    page().SnapGrid()->SetVisible(true);
    form->AdvOfficeToolSelector2->PickTool(2); // "3 images", third picture
    ASSERT_EQ(page().BlockCount(), 3);
    auto expected = ReadPageTemplate(PageTemplateFileName(ResourcesFolder(), "3/3"));
    for (int i = 0; i < 3; ++i) {
        // Tag 1 marks a block as a panel; panels added in page-edit mode carry the same tag.
        EXPECT_EQ(page().GetBlock(i)->Tag(), 1);
        EXPECT_EQ(page().GetBlock(i)->Restrictions(), panelRestrictions);
    }
    EXPECT_FALSE(page().SnapGrid()->Active());
    EXPECT_FALSE(page().SnapGrid()->Visible());
    EXPECT_EQ(page().HandlesStyle(), hsVisio);
    EXPECT_TRUE(form->btnEditPage->isEnabled());
    EXPECT_TRUE(form->pagePropriete->isEnabled());
}

TEST_F(PanelsTest, AMissingTemplateLeavesThePage) {
    TDiagramBlock* kept = block(Rect(10, 10, 60, 60));
    // MessageOf yields "(no exception)" only when nothing was thrown, so this checks that the
    // unknown template name raised an error.
    EXPECT_NE(MessageOf([&] { form->loadPageTemplate("9/9"); }), "(no exception)");
    ASSERT_EQ(page().BlockCount(), 1);
    EXPECT_EQ(page().GetBlock(0), kept);
    // The edit-page button stays disabled because no template was loaded.
    EXPECT_FALSE(form->btnEditPage->isEnabled());
}

TEST_F(PanelsTest, PageEditModeHidesBubblesAndGivesThemBackOnLeaving) {
    TDiagramBlock* p = panel(Rect(10, 10, 200, 150));
    TDiagramBlock* bubble = block(Rect(300, 10, 400, 90));
    bubble->SetRestrictions(TControlRestrictions{crNoRotation});
    TDiagramBlock* hidden = block(Rect(300, 200, 400, 280));
    hidden->SetVisible(false);
    // The button is disabled until a template loads, so it is enabled by hand here; the first
    // click enters page-edit mode and the second leaves it.
    form->btnEditPage->setEnabled(true);

    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    ASSERT_TRUE(form->btnEditPage->isChecked());
    EXPECT_FALSE(form->VignettesContainer->isHidden());
    // In page-edit mode panels lose every restriction so they can be moved and resized, while
    // bubbles are hidden and fully locked.
    EXPECT_TRUE(p->Restrictions().Empty());
    EXPECT_FALSE(bubble->Visible());
    EXPECT_EQ(bubble->Restrictions(),
              (TControlRestrictions{crNoMove, crNoResize, crNoRotation, crNoEdit, crNoDelete,
                                    crNoClipboard, crNoSelect}));
    // The page's mouse and click handlers are detached in page-edit mode and reattached on leaving
    // it.
    EXPECT_FALSE(page().OnMouseDown);
    EXPECT_FALSE(page().OnDControlClick);

    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    EXPECT_TRUE(form->VignettesContainer->isHidden());
    EXPECT_EQ(p->Restrictions(), panelRestrictions);
    EXPECT_TRUE(bubble->Visible());
    // The bubble gets back exactly its own restriction set, not an empty one, so the set in force
    // before page-edit mode is what gets restored.
    EXPECT_EQ(bubble->Restrictions(), TControlRestrictions{crNoRotation});
    // A block that was already hidden is not made visible on leaving; only the blocks hidden by
    // page-edit mode come back.
    EXPECT_FALSE(hidden->Visible());
    EXPECT_TRUE(page().OnMouseDown);
    EXPECT_TRUE(page().OnMouseMove);
    EXPECT_TRUE(page().OnDControlClick);
    EXPECT_TRUE(page().OnSelectionChanged);
}

// Page-edit mode brings a clicked panel to the front and adds panels on
// top; on leaving, every bubble is above every panel again, in its order,
// and a click where they overlap reaches the bubble.
TEST_F(PanelsTest, LeavingPageEditModePutsTheBubblesBackAboveThePanelsInTheirOrder) {
    TDiagramBlock* p = panel(Rect(10, 10, 400, 300));
    TDiagramBlock* under = block(Rect(60, 60, 200, 160));
    TDiagramBlock* over = block(Rect(100, 100, 250, 200));
    form->btnEditPage->setEnabled(true);
    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    // Canvas point (350,250) lies inside the panel (10..400, 10..300) but outside both bubbles, so
    // the click lands on the panel alone and brings it to the front.
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf(TPoint{350, 250}));
    ASSERT_EQ(page().GetDControl(page().DControlCount() - 1), p);
    // The new panel goes on top of the list, above the raised panel.
    QTest::mouseClick(form->btnAjouterVignette, Qt::LeftButton);
    TDiagramControl* added = page().GetDControl(page().DControlCount() - 1);
    ASSERT_EQ(added->Tag(), 1);
    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    ASSERT_FALSE(form->btnEditPage->isChecked());

    std::vector<TDiagramControl*> order;
    for (int i = 0; i < page().DControlCount(); ++i)
        order.push_back(page().GetDControl(i));
    // Panels come first in their own order, then the bubbles in the order they had, with over
    // above under.
    EXPECT_EQ(order, (std::vector<TDiagramControl*>{p, added, under, over}));

    // Canvas point (120,120) lies inside the panel and both bubbles; over is last in the list, so
    // it must be the one the click selects.
    const QPoint overlap = clientOf(TPoint{120, 120});
    move(overlap);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, overlap);
    ASSERT_EQ(page().SelectedCount(), 1);
    EXPECT_EQ(page().GetSelected(0), over);
}

TEST_F(PanelsTest, AddedPanelsHaveTheirOwnNamesAndThePageOpensAgain) {
    form->btnEditPage->setEnabled(true);
    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    QTest::mouseClick(form->btnAjouterVignette, Qt::LeftButton);
    QTest::mouseClick(form->btnAjouterVignette, Qt::LeftButton);
    ASSERT_EQ(page().BlockCount(), 2);
    TCustomDiagramBlock* second = page().GetBlock(1);
    EXPECT_NE(page().GetBlock(0)->Name(), second->Name());
    EXPECT_EQ(second->Tag(), 1);
    // The added panel is placed at 8,8 with a size of 320 by 240.
    EXPECT_EQ(second->BlockRect(), Rect(8, 8, 328, 248));
    EXPECT_TRUE(second->Selected());
    // Page-edit mode is left before saving so the file holds the panels with their normal
    // restrictions.
    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);

    const std::string file = folder.filePath("page.pgo").toStdString();
    page().SaveToFile(file);
    // The panel class is registered before a second window reads the file, so the saved panels can
    // be recreated there.
    RegisterPanelClass();
    TForm1 other(folder.path().toStdString() + "/");
    other.Diagram1->LoadFromFile(file);
    EXPECT_EQ(other.Diagram1->BlockCount(), 2);
}

TEST_F(PanelsTest, ATemplateLoadLeavesPageEditModeFirst) {
    useResources();
    // Tool 0 of the first selector is the two-panel template; loading it enables the edit-page
    // button clicked next.
    form->AdvOfficeToolSelector1->PickTool(0);
    QTest::mouseClick(form->btnEditPage, Qt::LeftButton);
    ASSERT_TRUE(form->btnEditPage->isChecked());
    form->AdvOfficeToolSelector3->PickTool(1);
    // Picking another template while in page-edit mode leaves that mode first, so the handlers
    // come back and the four new panels carry the usual panel restrictions.
    EXPECT_FALSE(form->btnEditPage->isChecked());
    EXPECT_EQ(page().BlockCount(), 4);
    EXPECT_TRUE(page().OnMouseDown);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page().GetBlock(i)->Restrictions(), panelRestrictions);
}

// A template just chosen has nothing to lose: choosing another replaces it
// without a question. Once edited, the next template asks first, and "Non"
// keeps the page.
TEST_F(PanelsTest, OnlyAnEditedTemplateAsksBeforeTheNextReplacesIt) {
    useResources();
    form->AdvOfficeToolSelector1->PickTool(0); // two panels
    form->AdvOfficeToolSelector3->PickTool(1); // four
    // No question is asked, because the template just loaded had not been edited.
    EXPECT_TRUE(asked.isEmpty());
    ASSERT_EQ(page().BlockCount(), 4);
    EXPECT_FALSE(form->pageChanged());

    // Changing the border width counts as an edit, so the next template load asks first.
    form->borderWidth->PickTool(2);
    EXPECT_TRUE(form->pageChanged());
    // A false answer stands for "Non": the load is abandoned and the four panels stay.
    answer = false;
    form->AdvOfficeToolSelector1->PickTool(0);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(page().BlockCount(), 4);
    answer = true;
    form->AdvOfficeToolSelector1->PickTool(0);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(page().BlockCount(), 2);
    // Loading the new template clears the changed flag again.
    EXPECT_FALSE(form->pageChanged());
}

// The info panel's states as the mouse moves: hidden, full width over an
// unlocked panel, 40 wide over a locked one.
TEST_F(PanelsTest, InfoPanelFollowsTheMouseOverPanels) {
    useResources();
    TDiagramBlock* open = panel(Rect(20, 20, 320, 220));
    TDiagramBlock* locked = panel(Rect(20, 300, 320, 500));
    locked->SetIsLocked(true);
    TDiagramBlock* bubble = block(Rect(400, 20, 500, 120));
    // Redrawing and processing events first makes the painted rectangles current before the mouse
    // moves.
    page().Redraw();
    QApplication::processEvents();

    move(clientOf({100, 100}));
    ASSERT_TRUE(form->panelInfo->isVisible());
    TRect r = open->PaintedClientRect();
    // Over an unlocked panel the info panel is a strip 25 high along the bottom of the painted
    // rectangle, as wide as the panel.
    EXPECT_EQ(form->panelInfo->geometry(), QRect(r.Left, r.Bottom - 25, r.Right - r.Left, 25));
    EXPECT_TRUE(form->zoomBackground->isVisibleTo(form->panelInfo));
    EXPECT_FALSE(form->lockPicture->isChecked());

    // Canvas y 400 falls in the locked panel (300..500).
    move(clientOf({100, 400}));
    r = locked->PaintedClientRect();
    // Over a locked panel the strip shrinks to 40 wide, and only the lock button shows.
    EXPECT_EQ(form->panelInfo->geometry(), QRect(r.Left, r.Bottom - 25, 40, 25));
    EXPECT_TRUE(form->lockPicture->isChecked());
    EXPECT_FALSE(form->zoomBackground->isVisibleTo(form->panelInfo));
    EXPECT_FALSE(form->butonLoadPicture->isVisibleTo(form->panelInfo));

    // Unlocking shows the controls again, the width stays until it moves.
    QTest::mouseClick(form->lockPicture, Qt::LeftButton);
    EXPECT_FALSE(locked->isLocked());
    EXPECT_TRUE(form->zoomBackground->isVisibleTo(form->panelInfo));
    EXPECT_EQ(form->panelInfo->width(), 40);

    // Canvas point (700,700) lies outside every block, so the info panel hides.
    move(clientOf({700, 700}));
    EXPECT_FALSE(form->panelInfo->isVisible());

    // Over a bubble nothing changes; with a selection neither.
    move(clientOf({100, 100}));
    ASSERT_TRUE(form->panelInfo->isVisible());
    // Point (450,50) is over the bubble; the info panel stays as it was over the open panel.
    move(clientOf({450, 50}));
    EXPECT_TRUE(form->panelInfo->isVisible());
    const QRect overOpen = form->panelInfo->geometry();
    bubble->SetSelected(true);
    // With a block selected, moving over the locked panel does not move or resize the info panel.
    move(clientOf({100, 400}));
    EXPECT_EQ(form->panelInfo->geometry(), overOpen);

    // Over the ribbon it hides.
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    // The move event is sent straight to the ribbon pager at its own (5,5), as if the mouse had
    // left the canvas for the ribbon.
    QApplication::sendEvent(form->AdvToolBarPager1, &e);
    EXPECT_FALSE(form->panelInfo->isVisible());
}

// The info panel never stays behind where its panel was: a zoom or a scroll,
// by the zoom buttons, the keyboard or the scroll bar, hides it until the
// mouse comes back over the panel, where it shows at the panel's new place.
TEST_F(PanelsTest, InfoPanelHidesWhenTheZoomOrAScrollMovesItsPanel) {
    // One change to the view, with the name SCOPED_TRACE reports when a check fails.
    struct Case {
        const char* name;
        std::function<void(TForm1&, QWidget* canvas)> change;
    };
    // A click on a scroll bar's far arrow scrolls a line.
    auto arrow = [](Qt::Orientation o) {
        return [o](TForm1&, QWidget* canvas) {
            QScrollBar* bar = nullptr;
            for (QScrollBar* b : canvas->findChildren<QScrollBar*>())
                if (b->orientation() == o && b->isVisible()) bar = b;
            ASSERT_NE(bar, nullptr);
            // The click lands 4 pixels in from the bar's far end, on its middle line, which is
            // where the line-step arrow sits.
            const QPoint end = o == Qt::Horizontal ? QPoint(bar->width() - 4, bar->height() / 2)
                                                   : QPoint(bar->width() / 2, bar->height() - 4);
            QTest::mouseClick(bar, Qt::LeftButton, {}, end);
        };
    };
    const Case cases[] = {
        {"50%", [](TForm1& f, QWidget*) { QTest::mouseClick(f.zoom50, Qt::LeftButton); }},
        {"200%", [](TForm1& f, QWidget*) { QTest::mouseClick(f.zoom200, Qt::LeftButton); }},
        {"vertical scroll bar", arrow(Qt::Vertical)},
        {"horizontal scroll bar", arrow(Qt::Horizontal)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, dropped again at the end of the loop, so zoom and scroll
        // never carry over from one case to the next.
        useResources();
        TDiagramBlock* p = panel(Rect(300, 200, 600, 420));
        // Far enough right and down for both scroll bars.
        block(Rect(2500, 2500, 2600, 2600));
        page().Redraw();
        QApplication::processEvents();
        // Canvas point (400,300) lies inside the panel (300..600, 200..420).
        move(clientOf({400, 300}));
        ASSERT_TRUE(form->panelInfo->isVisible());
        const QRect before = form->panelInfo->geometry();

        c.change(*form, canvas());
        QApplication::processEvents();
        // The panel's client rectangle after the change, which the info panel must match once it
        // shows again.
        const TRect r = page().CanvasToClientRect(p->GetBlockRect());
        // QRect's bottom() is one less than top plus height, so an unmoved strip with top
        // r.Bottom-25 and height 25 would give bottomLeft plus (0,1) equal to (r.Left, r.Bottom);
        // for r.Bottom 420 the top is 395, bottom() 419, plus 1 gives 420.
        ASSERT_NE(QPoint(r.Left, r.Bottom), before.bottomLeft() + QPoint(0, 1)) << "it moved";
        EXPECT_FALSE(form->panelInfo->isVisible());

        move(clientOf({400, 300}));
        ASSERT_TRUE(form->panelInfo->isVisible());
        EXPECT_EQ(form->panelInfo->geometry(), QRect(r.Left, r.Bottom - 25, r.Right - r.Left, 25));
        form.reset();
    }
}

// The info panel's buttons act on the panel it floats over, and on nothing
// once that panel is gone.
TEST_F(PanelsTest, InfoPanelForgetsAPanelThatLeavesThePage) {
    useResources();
    TDiagramBlock* p = panel(Rect(20, 20, 320, 220));
    page().Redraw();
    move(clientOf({100, 100}));
    // Hovering at (100,100) made p the current panel, so the slider sets its scale.
    form->zoomBackground->setValue(250);
    EXPECT_EQ(p->scale(), 250);
    QTest::mouseClick(form->OvalShapeBtn, Qt::LeftButton);
    EXPECT_EQ(p->Shape(), bsEllipse);
    QTest::mouseClick(form->roundShapeBtn, Qt::LeftButton);
    EXPECT_EQ(p->Shape(), bsRoundRect);

    // The bubble exists before p is freed, so the handlers below have another block they must
    // leave alone.
    TDiagramBlock* bubble = block(Rect(400, 20, 500, 120));
    // Freeing the panel hides the info panel and clears the current block.
    page().FreeDControl(p);
    EXPECT_FALSE(form->panelInfo->isVisible());
    EXPECT_EQ(form->Session().State().currentBlock, nullptr);
    // The handlers are called directly because their buttons are hidden along with the info panel;
    // none of them may touch the bubble.
    form->zoomBackground->setValue(50);
    form->rectShapeBtnClick();
    form->lockPictureClick();
    form->butonLoadPictureClick();
    EXPECT_EQ(bubble->scale(), 100);
    EXPECT_EQ(bubble->Shape(), bsRectangle);
}

TEST_F(PanelsTest, DraggingPansOnlyThePanelThePressLandedOn) {
    useResources();
    TDiagramBlock* p = panel(Rect(20, 20, 320, 220));
    TDiagramBlock* q = panel(Rect(20, 300, 320, 500));
    page().Redraw();
    const QPoint start = clientOf({100, 100});
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, start);
    // The offset moves opposite to the mouse: a move of +10,-4 from the press gives offsets
    // -10,+4.
    move(start + QPoint(10, -4), Qt::LeftButton);
    EXPECT_EQ(p->offsetX(), -10);
    EXPECT_EQ(p->offsetY(), 4);
    // Offsets are measured from the press point, not added to the last ones: +30,+6 gives -30,-6.
    move(start + QPoint(30, 6), Qt::LeftButton);
    EXPECT_EQ(p->offsetX(), -30);
    EXPECT_EQ(p->offsetY(), -6);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 6));
    // After the release, a move with the button flag set pans nothing.
    move(start + QPoint(50, 6), Qt::LeftButton);
    EXPECT_EQ(p->offsetX(), -30);

    // A press on the empty page pans nothing it passes over.
    const QPoint empty = clientOf({450, 700});
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, empty);
    move(clientOf({100, 400}), Qt::LeftButton);
    move(clientOf({120, 420}), Qt::LeftButton);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf({120, 420}));
    EXPECT_EQ(q->offsetX(), 0);
    EXPECT_EQ(q->offsetY(), 0);
}

// Panning stops at the edge of the range a page stores offsets in, however
// many drags at however small a zoom, and the saved page opens as it was.
TEST_F(PanelsTest, PanningStopsAtTheStoredRangeAndThePageOpensAgain) {
    useResources();
    // At 30% zoom each screen drag covers a much larger canvas distance, so the offsets reach the
    // stored limit quickly.
    form->zoomGlobal->setValue(30);
    TDiagramBlock* p = panel(Rect(20, 20, 320, 220));
    page().Redraw();
    const QPoint start = clientOf({100, 100});
    for (int drag = 0; drag < 10; ++drag) {
        QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, start);
        // Each drag moves -3000,+2000, which pushes offsetX up and offsetY down until both stop at
        // the limit.
        move(start + QPoint(-3000, 2000), Qt::LeftButton);
        QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, start + QPoint(-3000, 2000));
    }
    EXPECT_EQ(p->offsetX(), MaxStoredMagnitude);
    EXPECT_EQ(p->offsetY(), -MaxStoredMagnitude);

    const std::string file = folder.filePath("panned.pgo").toStdString();
    page().SaveToFile(file);
    TDiagram& d = page();
    d.LoadFromFile(file);
    ASSERT_EQ(d.BlockCount(), 1);
    // GetBlock returns the base block type; the cast recovers the panel type whose offsets are
    // read.
    auto* back = dynamic_cast<TDiagramBlock*>(d.GetBlock(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->offsetX(), MaxStoredMagnitude);
    EXPECT_EQ(back->offsetY(), -MaxStoredMagnitude);
}

TEST_F(PanelsTest, ImageButtonFillsThePanelWithAThumbnailHeldInMemory) {
    useResources();
    const std::string photo = WriteJpegPhoto(folder, "photo.jpg", 1000, 500);
    TDiagramBlock* p = panel(Rect(20, 20, 340, 260));
    page().Redraw();
    move(clientOf({100, 100}));
    // The file dialog itself, filled in: it offers the page's picture types.
    form->RunFileDialog = [&](QFileDialog& d) {
        EXPECT_EQ(d.nameFilters(),
                  QStringList({"Tous (*.png *.gif *.jpg *.jpeg *.bmp)",
                               "Portable Network Graphics (*.png)", "GIF Image (*.gif)",
                               "JPEG Image File (*.jpg)", "Bitmaps (*.bmp)"}));
        d.selectFile(QString::fromStdString(photo));
        return true;
    };
    QTest::mouseClick(form->butonLoadPicture, Qt::LeftButton);
    auto* jpeg = dynamic_cast<TJPEGImage*>(p->Picture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    // The 1000 by 500 photograph becomes a 480 by 240 thumbnail, keeping its 2:1 shape.
    EXPECT_EQ(jpeg->Width(), 480);
    EXPECT_EQ(jpeg->Height(), 240);
    // The panel keeps the photograph's path alongside the thumbnail.
    EXPECT_EQ(p->StringData(), photo);
    EXPECT_TRUE(form->Session().State().skipMouseMove);
    // Only the source photograph is in the folder, so the thumbnail was never written to disk.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"photo.jpg"});

    // Cancelling the dialog changes nothing.
    form->OpenPictureDialog1 = [](QString&) { return false; };
    QTest::mouseClick(form->butonLoadPicture, Qt::LeftButton);
    EXPECT_EQ(p->Picture()->Graphic(), jpeg);

    // A photograph that cannot be read raises (the application shows it)
    // and the panel keeps its picture.
    const QString broken = folder.filePath("broken.png");
    // The file has a picture extension but holds plain text, so decoding it fails.
    std::ofstream(broken.toStdString()) << "not a picture";
    form->OpenPictureDialog1 = [&](QString& name) {
        name = broken;
        return true;
    };
    // The load raises an error, and the panel keeps its earlier picture and path.
    EXPECT_NE(MessageOf([&] { form->butonLoadPictureClick(); }), "(no exception)");
    EXPECT_EQ(p->Picture()->Graphic(), jpeg);
    EXPECT_EQ(p->StringData(), photo);
}
