// Panels and their photographs: the info panel that floats over the panel
// under the mouse (lock, "Image...", zoom, frame shape, "..."), panning a
// photograph by dragging it, and loading one into a panel.
//
// Mouse positions arrive in client pixels; hit tests and pans convert them
// to page units through the canvas, so that they follow what the user sees
// whatever the rulers, the scroll position and the zoom.
#include "comic_editor/PanelPictures.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/RibbonPager.h"

#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QSlider>

#include <cmath>
#include <functional>
#include <utility>

namespace {

constexpr int kLockedInfoWidth = 40;

// The photographs and background pictures the page takes.
const QString kPictureFilter = QStringLiteral(
    "Tous (*.png;*.gif;*.jpg;*.jpeg;*.bmp)|*.png;*.gif;*.jpg;*.jpeg;*.bmp;|Portable Network "
    "Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|Bitmaps "
    "(*.bmp)|*.bmp");

// Runs a check before every paint of the canvas's window.
class TBeforePaint : public QObject {
public:
    TBeforePaint(QObject* owner, std::function<void()> check)
        : QObject(owner), check_(std::move(check)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) check_();
        return false;
    }

private:
    std::function<void()> check_;
};

// A panel: a plain block (not a library block) of Tag 1.
TDiagramBlock* asPanel(TDiagramControl* control) {
    if (!control || control->ClassType() != &TDiagramBlock::StaticClass() || control->Tag() != 1)
        return nullptr;
    return static_cast<TDiagramBlock*>(control);
}

} // namespace

void TForm1::wirePanels() {
    lockPicture->setPicture(QImage(QStringLiteral(":/pagefolio/lock.png")));
    rectShapeBtn->setPicture(QImage(QStringLiteral(":/pagefolio/rectangle.png")));
    roundShapeBtn->setPicture(QImage(QStringLiteral(":/pagefolio/roundrect.png")));
    OvalShapeBtn->setPicture(QImage(QStringLiteral(":/pagefolio/ellipse.png")));
    OpenPictureDialog1 = [this](QString& fileName) {
        return ExecuteOpenDialog(this, QStringLiteral("Ouvrir"), kPictureFilter, fileName,
                                 [this](QFileDialog& d) { return RunFileDialog(d); });
    };
    auto click = [this](QAbstractButton* b, void (TForm1::*handler)()) {
        QObject::connect(b, &QAbstractButton::clicked, this,
                         [this, handler] { (this->*handler)(); });
    };
    click(btnEditPage, &TForm1::btnEditPageClick);
    click(btnAjouterVignette, &TForm1::btnAjouterVignetteClick);
    click(btnSupprimerVignette, &TForm1::btnSupprimerVignetteClick);
    click(lockPicture, &TForm1::lockPictureClick);
    click(butonLoadPicture, &TForm1::butonLoadPictureClick);
    click(rectShapeBtn, &TForm1::rectShapeBtnClick);
    click(roundShapeBtn, &TForm1::roundShapeBtnClick);
    click(OvalShapeBtn, &TForm1::OvalShapeBtnClick);
    click(btnMoreOptions, &TForm1::btnMoreOptionsClick);
    QObject::connect(zoomBackground, &QSlider::valueChanged, this,
                     [this](int) { zoomBackgroundChange(); });
    AdvToolBarPager1->OnMouseMove = [this](Qt::MouseButtons, QPoint) {
        AdvToolBarPager1MouseMove();
    };
    // Whatever moved the page under it (the zoom, a scroll bar, the
    // keyboard), the page is painted again before it shows.
    Diagram1Window->installEventFilter(new TBeforePaint(this, [this] { hideStrayPanelInfo(); }));
}

void TForm1::hideStrayPanelInfo() {
    // The info panel sits on its panel's bottom-left corner as the window
    // showed it. Once a zoom or a scroll has moved the panel, it would float
    // over whatever lies there now: it hides until the mouse comes back.
    const TDiagramBlock* panel = panels_.infoBlock;
    if (!panel || panelInfo->isHidden()) return;
    const TRect r = Diagram1->CanvasToClientRect(panel->GetBlockRect());
    if (!panelInfoSitsOn(r)) hidePanelInfo();
}

bool TForm1::panelInfoSitsOn(const TRect& r) const {
    return panelInfo->x() == r.Left && panelInfo->y() == r.Bottom - panelInfo->height();
}

void TForm1::panelBlockLeaving(TDiagramControl* control) {
    if (panels_.Forget(control)) panelInfo->hide();
}

void TForm1::hidePanelInfo() {
    panelInfo->hide();
    panels_.infoBlock = nullptr;
}

TPoint TForm1::pagePoint(int x, int y) const {
    return Diagram1->ClientToCanvas(TPoint{x, y});
}

void TForm1::Diagram1MouseDown(TMouseButton button, TShiftState, int x, int y) {
    TEditorState& state = session_->State();
    state.panStartX = x;
    state.panStartY = y;
    panels_.panBlock = nullptr;
    TDiagramBlock* panel = asPanel(Diagram1->FindDControlAt(pagePoint(x, y), false, sfNoGroupBlocks));
    if (!panel) return;
    state.panStartOffsetX = panel->offsetX();
    state.panStartOffsetY = panel->offsetY();
    state.currentBlock = panel;
    if (button == mbLeft) panels_.panBlock = panel;
    unselectVignettes();
}

void TForm1::Diagram1MouseUp(TMouseButton button, TShiftState, int, int) {
    if (button == mbLeft) panels_.panBlock = nullptr;
}

void TForm1::Diagram1MouseMove(TShiftState shift, int x, int y) {
    TEditorState& state = session_->State();
    // The move that follows a photograph load may be one left over from the
    // closing file dialog: it only clears the flag.
    if (state.skipMouseMove) {
        state.skipMouseMove = false;
        return;
    }
    // A drag pans the panel its press landed on, for as long as it lasts.
    if (panels_.panBlock && shift.Contains(ssLeft) && !panels_.panBlock->isLocked()) {
        panPicture(*panels_.panBlock, x, y);
        return;
    }
    TDiagramControl* hit = Diagram1->FindBackmostDControlAt(pagePoint(x, y), true, sfNoGroupBlocks);
    if (!hit) {
        hidePanelInfo();
        return;
    }
    TDiagramBlock* panel = asPanel(hit);
    if (!panel || Diagram1->SelectedCount() > 0) return;
    state.currentBlock = panel;
    const TRect r = panel->PaintedClientRect();
    if (panel->isLocked()) {
        showLockedPanelInfo(*panel, r);
        return;
    }
    state.panelWidth = panel->Width();
    state.panelHeight = panel->Height();
    if (panelInfoSitsOn(r) && panels_.infoBlock == panel) return;
    lockPicture->setChecked(false);
    panelInfo->setGeometry(r.Left, r.Bottom - panelInfo->height(), r.Right - r.Left,
                           panelInfo->height());
    placePanelInfo(*panel, true);
}

void TForm1::showLockedPanelInfo(TDiagramBlock& panel, const TRect& r) {
    if (panelInfo->width() == kLockedInfoWidth && panels_.infoBlock == &panel &&
        panelInfo->isVisible())
        return;
    lockPicture->setChecked(true);
    panelInfo->setGeometry(r.Left, r.Bottom - panelInfo->height(), kLockedInfoWidth,
                           panelInfo->height());
    placePanelInfo(panel, false);
    panel.SetCursor(crArrow);
}

void TForm1::placePanelInfo(TDiagramBlock& panel, bool unlocked) {
    panels_.infoBlock = &panel;
    if (panelInfo->parentWidget() != Diagram1Window) panelInfo->setParent(Diagram1Window);
    setPanelControlsVisible(unlocked);
    {
        // The slider shows the panel's zoom without writing it back.
        const QSignalBlocker quiet(zoomBackground);
        zoomBackground->setValue(std::clamp(panel.scale(), 10, 400));
    }
    panelInfo->show();
    panelInfo->raise();
}

void TForm1::setPanelControlsVisible(bool visible) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{butonLoadPicture, zoomBackground, rectShapeBtn,
                                         roundShapeBtn, OvalShapeBtn, btnMoreOptions})
        w->setVisible(visible);
}

void TForm1::panPicture(TDiagramBlock& panel, int x, int y) {
    const TEditorState& state = session_->State();
    // The picture follows the mouse: client pixels become page units.
    const double zoom = Diagram1->GetZoomFactor();
    panel.SetCursor(crSizeAll);
    // It stops at the edge of the range a page stores offsets in.
    const auto offset = [zoom](int from, int start, int at) {
        const double v = from + std::nearbyint((start - at) / zoom);
        return int32_t(std::clamp(v, -double(MaxStoredMagnitude), double(MaxStoredMagnitude)));
    };
    panel.SetOffsetX(offset(state.panStartOffsetX, state.panStartX, x));
    panel.SetOffsetY(offset(state.panStartOffsetY, state.panStartY, y));
    pageEdited();
}

void TForm1::AdvToolBarPager1MouseMove() {
    panelInfo->hide();
}

void TForm1::butonLoadPictureClick() {
    TDiagramBlock* panel = panels_.infoBlock;
    if (!panel || panel->Tag() != 1) return;
    QString fileName;
    if (!OpenPictureDialog1 || !OpenPictureDialog1(fileName)) return;
    TEditorState& state = session_->State();
    state.panStartX = state.panStartY = 0;
    state.panStartOffsetX = state.panStartOffsetY = 0;
    state.skipMouseMove = true;
    LoadPanelPhotograph(*panel, fileName.toStdString());
    pageEdited();
}

void TForm1::zoomBackgroundChange() {
    if (!panels_.infoBlock) return;
    panels_.infoBlock->SetScale(zoomBackground->value());
    pageEdited();
}

void TForm1::lockPictureClick() {
    TDiagramBlock* panel = panels_.infoBlock;
    if (!panel || panel->Tag() != 1) return;
    panel->SetIsLocked(lockPicture->isChecked());
    setPanelControlsVisible(!lockPicture->isChecked());
    pageEdited();
}

void TForm1::setPanelShape(TBlockShape shape) {
    if (!panels_.infoBlock) return;
    panels_.infoBlock->SetShape(shape);
    pageEdited();
}

void TForm1::rectShapeBtnClick() {
    setPanelShape(bsRectangle);
}
void TForm1::roundShapeBtnClick() {
    setPanelShape(bsRoundRect);
}
void TForm1::OvalShapeBtnClick() {
    setPanelShape(bsEllipse);
}

void TForm1::btnMoreOptionsClick() {
    AdvToolBarPager1->setActivePage(pagePropriete);
}
