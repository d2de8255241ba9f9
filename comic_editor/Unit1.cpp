#include "comic_editor/Unit1.h"

#include "comic_editor/RibbonArt.h"
#include "diagram/Diagram.h"
#include "diagram/DiagramActns.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/ControlWidget.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/LetteringFonts.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr QSize kDesignSize(868, 760);
constexpr int kPagerHeight = 132;

// The 18 fonts the format list offers, in order.
const char* const kFontNames[] = {
    "BadaBoom BB",     "BlamBlam BB",   "Quorvin Script", "Char BB",          "Crashcourse BB",
    "Damn Noisy Kids", "Geek a byte 2", "Gwibble",        "Keelhauled BB",    "MaroonedOnMars BB",
    "Oh Crud BB",      "PottyMouth BB", "SmackAttack BB", "Spectre Verde BB", "Zud Juice",
    "Arial",           "Verdana",       "Comic Sans Ms"};
} // namespace

TForm1::TForm1(const std::string& installFolder, QWidget* parent)
    : QWidget(parent), session_(std::make_unique<TEditorSession>(installFolder)) {
    InstallLetteringFonts();
    setWindowTitle(QString::fromUtf8(kPagefolioTitle));
    setWindowIcon(QIcon(QPixmap::fromImage(RibbonPicture(TRibbonArt::AppIcon, 64))));
    QFont shellFont(QStringLiteral("DejaVu Sans"));
    shellFont.setPixelSize(11);
    setFont(shellFont);

    Diagram1 = &session_->Diagram();
    Diagram1Window = ControlWidget(*Diagram1);

    buildRibbon();
    buildBottomBar();
    buildPanelInfo();
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 55, 55);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    AdvToolBarPager1->setFixedHeight(kPagerHeight);
    column->addWidget(AdvToolBarPager1);
    Diagram1Window->setParent(this);
    column->addWidget(Diagram1Window, 1);
    column->addWidget(Panel1);
    setUpDiagram1();

    ShowInformation = [this](const QString& text) { ShowMessage(this, text); };
    OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

    wire();
    resize(kDesignSize);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormCreate();
    // The empty page as the window starts is nothing to keep.
    markPageSaved();
}

TForm1::~TForm1() {
    // The canvas's window is the canvas's own: take it out of the form
    // before the form deletes its children, then let the session free the
    // page and the canvas with it.
    session_->Reset();
    if (Diagram1Window) Diagram1Window->setParent(nullptr);
    session_.reset();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!mayDiscardPage()) {
        event->ignore();
        return;
    }
    session_->Reset();
    QWidget::closeEvent(event);
}

void TForm1::FormCreate() {
    Diagram1->SnapGrid()->SetActive(false);
    Diagram1->SnapGrid()->SetVisible(false);
    shadowContainer->setVisible(shadowCheckbox->isChecked());
    // The canvas always presents itself from its back buffer; the flag is
    // kept for what documents and tests read.
    Diagram1->SetDoubleBuffered(true);

    FontCombo->clear();
    for (const char* name : kFontNames)
        FontCombo->addItem(QString::fromUtf8(name));
    FontCombo->SetItemIndex(0);
    setCurrentTextFont(FontCombo->itemText(0));

    fontsizeCombo->SelectFontSize(11);

    pageParlees->setEnabled(false);
    pageFonts->setEnabled(false);
    AdvToolBarPager1->setActivePage(pageFonts);
    disablePages();
    pageComics->setEnabled(true);
    VignettesContainer->hide();
}

void TForm1::enablePages() {
    for (int i = 0; i < AdvToolBarPager1->pageCount(); ++i)
        AdvToolBarPager1->page(i)->setEnabled(true);
    panelClipBoard->show();
    formatpanel->show();
    pageComics->setEnabled(true);
}

void TForm1::disablePages() {
    for (int i = 0; i < AdvToolBarPager1->pageCount(); ++i)
        AdvToolBarPager1->page(i)->setEnabled(false);
    pageAide->setEnabled(true);
    pageFonts->setEnabled(true);
    panelClipBoard->hide();
    formatpanel->hide();
    pageComics->setEnabled(true);
}

void TForm1::switchToPage(TAdvPage* page) {
    // Before a template or a document is loaded most pages are disabled; the
    // ribbon stays where it is rather than showing a page that cannot be used.
    if (page->isEnabled()) AdvToolBarPager1->setActivePage(page);
}

void TForm1::wire() {
    wireCanvas();
    wireTemplates();
    wirePanels();
    wireBubbles();
    wireFormat();
    wireStyling();
    wireFiles();
    bindCanvasActions();
    QObject::connect(btnDelete, &QAbstractButton::clicked, this, [this] { btnDeleteClick(); });
    QObject::connect(AdvGlowButton4, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton4Click(); });
    QObject::connect(AdvGlowButton5, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton5Click(); });
    FontCombo->OnDrawItem = [this](QPainter& p, int index, const QRect& rect, bool selected) {
        FontComboDrawItem(p, index, rect, selected);
    };
}
