/*
 * Builds the gradient dialog by hand and runs it on a private copy of a gradient. Edit copies the
 * caller's gradient in, shows its colors and direction, and copies the working copy back only on
 * OK, so Cancel leaves the caller's gradient untouched. The two color panels and the direction
 * combo each write straight into the working copy and repaint the preview, which always paints
 * that copy.
 */
#include "diagram_widgets/DiagramGradientEditor.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "diagram/DiagramGradient.h"
#include "diagram_widgets/DialogForm.h"
#include "diagram_widgets/PaintBoxes.h"

TGradientEditor::TGradientEditor(QWidget* parent)
    : QDialog(parent), gradient_(std::make_unique<TDiagramGradient>()) {
    PrepareDialog(*this, "Diagram gradient selection");
    setFixedSize(353, 314);

    Label1 = PlaceLabel(this, 8, 24, "Gradient start color");
    Panel1 = new TColorPanel(this);
    Panel1->setGeometry(112, 16, 113, 25);
    Panel1->OnClick = [this] { Panel1Click(); };
    Label2 = PlaceLabel(this, 8, 64, "Gradient end color");
    Panel2 = new TColorPanel(this);
    Panel2->setGeometry(112, 56, 113, 25);
    Panel2->OnClick = [this] { Panel2Click(); };
    Label4 = PlaceLabel(this, 248, 24, "Gradient type");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(248, 56, 97, 21);
    // The item index is passed as TGradientDirection(index), so the 14 entries must stay in the
    // enum's order.
    for (const char* item : {"Top Bottom", "Bottom Top", "Left Right", "Right Left", "Left Top",
                             "Right Top", "Left Bottom", "Right Bottom", "In Out", "Out In",
                             "Horz. In Out", "Horz. Out In", "Vert. In Out", "Vert. Out In"})
        ComboBox1->addItem(QString::fromUtf8(item));
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int index) { ComboBox1Change(index); });
    Label3 = PlaceLabel(this, 8, 96, "Preview");
    PaintBox1 = new TCanvasPaintBox(this);
    PaintBox1->setGeometry(8, 112, 337, 153);
    // Paints the working copy, so the preview shows changes that have not been accepted yet.
    PaintBox1->OnPaint = [this](TCanvas& canvas, const TRect& r) { gradient_->Paint(canvas, r, 0); };
    Button1 = PlaceOkButton(*this, 104, 280);
    Button2 = PlaceCancelButton(*this, 192, 280);
}

TGradientEditor::~TGradientEditor() = default;

bool TGradientEditor::Edit(TDiagramGradient& gradient) {
    gradient_->Assign(&gradient);
    {
        // Loading is not editing: no handler may write back into the copy.
        const QSignalBlocker block(ComboBox1);
        // The direction's integer value selects the combo row, using the same order as the item
        // list.
        ComboBox1->setCurrentIndex(int(gradient_->Direction()));
    }
    Panel1->SetColor(gradient_->StartColor());
    Panel2->SetColor(gradient_->EndColor());
    PaintBox1->update();
    // Runs modally; the handlers below may change gradient_ while exec() is running.
    if (exec() != QDialog::Accepted)
        return false;
    gradient.Assign(gradient_.get());
    return true;
}

void TGradientEditor::Panel1Click() {
    ColorDialog1.SetColor(Panel1->Color());
    // If the color dialog is cancelled, the panel, the copy and the preview stay as they were.
    if (!ColorDialog1.Execute())
        return;
    Panel1->SetColor(ColorDialog1.Color());
    gradient_->SetStartColor(ColorDialog1.Color());
    PaintBox1->update();
}

void TGradientEditor::Panel2Click() {
    ColorDialog1.SetColor(Panel2->Color());
    if (!ColorDialog1.Execute())
        return;
    Panel2->SetColor(ColorDialog1.Color());
    gradient_->SetEndColor(ColorDialog1.Color());
    PaintBox1->update();
}

void TGradientEditor::ComboBox1Change(int index) {
    // The index is -1 when the combo has no selection, and nothing is written then.
    if (index < 0)
        return;
    gradient_->SetDirection(TGradientDirection(index));
    PaintBox1->update();
}
