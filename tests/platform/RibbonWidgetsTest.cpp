// The ribbon's widgets driven with real events: the pager's pages and
// groups, the selectors' drop-down lists, the owner-drawn list, rich hints;
// the shared message boxes, Qt's French texts and the lettering fallback.
#include "platform/CustomControl.h"
#include "platform/SysUtils.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ControlWidget.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/LetteringFonts.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Fixture: a shown pager holding three pages, with one group on the first page. It records each
// OnMouseMove call in moves and counts OnChange calls in changes.
struct Ribbon {
    TAdvToolBarPager pager;
    TAdvPage* first = new TAdvPage(QStringLiteral("Polices"));
    TAdvPage* second = new TAdvPage(QStringLiteral("Planche dessin"));
    TAdvPage* third = new TAdvPage(QStringLiteral("Aide"));
    TAdvToolBar* group = new TAdvToolBar(QStringLiteral("Format"));
    // The entries only mark calls; tests read their count.
    std::vector<QString> moves;
    int changes = 0;
    Ribbon() {
        // The group goes on the first page, which the pager shows as active at start.
        first->addToolBar(group);
        for (TAdvPage* p : {first, second, third})
            pager.addPage(p);
        pager.resize(600, 132);
        pager.OnChange = [this] { ++changes; };
        pager.OnMouseMove = [this](Qt::MouseButtons, QPoint) { moves.push_back("move"); };
        // Shown so that tab rectangles, page visibility and group positions are real before the
        // tests click or measure.
        pager.show();
    }
};

TEST(RibbonPager, TabsPickOnlyEnabledPages) {
    Ribbon r;
    // Waits for exposure so that clicks at tab centres reach a laid-out pager.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.pager));
    EXPECT_EQ(r.pager.activePage(), r.first);
    EXPECT_TRUE(r.first->isVisible());
    EXPECT_FALSE(r.second->isVisible());

    // A click on a disabled page's tab is ignored: the active page stays the first and OnChange
    // does not run.
    r.second->setEnabled(false);
    QTest::mouseClick(&r.pager, Qt::LeftButton, {}, r.pager.tabRect(1).center());
    EXPECT_EQ(r.pager.activePage(), r.first);
    EXPECT_EQ(r.changes, 0);

    // Tab 2 is the third page: switching hides the first page, shows the third and runs OnChange
    // once.
    QTest::mouseClick(&r.pager, Qt::LeftButton, {}, r.pager.tabRect(2).center());
    EXPECT_EQ(r.pager.activePage(), r.third);
    EXPECT_TRUE(r.third->isVisible());
    EXPECT_FALSE(r.first->isVisible());
    EXPECT_EQ(r.changes, 1);

    // From code any page may be shown, as the start-up does.
    r.pager.setActivePage(r.second);
    // The second page is still disabled here, yet it becomes active.
    EXPECT_EQ(r.pager.activePage(), r.second);
}

TEST(RibbonPager, HiddenGroupsCloseUpAndMovesOverThePagerAreReported) {
    Ribbon r;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&r.pager));
    // The second group is added after the pager is shown; processEvents lets the layout place it
    // before its x is read.
    auto* other = new TAdvToolBar(QStringLiteral("Clipboard"));
    r.first->addToolBar(other);
    QApplication::processEvents();
    const int before = other->x();
    // Hiding the first group frees its space, so the later group moves left.
    r.group->hide();
    QApplication::processEvents();
    EXPECT_LT(other->x(), before);
    // An empty group is as wide as its caption.
    EXPECT_GE(other->width(), QFontMetrics(other->font()).horizontalAdvance("Clip"));

    // One move is over the pager itself and one over its page; both must reach OnMouseMove, so
    // there are at least two entries.
    QTest::mouseMove(&r.pager, QPoint(300, 10));
    QTest::mouseMove(r.first, QPoint(400, 60));
    EXPECT_GE(r.moves.size(), 2u);
}

// A checkable glow button flips on each click, and its rich hint shows a bold title and a note.
TEST(GlowButton, CheckStyleTogglesAndRichHintShowsTitleAndNote) {
    TAdvGlowButton b;
    b.setText(QStringLiteral("Effacer"));
    b.setCheckable(true);
    b.setOfficeHint(QStringLiteral("Effacer une sélection"), QStringLiteral("Touche DEL"));
    // The plain tooltip is set after the rich hint, yet the checks below expect the hint's title
    // and note in the shown tip.
    b.setToolTip(QStringLiteral("plain"));
    b.resize(80, 76);
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.isChecked());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(b.isChecked());

    // Sends the ToolTip help event directly, as Qt does when the mouse rests, with the same point
    // in local and global coordinates.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), b.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&b, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("<b>Effacer une sélection</b>")));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Touche DEL")));
    // Hidden so that the tip does not stay up into later tests.
    QToolTip::hideText();
}

// A flat glow button on a green parent paints nothing while neither hot nor checked, so the
// parent's green shows through; once checked, a face covers it.
TEST(GlowButton, FlatButtonShowsNoFaceUntilHot) {
    QWidget back;
    auto& b = *new TAdvGlowButton(&back);
    b.setFlat(true);
    b.resize(40, 40);
    QPalette green = back.palette();
    green.setColor(QPalette::Window, QColor(10, 200, 10));
    back.setPalette(green);
    back.setAutoFillBackground(true);
    back.resize(40, 40);
    back.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&back));
    b.setAttribute(Qt::WA_UnderMouse, false); // the mouse of earlier tests
    const QImage plain = back.grab().toImage();
    // (20,5) lies inside the 40 x 40 button near its top.
    EXPECT_EQ(QColor(plain.pixel(20, 5)), QColor(10, 200, 10));
    b.setCheckable(true);
    b.setChecked(true);
    const QImage checked = back.grab().toImage();
    EXPECT_NE(QColor(checked.pixel(20, 5)), QColor(10, 200, 10));
}

TEST(ColorSelector, SwatchAutomaticAndMoreColors) {
    TAdvOfficeColorSelector s;
    // Both the selection and the automatic colour are black, so PickTool(0) below must give black.
    s.SetSelectedColor(clBlack);
    s.AutomaticColor = clBlack;
    std::vector<TColor> picked;
    s.OnSelectColor = [&](TColor c) { picked.push_back(c); };
    s.resize(120, 22);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));

    // A click on the selector opens its popup, which popup() then returns.
    QTest::mouseClick(&s, Qt::LeftButton);
    TSelectorPopup* popup = s.popup();
    ASSERT_NE(popup, nullptr);
    // Two more tools than the 40 swatches checked at the end; tool 0 is the automatic colour, as
    // PickTool(0) shows.
    ASSERT_EQ(popup->tools.size(), 42u);
    // Red, third row, first column: 00BBGGRR.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->tools[17].rect.center());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.back(), TColor(0x0000FF));
    EXPECT_EQ(s.SelectedColor(), TColor(0x0000FF));
    QApplication::processEvents();
    // Picking a colour closes the popup; processEvents lets the close finish before popup() is
    // read.
    EXPECT_EQ(s.popup(), nullptr);

    s.PickTool(0);
    EXPECT_EQ(s.SelectedColor(), clBlack);

    // ExecuteColorDialog stands for the colour dialog: returning true applies the colour it wrote,
    // and returning false leaves the selection as it was.
    s.ExecuteColorDialog = [](TColor& c) {
        c = 0x123456;
        return true;
    };
    s.PickTool(TAdvOfficeColorSelector::kMoreColors);
    EXPECT_EQ(s.SelectedColor(), TColor(0x123456));
    s.ExecuteColorDialog = [](TColor&) { return false; };
    s.PickTool(TAdvOfficeColorSelector::kMoreColors);
    EXPECT_EQ(s.SelectedColor(), TColor(0x123456));
    // Three calls: the swatch, the automatic colour and the accepted dialog; the refused dialog
    // adds none.
    EXPECT_EQ(picked.size(), 3u);

    // Set from code: no handler runs.
    s.SetSelectedColor(clWhite);
    EXPECT_EQ(picked.size(), 3u);
    EXPECT_EQ(TAdvOfficeColorSelector::Swatches().size(), 40u);
}

// A tool selector with four 96 x 128 pictures lays them out two per row and reports the index of
// each pick, staying open between picks.
TEST(ToolSelector, StaysOpenAfterAChoiceAndReportsTheIndex) {
    TAdvOfficeToolSelector s;
    for (int i = 1; i <= 4; ++i) {
        QImage picture(96, 128, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        s.AddTool(QStringLiteral("page%1").arg(i), picture);
    }
    std::vector<int> chosen;
    s.OnSelect = [&](int i) { chosen.push_back(i); };
    s.resize(60, 76);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    // dropDown opens the popup at once and returns it, with no click on the button.
    TSelectorPopup* popup = s.dropDown();
    ASSERT_EQ(popup->tools.size(), 4u);
    // Two per row.
    EXPECT_EQ(popup->tools[1].rect.top(), popup->tools[0].rect.top());
    EXPECT_GT(popup->tools[2].rect.top(), popup->tools[0].rect.top());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->tools[2].rect.center());
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->tools[3].rect.center());
    // Each click runs OnSelect with the tool's index, and the popup stays the same one.
    EXPECT_EQ(chosen, (std::vector<int>{2, 3}));
    EXPECT_EQ(s.popup(), popup);
    // Escape closes the popup; processEvents lets the close finish.
    QTest::keyClick(popup, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(s.popup(), nullptr);
}

// The popup opens on the press of a click; the release, which the popup
// receives over the button, outside itself, must not close it again.
TEST(ToolSelector, TheClickThatOpensThePopupLeavesItOpen) {
    TAdvOfficeToolSelector s;
    for (int i = 1; i <= 4; ++i) {
        QImage picture(96, 128, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        s.AddTool(QStringLiteral("page%1").arg(i), picture);
    }
    std::vector<int> chosen;
    s.OnSelect = [&](int i) { chosen.push_back(i); };
    s.resize(60, 76);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    // The press and the release both happen at this point on the button.
    const QPoint onButton = s.rect().center();
    // The press alone opens the popup.
    QTest::mousePress(&s, Qt::LeftButton, {}, onButton);
    TSelectorPopup* popup = s.popup();
    ASSERT_NE(popup, nullptr);
    // The release goes to the popup, at the same screen point mapped into its coordinates, as a
    // popup holding the mouse receives it.
    QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->mapFromGlobal(s.mapToGlobal(onButton)));
    QApplication::processEvents();
    ASSERT_EQ(s.popup(), popup);
    // A pick after the opening click reports index 1 and leaves the popup open.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->tools[1].rect.center());
    EXPECT_EQ(chosen, (std::vector<int>{1}));
    QApplication::processEvents();
    ASSERT_EQ(s.popup(), popup); // the templates' selector stays open

    // Pressed inside, released outside: closed without a pick.
    QTest::mousePress(popup, Qt::LeftButton, {}, popup->tools[0].rect.center());
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(-10, -10));
    QApplication::processEvents();
    EXPECT_EQ(s.popup(), nullptr);
    EXPECT_EQ(chosen, (std::vector<int>{1}));
}

// The pen-width popup has five tools, indexed from 0. A pick runs OnSelect, but SetSelectedIndex
// from code does not.
TEST(PenWidthSelector, PicksOneToFivePixels) {
    TAdvOfficePenWidthSelector s;
    int chosen = -1;
    s.OnSelect = [&](int i) { chosen = i; };
    s.resize(120, 22);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    TSelectorPopup* popup = s.dropDown();
    ASSERT_EQ(popup->tools.size(), 5u);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->tools[2].rect.center());
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(s.SelectedIndex(), 2);
    s.SetSelectedIndex(4);
    EXPECT_EQ(chosen, 2);
}

// 11 is picked as given. For 13, the selector inserts an item between 12 and 14 and selects it.
// Neither call runs OnChange.
TEST(FontSizeSelector, AddsMissingSizesInOrderWithoutRunningItsHandler) {
    TAdvOfficeFontSizeSelector s(QStringLiteral("Taille"));
    int changes = 0;
    s.OnChange = [&] { ++changes; };
    s.SelectFontSize(11);
    EXPECT_EQ(s.SelectedFontSize(), 11);
    EXPECT_EQ(s.Text(), QStringLiteral("11"));
    s.SelectFontSize(13);
    EXPECT_EQ(s.Text(), QStringLiteral("13"));
    const int at = s.combo()->currentIndex();
    EXPECT_EQ(s.combo()->itemText(at - 1), QStringLiteral("12"));
    EXPECT_EQ(s.combo()->itemText(at + 1), QStringLiteral("14"));
    EXPECT_EQ(changes, 0);
}

// The combo's closed face is drawn through OnDrawItem for the current item, index 1, so the red
// fill shows at (20,15).
TEST(OwnerDrawCombo, DrawsItsFaceAndItemsThroughItsOwner) {
    TOwnerDrawComboBox c;
    c.SetItemHeight(24);
    c.addItems({QStringLiteral("one"), QStringLiteral("two")});
    std::vector<int> drawn;
    c.OnDrawItem = [&](QPainter& p, int index, const QRect& r, bool) {
        drawn.push_back(index);
        p.fillRect(r, Qt::red);
    };
    int changes = 0;
    c.OnChange = [&] { ++changes; };
    // Setting the index from code does not run OnChange.
    c.SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    c.resize(150, 30);
    // grab paints the combo without showing it, which is enough to call OnDrawItem.
    const QImage face = c.grab().toImage();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), 1);
    EXPECT_EQ(QColor(face.pixel(20, 15)), QColor(Qt::red));
    // SetItemHeight sets the height of the drop-down list's rows.
    EXPECT_EQ(c.view()->sizeHintForRow(0), 24);
}

// Reads the box a call shows and answers it with button text.
struct BoxReader {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    explicit BoxReader(const QString& answer) {
        QTimer::singleShot(50, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // When no message box is the active modal widget at that moment, it returns without
            // reading or clicking.
            if (!box) return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                // Button texts carry their mnemonic ampersand, so answers are written as "&Oui".
                if (b->text() == answer) b->click();
            }
        });
    }
};

// The error box takes the display name as its title and shows the Critical icon with one OK
// button. AskYesNo returns true for "&Oui" and false for "&Non".
TEST(MessageBoxes, ErrorsAndQuestionsSpeakFrenchUnderTheProgramTitle) {
    const QString before = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("Pagefolio"));
    {
        BoxReader box(QStringLiteral("OK"));
        ShowErrorMessage(nullptr, QStringLiteral("Le fichier est illisible."));
        EXPECT_EQ(box.title, QStringLiteral("Pagefolio"));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    }
    {
        BoxReader box(QStringLiteral("&Oui"));
        EXPECT_TRUE(AskYesNo(nullptr, QStringLiteral("Enregistrer ?")));
        EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("&Oui"), QStringLiteral("&Non")}));
        EXPECT_EQ(box.icon, QMessageBox::Question);
    }
    {
        BoxReader box(QStringLiteral("&Non"));
        EXPECT_FALSE(AskYesNo(nullptr, QStringLiteral("Enregistrer ?")));
    }
    // Restores the display name so that later tests see the one they started with.
    QApplication::setApplicationDisplayName(before);
}

// A platform control's handler that throws: the error box, titled with the
// program, and the window goes on taking events.
TEST(MessageBoxes, AnErrorLeavingAControlHandlerIsShownAndTheLoopGoesOn) {
    const QString before = QApplication::applicationDisplayName();
    QApplication::setApplicationDisplayName(QStringLiteral("Pagefolio"));
    // Errors thrown from control handlers now go to ShowControlException.
    SetControlExceptionHandler(ShowControlException);
    TCustomControl control;
    int keys = 0;
    control.OnKeyUp = [&](TObject*, uint16_t&, TShiftState) {
        // Only the first key release throws; the second must still arrive, so keys reaches 2.
        if (++keys == 1) throw Exception("Le modèle est introuvable.");
    };
    QWidget* window = ControlWidget(control);
    window->resize(50, 50);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    BoxReader box(QStringLiteral("OK"));
    QTest::keyClick(window, Qt::Key_Delete);
    // Gives the reader's timer time to read the box and click OK.
    QTest::qWait(200);
    EXPECT_EQ(box.title, QStringLiteral("Pagefolio"));
    EXPECT_EQ(box.text, QStringLiteral("Le modèle est introuvable."));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(keys, 2);
    // Removes the handler and the title again so that later tests start as before.
    SetControlExceptionHandler(nullptr);
    QApplication::setApplicationDisplayName(before);
}

TEST(Translations, QtDialogsSpeakFrench) {
    // Returns the installed translator, or nullptr when Qt's French file is not found; the test
    // removes and deletes it at the end.
    QTranslator* french = InstallFrenchTranslations(*qApp);
    ASSERT_NE(french, nullptr) << "Qt's French translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Nom"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    QCoreApplication::removeTranslator(french);
    delete french;
}

TEST(LetteringFonts, MissingLetteringFallsBackToAComicFace) {
    InstallLetteringFonts();
    const QString plain = QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family();
    for (const char* name : {"BadaBoom BB", "Gwibble", "Zud Juice", "Comic Sans Ms"}) {
        const QString used = QFontInfo(QFont(QString::fromUtf8(name))).family();
        EXPECT_TRUE(LetteringSubstitutes(QString::fromUtf8(name)).contains(used))
            << name << " drawn in " << used.toStdString();
        EXPECT_NE(used, plain) << name;
    }
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(),
              QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(LetteringSubstitutes(QStringLiteral("Times New Roman")).isEmpty());
}

// A lettering name must be drawn whole in the face that stands in for it:
// a face lacking the accented letters would draw them in another font, in
// the middle of a word. Checked on the face each name actually resolves to,
// upright and bold, for every letter of Windows-1252 that French writes.
TEST(LetteringFonts, EveryStandInDrawsEveryFrenchLetterItself) {
    InstallLetteringFonts();
    const QString french = QStringLiteral("ÀÂÆÇÈÉÊËÎÏÔŒÙÛÜŸàâæçèéêëîïôœùûüÿ«»");
    QStringList names = LetteringFontNames();
    names << QStringLiteral("Arial") << QStringLiteral("Verdana");
    // Arial and Verdana add two names, so LetteringFontNames must give at least 15.
    ASSERT_GE(names.size(), 17);
    for (const QString& name : names) {
        for (const bool bold : {false, true}) {
            QFont font(name);
            font.setPixelSize(24);
            font.setBold(bold);
            const QString used = QFontInfo(font).family();
            EXPECT_TRUE(LetteringSubstitutes(name).contains(used))
                << name.toStdString() << " drawn in " << used.toStdString();
            // The raw font is the face the font actually resolved to, so supportsCharacter checks
            // that face's own glyphs and no fallback.
            const QRawFont raw = QRawFont::fromFont(font);
            ASSERT_TRUE(raw.isValid()) << name.toStdString();
            QString missing;
            for (const QChar c : french)
                if (!raw.supportsCharacter(c)) missing += c;
            EXPECT_TRUE(missing.isEmpty())
                << name.toStdString() << (bold ? " bold" : "") << " in "
                << raw.familyName().toStdString() << " lacks " << missing.toStdString();
        }
    }
}

// Each lettering name is drawn in the face that comes first among its
// stand-ins, in every style: marker and scrawled lettering in Lobster Two,
// script in Dancing Script, the rest in Comic Neue. Any face of the list
// would draw the letters; only the first draws them as the name means.
TEST(LetteringFonts, EachNameIsDrawnInItsFirstStandIn) {
    InstallLetteringFonts();
    // 16 names, each checked upright, bold, italic and bold italic: 64 checks.
    const std::pair<const char*, const char*> cases[] = {
        {"Char BB", "Lobster Two"},          {"Keelhauled BB", "Lobster Two"},
        {"Spectre Verde BB", "Lobster Two"}, {"Damn Noisy Kids", "Lobster Two"},
        {"Oh Crud BB", "Lobster Two"},       {"Quorvin Script", "Dancing Script"},
        {"Gwibble", "Dancing Script"},       {"BadaBoom BB", "Comic Neue"},
        {"BlamBlam BB", "Comic Neue"},       {"Crashcourse BB", "Comic Neue"},
        {"Geek a byte 2", "Comic Neue"},     {"MaroonedOnMars BB", "Comic Neue"},
        {"PottyMouth BB", "Comic Neue"},     {"SmackAttack BB", "Comic Neue"},
        {"Zud Juice", "Comic Neue"},         {"Comic Sans MS", "Comic Neue"},
    };
    for (const auto& [name, face] : cases) {
        for (const bool bold : {false, true}) {
            for (const bool italic : {false, true}) {
                QFont font(QString::fromUtf8(name));
                font.setPixelSize(24);
                font.setBold(bold);
                font.setItalic(italic);
                // Compared as std::string so that a failure prints both family names.
                EXPECT_EQ(QFontInfo(font).family().toStdString(), face)
                    << name << (bold ? " bold" : "") << (italic ? " italic" : "");
            }
        }
    }
}

// The bold and italic buttons must show on every lettering name: a stand-in
// installed in one style only would draw the same letters whatever they say.
TEST(LetteringFonts, BoldAndItalicShowOnEveryName) {
    InstallLetteringFonts();
    // Draws a French phrase in black on a white 260 x 40 image in the given style; bold and italic
    // must each give pixels that differ from the plain drawing.
    auto drawn = [](const QString& name, bool bold, bool italic) {
        QFont font(name);
        font.setPixelSize(24);
        font.setBold(bold);
        font.setItalic(italic);
        QImage image(260, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(4, 30, QStringLiteral("Noël à l'œuvre"));
        p.end();
        return image;
    };
    for (const QString& name : LetteringFontNames()) {
        const QImage plain = drawn(name, false, false);
        EXPECT_NE(drawn(name, true, false), plain) << name.toStdString() << " bold";
        EXPECT_NE(drawn(name, false, true), plain) << name.toStdString() << " italic";
    }
}

} // namespace
