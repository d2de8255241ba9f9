// One whole session of Pagefolio driven by real events: a template, a
// photograph in each panel, a pan, a lettered bubble and a sound effect,
// the page styled, saved, opened again in a fresh window and exported.
#include "EditorFixture.h"
#include "MetafileReadBack.h"
#include "PageFixture.h"
#include "platform/Picture.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

namespace {

// Builds its own window in start() instead of using one ready-made, so one test can destroy it and
// start a fresh one that knows only what the saved file carried. Panels are the blocks tagged 1;
// the test expects a dragged bubble to carry 0 and a sound effect -1.
class ScenarioTest : public EditorTest {
protected:
    // An independent reader draws the metafile (at 72 dpi, three quarters
    // of the page's pixels) much as the bitmap export shows the same page:
    // photographs inside their panels, bubbles on top, nothing blacked out.
    static void expectMetafileLooksLikeBitmap(const QString& wmf, const QString& bmp, int right,
                                              int bottom) {
        // A non-empty skip message means the reader could not be run, which skips the test rather
        // than failing it; a non-empty failed message is a reader error and fails it.
        const TReadBack r = DrawnByImageMagick(wmf);
        if (!r.skip.isEmpty()) GTEST_SKIP() << r.skip.toStdString();
        ASSERT_TRUE(r.failed.isEmpty()) << r.failed.toStdString();
        const QImage& drawn = r.drawn;
        const QImage page = QImage(bmp).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(drawn.isNull());
        ASSERT_FALSE(page.isNull());
        // The bitmap is shrunk to the metafile's scale before comparing: a page of 1000 by 800
        // pixels is compared as 750 by 600.
        const QImage want = page.scaled(page.width() * 3 / 4, page.height() * 3 / 4,
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Only the overlap of both images is compared, and only up to the drawn content's right
        // and bottom edges at the same scale, so an empty margin or a size a pixel apart does not
        // count; with right at 410 the width is capped at 307.
        const int w = std::min({drawn.width(), want.width(), right * 3 / 4});
        const int h = std::min({drawn.height(), want.height(), bottom * 3 / 4});
        ASSERT_GT(w, 100);
        ASSERT_GT(h, 100);
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb a = drawn.pixel(x, y), b = want.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b));
            }
        // The sum covers red, green and blue, so dividing by three times the pixel count gives the
        // mean difference per channel; at 200 by 200 pixels the sum must stay below 1,440,000.
        EXPECT_LT(sum / (3.0 * w * h), 12.0) << "mean difference per channel, of 255";
    }

    // Questions and file dialogs are hooked before the window is shown and before any click, so no
    // modal dialog can stop the run; the test calls this a second time after destroying the first
    // window.
    void start() {
        form = std::make_unique<TForm1>(ResourcesFolder());
        hookQuestions();
        hookFileDialogs();
        form->resize(1200, 900);
        form->show();
    }
    // ExecDrag is replaced so that the drag the button starts hands its data straight to offer at
    // the given point instead of running a drag loop. The move is sent as an event with the left
    // button held, between a press and a release on the button.
    void dragToPage(const char* buttonName, QPoint at) {
        auto* b = form->findChild<TAdvGlowButton*>(QString::fromLatin1(buttonName));
        ASSERT_NE(b, nullptr) << buttonName;
        form->ExecDrag = [this, at](QDrag& drag) { offer(*drag.mimeData(), at); };
        QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent m(QEvent::MouseMove, QPointF(40, 40), b->mapToGlobal(QPointF(40, 40)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &m);
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    }
    // The page's last control, which a drag has just added; null when that control is not a block,
    // which the callers assert against.
    TDiagramBlock* lastBlock() {
        return dynamic_cast<TDiagramBlock*>(page().GetDControl(page().DControlCount() - 1));
    }
    // Blocks tagged 1, in the page's block order, which the test treats as the template's panels.
    std::vector<TDiagramBlock*> panels() {
        std::vector<TDiagramBlock*> found;
        for (int i = 0; i < page().BlockCount(); ++i)
            if (page().GetBlock(i)->Tag() == 1) found.push_back(static_cast<TDiagramBlock*>(page().GetBlock(i)));
        return found;
    }
    // Centre in page coordinates with integer halves: Left 20 and Width 281 give x 160.
    static TPoint middle(TDiagramBlock* b) {
        return {b->Left() + b->Width() / 2, b->Top() + b->Height() / 2};
    }

};

} // namespace

TEST_F(ScenarioTest, APageMadeByHandSavesOpensInANewWindowAndExports) {
    // A photograph from the shared samples, as a camera would give it.
    const QString photo = folder.filePath("photo.jpg");
    ASSERT_TRUE(QImage(QStringLiteral("/work/shared/data/cat.png")).save(photo, "JPG"));

    start();
    // The template must yield exactly three panels before anything else is checked.
    form->loadPageTemplate("3/1");
    ASSERT_EQ(panels().size(), 3u);
    page().Redraw();

    for (TDiagramBlock* p : panels()) {
        QApplication::processEvents();
        // The first move after a picture load is let go by the window.
        move(clientOf(middle(p)) - QPoint(1, 1));
        move(clientOf(middle(p)));
        // Hovering the panel must show its panel info, whose load button is clicked below.
        ASSERT_TRUE(form->panelInfo->isVisible());
        if (form->lockPicture->isChecked()) QTest::mouseClick(form->lockPicture, Qt::LeftButton);
        // The picture dialog is replaced to return the JPEG written above; the load must then
        // leave a graphic in the hovered panel, and any message the window gave is printed on
        // failure.
        form->OpenPictureDialog1 = [&](QString& name) {
            name = photo;
            return true;
        };
        ASSERT_TRUE(form->butonLoadPicture->isVisible());
        QTest::mouseClick(form->butonLoadPicture, Qt::LeftButton);
        ASSERT_NE(p->Picture()->Graphic(), nullptr) << told.join('\n').toStdString();
    }

    TDiagramBlock* panned = panels()[0];
    const QPoint grab = clientOf(middle(panned));
    move(grab - QPoint(1, 1));
    move(grab);
    // Pressing in the first panel and dragging 12 right and 5 up pans its picture the other way:
    // the test expects offsets of -12 and 5, which must also survive the save.
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, grab);
    move(grab + QPoint(12, -5), Qt::LeftButton);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(12, -5));
    const int offsetX = panned->offsetX(), offsetY = panned->offsetY();
    EXPECT_EQ(offsetX, -12);
    EXPECT_EQ(offsetY, 5);

    const QString said = QStringLiteral("Ça alors, déjà fini ?");
    form->AdvToolBarPager1->setActivePage(form->pageParlees);
    // The bubble is dropped at the middle panel's centre; as the last control added, lastBlock
    // finds it, and its open text editor is a child of the canvas.
    dragToPage("AdvGlowButton9", clientOf(middle(panels()[1])));
    TDiagramBlock* bubble = lastBlock();
    ASSERT_NE(bubble, nullptr);
    ASSERT_EQ(bubble->Tag(), 0);
    QPlainTextEdit* editor = canvas()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    // Typed one key at a time; the accented letters have no key of their own
    // in the test keyboard, so each press carries its text.
    for (QChar c : said) {
        // Letters are sent as the A key and anything else as the space key, so only the text each
        // event carries decides the character; the editor must read the event's text, not its key.
        QKeyEvent press(QEvent::KeyPress, c.isLetter() ? Qt::Key_A : Qt::Key_Space,
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &release);
    }
    // Control and Return ends the editing, after which the typed sentence must be the bubble's
    // first text cell.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(QString::fromStdString(bubble->FirstTextCell()->Text()), said);

    form->AdvToolBarPager1->setActivePage(form->pageSOns);
    dragToPage("AdvGlowButton19", clientOf(middle(panels()[2])));
    ASSERT_EQ(lastBlock()->Tag(), -1);

    // Each selector's tool index is one past the swatch it picks: tool 6 gives swatch 5, tool 11
    // swatch 10 and tool 1 swatch 0. The end colour is picked before the start.
    form->borderColor->PickTool(6);
    form->backgroundColor2->PickTool(11);
    form->backgroundColor1->PickTool(1);
    const TColor border = TAdvOfficeColorSelector::Swatches()[5];
    const TColor start1 = page().Background()->Gradient()->StartColor();
    const TColor end1 = page().Background()->Gradient()->EndColor();
    EXPECT_EQ(start1, TAdvOfficeColorSelector::Swatches()[0]);
    EXPECT_EQ(end1, TAdvOfficeColorSelector::Swatches()[10]);
    // The count, colours and offsets recorded here are what the reopened page must match.
    const int blocks = page().BlockCount();

    saveAs = folder.filePath("page.pgo");
    form->AdvGlowButton15->click();
    ASSERT_TRUE(QFile::exists(saveAs));

    // Destroying the window and building a new one leaves the checks below only what the file
    // carried.
    form.reset();
    start();
    openFrom = saveAs;
    form->AdvGlowButton16->click();
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();

    ASSERT_EQ(page().BlockCount(), blocks);
    ASSERT_EQ(panels().size(), 3u);
    for (TDiagramBlock* p : panels()) {
        EXPECT_NE(p->Picture()->Graphic(), nullptr);
        EXPECT_EQ(p->Pen()->Color(), border);
    }
    EXPECT_EQ(panels()[0]->offsetX(), offsetX);
    EXPECT_EQ(panels()[0]->offsetY(), offsetY);
    bool found = false;
    for (int i = 0; i < page().BlockCount(); ++i)
        if (page().GetBlock(i)->Tag() == 0 && page().GetBlock(i)->FirstTextCell() &&
            QString::fromStdString(page().GetBlock(i)->FirstTextCell()->Text()) == said)
            found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(page().Background()->Gradient()->StartColor(), start1);
    EXPECT_EQ(page().Background()->Gradient()->EndColor(), end1);

    // Exported, the page is as wide and high as what is drawn on it (half
    // of each panel's border lies outside the panel), with the same margin
    // right and bottom as left and top.
    int left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
    // The bounding box of everything drawn; a panel's border reaches out half its pen width
    // rounded up, so a 3 pixel pen adds 2 on each side, while other blocks add nothing.
    for (int i = 0; i < page().BlockCount(); ++i) {
        auto* p = page().GetBlock(i);
        const int border = p->Tag() == 1 ? (p->Pen()->Width() + 1) / 2 : 0;
        left = std::min(left, p->Left() - border);
        top = std::min(top, p->Top() - border);
        right = std::max(right, p->Left() + p->Width() + border);
        bottom = std::max(bottom, p->Top() + p->Height() + border);
    }
    struct Case {
        int filter;
        const char* name;
    };
    // The bitmap must be exported before the metafile, whose check compares against the bitmap
    // file written in the earlier pass.
    for (const Case& c : {Case{1, "page.jpg"}, Case{2, "page.bmp"}, Case{3, "page.wmf"}}) {
        SCOPED_TRACE(c.name);
        const QString out = folder.filePath(QString::fromLatin1(c.name));
        form->SavePictureDialog1 = [&](QString& name, int& filterIndex) {
            name = out;
            filterIndex = c.filter;
            return true;
        };
        form->btnExport->click();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        if (c.filter == 3) {
            // The metafile is checked only by its first four bytes and by how it looks once drawn,
            // not by its size.
            EXPECT_TRUE(f.read(4).startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)));
            expectMetafileLooksLikeBitmap(out, folder.filePath("page.bmp"), right, bottom);
            continue;
        }
        QImageReader reader(out);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // The right and bottom margins equal the left and top: content from 10 to 400 gives a
        // width of 410.
        EXPECT_EQ(image.size(), QSize(right + left, bottom + top));
    }
}
