// The dialog that edits a block's shadow on a private copy.
#pragma once

#include <QDialog>

#include <memory>

#include "platform/CommonDialogs.h"

class QLabel;
class QPushButton;
class TBlockShadow;
class TCanvas;
class TCanvasPaintBox;
class TColorPanel;
class TUpDown;
struct TRect;

class TShadowEditor : public QDialog {
public:
    explicit TShadowEditor(QWidget* parent = nullptr);
    ~TShadowEditor() override;

    // Shows the dialog on a copy of shadow; only OK copies the result back.
    bool Edit(TBlockShadow& shadow);
    const TBlockShadow& Working() const { return *shadow_; }

    QLabel* Label1;
    TColorPanel* Panel1;
    TCanvasPaintBox* PaintBox1;
    TUpDown *UpDown1, *UpDown2;
    QPushButton *Button1, *Button2;
    TColorDialog ColorDialog1;

    void Panel1Click();
    void UpDown1ChangingEx(int newPosition);
    void UpDown2ChangingEx(int newPosition);
    void PaintBox1Paint(TCanvas& canvas, const TRect& clientRect);

private:
    std::unique_ptr<TBlockShadow> shadow_;
};

// Installs both editors as the engine's gradient and shadow dialogs.
void InstallDiagramEditors();
