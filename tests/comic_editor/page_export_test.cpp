// A page as a user makes it (photographs in framed, shadowed panels, a
// speech bubble stretched out of proportion touching the top of the page, a
// thought bubble) exported as BMP and WMF: the metafile, read back by an
// independent reader, shows the bubbles as the bitmap does.
#include "EditorFixture.h"
#include "MetafileReadBack.h"
#include "PageFixture.h"
#include "comic_editor/PanelPictures.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

class PageExportTest : public EditorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<TForm1>(ResourcesFolder());
        hookQuestions();
        form->resize(1200, 900);
        form->show();
    }

    // Three photographs in panels with 5 pixel borders and opaque shadows,
    // a speech bubble stretched wide and flat at the top of the page, and a
    // thought bubble across the second panel.
    void makePage() {
        form->loadPageTemplate("3/1");
        for (int i = 0; i < page().BlockCount(); ++i)
            if (page().GetBlock(i)->Tag() == 1)
                panels.push_back(static_cast<TDiagramBlock*>(page().GetBlock(i)));
        ASSERT_EQ(panels.size(), 3u);
        const std::string photo = WriteJpegPhoto(folder, "photo.jpg", 640, 480);
        for (TDiagramBlock* p : panels)
            LoadPanelPhotograph(*p, photo);
        form->borderWidth->PickTool(4); // "5px"
        form->shadowWidth->PickTool(4); // offsets of 8
        form->shadowCheckbox->click();
        QTest::keyClick(form->transparenceCombo->combo(), Qt::Key_Home); // "0%"
        ASSERT_EQ(panels[0]->Pen()->Width(), 5);
        ASSERT_EQ(panels[0]->Shadow()->Transparency(), 0);

        const TDiagramBlock* first = panels[0];
        speech = form->bulleInserer("bparlees/bulle1", first->Left() + 30, 0, 0);
        type(QStringLiteral("Ça alors !"));
        speech->SetBounds(first->Left() + 30, 0, 320, 100);
        const TDiagramBlock* second = panels[1];
        thought = form->bulleInserer("bpensees/bulle1", second->Left() + 20, second->Top() + 20, 0);
        type(QStringLiteral("Hmm…"));
        page().Redraw();
    }
    void type(const QString& text) {
        QPlainTextEdit* editor = canvas()->findChild<QPlainTextEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setPlainText(text);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    }
    QString exportAs(int filter, const char* name) {
        const QString out = folder.filePath(QString::fromLatin1(name));
        form->SavePictureDialog1 = [&](QString& chosen, int& filterIndex) {
            chosen = out;
            filterIndex = filter;
            return true;
        };
        form->btnExport->click();
        return out;
    }

    std::vector<TDiagramBlock*> panels;
    TDiagramBlock* speech = nullptr;
    TDiagramBlock* thought = nullptr;
};

// The point counts of every polygon and polyline record of a placeable
// metafile: (function, points) pairs.
std::vector<std::pair<uint16_t, int>> shapesOf(const QByteArray& w) {
    std::vector<std::pair<uint16_t, int>> shapes;
    auto u16 = [&](qsizetype at) { return uint16_t(uint8_t(w[at]) | uint8_t(w[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
    for (qsizetype at = 22 + 18; at + 8 <= w.size();) {
        const uint32_t words = u32(at);
        const uint16_t fn = u16(at + 4);
        if (fn == 0x0324 || fn == 0x0325) shapes.emplace_back(fn, u16(at + 6));
        if (fn == 0x0538)
            for (int i = 0; i < u16(at + 6); ++i)
                shapes.emplace_back(fn, u16(at + 8 + 2 * i));
        if (fn == 0 || words < 3) break;
        at += qsizetype(words) * 2;
    }
    return shapes;
}

bool nearWhite(QRgb c) {
    return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235;
}
bool darkInk(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c) < 200;
}
// The outline and the letters, and their smoothed edges on white: greys,
// where the photograph's ramps of red and blue over no green are not.
bool greyInk(QRgb c) {
    return !nearWhite(c) && std::abs(qRed(c) - qGreen(c)) < 40 &&
           std::abs(qBlue(c) - qGreen(c)) < 40;
}

} // namespace

TEST_F(PageExportTest, AWmfExportDrawsElsewhereAsTheBitmapShowsThePage) {
    makePage();
    ASSERT_FALSE(HasFatalFailure());
    const QString bmpFile = exportAs(2, "page.bmp"), wmfFile = exportAs(3, "page.wmf");
    const QImage bmp = QImage(bmpFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(bmp.isNull());
    QFile f(wmfFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wmf = f.readAll();
    ASSERT_TRUE(wmf.startsWith(QByteArray("\xD7\xCD\xC6\x9A", 4)));

    // Other readers drop a whole record for a polygon that encloses nothing.
    const auto shapes = shapesOf(wmf);
    ASSERT_GT(shapes.size(), 100u);
    for (const auto& [fn, points] : shapes)
        EXPECT_GE(points, fn == 0x0325 ? 2 : 3) << std::hex << fn;

    // The metafile is the page from its origin; the bitmap adds a right
    // and bottom margin as wide as the left and top ones. The speech bubble
    // at the top leaves no top margin.
    int left = 1 << 30, top = 1 << 30;
    for (int i = 0; i < page().BlockCount(); ++i) {
        const TCustomDiagramBlock* b = page().GetBlock(i);
        const int border = b->Tag() == 1 ? 3 : 0;
        left = std::min(left, b->Left() - border);
        top = std::min(top, b->Top() - border);
    }
    ASSERT_EQ(top, 0);
    auto i16 = [&](int at) { return int(int16_t(uint8_t(wmf[at]) | uint8_t(wmf[at + 1]) << 8)); };
    const double inch = uint16_t(i16(14));
    EXPECT_NEAR((i16(10) - i16(6)) * 96 / inch, bmp.width() - left, 1);
    EXPECT_NEAR((i16(12) - i16(8)) * 96 / inch, bmp.height(), 1);

    // The reader draws at three quarters of the page's pixels: the bitmap
    // is brought to the same scale.
    const TReadBack r = DrawnByImageMagick(wmfFile);
    if (!r.skip.isEmpty()) GTEST_SKIP() << r.skip.toStdString();
    ASSERT_TRUE(r.failed.isEmpty()) << r.failed.toStdString();
    const QImage& drawn = r.drawn;
    ASSERT_NEAR(drawn.width(), (bmp.width() - left) * 3 / 4.0, 1);
    ASSERT_NEAR(drawn.height(), bmp.height() * 3 / 4.0, 1);
    const QImage want = bmp.scaled(bmp.width() * 3 / 4, bmp.height() * 3 / 4, Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);

    // Pixel by pixel over each bubble: its outline is drawn where the bitmap
    // has it, and where the bitmap shows the photograph through the
    // bubble's corners the metafile shows no white box. (The two readers
    // smooth edges differently: a few pixels along the outline differ, and
    // the photograph is counted away from the outline and the letters.)
    for (const TDiagramBlock* b : {speech, thought}) {
        SCOPED_TRACE(b == speech ? "speech bubble" : "thought bubble");
        const QRect area =
            QRect(b->Left() * 3 / 4, b->Top() * 3 / 4, b->Width() * 3 / 4, b->Height() * 3 / 4)
                .adjusted(2, 2, -2, -2);
        int ink = 0, inkFound = 0, photo = 0, whitened = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb shown = want.pixel(x, y), got = drawn.pixel(x, y);
                if (darkInk(shown)) {
                    ++ink;
                    bool found = false;
                    for (int dy = -2; dy <= 2 && !found; ++dy)
                        for (int dx = -2; dx <= 2 && !found; ++dx)
                            found =
                                drawn.valid(x + dx, y + dy) && darkInk(drawn.pixel(x + dx, y + dy));
                    inkFound += found;
                }
                bool nearInk = false;
                for (int dy = -2; dy <= 2 && !nearInk; ++dy)
                    for (int dx = -2; dx <= 2 && !nearInk; ++dx)
                        nearInk = want.valid(x + dx, y + dy) && greyInk(want.pixel(x + dx, y + dy));
                if (!nearWhite(shown) && !nearInk) {
                    ++photo;
                    whitened += nearWhite(got);
                }
            }
        ASSERT_GT(ink, 100);
        ASSERT_GT(photo, area.width() * area.height() / 10);
        EXPECT_GT(inkFound, ink * 9 / 10) << inkFound << " of " << ink << " outline pixels";
        EXPECT_LT(whitened, photo / 20)
            << whitened << " of " << photo << " photograph pixels white";
    }
}
