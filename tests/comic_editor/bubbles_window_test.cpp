// The bubble galleries and the format tool bar, driven with real events:
// a drag started by the mouse on a gallery button, dropped on the page by
// Qt's drag events, lettered in the in-place editor.
#include "EditorFixture.h"
#include "PageFixture.h"
#include "comic_editor/Bubbles.h"
#include "diagram/DiagramActns.h"
#include "platform/Actions.h"
#include "platform/Metafile.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

class BubblesTest : public EditorTest {
protected:
    void open(const std::string& installFolder) {
        form = std::make_unique<TForm1>(installFolder);
        form->ShowInformation = [this](const QString& text) { told << text; };
        form->resize(1200, 900);
        form->show();
        form->enablePages();
    }
    void useResources() { open(ResourcesFolder()); }
    TAdvGlowButton* button(const char* name) {
        return form->findChild<TAdvGlowButton*>(QString::fromLatin1(name));
    }

    // Presses on the gallery button, moves past the drag distance and lets
    // the drag it starts fall on the page at client point at.
    void dragToPage(const char* buttonName, QPoint at) {
        TAdvGlowButton* b = button(buttonName);
        ASSERT_NE(b, nullptr) << buttonName;
        form->ExecDrag = [this, at](QDrag& drag) {
            lastPixmap = drag.pixmap();
            lastHotSpot = drag.hotSpot();
            offer(*drag.mimeData(), at);
        };
        QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), b->mapToGlobal(QPointF(40, 40)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &move);
        QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    }
    TDiagramBlock* lastBlock() {
        if (page().DControlCount() == 0) return nullptr;
        return dynamic_cast<TDiagramBlock*>(page().GetDControl(page().DControlCount() - 1));
    }
    QPlainTextEdit* editor() { return canvas()->findChild<QPlainTextEdit*>(); }

    QPixmap lastPixmap;
    QPoint lastHotSpot{-1, -1};
};

} // namespace

TEST_F(BubblesTest, EveryGalleryButtonShowsItsClipArtAtItsSize) {
    useResources();
    ASSERT_EQ(form->galleryButtons.size(), 36u);
    for (size_t i = 0; i < kGalleryButtons.size(); ++i) {
        const TGalleryButton& g = kGalleryButtons[i];
        TAdvGlowButton* b = form->galleryButtons[i];
        SCOPED_TRACE(g.name);
        EXPECT_EQ(b->objectName().toStdString(), g.name);
        const int side = g.page == 4 ? 63 : 64;
        EXPECT_EQ(b->size(), QSize(side, side));
        EXPECT_EQ(b->property("HelpKeyword").toString().toStdString(), g.helpKeyword);
        EXPECT_EQ(b->property("Tag").toInt(), g.page == 4 ? -1 : 0);
        TMetafile art;
        art.LoadFromFile(ClipArtFileName(ResourcesFolder(), g.helpKeyword));
        ASSERT_FALSE(b->picture().isNull());
        // The clip art left ink on the white ground.
        const QImage pic = b->picture();
        bool ink = false;
        for (int y = 0; y < pic.height() && !ink; ++y)
            for (int x = 0; x < pic.width() && !ink; ++x)
                ink = pic.pixelColor(x, y) != QColor(Qt::white);
        EXPECT_TRUE(ink);
    }
}

TEST_F(BubblesTest, DraggingASpeechBubbleLettersItWithTheFormatControls) {
    useResources();
    form->fontsizeCombo->SelectFontSize(14);
    QTest::mouseClick(form->boldButton, Qt::LeftButton);
    form->fontColorSelector->SetSelectedColor(clRed);
    form->AdvToolBarPager1->setActivePage(form->pageParlees);
    const QPoint at = clientOf(TPoint{300, 200});
    dragToPage("AdvGlowButton9", at);

    // The drag showed the 55 x 55 picture, its mask colour transparent,
    // hanging by its top-left corner.
    EXPECT_EQ(lastPixmap.size(), QSize(55, 55));
    EXPECT_EQ(lastHotSpot, QPoint(0, 0));
    const QImage drag = lastPixmap.toImage();
    EXPECT_EQ(qAlpha(drag.pixel(0, 0)), 0);
    EXPECT_EQ(drag.pixelColor(27, 20), QColor(Qt::white));

    ASSERT_EQ(page().DControlCount(), 1);
    TDiagramBlock* b = lastBlock();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((TRect{b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height()}),
              (TRect{300, 200, 540, 360}));
    EXPECT_EQ(b->Tag(), 0);
    EXPECT_EQ(b->Shape(), bsNoShape);
    EXPECT_FALSE(b->Metafile()->Bytes().empty());
    EXPECT_FALSE(b->Name().empty());
    EXPECT_EQ(b->Font()->Size(), 14);
    EXPECT_EQ(b->Font()->Color(), clRed);
    EXPECT_EQ(QString::fromStdString(b->Font()->Name()), form->currentTextFont());
    EXPECT_TRUE(b->Font()->Style().Contains(fsBold));
    EXPECT_FALSE(b->Font()->Style().Contains(fsItalic));
    EXPECT_EQ(b->VertAlign(), vaCenter);
    EXPECT_EQ(b->Color(), TColor(0xFFFF));
    EXPECT_TRUE(page().IsEditing());
    EXPECT_EQ(form->AdvToolBarPager1->activePage(), form->pageFonts);

    // What the user types is the bubble's text once Ctrl+Enter closes the
    // editor.
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), "Bonjour");
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(page().IsEditing());
    EXPECT_EQ(b->FirstTextCell()->Text(), "Bonjour");
}

TEST_F(BubblesTest, ASoundEffectGetsNoTextNorEditorNorPageSwitch) {
    useResources();
    form->AdvToolBarPager1->setActivePage(form->pageSOns);
    dragToPage("AdvGlowButton19", clientOf(TPoint{120, 80}));
    ASSERT_EQ(page().DControlCount(), 1);
    TDiagramBlock* b = lastBlock();
    EXPECT_EQ((TRect{b->Left(), b->Top(), b->Left() + b->Width(), b->Top() + b->Height()}),
              (TRect{120, 80, 360, 240}));
    EXPECT_EQ(b->Tag(), -1);
    EXPECT_EQ(b->Shape(), bsNoShape);
    EXPECT_FALSE(b->Metafile()->Bytes().empty());
    EXPECT_FALSE(page().IsEditing());
    EXPECT_EQ(form->AdvToolBarPager1->activePage(), form->pageSOns);
}

// "Editer texte" and a double-click follow one rule: a speech bubble gets
// the editor from both, a sound effect from neither.
class EditTextRule : public BubblesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EditTextRule, EditTextButtonAndDoubleClickAgree) {
    const bool sound = GetParam();
    useResources();
    form->AdvToolBarPager1->setActivePage(sound ? form->pageSOns : form->pageParlees);
    dragToPage(sound ? "AdvGlowButton19" : "AdvGlowButton9", clientOf(TPoint{120, 80}));
    TDiagramBlock* b = lastBlock();
    ASSERT_NE(b, nullptr);
    if (page().IsEditing()) QTest::keyClick(editor(), Qt::Key_Escape);
    ASSERT_FALSE(page().IsEditing());

    const QPoint middle = clientOf(TPoint{240, 160});
    move(middle);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(page().SelectedCount(), 1);
    ASSERT_EQ(page().GetSelected(0), b);
    TAction::UpdateAll();
    EXPECT_EQ(form->btneditText->isEnabled(), !sound);

    // The command itself, as a shortcut would run it, keeps the rule too.
    form->DiagramEditText1->Execute();
    EXPECT_EQ(page().IsEditing(), !sound);
    if (page().IsEditing()) QTest::keyClick(editor(), Qt::Key_Escape);

    QTest::mouseDClick(canvas(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(page().IsEditing(), !sound);
    if (page().IsEditing()) QTest::keyClick(editor(), Qt::Key_Escape);
    if (sound) {
        EXPECT_TRUE(b->Strings()->Text().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Bubbles, EditTextRule, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "SoundEffect" : "SpeechBubble");
                         });

TEST_F(BubblesTest, TheDropLandsUnderTheMouseWhenScrolledOrZoomed) {
    useResources();
    page().SetZoom(200);
    page().HorzScrollBar()->SetPosition(100);
    const QPoint at = clientOf(TPoint{300, 200});
    dragToPage("AdvGlowButton35", at);
    ASSERT_EQ(page().DControlCount(), 1);
    EXPECT_EQ(lastBlock()->Left(), 300);
    EXPECT_EQ(lastBlock()->Top(), 200);
}

TEST_F(BubblesTest, EachBubbleHasANameOfItsOwn) {
    useResources();
    dragToPage("AdvGlowButton28", clientOf(TPoint{10, 10}));
    page().CloseEditor(true);
    dragToPage("AdvGlowButton28", clientOf(TPoint{300, 10}));
    page().CloseEditor(true);
    dragToPage("AdvGlowButton10", clientOf(TPoint{10, 300}));
    ASSERT_EQ(page().DControlCount(), 3);
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.insert(UpperCase(page().GetDControl(i)->Name()));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count(""), 0u);
}

TEST_F(BubblesTest, DropsThatNameNoGalleryButtonAreRefused) {
    useResources();
    const QPoint at = clientOf(TPoint{50, 50});
    struct Case {
        const char* format;
        QByteArray data;
    };
    const Case cases[] = {
        {"text/plain", "bparlees/bulle1"},
        {"text/uri-list", "file:///etc/passwd\r\n"},
        {kBubbleMimeType, "../../etc/passwd"},
        {kBubbleMimeType, "bparlees/bulle1"},
        {kBubbleMimeType, "AdvGlowButton99"},
        {kBubbleMimeType, "btnDelete"},
        {kBubbleMimeType, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        QMimeData mime;
        mime.setData(QString::fromLatin1(c.format), c.data);
        EXPECT_FALSE(offer(mime, at));
    }
    EXPECT_EQ(page().DControlCount(), 0);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(BubblesTest, AMissingOrBrokenClipArtSaysSoAndAddsNothing) {
    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    std::filesystem::create_directories(install.filePath("bparlees").toStdString());
    std::ofstream(install.filePath("bparlees/bulle1.emf").toStdString()) << "not a metafile";
    open(install.path().toStdString() + "/");
    // bparlees/bulle1 is broken, blegendes/bulle1 missing.
    dragToPage("AdvGlowButton9", QPoint(200, 200));
    dragToPage("AdvGlowButton35", QPoint(200, 200));
    EXPECT_EQ(page().DControlCount(), 0);
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains(QStringLiteral("bparlees/bulle1"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Impossible de charger")));
    EXPECT_TRUE(told[1].contains(QStringLiteral("blegendes/bulle1")));
}

TEST_F(BubblesTest, FormatControlsRewriteTheSelectedBubbleWhole) {
    useResources();
    TDiagramBlock* b = form->bulleInserer("bparlees/bulle2", 20, 20, 0);
    page().CloseEditor(true);
    b->Font()->SetName("Arial");
    b->Font()->SetStyle(TFontStyles{fsBold, fsItalic});
    b->SetSelected(true);

    // A style button rewrites the whole style and the font name from the
    // current text font, not from what the bubble had.
    QTest::mouseClick(form->underlineButton, Qt::LeftButton);
    EXPECT_EQ(b->Font()->Style(), TFontStyles{fsUnderline});
    EXPECT_EQ(QString::fromStdString(b->Font()->Name()), form->currentTextFont());

    QTest::mouseClick(form->alignTop, Qt::LeftButton);
    EXPECT_EQ(b->VertAlign(), vaTop);
    QTest::mouseClick(form->alignDown, Qt::LeftButton);
    EXPECT_EQ(b->VertAlign(), vaBottom);
    QTest::mouseClick(form->txtAlignRightBtn, Qt::LeftButton);
    EXPECT_EQ(b->Alignment(), taRightJustify);
    QTest::mouseClick(form->txtAlignLeftBtn, Qt::LeftButton);
    EXPECT_EQ(b->Alignment(), taLeftJustify);

    form->fontsizeCombo->SelectFontSize(20);
    form->fontsizeCombo->OnChange();
    EXPECT_EQ(b->Font()->Size(), 20);

    // Picking a font from the list, as the keyboard does.
    QTest::keyClick(form->FontCombo, Qt::Key_Down);
    QTest::keyClick(form->FontCombo, Qt::Key_Down);
    EXPECT_EQ(form->currentTextFont(), form->FontCombo->itemText(2));
    EXPECT_EQ(QString::fromStdString(b->Font()->Name()), form->FontCombo->itemText(2));

    // With nothing selected the controls keep their state for the next drop.
    page().UnselectAll();
    QTest::mouseClick(form->italicButton, Qt::LeftButton);
    EXPECT_EQ(b->Font()->Style(), TFontStyles{fsUnderline});
    TDiagramBlock* next = form->bulleInserer("bpensees/bulle1", 300, 20, 0);
    EXPECT_EQ(next->Font()->Style(), (TFontStyles{fsItalic, fsUnderline}));
    EXPECT_EQ(next->Font()->Size(), 20);
    EXPECT_EQ(next->Font()->Name(), b->Font()->Name());
    EXPECT_EQ(next->VertAlign(), vaCenter) << "a new bubble is always centred vertically";
}

TEST_F(BubblesTest, APageOfBubblesSavesAndReloadsWhole) {
    RegisterPanelClass();
    useResources();
    dragToPage("AdvGlowButton8", clientOf(TPoint{40, 40}));
    QTest::keyClicks(editor(), "Salut");
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    form->bulleInserer("bsons/bulle5", 300, 300, -1);
    page().CloseEditor(true);
    const TDiagramBlock* first = dynamic_cast<TDiagramBlock*>(page().GetDControl(0));
    const std::string font = first->Font()->Name();
    const std::vector<uint8_t> art = first->Metafile()->Bytes();

    const std::string file = folder.filePath("page.dgr").toStdString();
    page().SaveToFile(file);
    page().Clear();
    page().LoadFromFile(file);
    ASSERT_EQ(page().DControlCount(), 2);
    auto* a = dynamic_cast<TDiagramBlock*>(page().GetDControl(0));
    auto* s = dynamic_cast<TDiagramBlock*>(page().GetDControl(1));
    ASSERT_TRUE(a && s);
    EXPECT_EQ(a->FirstTextCell()->Text(), "Salut");
    EXPECT_EQ(a->Font()->Name(), font);
    EXPECT_EQ(a->Metafile()->Bytes(), art);
    EXPECT_EQ(s->Tag(), -1);
    EXPECT_FALSE(s->Metafile()->Bytes().empty());
}

// A bubble of each gallery dropped on a page of panels and lettered: every
// bubble shows ink over the page. BUBBLES_SHOT_DIR keeps the picture of the
// window for a person to look at.
TEST_F(BubblesTest, ABubbleOfEachGalleryDroppedAndLetteredShowsOnThePage) {
    useResources();
    form->loadPageTemplate("3/1");
    form->enablePages();
    const char* buttons[] = {"AdvGlowButton9", "AdvGlowButton35", "AdvGlowButton28",
                             "AdvGlowButton10", "AdvGlowButton19"};
    const char* words[] = {"Bonjour !", "Plus tard...", "Hmm ?", "Vite !", nullptr};
    const TPoint places[] = {{40, 40}, {420, 40}, {40, 420}, {420, 420}, {240, 240}};
    for (int i = 0; i < 5; ++i) {
        dragToPage(buttons[i], clientOf(places[i]));
        if (words[i]) {
            ASSERT_NE(editor(), nullptr);
            QTest::keyClicks(editor(), words[i]);
            QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        }
    }
    form->Diagram1->Invalidate();
    QApplication::processEvents();
    const QImage shot = form->grab().toImage();
    if (const char* dir = std::getenv("BUBBLES_SHOT_DIR"))
        shot.save(QString::fromLocal8Bit(dir) + "/bubbles.png");
    const QImage page = canvas()->grab().toImage();
    for (const TPoint& p : places) {
        const QPoint c = clientOf(TPoint{p.X + 120, p.Y + 80});
        int dark = 0;
        for (int y = c.y() - 60; y < c.y() + 60; ++y)
            for (int x = c.x() - 100; x < c.x() + 100; ++x)
                dark += qGray(page.pixel(x, y)) < 100;
        EXPECT_GT(dark, 50) << p.X << "," << p.Y;
    }
}

// A bubble lettered in a font the machine lacks still shows its text,
// through the font substitution.
TEST_F(BubblesTest, TextInAMissingLetteringFontStillDraws) {
    useResources();
    form->setCurrentTextFont(QStringLiteral("Lettrage Introuvable Zq"));
    form->fontsizeCombo->SelectFontSize(20);
    TDiagramBlock* b = form->bulleInserer("blegendes/bulle1", 40, 40, 0);
    page().CloseEditor(true);
    ASSERT_EQ(b->Font()->Name(), "Lettrage Introuvable Zq");
    auto centreInk = [&] {
        QApplication::processEvents();
        const QImage shot = canvas()->grab().toImage();
        const QPoint c = clientOf(TPoint{160, 120});
        int dark = 0;
        for (int y = c.y() - 20; y < c.y() + 20; ++y)
            for (int x = c.x() - 80; x < c.x() + 80; ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    };
    const int blank = centreInk();
    b->Strings()->SetText("MMMM");
    EXPECT_GT(centreInk(), blank + 40);
}

// Every name of the font list lettering four lines in a speech bubble: the
// text stays inside the bubble's outline, its lines spaced about as the
// list's first name (the default) spaces them, accents included.
TEST_F(BubblesTest, EveryListedFontKeepsFourLinesInsideTheBubble) {
    useResources();
    form->fontsizeCombo->SelectFontSize(16);
    struct Box {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        void add(int x, int y) {
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
        int height() const { return bottom - top + 1; }
    };
    int defaultHeight = 0;
    ASSERT_EQ(form->FontCombo->count(), 18);
    for (int i = 0; i < form->FontCombo->count(); ++i) {
        const QString name = form->FontCombo->itemText(i);
        SCOPED_TRACE(name.toStdString());
        form->setCurrentTextFont(name);
        TDiagramBlock* b = form->bulleInserer("blegendes/bulle1", 100, 100, 0);
        page().CloseEditor(true);
        b->Font()->SetColor(clRed);
        b->Strings()->SetText("Élan\r\nÇà et là\r\nŒuvre\r\nÎle");
        page().Invalidate();
        QApplication::processEvents();
        const QImage shot = canvas()->grab().toImage();
        // The text in red, the bubble's outline dark, within a wide margin
        // round the bubble's rectangle.
        Box text, outline;
        const QPoint from = clientOf(TPoint{0, 0}), to = clientOf(TPoint{440, 360});
        for (int y = std::max(0, from.y()); y < std::min(shot.height(), to.y()); ++y)
            for (int x = std::max(0, from.x()); x < std::min(shot.width(), to.x()); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110)
                    text.add(x, y);
                else if (qGray(p) < 90)
                    outline.add(x, y);
            }
        ASSERT_GE(text.right, 0) << "no text drawn";
        ASSERT_GE(outline.right, 0) << "no bubble drawn";
        EXPECT_GT(text.top, outline.top);
        EXPECT_LT(text.bottom, outline.bottom);
        EXPECT_GT(text.left, outline.left);
        EXPECT_LT(text.right, outline.right);
        if (i == 0) defaultHeight = text.height();
        EXPECT_LE(text.height(), defaultHeight * 1.3) << "default " << defaultHeight;
        b->SetVisible(false);
    }
}

namespace {
// The pixels of lettered that differ from blank, the same picture without
// the text, and that lie outside the inside of the speech bubble's oval
// drawn in blank within area: past its outline or on any pixel of it,
// its soft edge included. The inside is read off the outline where it
// crosses the oval's axes; the tail hangs below the oval, within its width.
struct OvalCheck {
    QRect oval;   // the outline's outer edges
    int text = 0; // text pixels
    QStringList strays;
};
OvalCheck lettersOutsideTheOval(const QImage& blank, const QImage& lettered, QRect area) {
    OvalCheck c;
    area &= blank.rect();
    const auto ink = [&](int x, int y) {
        return area.contains(x, y) && qGray(blank.pixel(x, y)) < 235;
    };
    int left = INT_MAX, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (ink(x, y)) left = std::min(left, x), right = std::max(right, x);
    if (right < 0) return c;
    // Down the middle column: the outline on top, the inside, the outline
    // at the bottom; then across the middle row.
    const int mx = (left + right) / 2;
    int y = area.top();
    while (y <= area.bottom() && !ink(mx, y))
        ++y;
    const int top = y;
    while (ink(mx, y))
        ++y;
    const int insideTop = y;
    while (y <= area.bottom() && !ink(mx, y))
        ++y;
    const int insideBottom = y - 1;
    while (ink(mx, y))
        ++y;
    const int bottom = y - 1;
    const int my = (insideTop + insideBottom) / 2;
    int x = left;
    while (ink(x, my))
        ++x;
    const int insideLeft = x;
    x = right;
    while (ink(x, my))
        --x;
    const int insideRight = x;
    c.oval = QRect(QPoint(left, top), QPoint(right, bottom));
    const double cx = (insideLeft + insideRight + 1) / 2.0,
                 cy = (insideTop + insideBottom + 1) / 2.0;
    const double rx = (insideRight + 1 - insideLeft) / 2.0,
                 ry = (insideBottom + 1 - insideTop) / 2.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = blank.pixel(x, y), b = lettered.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b)) <
                60)
                continue;
            ++c.text;
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if ((dx * dx + dy * dy >= 1 || ink(x, y)) && c.strays.size() < 5)
                c.strays << QStringLiteral("(%1, %2)").arg(x).arg(y);
        }
    return c;
}
} // namespace

// A speech bubble dropped at its default size, lettered in red with four
// lines typed at the default size, in every name of the font list: every
// letter, accents and descenders included, stays inside the oval's outline,
// on the page and in its export.
TEST_F(BubblesTest, EveryListedFontLettersFourDefaultLinesInsideTheSpeechBubbleOval) {
    useResources();
    ASSERT_EQ(form->fontsizeCombo->SelectedFontSize(), 11);
    form->fontColorSelector->SetSelectedColor(clRed);
    const QStringList lines{QStringLiteral("Ça déçoit,"), QStringLiteral("élève à"),
                            QStringLiteral("l'œuvre…"), QStringLiteral("Noël !")};
    QTemporaryDir exports;
    int exported = 0;
    const auto both = [&] {
        page().Invalidate();
        QApplication::processEvents();
        const QString file = exports.filePath(QString::number(++exported) + ".bmp");
        page().ExportAsBMP(file.toStdString(), 1);
        return std::pair{canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                         QImage(file).convertToFormat(QImage::Format_RGB32)};
    };
    ASSERT_EQ(form->FontCombo->count(), 18);
    for (int i = 0; i < form->FontCombo->count(); ++i) {
        const QString name = form->FontCombo->itemText(i);
        SCOPED_TRACE(name.toStdString());
        form->FontCombo->SetItemIndex(i);
        form->FontComboChange();
        TDiagramBlock* b = form->bulleInserer("bparlees/bulle1", 100, 100, 0);
        ASSERT_EQ(b->Width(), 240);
        ASSERT_EQ(b->Height(), 160);
        ASSERT_TRUE(page().IsEditing());
        // Typed as the user types them: a line, Enter, the next line.
        for (const QString& line : lines) {
            if (&line != &lines.front()) QTest::keyClick(editor(), Qt::Key_Return);
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, line);
            QApplication::sendEvent(editor(), &typed);
        }
        QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_FALSE(page().IsEditing());
        ASSERT_EQ(b->FirstTextCell()->Text(), lines.join(QStringLiteral("\r\n")).toStdString());
        ASSERT_EQ(b->Font()->Name(), name.toStdString());
        ASSERT_EQ(b->Font()->Size(), 11);
        const auto [shot, exportShot] = both();
        b->FirstTextCell()->SetText("");
        const auto [blankShot, blankExport] = both();
        const TPoint from = page().CanvasToClient(TPoint{100, 100});
        const OvalCheck onScreen =
            lettersOutsideTheOval(blankShot, shot, QRect(from.X, from.Y, 240, 160));
        const OvalCheck inExport =
            lettersOutsideTheOval(blankExport, exportShot, blankExport.rect());
        for (const OvalCheck* c : {&onScreen, &inExport}) {
            SCOPED_TRACE(c == &onScreen ? "on the page" : "in the export");
            // The outline found is the bubble's oval, as wide as the block
            // and about 115 high.
            EXPECT_NEAR(c->oval.width(), 240, 2);
            EXPECT_NEAR(c->oval.height(), 114, 6);
            EXPECT_GT(c->text, 200) << "no text drawn";
            EXPECT_TRUE(c->strays.isEmpty()) << c->strays.join(' ').toStdString();
        }
        b->SetVisible(false);
    }
}
