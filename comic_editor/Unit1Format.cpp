// The text-format controls of the "Polices" page: the font list, drawn in
// its own fonts, and the current text font it holds.
#include "comic_editor/Unit1.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QPainter>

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
    QFont f(FontCombo->itemText(index));
    f.setPixelSize(kListFontPixels);
    p.setFont(f);
    p.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               FontCombo->itemText(index));
}
