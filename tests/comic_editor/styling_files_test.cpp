// Page styling, the zoom bar, and Save / Open / New of Pagefolio's window,
// driven through its controls.
#include "EditorFixture.h"
#include "platform/Picture.h"
#include "platform/SysUtils.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <fstream>
#include <vector>

namespace {

// Drives the window's styling controls and file buttons, shown only where a test shows it; the
// ribbon pages are enabled as a template load would, and the tests set saveAs and openFrom to
// choose the files the save and open buttons write and read.
class StylingTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // As after a template load: the page's ribbon pages can be used.
        form->enablePages();
        hookFileDialogs();
    }
    QString file(const char* name) { return folder.filePath(QString::fromLatin1(name)); }
    // Two panels and a bubble between them.
    void threeBlocks() {
        p1 = panel(Rect(10, 10, 200, 150));
        bubble = block(Rect(50, 50, 90, 90));
        p2 = panel(Rect(220, 10, 400, 150));
    }
    // A missing or unreadable file gives an empty array, so a comparison fails instead of
    // throwing.
    QByteArray bytes(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TDiagramBlock *p1 = nullptr, *p2 = nullptr, *bubble = nullptr;
};

TEST_F(StylingTest, BorderColourAndWidthReachEveryPanelAndNoBubble) {
    // The border selectors must leave the bubble alone, so its colour and width are recorded
    // first. Tool 6 gives swatch 5; width tool 2 gives a 3 pixel pen.
    threeBlocks();
    const TColor bubblePen = bubble->Pen()->Color();
    const int bubbleWidth = bubble->Pen()->Width();
    const TColor swatch = TAdvOfficeColorSelector::Swatches()[5];
    form->borderColor->PickTool(6);
    form->borderWidth->PickTool(2); // "3px"
    for (TDiagramBlock* p : {p1, p2}) {
        EXPECT_EQ(p->Pen()->Color(), swatch);
        EXPECT_EQ(p->Pen()->Width(), 3);
    }
    EXPECT_EQ(bubble->Pen()->Color(), bubblePen);
    EXPECT_EQ(bubble->Pen()->Width(), bubbleWidth);
}

TEST_F(StylingTest, ShadowFollowsTheBoxEvenOffScreen) {
    // The window is never shown, so the shadow must follow the controls without any paint. With
    // the 5px width the test expects offsets of 8, black at 50 per cent; the 1px width gives no
    // offset.
    threeBlocks();
    ASSERT_FALSE(form->isVisible());
    form->shadowWidth->PickTool(4); // "5px"
    form->shadowCheckbox->click();
    EXPECT_FALSE(form->shadowContainer->isHidden());
    for (TDiagramBlock* p : {p1, p2}) {
        const TBlockShadow& s = *p->Shadow();
        EXPECT_TRUE(s.Visible());
        EXPECT_EQ(s.HOffset(), 8);
        EXPECT_EQ(s.VOffset(), 8);
        EXPECT_EQ(s.Color(), clBlack);
        EXPECT_EQ(s.Transparency(), 50);
    }
    EXPECT_FALSE(bubble->Shadow()->Visible());
    // End picks the combo's last entry, the 100 per cent one.
    QTest::keyClick(form->transparenceCombo->combo(), Qt::Key_End); // "100%"
    EXPECT_EQ(p1->Shadow()->Transparency(), 100);
    form->shadowWidth->PickTool(0); // "1px" gives no offset
    EXPECT_EQ(p2->Shadow()->HOffset(), 0);

    // Clicking the checkbox a second time hides the shadow controls and every panel's shadow.
    form->shadowCheckbox->click();
    EXPECT_TRUE(form->shadowContainer->isHidden());
    EXPECT_FALSE(p1->Shadow()->Visible());
    EXPECT_FALSE(p2->Shadow()->Visible());
}

TEST_F(StylingTest, EitherGradientSelectorWritesBothColours) {
    // Picking either colour writes both ends of the gradient: the end alone leaves the start
    // white, and a later start keeps the end picked before.
    const TDiagramGradient& g = *page().Background()->Gradient();
    const TColor swatch = TAdvOfficeColorSelector::Swatches()[10];
    form->backgroundColor2->PickTool(11);
    EXPECT_EQ(g.StartColor(), clWhite);
    EXPECT_EQ(g.EndColor(), swatch);
    form->backgroundColor1->PickTool(1);
    EXPECT_EQ(g.StartColor(), TAdvOfficeColorSelector::Swatches()[0]);
    EXPECT_EQ(g.EndColor(), swatch);
}

TEST_F(StylingTest, BackgroundPictureLoadsClearsAndSurvivesABadFile) {
    // The picture dialog is replaced; the first load reads a real JPEG, and its width is kept to
    // show that the failed load below changes nothing.
    form->OpenPictureDialog1 = [this](QString& name) {
        name = QString::fromStdString(std::string(GRIMASKA_SOURCE_DIR) + "/resources/tolmek.jpg");
        return true;
    };
    form->AdvGlowButton31->click();
    TPicture& picture = *page().Background()->Picture();
    ASSERT_NE(picture.Graphic(), nullptr);
    const int width = picture.Width();
    EXPECT_GT(width, 0);

    { std::ofstream(file("bad.jpg").toStdString()) << "not a picture"; }
    form->OpenPictureDialog1 = [this](QString& name) {
        name = file("bad.jpg");
        return true;
    };
    // Called directly rather than through the button so the exception from the bad file reaches
    // EXPECT_THROW; the old picture must stay.
    EXPECT_THROW(form->AdvGlowButton31Click(), Exception);
    EXPECT_EQ(picture.Width(), width);

    // This button clears the background picture, leaving no graphic at all.
    form->AdvGlowButton36->click();
    EXPECT_EQ(picture.Graphic(), nullptr);
}

TEST_F(StylingTest, ZoomButtonsAndTheBarSetTheCanvasZoomWithinBounds) {
    // The bar bounds the zoom: 10 becomes 30 and 900 becomes 500, and the page follows the bar's
    // value either way.
    form->zoom200->click();
    EXPECT_EQ(form->zoomGlobal->value(), 200);
    EXPECT_EQ(page().Zoom(), 200);
    form->zoom50->click();
    EXPECT_EQ(page().Zoom(), 50);
    form->zoomGlobal->setValue(10);
    EXPECT_EQ(form->zoomGlobal->value(), 30);
    EXPECT_EQ(page().Zoom(), 30);
    form->zoomGlobal->setValue(900);
    EXPECT_EQ(page().Zoom(), 500);
    form->zoom100->click();
    EXPECT_EQ(page().Zoom(), 100);
}

TEST_F(StylingTest, SavedPageOpensAsItWasWithItsZoomAndPageEditing) {
    threeBlocks();
    // Width tool 3 gives a 4 pixel pen and the zoom is set to 250, both of which the file must
    // carry.
    form->borderWidth->PickTool(3);
    page().SetZoom(250);
    saveAs = file("page.pgo");
    form->AdvGlowButton15->click();
    ASSERT_TRUE(QFile::exists(saveAs));
    const QByteArray saved = bytes(saveAs);

    // The zoom and a panel change after the save, so the test expects exactly one question before
    // the file replaces the changed page.
    form->zoom100->click();
    p1->SetBounds(0, 0, 30, 30); // changed since saved
    openFrom = saveAs;
    form->AdvGlowButton16->click();
    EXPECT_EQ(asked.size(), 1);
    ASSERT_EQ(page().BlockCount(), 3);
    EXPECT_EQ(page().GetBlock(0)->Left(), 10);
    EXPECT_EQ(page().GetBlock(0)->Tag(), 1);
    EXPECT_EQ(page().GetBlock(0)->Pen()->Width(), 4);
    EXPECT_EQ(page().GetBlock(1)->Tag(), 0);
    EXPECT_EQ(page().Zoom(), 250);
    EXPECT_EQ(form->zoomGlobal->value(), 250);
    // Page editing must be available after the open, as after a template load.
    EXPECT_TRUE(form->btnEditPage->isEnabled());
    EXPECT_TRUE(form->pagePropriete->isEnabled());

    // Saved again unchanged, the file is the same.
    saveAs = file("again.pgo");
    form->AdvGlowButton15->click();
    EXPECT_EQ(bytes(saveAs), saved);
}

TEST_F(StylingTest, ReplacingAChangedPageAsksFirstAndNoKeepsIt) {
    threeBlocks();
    saveAs = file("page.pgo");
    form->AdvGlowButton15->click();
    openFrom = saveAs;
    // The page matches the file just saved, so the open replaces it without a question.
    form->AdvGlowButton16->click(); // unchanged: no question
    EXPECT_TRUE(asked.isEmpty());

    // A block added after the save makes the page changed; answering no keeps its four blocks.
    block(Rect(300, 200, 340, 240));
    answer = false;
    form->AdvGlowButton16->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("modifiée")));
    EXPECT_EQ(page().BlockCount(), 4);

    // Closing a changed page asks again; the no refuses the close event and keeps the page.
    QCloseEvent close;
    QApplication::sendEvent(form.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(page().BlockCount(), 4);
    EXPECT_EQ(asked.size(), 2);
}

// What decides "changed" is the page as the user sees it: zooming and
// scrolling alone ask nothing; a bubble moved by the mouse does.
TEST_F(StylingTest, ZoomAndScrollAloneAreNoChangeAMovedBubbleIs) {
    threeBlocks();
    saveAs = file("page.pgo");
    form->AdvGlowButton15->click();
    answer = false;
    // Zoom and both scroll positions change after the save, yet the open asks nothing, and the
    // opened page has the zoom of 100 it was saved with.
    form->zoom200->click();
    page().HorzScrollBar()->SetPosition(60);
    page().VertScrollBar()->SetPosition(40);
    openFrom = saveAs;
    form->AdvGlowButton16->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(page().Zoom(), 100); // opened

    // Zooming to 350 and scrolling again on the opened page still asks nothing.
    form->zoomGlobal->setValue(350);
    ASSERT_EQ(page().Zoom(), 350);
    page().VertScrollBar()->SetPosition(90);
    form->AdvGlowButton16->click();
    EXPECT_TRUE(asked.isEmpty());

    ASSERT_EQ(page().BlockCount(), 3);
    TCustomDiagramBlock* moved = page().GetBlock(1);
    // Page point 70,70 is the bubble's centre, inside 50 to 90 both ways; a hover comes first,
    // then a drag of 20 right and 10 down moves it.
    const QPoint grab = clientOf(TPoint{70, 70});
    move(grab - QPoint(1, 1));
    move(grab);
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, grab);
    move(grab + QPoint(20, 10), Qt::LeftButton);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(20, 10));
    ASSERT_NE(moved->Left(), 50);
    // Only now is there a question, and the no keeps the moved bubble; the close that follows asks
    // the second question and is refused.
    form->AdvGlowButton16->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(page().GetBlock(1)->Left(), moved->Left()); // "Non" kept it
    QCloseEvent changed;
    QApplication::sendEvent(form.get(), &changed);
    EXPECT_FALSE(changed.isAccepted());
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].contains(QStringLiteral("modifiée")));
}

TEST_F(StylingTest, SaveAndOpenLeavePageEditModeFirst) {
    threeBlocks();
    // Page edit mode hides the bubble; saving must leave that mode first, showing it again, and
    // the reopened bubble is visible too.
    form->btnEditPage->setEnabled(true);
    form->btnEditPage->click();
    ASSERT_FALSE(bubble->Visible());
    saveAs = file("page.pgo");
    form->AdvGlowButton15->click();
    EXPECT_FALSE(form->btnEditPage->isChecked());
    EXPECT_TRUE(bubble->Visible());
    openFrom = saveAs;
    form->AdvGlowButton16->click();
    ASSERT_EQ(page().BlockCount(), 3);
    EXPECT_TRUE(page().GetBlock(1)->Visible());
}

TEST_F(StylingTest, SaveWritesTheTextOfAnOpenEditor) {
    // The window is shown and a text cell is being edited; save must put the editor's text into
    // the file and close the editor.
    form->show();
    bubble = block(Rect(50, 50, 150, 150));
    bubble->TextCells()->Add();
    page().EditTextCell(bubble->TextCells()->Items(0));
    ASSERT_NE(page().Editor()->Cell(), nullptr);
    page().Editor()->SetText("Saperlipopette");
    saveAs = file("page.pgo");
    form->AdvGlowButton15->click();
    EXPECT_TRUE(bytes(saveAs).contains("Saperlipopette"));
    EXPECT_EQ(page().Editor()->Cell(), nullptr);
}

TEST_F(StylingTest, BrokenOrForeignFileRaisesInFrenchAndLeavesThePage) {
    threeBlocks();
    // Three inputs that cannot be read as a page: a text object of an unknown block class, a JPEG,
    // and a file that does not exist.
    const QString broken = file("broken.pgo");
    {
        std::ofstream out(broken.toStdString(), std::ios::binary);
        out << "object TDiagram\r\n  Left = 3\r\n  object Block1: TNoSuchBlock\r\n";
    }
    const QString foreign = QString::fromStdString(std::string(GRIMASKA_SOURCE_DIR) +
                                                   "/resources/tolmek.jpg");
    for (const QString& name : {broken, foreign, file("missing.pgo")}) {
        SCOPED_TRACE(name.toStdString());
        openFrom = name;
        // Called directly so the exception reaches the test; a call that returns normally is a
        // failure.
        try {
            form->AdvGlowButton16Click();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message.find("Impossible d'ouvrir la planche"), std::string::npos);
        }
        // The same p1 at index 0 shows the page was left as it was, not rebuilt.
        EXPECT_EQ(page().BlockCount(), 3);
        EXPECT_EQ(page().GetBlock(0), p1);
    }
}

TEST_F(StylingTest, NewOnlyShowsTheTemplatesPage) {
    threeBlocks();
    // New only switches to the templates ribbon page; the blocks stay.
    form->AdvGlowButton17->click();
    EXPECT_EQ(form->AdvToolBarPager1->activePage(), form->pageComics);
    EXPECT_EQ(page().BlockCount(), 3);
}

TEST_F(StylingTest, ExportWritesJpegBmpAndWmfReadableElsewhere) {
    threeBlocks();
    struct Case {
        int filter;
        const char* name;
        QByteArray signature;
    };
    // Filter 1 is JPEG, 2 BMP and 3 WMF; each file must start with the signature expected for its
    // format.
    const Case cases[] = {{1, "page.jpg", QByteArray("\xFF\xD8\xFF", 3)},
                          {2, "page.bmp", QByteArray("BM")},
                          {3, "page.wmf", QByteArray("\xD7\xCD\xC6\x9A", 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SavePictureDialog1 = [&](QString& name, int& filterIndex) {
            name = file(c.name);
            filterIndex = c.filter;
            return true;
        };
        form->btnExport->click();
        const QByteArray written = bytes(file(c.name));
        ASSERT_TRUE(written.startsWith(c.signature));
        if (c.filter == 3) continue;
        const QImage image(file(c.name));
        ASSERT_FALSE(image.isNull());
        // Mode 1: the panels with a right and bottom margin as their left and top.
        EXPECT_EQ(image.width(), 400 + 10);
        EXPECT_EQ(image.height(), 150 + 10);
    }
    // The JPEG goes straight to its file: nothing else is written.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

// The export dialog itself, filled in as the user would and accepted: the
// filter's extension is added unless the name ends with it, and the
// overwrite question names the file really written.
TEST_F(StylingTest, ExportDialogAddsTheFilterExtensionBeforeAskingToReplace) {
    // A file already holds the name the BMP export of x.jpg will take, so that export must ask
    // before replacing it.
    threeBlocks();
    { std::ofstream(file("x.jpg.bmp").toStdString()) << "old"; }
    struct Choice {
        int filter; // 0 JPEG, 1 BMP, 2 WMF
        const char* typed;
    };
    std::vector<Choice> choices;
    int shown = 0;
    // Each showing of the dialog takes the next choice, selecting the filter by its index among
    // the three offered and typing the name; once the choices run out it returns false, as a
    // cancel.
    form->RunFileDialog = [&](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        const QStringList filters = d.nameFilters();
        EXPECT_EQ(filters.size(), 3);
        if (size_t(shown) >= choices.size()) return false;
        const Choice& c = choices[size_t(shown++)];
        d.selectNameFilter(filters.value(c.filter));
        d.selectFile(file(c.typed));
        return true;
    };
    std::vector<bool> answers;
    // Answers are used front first; with none left the answer is no.
    form->AskYesNo = [&](const QString& text) {
        asked << text;
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return yes;
    };
    const QString question = QStringLiteral("x.jpg.bmp existe déjà.\nVoulez-vous le remplacer ?");

    // "Non" shows the dialog again; "Oui" replaces the file.
    choices = {{1, "x.jpg"}, {1, "x.jpg"}};
    // x.jpg under the BMP filter becomes x.jpg.bmp, which exists: the first no shows the dialog
    // again and the second yes replaces the file, so the dialog shows twice, the same question is
    // asked twice, and no x.jpg is written.
    answers = {false, true};
    form->btnExport->click();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(asked, QStringList({question, question}));
    EXPECT_TRUE(bytes(file("x.jpg.bmp")).startsWith("BM"));
    EXPECT_FALSE(QFile::exists(file("x.jpg")));

    // A name that already ends with the extension, in any case, keeps it;
    // one without gets it. New files need no question.
    struct Case {
        Choice choice;
        const char* written;
        QByteArray signature;
    };
    // y.JPG already ends with the JPEG extension, in another case, and keeps its name; z under the
    // WMF filter becomes z.wmf.
    const Case cases[] = {{{0, "y.JPG"}, "y.JPG", QByteArray("\xFF\xD8\xFF", 3)},
                          {{2, "z"}, "z.wmf", QByteArray("\xD7\xCD\xC6\x9A", 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        asked.clear();
        shown = 0;
        choices = {c.choice};
        form->btnExport->click();
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(bytes(file(c.written)).startsWith(c.signature));
    }
    EXPECT_FALSE(QFile::exists(file("y.JPG.jpg")));
    // The folder then holds x.jpg.bmp, y.JPG and z.wmf and nothing more.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);

    // Cancelled: nothing written, nothing asked.
    shown = 0;
    // With no choices the dialog returns false on its first showing, so the export writes and asks
    // nothing.
    choices.clear();
    form->btnExport->click();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

// The document dialogs themselves, filled in: a name typed without an
// extension is saved as a ".pgo" file, which the open dialog then offers.
TEST_F(EditorTest, DocumentDialogsSaveAndOpenPgoFiles) {
    // The dialogs themselves run through RunFileDialog, which checks their title, mode and filter
    // before filling them in.
    form->enablePages();
    block(Rect(10, 10, 80, 60));
    form->RunFileDialog = [&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Save Pagefoilo"));
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        d.selectFile(folder.filePath("planche"));
        return true;
    };
    form->AdvGlowButton15->click();
    // The typed name planche gains the .pgo extension and is the only file written.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"planche.pgo"});

    page().Clear();
    form->RunFileDialog = [&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("load Pagefolio"));
        EXPECT_EQ(d.nameFilters(), QStringList{"*.pgo (*.pgo)"});
        d.selectFile(folder.filePath("planche.pgo"));
        return true;
    };
    answer = true; // the emptied page may be dropped
    form->AdvGlowButton16->click();
    // The reopened page holds the single block that was saved.
    EXPECT_EQ(page().DControlCount(), 1);
}

TEST_F(StylingTest, ExportWritesTheTextOfAnOpenEditor) {
    // Export, like save, must take the editor's text into the cell and close the editor first;
    // filter 2 writes a bitmap.
    form->show();
    bubble = block(Rect(50, 50, 150, 150));
    bubble->TextCells()->Add();
    page().EditTextCell(bubble->TextCells()->Items(0));
    page().Editor()->SetText("Zut");
    form->SavePictureDialog1 = [&](QString& name, int& filterIndex) {
        name = file("p.bmp");
        filterIndex = 2;
        return true;
    };
    form->btnExport->click();
    EXPECT_EQ(page().Editor()->Cell(), nullptr);
    EXPECT_EQ(bubble->TextCells()->Items(0)->Text(), "Zut");
}

} // namespace
