// The ribbon's pages with their groups and controls, the floating panel of
// the panels and the bottom zoom bar, as the form lays them out.
#include "comic_editor/RibbonArt.h"
#include "comic_editor/Unit1.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"
#include "platform/widgets/RibbonPager.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Pictures for the PictureOnly and Large faces and for the page-layout selectors are 32 pixels
// square; the Small face and the selector pictures use 16.
constexpr int kLargePicture = 32;
constexpr int kSmallPicture = 16;

// Chooses how glow() sizes a button: picture only in a 46×46 square, a tall 76-pixel button with
// the picture above its caption, or a 22-pixel-high row button.
enum class TFace { PictureOnly, Large, Small };

// Builds a flat ribbon button with its object name, caption and tooltip, then sizes it by face. An
// empty hint leaves the tooltip empty.
TAdvGlowButton* glow(const char* name, const QString& caption, TRibbonArt art, TFace face,
                     const QString& hint = {}) {
    auto* b = new TAdvGlowButton;
    b->setObjectName(QString::fromUtf8(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setFlat(true);
    // Ribbon buttons are worked with the mouse; the keyboard stays on the page.
    b->setFocusPolicy(Qt::NoFocus);
    // The picture and caption are set before this switch, so the Large case's sizeHint() already
    // counts the caption's width.
    switch (face) {
    case TFace::PictureOnly:
        b->setPicture(RibbonPicture(art, kLargePicture));
        b->setShowCaption(false);
        b->setGlyphLayout(blGlyphTop);
        b->setMargin(6);
        b->setFixedSize(46, 46);
        break;
    case TFace::Large:
        b->setPicture(RibbonPicture(art, kLargePicture));
        b->setGlyphLayout(blGlyphTop);
        b->setMargin(4);
        // The width is at least 56 and otherwise follows the caption: a sizeHint width of 70 gives
        // 70×76, one of 40 gives 56×76.
        b->setFixedSize(std::max(56, b->sizeHint().width()), 76);
        break;
    case TFace::Small:
        b->setPicture(RibbonPicture(art, kSmallPicture));
        b->setMargin(3);
        b->setFixedHeight(22);
        // A Small button is narrowed to a 24-pixel square only when it has no caption or hides it.
        // Otherwise its width stays free so the caption fits beside the picture.
        if (caption.isEmpty() || !b->showCaption()) b->setFixedWidth(24);
        break;
    }
    return b;
}

// A small square button showing only its picture; the caption serves as hint.
TAdvGlowButton* tool(const char* name, TRibbonArt art, const QString& hint) {
    // The hint is passed as the caption too, so the button still carries text while only its
    // picture shows.
    TAdvGlowButton* b = glow(name, hint, art, TFace::Small, hint);
    b->setShowCaption(false);
    b->setGlyphLayout(blGlyphTop);
    // Set again here because glow() narrows a captioned Small button only if the caption was
    // already hidden when it checked.
    b->setFixedWidth(24);
    return b;
}

TAdvToolBar* group(const char* name, const QString& caption) {
    auto* g = new TAdvToolBar(caption);
    g->setObjectName(QString::fromUtf8(name));
    return g;
}

TAdvPage* page(const char* name, const QString& caption) {
    auto* p = new TAdvPage(caption);
    p->setObjectName(QString::fromUtf8(name));
    return p;
}

// Makes each button checkable and puts them in one exclusive group, so checking one unchecks the
// others, and clicking the checked one does not uncheck it. The group is a child of owner, so it
// lives as long as the owner even when the returned pointer is dropped.
QButtonGroup* radioGroup(QObject* owner, std::initializer_list<TAdvGlowButton*> buttons) {
    auto* g = new QButtonGroup(owner);
    g->setExclusive(true);
    for (TAdvGlowButton* b : buttons) {
        b->setCheckable(true);
        g->addButton(b);
    }
    return g;
}

// The floating panel keeps its right-hand buttons on its right edge and
// stretches its slider, as anchors would.
class TInfoPanel : public QFrame {
public:
    // Only resizeEvent() places the anchored children. Until slider and rightAnchored are filled,
    // a resize moves nothing.
    explicit TInfoPanel(QWidget* parent) : QFrame(parent) {}
    // Widened or narrowed by the same amount as the panel.
    QWidget* slider = nullptr;
    // Kept at the same distance from the right edge; their order must match the lefts table in
    // resizeEvent().
    std::vector<QWidget*> rightAnchored;

protected:
    // Moves the anchored widgets by how far the panel's width differs from 433, the width
    // buildPanelInfo() gives it. At width 533 the shift is 100: the buttons go to x 433, 457, 481
    // and 508, and the slider becomes 357 wide. At the locked width of 40 the shift is -393: the
    // buttons move left of the panel and the slider clamps to 0.
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        const int shift = width() - 433;
        // The left edges the four buttons are placed at in buildPanelInfo(); a change to those
        // positions must be made here too.
        static const int lefts[] = {333, 357, 381, 408};
        // Only the first four anchored widgets move, as the table holds only four positions.
        for (size_t i = 0; i < rightAnchored.size() && i < 4; ++i)
            rightAnchored[i]->move(lefts[i] + shift, rightAnchored[i]->y());
        // 257 is the slider's width at 433; the max keeps a very narrow panel from giving a
        // negative width.
        if (slider) slider->resize(std::max(0, 257 + shift), slider->height());
    }
};
} // namespace

// Creates the pager and every page first, because each build function below adds its groups to
// these page pointers.
void TForm1::buildRibbon() {
    AdvToolBarPager1 = new TAdvToolBarPager(this);
    AdvToolBarPager1->setObjectName(QStringLiteral("AdvToolBarPager1"));
    // The pager's caption comes from the same kPagefolioWebName constant rather than from a string
    // written here.
    AdvToolBarPager1->setCaption(QString::fromUtf8(kPagefolioWebName));
    pageFonts = page("pageFonts", QStringLiteral("Polices"));
    pageParlees = page("pageParlees", QStringLiteral("Bulles parlées"));
    pageLegende = page("pageLegende", QStringLiteral("Bulles légende"));
    pagePensees = page("pagePensees", QStringLiteral("Bulles pensées"));
    pageActions = page("pageActions", QStringLiteral("Bulles actions"));
    pageSOns = page("pageSOns", QStringLiteral("Bulles sons"));
    pageComics = page("pageComics", QStringLiteral("Planche dessin"));
    pagePropriete = page("pagePropriete", QStringLiteral("Propriete page"));
    pageAide = page("pageAide", QStringLiteral("Aide"));
    // Each build function fills the pages it names; buildGalleries() only adds one group to each
    // bubble page.
    buildPolices();
    buildGalleries();
    buildPlancheDessin();
    buildProprietePage();
    buildAide();
    // The pages are added in this order, which is the order their tabs show.
    for (TAdvPage* p : {pageFonts, pageParlees, pageLegende, pagePensees, pageActions, pageSOns,
                        pageComics, pagePropriete, pageAide})
        AdvToolBarPager1->addPage(p);
}

// Fills the "Polices" page with four groups: open/new, save/export, clipboard, and the text format
// controls with the delete and edit buttons.
void TForm1::buildPolices() {
    openToolbar = group("openToolbar", QStringLiteral("open/new"));
    AdvGlowButton17 = glow("AdvGlowButton17", QStringLiteral("New"), TRibbonArt::New,
                           TFace::PictureOnly, QStringLiteral("New comics"));
    AdvGlowButton16 = glow("AdvGlowButton16", QStringLiteral("open"), TRibbonArt::Open,
                           TFace::PictureOnly, QStringLiteral("Open comics"));
    openToolbar->addLarge(AdvGlowButton17);
    openToolbar->addLarge(AdvGlowButton16);

    exportToolbar = group("exportToolbar", QStringLiteral("save/export"));
    AdvGlowButton15 = glow("AdvGlowButton15", QStringLiteral("Save"), TRibbonArt::Save,
                           TFace::PictureOnly, QStringLiteral("Save comics"));
    // The empty caption does not matter, as a PictureOnly face hides it; the office hint below
    // gives the title and the longer help text.
    btnExport = glow("btnExport", QString(), TRibbonArt::Export, TFace::PictureOnly,
                     QStringLiteral("Export image"));
    btnExport->setOfficeHint(QStringLiteral("Exporter image"),
                             QStringLiteral("Cliquez ici pour exporter votre planche sous format "
                                            "d'image"));
    exportToolbar->addLarge(AdvGlowButton15);
    exportToolbar->addLarge(btnExport);

    panelClipBoard = group("panelClipBoard", QStringLiteral("Clipboard"));
    AdvGlowButton1 = glow("AdvGlowButton1", QStringLiteral("Paste"), TRibbonArt::Paste,
                          TFace::PictureOnly, QStringLiteral("Paste"));
    // Copy and Cut sit in one column beside the large Paste button.
    AdvGlowButton13 = tool("AdvGlowButton13", TRibbonArt::Copy, QStringLiteral("Copy"));
    AdvGlowButton14 = tool("AdvGlowButton14", TRibbonArt::Cut, QStringLiteral("Cut"));
    panelClipBoard->addLarge(AdvGlowButton1);
    panelClipBoard->addColumn({AdvGlowButton13, AdvGlowButton14});

    formatpanel = group("formatpanel", QStringLiteral("Format"));
    FontCombo = new TOwnerDrawComboBox;
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    FontCombo->SetItemHeight(24);
    FontCombo->setMinimumWidth(190);
    FontCombo->setMaxVisibleItems(12);
    fontsizeCombo = new TAdvOfficeFontSizeSelector(QStringLiteral("Taille"));
    fontsizeCombo->setObjectName(QStringLiteral("fontsizeCombo"));
    fontColorSelector = new TAdvOfficeColorSelector;
    fontColorSelector->setObjectName(QStringLiteral("fontColorSelector"));
    fontColorSelector->setPicture(RibbonPicture(TRibbonArt::FontColor, kSmallPicture));
    fontColorSelector->setToolTip(QStringLiteral("Set background color"));
    fontColorSelector->SetSelectedColor(clBlack);
    fontColorSelector->setFixedHeight(22);

    boldButton = tool("boldButton", TRibbonArt::Bold, QStringLiteral("Gras"));
    italicButton = tool("italicButton", TRibbonArt::Italic, QStringLiteral("Italique"));
    underlineButton = tool("underlineButton", TRibbonArt::Underline, QStringLiteral("Souligné"));
    // Bold, italic and underline toggle independently, unlike the alignment buttons, which are
    // grouped below.
    for (TAdvGlowButton* b : {boldButton, italicButton, underlineButton})
        b->setCheckable(true);
    txtAlignLeftBtn =
        tool("txtAlignLeftBtn", TRibbonArt::TextLeft, QStringLiteral("Aligné à gauche"));
    txtAlignMiddleBtn = tool("txtAlignMiddleBtn", TRibbonArt::TextCenter, QStringLiteral("Centré"));
    txtAlignRightBtn =
        tool("txtAlignRightBtn", TRibbonArt::TextRight, QStringLiteral("Aligné à droite"));
    alignTop = tool("alignTop", TRibbonArt::AlignTop, QStringLiteral("En haut"));
    alignMiddle = tool("alignMiddle", TRibbonArt::AlignMiddle, QStringLiteral("Au milieu"));
    alignDown = tool("alignDown", TRibbonArt::AlignBottom, QStringLiteral("En bas"));
    // One group for vertical placement and one for horizontal text alignment, so at most one
    // button in each row is down.
    radioGroup(this, {alignTop, alignMiddle, alignDown});
    radioGroup(this, {txtAlignLeftBtn, txtAlignMiddleBtn, txtAlignRightBtn});
    // Checked after grouping, so each group starts with its middle button down.
    alignMiddle->setChecked(true);
    txtAlignMiddleBtn->setChecked(true);

    // Checkable, so it can stay shown as pressed.
    btnDelete = glow("btnDelete", QStringLiteral("Effacer"), TRibbonArt::Delete, TFace::Large);
    btnDelete->setCheckable(true);
    btnDelete->setOfficeHint(QStringLiteral("Effacer une sélection"),
                             QStringLiteral("Vous pouvez également utiliser la touche DEL pour "
                                            "effacer une sélection"));
    btneditText = glow("btneditText", QStringLiteral("Editer texte"), TRibbonArt::EditText,
                       TFace::Large, QStringLiteral("double cliquez sur la bulle pour l'éditer"));
    btneditText->setCheckable(true);
    // Starts disabled; this function never enables it.
    btneditText->setEnabled(false);

    // Each call makes a new 6-pixel gap widget, because a widget can sit in only one place in a
    // row.
    auto spacer = []() -> QWidget* {
        auto* s = new QWidget;
        s->setFixedWidth(6);
        return s;
    };
    // Three rows: the font list, then size and colour, then style, horizontal alignment and
    // vertical placement separated by the gaps.
    formatpanel->addRows(
        {FontCombo, formatpanel->makeRow({fontsizeCombo, fontColorSelector}),
         formatpanel->makeRow({boldButton, italicButton, underlineButton, spacer(), txtAlignLeftBtn,
                               txtAlignMiddleBtn, txtAlignRightBtn, spacer(), alignTop, alignMiddle,
                               alignDown})});
    formatpanel->addLarge(btnDelete);
    formatpanel->addLarge(btneditText);

    for (TAdvToolBar* g : {openToolbar, exportToolbar, panelClipBoard, formatpanel})
        pageFonts->addToolBar(g);
}

// Each bubble page gets one captioned group. Nothing is put into the groups here.
void TForm1::buildGalleries() {
    AdvToolBar11 = group("AdvToolBar11", QStringLiteral("Untitled"));
    AdvToolBar4 = group("AdvToolBar4", QStringLiteral("Bulle légende"));
    AdvToolBar9 = group("AdvToolBar9", QStringLiteral("pensées"));
    AdvToolBar8 = group("AdvToolBar8", QStringLiteral("Actions"));
    AdvToolBar7 = group("AdvToolBar7", QStringLiteral("Bulles sons"));
    pageParlees->addToolBar(AdvToolBar11);
    pageLegende->addToolBar(AdvToolBar4);
    pagePensees->addToolBar(AdvToolBar9);
    pageActions->addToolBar(AdvToolBar8);
    pageSOns->addToolBar(AdvToolBar7);
}

void TForm1::buildPlancheDessin() {
    AdvToolBar1 = group("AdvToolBar1", QStringLiteral("Planche dessin"));
    // The member pointers and the names are parallel tables, both read at index n - 1 below.
    TAdvOfficeToolSelector** selectors[] = {&AdvOfficeToolSelector11, &AdvOfficeToolSelector1,
                                            &AdvOfficeToolSelector2,  &AdvOfficeToolSelector3,
                                            &AdvOfficeToolSelector4,  &AdvOfficeToolSelector5,
                                            &AdvOfficeToolSelector6};
    static const char* const names[] = {"AdvOfficeToolSelector11", "AdvOfficeToolSelector1",
                                        "AdvOfficeToolSelector2",  "AdvOfficeToolSelector3",
                                        "AdvOfficeToolSelector4",  "AdvOfficeToolSelector5",
                                        "AdvOfficeToolSelector6"};
    // One selector per layout of 1 to 7 images; each sets its member through the table, so the
    // loop keeps the right member for each layout.
    for (int n = 1; n <= 7; ++n) {
        auto* s = new TAdvOfficeToolSelector;
        s->setObjectName(QString::fromUtf8(names[n - 1]));
        // Only one image takes the singular caption; n = 3 gives "3 images".
        s->setCaption(n == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(n));
        s->setPicture(PageLayoutPicture(n, kLargePicture));
        s->setLargeFace(true);
        s->setFixedSize(58, 76);
        // Each selector offers four variants, page1 to page4, each a 96×128 thumbnail of layout n.
        // For n = 3 every variant comes from PageLayoutThumbnail(3, ...).
        for (int m = 1; m <= 4; ++m)
            s->AddTool(QStringLiteral("page%1").arg(m), PageLayoutThumbnail(n, QSize(96, 128)));
        *selectors[n - 1] = s;
        AdvToolBar1->addLarge(s);
    }
    // This button's handler shows a hint and then applies the page-edit state as btnEditPage shows
    // it.
    AdvGlowButton4 = glow("AdvGlowButton4", QStringLiteral("Plus d'images..."),
                          TRibbonArt::MoreImages, TFace::Large);
    AdvToolBar1->addLarge(AdvGlowButton4);

    AdvToolBar12 = group("AdvToolBar12", QStringLiteral("Edition page"));
    btnEditPage = glow("btnEditPage", QStringLiteral("Cliquez ici pour editer la page"),
                       TRibbonArt::EditPage, TFace::Large);
    // A toggle whose checked state is read as "page-edit mode on". It starts disabled; nothing in
    // this function enables it.
    btnEditPage->setCheckable(true);
    btnEditPage->setFixedWidth(96);
    btnEditPage->setEnabled(false);
    // Holds the add and delete panel buttons; btnEditPageClick() shows it only while btnEditPage
    // is checked.
    VignettesContainer = new QWidget;
    VignettesContainer->setObjectName(QStringLiteral("VignettesContainer"));
    btnAjouterVignette = glow("btnAjouterVignette", QStringLiteral("ajouter vignette"),
                              TRibbonArt::AddPanel, TFace::Small);
    btnSupprimerVignette = glow("btnSupprimerVignette", QStringLiteral("effacer vignette"),
                                TRibbonArt::RemovePanel, TFace::Small);
    auto* column = new QVBoxLayout(VignettesContainer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(btnAjouterVignette);
    column->addWidget(btnSupprimerVignette);
    // The stretch keeps both small buttons at the top of the tall group.
    column->addStretch(1);
    AdvToolBar12->addLarge(btnEditPage);
    AdvToolBar12->addColumn({VignettesContainer});

    pageComics->addToolBar(AdvToolBar1);
    pageComics->addToolBar(AdvToolBar12);
}

void TForm1::buildProprietePage() {
    // Builds a 22-pixel-high colour selector with a small picture and a starting colour.
    auto selector = [](const char* name, const QString& caption, TRibbonArt art, TColor colour) {
        auto* s = new TAdvOfficeColorSelector;
        s->setObjectName(QString::fromUtf8(name));
        s->setCaption(caption);
        s->setPicture(RibbonPicture(art, kSmallPicture));
        s->SetSelectedColor(colour);
        s->setFixedHeight(22);
        return s;
    };
    // Builds a 22-pixel-high pen-width selector with a small picture; it sets no starting width.
    auto widthSelector = [](const char* name, const QString& caption, TRibbonArt art) {
        auto* s = new TAdvOfficePenWidthSelector;
        s->setObjectName(QString::fromUtf8(name));
        s->setCaption(caption);
        s->setPicture(RibbonPicture(art, kSmallPicture));
        s->setFixedHeight(22);
        return s;
    };

    AdvToolBar10 = group("AdvToolBar10", QStringLiteral("Propriété page"));
    backgroundColor1 = selector("backgroundColor1", QStringLiteral("Gradient début"),
                                TRibbonArt::GradientStart, clWhite);
    backgroundColor2 = selector("backgroundColor2", QStringLiteral("Gradient fin"),
                                TRibbonArt::GradientEnd, TColor(16769962));
    // The two background buttons are made narrower than the Large face's width, so their captions
    // wrap to the 80-pixel width.
    AdvGlowButton31 = glow("AdvGlowButton31", QStringLiteral("Choisir image de fond"),
                           TRibbonArt::BackgroundPicture, TFace::Large);
    AdvGlowButton31->setFixedWidth(80);
    AdvGlowButton36 =
        glow("AdvGlowButton36", QStringLiteral("Effacer image de fond"),
             TRibbonArt::ClearBackground, TFace::Large, QStringLiteral("delete backround picture"));
    AdvGlowButton36->setFixedWidth(80);
    AdvToolBar10->addColumn({backgroundColor1, backgroundColor2});
    AdvToolBar10->addLarge(AdvGlowButton31);
    AdvToolBar10->addLarge(AdvGlowButton36);

    AdvToolBar6 = group("AdvToolBar6", QStringLiteral("Bordures et ombres"));
    borderColor = selector("borderColor", QStringLiteral("Couleur bordure"),
                           TRibbonArt::BorderColor, clBlack);
    borderWidth =
        widthSelector("borderWidth", QStringLiteral("Largeur bordure"), TRibbonArt::BorderWidth);
    shadowCheckbox = new TAdvOfficeCheckBox(QStringLiteral("Ombre potrée"));
    shadowCheckbox->setObjectName(QStringLiteral("shadowCheckbox"));
    // Groups the shadow colour, offset and transparency controls so they stack in a second column.
    shadowContainer = new QWidget;
    shadowContainer->setObjectName(QStringLiteral("shadowContainer"));
    shadowColor =
        selector("shadowColor", QStringLiteral("Couleur ombre"), TRibbonArt::ShadowColor, clBlack);
    shadowWidth =
        widthSelector("shadowWidth", QStringLiteral("Décalage ombre"), TRibbonArt::ShadowWidth);
    transparenceCombo = new TAdvOfficeComboBox(QStringLiteral("Transparence"));
    transparenceCombo->setObjectName(QStringLiteral("transparenceCombo"));
    // Adds 11 items, "0%" to "100%" in steps of ten.
    for (int percent = 0; percent <= 100; percent += 10)
        transparenceCombo->combo()->addItem(QStringLiteral("%1%").arg(percent));
    // Index 5 is the sixth item, "50%".
    transparenceCombo->SetItemIndex(5);
    auto* shadowColumn = new QVBoxLayout(shadowContainer);
    shadowColumn->setContentsMargins(0, 0, 0, 0);
    shadowColumn->setSpacing(2);
    shadowColumn->addWidget(shadowColor, 0, Qt::AlignLeft);
    shadowColumn->addWidget(shadowWidth, 0, Qt::AlignLeft);
    shadowColumn->addWidget(transparenceCombo, 0, Qt::AlignLeft);
    // Border colour, border width and the shadow check box form the first column.
    AdvToolBar6->addColumn({borderColor, borderWidth, shadowCheckbox});
    AdvToolBar6->addColumn({shadowContainer});

    pagePropriete->addToolBar(AdvToolBar10);
    pagePropriete->addToolBar(AdvToolBar6);
}

// One group with the button that opens the web site through AdvGlowButton5Click().
void TForm1::buildAide() {
    AdvToolBar13 = group("AdvToolBar13", QStringLiteral("Site web"));
    AdvGlowButton5 =
        glow("AdvGlowButton5", QStringLiteral("Visitez site web"), TRibbonArt::Web, TFace::Large);
    AdvGlowButton5->setFixedWidth(72);
    AdvToolBar13->addLarge(AdvGlowButton5);
    pageAide->addToolBar(AdvToolBar13);
}

// Builds the floating info panel at 433×25, the size TInfoPanel measures its shifts from. It
// starts hidden, and the panel-hover code later shows it over a panel and reparents it onto the
// canvas window.
void TForm1::buildPanelInfo() {
    auto* info = new TInfoPanel(this);
    panelInfo = info;
    panelInfo->setObjectName(QStringLiteral("panelInfo"));
    panelInfo->setFrameShape(QFrame::StyledPanel);
    panelInfo->setAutoFillBackground(true);
    panelInfo->setGeometry(0, 0, 433, 25);
    // Reparents a button onto the info panel at a fixed position, since the panel has no layout
    // and its children are placed by hand.
    auto place = [info](TAdvGlowButton* b, QRect r) {
        b->setParent(info);
        b->setGeometry(r);
        b->setMargin(2);
        return b;
    };
    lockPicture = new TAdvGlowButton;
    lockPicture->setObjectName(QStringLiteral("lockPicture"));
    lockPicture->setCheckable(true);
    lockPicture->setToolTip(QStringLiteral("lock background"));
    // The lock button stays at the left edge whatever the width, so it still shows when a locked
    // panel narrows the info panel to 40 pixels.
    place(lockPicture, QRect(3, 2, 24, 22));
    butonLoadPicture = new TAdvGlowButton;
    butonLoadPicture->setObjectName(QStringLiteral("butonLoadPicture"));
    butonLoadPicture->setText(QStringLiteral("Image..."));
    place(butonLoadPicture, QRect(28, 2, 53, 21));
    auto* slider = new QSlider(Qt::Horizontal, info);
    slider->setObjectName(QStringLiteral("zoomBackground"));
    // Its range 10 to 400 is the same as the clamp placePanelInfo() applies to a panel's scale
    // before showing it here.
    slider->setRange(10, 400);
    slider->setValue(100);
    slider->setGeometry(80, 4, 257, 17);
    zoomBackground = slider;
    info->slider = slider;
    rectShapeBtn = new TAdvGlowButton;
    roundShapeBtn = new TAdvGlowButton;
    OvalShapeBtn = new TAdvGlowButton;
    btnMoreOptions = new TAdvGlowButton;
    rectShapeBtn->setObjectName(QStringLiteral("rectShapeBtn"));
    roundShapeBtn->setObjectName(QStringLiteral("roundShapeBtn"));
    OvalShapeBtn->setObjectName(QStringLiteral("OvalShapeBtn"));
    btnMoreOptions->setObjectName(QStringLiteral("btnMoreOptions"));
    btnMoreOptions->setText(QStringLiteral("..."));
    // These x positions must equal TInfoPanel's lefts table, or resizing would shift the buttons
    // by the wrong amount.
    place(rectShapeBtn, QRect(333, 2, 23, 22));
    place(roundShapeBtn, QRect(357, 2, 23, 22));
    place(OvalShapeBtn, QRect(381, 2, 28, 22));
    place(btnMoreOptions, QRect(408, 2, 22, 22));
    // Same order as the lefts table: rectangle, round, oval, then "...".
    info->rightAnchored = {rectShapeBtn, roundShapeBtn, OvalShapeBtn, btnMoreOptions};
    // Stays hidden until the mouse rests over an unselected panel.
    panelInfo->hide();
}

// Builds the 22-pixel zoom bar with three fixed-size preset buttons and a slider, all pushed to
// the right edge.
void TForm1::buildBottomBar() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(22);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(0xD3, 0xE2, 0xF6));
    Panel1->setPalette(pal);
    auto zoomButton = [this](const char* name, const QString& caption) {
        auto* b = new TAdvGlowButton(Panel1);
        b->setObjectName(QString::fromUtf8(name));
        b->setText(caption);
        b->setMargin(2);
        b->setFlat(true);
        b->setFixedSize(44, 20);
        return b;
    };
    zoom50 = zoomButton("zoom50", QStringLiteral("50%"));
    zoom100 = zoomButton("zoom100", QStringLiteral("100%"));
    zoom200 = zoomButton("zoom200", QStringLiteral("200%"));
    zoomGlobal = new QSlider(Qt::Horizontal, Panel1);
    zoomGlobal->setObjectName(QStringLiteral("zoomGlobal"));
    // The global zoom runs from 30 to 500 and starts at 100.
    zoomGlobal->setRange(30, 500);
    zoomGlobal->setValue(100);
    // An interval is set, but NoTicks on the next line means no tick marks are drawn.
    zoomGlobal->setTickInterval(50);
    zoomGlobal->setTickPosition(QSlider::NoTicks);
    zoomGlobal->setToolTip(QStringLiteral("zoom"));
    zoomGlobal->setFixedWidth(180);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 1, 8, 1);
    row->setSpacing(2);
    // The leading stretch takes all spare width, so the buttons and slider sit against the bar's
    // right margin.
    row->addStretch(1);
    row->addWidget(zoom50);
    row->addWidget(zoom100);
    row->addWidget(zoom200);
    row->addSpacing(6);
    row->addWidget(zoomGlobal);
}
