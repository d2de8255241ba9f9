// "Propriete page": the border and drop shadow of every panel, the
// background gradient and picture of the page; and the zoom bar. Every
// setting applies to the page as a whole, never to one selected block.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/Picture.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QAbstractButton>
#include <QSignalBlocker>
#include <QSlider>

void TForm1::wireStyling() {
    borderColor->OnSelectColor = [this](TColor) { setPage(); };
    borderWidth->OnSelect = [this](int) { setPage(); };
    shadowCheckbox->OnClick = [this] { shadowCheckboxClick(); };
    shadowColor->OnSelectColor = [this](TColor) { updateShadow(); };
    shadowWidth->OnSelect = [this](int) { updateShadow(); };
    transparenceCombo->OnChange = [this] { updateShadow(); };
    backgroundColor1->OnSelectColor = [this](TColor) { backgroundColor1SelectColor(); };
    backgroundColor2->OnSelectColor = [this](TColor) { backgroundColor1SelectColor(); };
    QObject::connect(AdvGlowButton31, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton31Click(); });
    QObject::connect(AdvGlowButton36, &QAbstractButton::clicked, this,
                     [this] { AdvGlowButton36Click(); });
    QObject::connect(zoomGlobal, &QSlider::valueChanged, this, [this] { zoomGlobalChange(); });
    QObject::connect(zoom50, &QAbstractButton::clicked, this, [this] { zoom50Click(); });
    QObject::connect(zoom100, &QAbstractButton::clicked, this, [this] { zoom100Click(); });
    QObject::connect(zoom200, &QAbstractButton::clicked, this, [this] { zoom200Click(); });
}

void TForm1::setPage() {
    for (int i = 0; i < Diagram1->BlockCount(); ++i) {
        TCustomDiagramBlock* block = Diagram1->GetBlock(i);
        if (block->Tag() != 1) continue;
        block->Pen()->SetColor(borderColor->SelectedColor());
        block->Pen()->SetWidth(borderWidth->SelectedIndex() + 1);
    }
    pageEdited();
}

void TForm1::shadowCheckboxClick() {
    shadowContainer->setVisible(shadowCheckbox->isChecked());
    updateShadow();
}

void TForm1::updateShadow() {
    // The group's own flag: a window not yet on screen still has its
    // shadows on when the box is checked.
    const bool shown = !shadowContainer->isHidden();
    const int offset = shadowWidth->SelectedIndex() * 2;
    for (int i = 0; i < Diagram1->BlockCount(); ++i) {
        TCustomDiagramBlock* block = Diagram1->GetBlock(i);
        if (block->Tag() != 1) continue;
        TBlockShadow& shadow = *block->Shadow();
        shadow.SetColor(shadowColor->SelectedColor());
        shadow.SetHOffset(offset);
        shadow.SetVOffset(offset);
        shadow.SetVisible(shown);
        shadow.SetTransparency(transparenceCombo->ItemIndex() * 10);
    }
    pageEdited();
}

void TForm1::backgroundColor1SelectColor() {
    TDiagramGradient& gradient = *Diagram1->Background()->Gradient();
    gradient.SetStartColor(backgroundColor1->SelectedColor());
    gradient.SetEndColor(backgroundColor2->SelectedColor());
    pageEdited();
}

void TForm1::AdvGlowButton31Click() {
    QString fileName;
    if (!OpenPictureDialog1 || !OpenPictureDialog1(fileName)) return;
    // A picture no class reads raises and the previous one stays.
    Diagram1->Background()->Picture()->LoadFromFile(fileName.toStdString());
    Diagram1->Background()->Changed();
    pageEdited();
}

void TForm1::AdvGlowButton36Click() {
    Diagram1->Background()->Picture()->SetGraphic(nullptr);
    Diagram1->Background()->Changed();
    pageEdited();
}

void TForm1::zoomGlobalChange() {
    Diagram1->SetZoom(zoomGlobal->value());
}

void TForm1::zoom50Click() {
    zoomGlobal->setValue(50);
}

void TForm1::zoom100Click() {
    zoomGlobal->setValue(100);
}

void TForm1::zoom200Click() {
    zoomGlobal->setValue(200);
}

void TForm1::syncZoomBar() {
    {
        const QSignalBlocker quiet(zoomGlobal);
        zoomGlobal->setValue(Diagram1->Zoom());
    }
    // A page zoom beyond the bar's range takes the bar's nearest stop.
    if (Diagram1->Zoom() != zoomGlobal->value()) Diagram1->SetZoom(zoomGlobal->value());
}
