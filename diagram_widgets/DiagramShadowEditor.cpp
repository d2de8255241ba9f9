/*
 * Builds the shadow dialog and runs it on a private copy of a block shadow, in the same way as the
 * gradient dialog, and installs both dialogs as the engine's edit hooks. Two up-down arrows set
 * the vertical and horizontal offsets and a panel sets the color. Each handler writes into the
 * copy and repaints a preview, which draws the shadow rectangle offset behind a white one. Each
 * hook builds a fresh dialog per call and returns whether OK was pressed.
 */
#include "diagram_widgets/DiagramShadowEditor.h"

#include "diagram/DiagramEditors.h"
#include "diagram/DiagramGradient.h"
#include "diagram_widgets/DiagramGradientEditor.h"
#include "diagram_widgets/DialogForm.h"
#include "diagram_widgets/PaintBoxes.h"
#include "platform/Canvas.h"
#include "platform/widgets/UpDown.h"

TShadowEditor::TShadowEditor(QWidget* parent)
    : QDialog(parent), shadow_(std::make_unique<TBlockShadow>()) {
    PrepareDialog(*this, "ShadowEditor");
    // 215 x 257 with the tool window's frame and title bar.
    resize(207, 231);

    Label1 = PlaceLabel(this, 8, 8, "Shadow color");
    Panel1 = new TColorPanel(this);
    Panel1->setGeometry(88, 8, 105, 25);
    Panel1->OnClick = [this] { Panel1Click(); };
    PaintBox1 = new TCanvasPaintBox(this);
    PaintBox1->setGeometry(24, 48, 153, 97);
    PaintBox1->OnPaint = [this](TCanvas& canvas, const TRect& r) { PaintBox1Paint(canvas, r); };
    UpDown1 = new TUpDown(Qt::Vertical, this);
    UpDown1->setGeometry(184, 80, 17, 25);
    // Offsets can be -100 to 100, far wider than the 15-pixel margin in the preview, so the shadow
    // can be drawn past the silver border.
    UpDown1->SetRange(-100, 100);
    // The upper arrow lowers the offset and so moves the shadow up.
    UpDown1->SetIncrement(-1);
    UpDown1->OnChanging = [this](int p) { UpDown1ChangingEx(p); };
    UpDown2 = new TUpDown(Qt::Horizontal, this);
    UpDown2->setGeometry(96, 152, 17, 17);
    UpDown2->SetRange(-100, 100);
    UpDown2->OnChanging = [this](int p) { UpDown2ChangingEx(p); };
    Button1 = PlaceOkButton(*this, 24, 192);
    Button2 = PlaceCancelButton(*this, 112, 192);
}

TShadowEditor::~TShadowEditor() = default;

bool TShadowEditor::Edit(TBlockShadow& shadow) {
    shadow_->Assign(&shadow);
    {
        // Loading is not editing (SetPosition tells no one): an offset outside
        // the arrows' range is shown clamped but stays in the copy as it was.
        UpDown1->SetPosition(shadow_->VOffset());
        UpDown2->SetPosition(shadow_->HOffset());
    }
    // An invisible shadow shows as gray on the panel, but its stored color is not changed unless a
    // new color is picked.
    Panel1->SetColor(shadow_->Visible() ? shadow_->Color() : clGray);
    PaintBox1->update();
    if (exec() != QDialog::Accepted)
        return false;
    shadow.Assign(shadow_.get());
    return true;
}

void TShadowEditor::Panel1Click() {
    ColorDialog1.SetColor(Panel1->Color());
    if (!ColorDialog1.Execute())
        return;
    Panel1->SetColor(ColorDialog1.Color());
    shadow_->SetColor(ColorDialog1.Color());
    PaintBox1->update();
}

void TShadowEditor::UpDown1ChangingEx(int newPosition) {
    // The new position is written into the copy at once; Cancel still discards it.
    shadow_->SetVOffset(newPosition);
    PaintBox1->update();
}

void TShadowEditor::UpDown2ChangingEx(int newPosition) {
    shadow_->SetHOffset(newPosition);
    PaintBox1->update();
}

void TShadowEditor::PaintBox1Paint(TCanvas& canvas, const TRect& clientRect) {
    // Inset by one pixel for the silver border; for a 0,0,153,97 client rectangle the border is
    // 1,1,152,96.
    TRect r{clientRect.Left + 1, clientRect.Top + 1, clientRect.Right - 1, clientRect.Bottom - 1};
    canvas.Pen()->SetColor(clSilver);
    canvas.Pen()->SetWidth(1);
    canvas.Brush()->SetStyle(bsClear);
    canvas.Rectangle(r);

    // The face is inset 15 more pixels, so in that example it is 16,16,137,81, and an offset of 5
    // puts the shadow at 21,21,142,86.
    r = TRect{r.Left + 15, r.Top + 15, r.Right - 15, r.Bottom - 15};
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(shadow_->Color());
    canvas.Pen()->SetColor(shadow_->Color());
    const int dx = shadow_->HOffset(), dy = shadow_->VOffset();
    // The shadow is drawn before the white face so that the face covers their overlap.
    canvas.Rectangle(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);

    canvas.Pen()->SetColor(clSilver);
    canvas.Brush()->SetColor(clWhite);
    canvas.Rectangle(r);
}

void InstallDiagramEditors() {
    SetGradientEditHook([](TDiagramGradient& gradient) {
        // A new dialog with no parent is made on the stack for each call and is destroyed when the
        // hook returns.
        TGradientEditor editor;
        return editor.Edit(gradient);
    });
    SetShadowEditHook([](TBlockShadow& shadow) {
        TShadowEditor editor;
        return editor.Edit(shadow);
    });
}
