// The dialog that edits a block's gradient on a private copy.
#pragma once

#include <QDialog>

#include <memory>

#include "platform/CommonDialogs.h"

class QComboBox;
class QLabel;
class QPushButton;
class TCanvasPaintBox;
class TColorPanel;
class TDiagramGradient;

class TGradientEditor : public QDialog {
public:
    explicit TGradientEditor(QWidget* parent = nullptr);
    ~TGradientEditor() override;

    // Shows the dialog on a copy of gradient; only OK copies the result back.
    bool Edit(TDiagramGradient& gradient);
    // The working copy (what the preview shows).
    const TDiagramGradient& Working() const { return *gradient_; }

    QLabel *Label1, *Label2, *Label3, *Label4;
    TColorPanel *Panel1, *Panel2;
    TCanvasPaintBox* PaintBox1;
    QComboBox* ComboBox1;
    QPushButton *Button1, *Button2;
    TColorDialog ColorDialog1;

    void Panel1Click();
    void Panel2Click();
    void ComboBox1Change(int index);

private:
    std::unique_ptr<TDiagramGradient> gradient_;
};
