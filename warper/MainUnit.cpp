// The window's layout: menus, the tool bar of picture buttons, the column of
// tool and brush settings, and the image view.
#include "warper/MainUnit.h"

#include "platform/widgets/Dialogs.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "platform/widgets/PaintBox32.h"
#include "platform/widgets/PngSpeedButton.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLockFile>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <new>

namespace {
// The fixed width of the left column of settings panels.
constexpr int kColumnWidth = 141;

// Loads from the Qt resource folder :/warper/. The names used here (open, save, reset, undo, web,
// icon) are those of the pictures the art tool writes.
QIcon picture(const char* name) {
    return QIcon(QStringLiteral(":/warper/") + QString::fromUtf8(name) + QStringLiteral(".png"));
}

TGaugeBar* gauge(QWidget* parent, int min, int max, int position) {
    auto* g = new TGaugeBar(parent);
    g->setRange(min, max);
    g->setValue(position);
    // The page step is a tenth of the range, at least 1: 0..100 steps by 10, 5..500 by 49, and any
    // range under 10 steps by 1.
    g->setPageStep(std::max(1, (max - min) / 10));
    return g;
}

// A panel of the left column: a grey header in white bold type over its
// content.
QWidget* panel(QWidget* parent, const QString& title, QVBoxLayout*& content) {
    // The object names columnPanel and panelHeader are what kStyle's selectors match. The caller
    // receives the body's layout through content and fills it.
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("columnPanel"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QLabel(title, box);
    header->setObjectName(QStringLiteral("panelHeader"));
    header->setFixedHeight(20);
    header->setContentsMargins(6, 0, 0, 0);
    outer->addWidget(header);
    auto* body = new QWidget(box);
    content = new QVBoxLayout(body);
    content->setContentsMargins(4, 5, 4, 6);
    content->setSpacing(3);
    outer->addWidget(body);
    return box;
}

QLabel* caption(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("gaugeCaption"));
    return l;
}

// Every rule selects by object name. The sheet is set on both the central widget and the tool bar,
// because the bar is not a child of the central widget.
const char* kStyle = R"(
QWidget#leftColumn { background: #ECEEF1; border-right: 1px solid #B8BDC6; }
QWidget#columnPanel { background: #F7F8FA; border: 1px solid #C3C8D0; border-radius: 3px; }
QLabel#panelHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #8E949C,
    stop:1 #6D737B); color: white; font-weight: bold; border-top-left-radius: 3px;
    border-top-right-radius: 3px; }
QLabel#gaugeCaption { color: #2B2F36; }
QGroupBox#ToolGroup { border: 1px solid #C3C8D0; border-radius: 3px; margin-top: 2px;
    padding: 4px 2px 2px 4px; background: white; }
QToolBar#ToolBar1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FDFDFE,
    stop:1 #E6E9EE); border-bottom: 1px solid #B8BDC6; spacing: 2px; padding: 2px 4px; }
QToolBar#ToolBar1::separator { background: #C3C8D0; width: 1px; margin: 18px 10px; }
QPushButton#resetBtn { color: black; border: 1px solid #805600; border-radius: 3px;
    padding: 2px 4px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #FFECC6, stop:0.5 #FFBE37, stop:0.51 #E89C00, stop:1 #FFE7B9); }
QPushButton#resetBtn:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
    stop:0 #FFE7B3, stop:0.5 #F0A300, stop:0.51 #D28E00, stop:1 #FFDA95); }
QPushButton#resetBtn:pressed { border-color: #A67000; background: qlineargradient(x1:0, y1:0,
    x2:0, y2:1, stop:0 #FFBA2B, stop:0.5 #FFD277, stop:0.51 #FFD98A, stop:1 #B77700); }
QPushButton#resetBtn:focus { outline: none; border-color: #FF8040; }
QPushButton#resetBtn:disabled { background: #EEEEEE; color: gray; border-color: #BBBBBB; }
)";
} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QString::fromUtf8(kWarperTitle));
    setWindowIcon(picture("icon"));
    setObjectName(QStringLiteral("MainForm"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    // Menus, tool bar, column and view must exist before wireControls, which connects to the
    // actions, buttons and gauges they create.
    buildMenus();
    buildToolBar();

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftColumn());
    DstImg = new TImgView32(central);
    DstImg->setObjectName(QStringLiteral("DstImg"));
    // Hides the mouse pointer over the picture area.
    DstImg->viewport()->setCursor(Qt::BlankCursor);
    row->addWidget(DstImg, 1);
    setCentralWidget(central);
    // Styled by part, so that the window's dialogs and message boxes keep
    // the plain look.
    central->setStyleSheet(QString::fromUtf8(kStyle));

    // The timer is only configured here, not started. Its timeout reaches UpdateTimerTimer through
    // wireControls.
    UpdateTimer = new QTimer(this);
    UpdateTimer->setInterval(50);

    // Dialogs, URL opening and file writing sit behind these function members, so the handlers
    // reach them through the members rather than calling them directly.
    ShowMessage = [this](const QString& text) { ::ShowMessage(this, text); };
    ShowError = [this](const QString& text) { ShowErrorMessage(this, text); };
    AskYesNo = [this](const QString& text) { return ::AskYesNo(this, text); };
    ExecuteOpenDialog = [this](QString& name) { return ExecuteOpenPictureDialog(this, name); };
    RunFileDialog = ExecFileDialog;
    // RunFileDialog is looked up only when the save dialog runs, so a later replacement of
    // RunFileDialog still takes effect.
    ExecuteSaveDialog = [this](QString& name) {
        return ExecuteSavePictureDialog(this, QString::fromUtf8(kSaveFilter),
                                        QStringLiteral("*.jpg"), name,
                                        [this](QFileDialog& d) { return RunFileDialog(d); });
    };
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    WritePicture = [](const TBitmap32& picture, const QString& name, TSaveFormat format) {
        SavePictureFile(picture, name.toStdString(), format);
    };

    wireControls();

    resize(803, 794);
    // The window is centred on the primary screen's available area. Without a primary screen it
    // keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

TMainForm::~TMainForm() {
    // FormClose runs both here and from closeEvent.
    FormClose();
}

void TMainForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Fichier"));
    mOpenImage = file->addAction(picture("open"), QStringLiteral("&Ouvrir Image..."));
    mOpenImage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mSaveImage = file->addAction(picture("save"), QStringLiteral("&Sauver Image..."));
    mSaveImage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    mExit = file->addAction(QStringLiteral("&Quitter"));
    mExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* action = menuBar()->addMenu(QStringLiteral("Action"));
    Annuler1 = action->addAction(picture("undo"), QStringLiteral("Annuler (Ctrl+Z)"));
    Annuler1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Undo starts disabled, as does its tool-bar twin.
    Annuler1->setEnabled(false);
    mResetMesh =
        action->addAction(picture("reset"), QStringLiteral("Reset Toutes les actions (CTRL+R)"));
    mResetMesh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
}

void TMainForm::buildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // A height of 137 holds the 128-pixel buttons plus the bar's padding.
    bar->setFixedHeight(137);
    // Stops right-clicks on the bar from reaching the main window's tool-bar menu.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto button = [&](const char* pictureName, const char* hint) {
        auto* b = new TPngSpeedButton(bar);
        b->setPicture(picture(pictureName));
        b->setToolTip(QString::fromUtf8(hint));
        b->setFixedSize(128, 128);
        bar->addWidget(b);
        return b;
    };
    PngSpeedButton2 = button("open", "Ouvrir une image");
    PngSpeedButton1 = button("save", "Sauver Image");
    // The separators group the buttons as open/save, reset/undo and web.
    bar->addSeparator();
    PngSpeedButton5 = button("reset", "Effacer les actions");
    UndoBtn = button("undo", "Annuler action");
    UndoBtn->setEnabled(false);
    bar->addSeparator();
    PngSpeedButton6 = button("web", "Visiter site Grimaska");
    bar->setStyleSheet(QString::fromUtf8(kStyle));
    addToolBar(Qt::TopToolBarArea, bar);
}

QWidget* TMainForm::buildLeftColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("leftColumn"));
    // Without this attribute a plain QWidget would not paint the #leftColumn background from the
    // style sheet.
    column->setAttribute(Qt::WA_StyledBackground);
    column->setFixedWidth(kColumnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(3, 4, 3, 4);
    stack->setSpacing(5);

    // Each panel() call points c at that panel's body, so the widgets added after each call land
    // in the newest panel.
    QVBoxLayout* c;
    stack->addWidget(panel(column, QStringLiteral("Actions"), c));
    ToolGroup = new QGroupBox(column);
    ToolGroup->setObjectName(QStringLiteral("ToolGroup"));
    auto* radios = new QVBoxLayout(ToolGroup);
    radios->setContentsMargins(2, 2, 2, 2);
    radios->setSpacing(2);
    ToolButtons = new QButtonGroup(ToolGroup);
    const char* tools[] = {"Déplacer", "Zoom", "Déformer"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(tools[i]), ToolGroup);
        // The button ids 0..2 follow the order of the names; ToolIndex reads them back.
        ToolButtons->addButton(r, i);
        radios->addWidget(r);
    }
    ToolButtons->button(0)->setChecked(true);
    c->addWidget(ToolGroup);
    ParamLabel = caption(column, QStringLiteral("Param"));
    ParamBar = gauge(column, 0, 100, 20);
    RateLabel = caption(column, QStringLiteral("Rate:"));
    RateBar = gauge(column, 0, 399, 350);
    // Param and Rate, with their captions, start disabled.
    for (QWidget* w : {static_cast<QWidget*>(ParamLabel), static_cast<QWidget*>(ParamBar),
                       static_cast<QWidget*>(RateLabel), static_cast<QWidget*>(RateBar)}) {
        c->addWidget(w);
        w->setEnabled(false);
    }

    stack->addWidget(panel(column, QStringLiteral("Zoom"), c));
    auto* zoomRow = new QHBoxLayout;
    LabelZoom = caption(column, QStringLiteral("Zoom:100%"));
    resetBtn = new QPushButton(QStringLiteral("Reset"), column);
    resetBtn->setObjectName(QStringLiteral("resetBtn"));
    resetBtn->setCursor(Qt::PointingHandCursor);
    resetBtn->setFixedWidth(46);
    zoomRow->addWidget(LabelZoom, 1);
    zoomRow->addWidget(resetBtn);
    c->addLayout(zoomRow);
    // Starts at 100, matching the "Zoom:100%" caption.
    zoomgauge = gauge(column, 0, 1000, 100);
    c->addWidget(zoomgauge);

    stack->addWidget(panel(column, QStringLiteral("Brush"), c));
    SizeBar = gauge(column, 5, 500, 100);
    PressureBar = gauge(column, 0, 100, 50);
    FeatherBar = gauge(column, 0, 100, 12);
    PinchBar = gauge(column, -100, 100, 0);
    const std::pair<const char*, TGaugeBar*> gauges[] = {{"Size:", SizeBar},
                                                         {"Pressure:", PressureBar},
                                                         {"Feather:", FeatherBar},
                                                         {"Pinch:", PinchBar}};
    for (const auto& [text, g] : gauges) {
        c->addWidget(caption(column, QString::fromUtf8(text)));
        c->addWidget(g);
    }
    c->addWidget(caption(column, QStringLiteral("Brush Mesh:")));
    BrushMeshPreview = new TPaintBox32(column);
    BrushMeshPreview->setFixedSize(121, 121);
    c->addWidget(BrushMeshPreview, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    return column;
}

void TMainForm::wireControls() {
    auto onClick = [this](QObject* sender, void (TMainForm::*handler)()) {
        // Menu actions connect through triggered and buttons through clicked. Any other sender is
        // left unconnected. Every handler runs inside guarded.
        if (auto* a = qobject_cast<QAction*>(sender))
            connect(a, &QAction::triggered, this,
                    [this, handler] { guarded([=, this] { (this->*handler)(); }); });
        else if (auto* b = qobject_cast<QAbstractButton*>(sender))
            connect(b, &QAbstractButton::clicked, this,
                    [this, handler] { guarded([=, this] { (this->*handler)(); }); });
    };
    onClick(mOpenImage, &TMainForm::mOpenImageClick);
    onClick(PngSpeedButton2, &TMainForm::mOpenImageClick);
    onClick(mSaveImage, &TMainForm::mSaveImageClick);
    onClick(PngSpeedButton1, &TMainForm::mSaveImageClick);
    onClick(mExit, &TMainForm::mExitClick);
    onClick(Annuler1, &TMainForm::Annuler1Click);
    onClick(UndoBtn, &TMainForm::Annuler1Click);
    onClick(mResetMesh, &TMainForm::mResetMeshClick);
    onClick(PngSpeedButton5, &TMainForm::mResetMeshClick);
    onClick(PngSpeedButton6, &TMainForm::PngSpeedButton6Click);
    onClick(resetBtn, &TMainForm::resetBtnClick);
    connect(ToolButtons, &QButtonGroup::idClicked, this,
            [this](int) { guarded([this] { ToolGroupClick(); }); });
    connect(UpdateTimer, &QTimer::timeout, this,
            [this] { guarded([this] { UpdateTimerTimer(); }); });

    auto onChange = [this](TGaugeBar* g, void (TMainForm::*handler)()) {
        g->OnChange = [this, handler] { guarded([=, this] { (this->*handler)(); }); };
    };
    onChange(zoomgauge, &TMainForm::zoomgaugeChange);
    // Pressure, Pinch, Feather and Param all share one handler.
    onChange(PressureBar, &TMainForm::PressureBarChange);
    onChange(PinchBar, &TMainForm::PressureBarChange);
    onChange(FeatherBar, &TMainForm::PressureBarChange);
    onChange(ParamBar, &TMainForm::PressureBarChange);
    onChange(RateBar, &TMainForm::RateBarChange);
    onChange(SizeBar, &TMainForm::SizeBarChange);
    // Releasing the mouse on Param, Rate or Size also calls GaugeMouseUp.
    for (TGaugeBar* g : {ParamBar, RateBar, SizeBar})
        g->OnMouseUp = [this] { guarded([this] { GaugeMouseUp(); }); };

    DstImg->OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) {
        guarded([=, this] { DstImgMouseDown(b, s, x, y); });
    };
    DstImg->OnMouseMove = [this](TShiftState s, int x, int y) {
        guarded([=, this] { DstImgMouseMove(s, x, y); });
    };
    DstImg->OnMouseUp = [this](TMouseButton b, TShiftState s, int x, int y) {
        guarded([=, this] { DstImgMouseUp(b, s, x, y); });
    };
    DstImg->OnCaptureLost = [this] { guarded([this] { DstImgCaptureLost(); }); };
    // The checkerboard is drawn straight into the view's buffer, outside guarded.
    DstImg->OnPaintStage = [](TBitmap32& buffer, const TRect& viewport) {
        DrawCheckerboard(buffer, viewport);
    };
}

void TMainForm::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        if (ShowError)
            ShowError(QStringLiteral("Mémoire insuffisante : l'opération n'a pas été faite."));
    } catch (const std::exception& e) {
        if (ShowError) ShowError(QString::fromUtf8(e.what()));
    }
}

int TMainForm::ToolIndex() const {
    // checkedId is -1 when no button is checked, so that case maps to the first tool, 0.
    return std::max(0, ToolButtons->checkedId());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Unless closed_ is already set, the close goes ahead only when mayDiscardPhoto agrees.
    // Otherwise the event is ignored and the window stays open.
    if (!closed_ && !mayDiscardPhoto()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}
