/*
 * Runs Qt's colour and font choosers modally and copies the answer into TColor and TFont. The font
 * chooser gets an extra colour swatch button; clicking it runs a nested colour chooser whose
 * choice is kept in a local and written to the font only if the font dialog is accepted.
 * Cancelling leaves the stored values untouched.
 */
#include "platform/CommonDialogs.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/Colors.h"
#include "platform/QtBridge.h"

namespace {

// Alpha is dropped and the top byte stays clear, so the result is never a system colour.
TColor FromQColor(const QColor& c) { return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// Qt's own choosers, not the desktop's: they look the same everywhere and
// accept the colour row the font chooser needs.
constexpr auto colorOptions = QColorDialog::DontUseNativeDialog;

void PaintSwatch(QPushButton* button, TColor color) {
    QPixmap swatch(40, 14);
    swatch.fill(ToQColor(color));
    button->setIcon(QIcon(swatch));
    button->setIconSize(swatch.size());
}

} // namespace

bool TColorDialog::Execute() {
    QColorDialog dialog(ToQColor(color_));
    dialog.setOptions(colorOptions);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    color_ = FromQColor(dialog.selectedColor());
    return true;
}

TFontDialog::TFontDialog() : font_(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    QFont initial(QString::fromStdString(font_->Name()));
    // QFont ignores a point size of zero or less, so such a stored size becomes 1.
    initial.setPointSize(std::max(1, font_->Size()));
    initial.setBold(font_->Style().Contains(fsBold));
    initial.setItalic(font_->Style().Contains(fsItalic));
    initial.setUnderline(font_->Style().Contains(fsUnderline));
    initial.setStrikeOut(font_->Style().Contains(fsStrikeOut));

    QFontDialog dialog(initial);
    dialog.setOptions(QFontDialog::DontUseNativeDialog);
    // The chooser has no colour of its own: a swatch below the effects opens
    // the colour chooser.
    TColor color = font_->Color();
    auto* label = new QLabel(QStringLiteral("Couleur :"), &dialog);
    auto* swatch = new QPushButton(&dialog);
    swatch->setObjectName(QStringLiteral("fontColor"));
    PaintSwatch(swatch, color);
    // The lambda captures color and swatch by reference; it can only fire inside dialog.exec()
    // below, while both still exist.
    QObject::connect(swatch, &QPushButton::clicked, &dialog, [&] {
        TColorDialog chooser;
        chooser.SetColor(color);
        if (chooser.Execute()) {
            color = chooser.Color();
            PaintSwatch(swatch, color);
        }
    });
    // The swatch goes in a new row below the grid's last; a layout of another kind gets both
    // widgets appended, and with no layout they stay children of the dialog but unplaced.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(swatch, row, 1, Qt::AlignLeft);
    } else if (dialog.layout()) {
        dialog.layout()->addWidget(label);
        dialog.layout()->addWidget(swatch);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;

    const QFont chosen = dialog.selectedFont();
    font_->SetName(chosen.family().toStdString());
    // A font set in pixels reports a point size of -1; the previous size is then kept.
    if (chosen.pointSize() > 0)
        font_->SetSize(chosen.pointSize());
    TFontStyles style;
    if (chosen.bold()) style.Include(fsBold);
    if (chosen.italic()) style.Include(fsItalic);
    if (chosen.underline()) style.Include(fsUnderline);
    if (chosen.strikeOut()) style.Include(fsStrikeOut);
    font_->SetStyle(style);
    font_->SetColor(color);
    return true;
}
