// The text-format controls of the "Polices" page: the font list, drawn in
// its own fonts, and the current text font it holds.
#include "comic_editor/Unit1.h"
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
