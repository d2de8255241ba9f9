// The text-format controls of the "Polices" page: the font list, drawn in
// its own fonts, and the current text font it holds.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// The height of the font list's own font, in pixels: a 24-pixel item.
constexpr int kListFontPixels = 19;
} // namespace

QString TForm1::currentTextFont() const {
    return FontCombo->font().family();
}

void TForm1::setCurrentTextFont(const QString& name) {
    QFont f(name);
    f.setPixelSize(kListFontPixels);
    FontCombo->setFont(f);
}

void TForm1::selectFontByName(const QString& name) {
    for (int i = 0; i < FontCombo->count(); ++i) {
        if (FontCombo->itemText(i) == name) {
            FontCombo->SetItemIndex(i);
            // What the list shows is what the next format change writes.
            setCurrentTextFont(name);
            return;
        }
    }
}

void TForm1::FontComboDrawItem(QPainter& p, int index, const QRect& rect, bool) {
    const QString name = FontCombo->itemText(index);
    QFont f(name);
    f.setPixelSize(kListFontPixels);
    // Lettering faces differ wildly in their line heights: the name is
    // centred on its own ink, shrunk only when that ink is taller than
    // the item.
    QRect ink = QFontMetrics(f).tightBoundingRect(name);
    if (ink.height() > rect.height() - 2 && rect.height() > 2) {
        f.setPixelSize(std::max(8, kListFontPixels * (rect.height() - 2) / ink.height()));
        ink = QFontMetrics(f).tightBoundingRect(name);
    }
    p.setFont(f);
    p.drawText(QPoint(rect.left() + 2, rect.center().y() - ink.center().y()), name);
}

void TForm1::wireFormat() {
    // Every format control rewrites all the text settings of the selected
    // bubble at once, from the present state of all the controls.
    for (TAdvGlowButton* b : {boldButton, italicButton, underlineButton, alignTop, alignMiddle,
                              alignDown, txtAlignLeftBtn, txtAlignMiddleBtn, txtAlignRightBtn})
        QObject::connect(b, &QAbstractButton::clicked, this, [this] { updateText(); });
    fontsizeCombo->OnChange = [this] { updateText(); };
    fontColorSelector->OnSelectColor = [this](TColor) { updateText(); };
    FontCombo->OnChange = [this] { FontComboChange(); };
}

void TForm1::FontComboChange() {
    setCurrentTextFont(FontCombo->currentText());
    updateText();
}

void TForm1::updateText() {
    if (Diagram1->SelectedCount() == 0) return;
    TDiagramControl* s = Diagram1->GetSelected(0);
    if (auto* block = dynamic_cast<TDiagramBlock*>(s)) {
        if (alignMiddle->isChecked())
            block->SetVertAlign(vaCenter);
        else if (alignTop->isChecked())
            block->SetVertAlign(vaTop);
        else if (alignDown->isChecked())
            block->SetVertAlign(vaBottom);
        if (txtAlignLeftBtn->isChecked())
            block->SetAlignment(taLeftJustify);
        else if (txtAlignMiddleBtn->isChecked())
            block->SetAlignment(taCenter);
        else if (txtAlignRightBtn->isChecked())
            block->SetAlignment(taRightJustify);
    }
    applyTextFormat(*s->Font());
    pageEdited();
}

void TForm1::applyTextFormat(TFont& font) const {
    font.SetSize(fontsizeCombo->SelectedFontSize());
    font.SetColor(fontColorSelector->SelectedColor());
    font.SetName(currentTextFont().toStdString());
    TFontStyles style;
    if (boldButton->isChecked()) style.Include(fsBold);
    if (italicButton->isChecked()) style.Include(fsItalic);
    if (underlineButton->isChecked()) style.Include(fsUnderline);
    font.SetStyle(style);
}
