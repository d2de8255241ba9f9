/*
 * Shared helpers that give the hand-built dialogs a common look: a fixed 11-pixel font, modal
 * tool-window flags, labels sized to their text, and 75 x 25 OK and Cancel buttons wired to accept
 * and reject.
 */
#include "diagram_widgets/DialogForm.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

QFont DialogFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    return f;
}

void PrepareDialog(QDialog& dialog, const char* caption) {
    dialog.setWindowTitle(QString::fromUtf8(caption));
    // The window has only a title and a close button.
    dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setFont(DialogFont());
    dialog.setModal(true);
}

QLabel* PlaceLabel(QWidget* parent, int x, int y, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->move(x, y);
    // Sizes the label to its caption, so no width needs to be passed in.
    label->adjustSize();
    return label;
}

QPushButton* PlaceOkButton(QDialog& dialog, int x, int y) {
    auto* b = new QPushButton(QStringLiteral("OK"), &dialog);
    b->setGeometry(x, y, 75, 25);
    // Making OK the default button means Enter accepts the dialog.
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, &dialog, &QDialog::accept);
    return b;
}

QPushButton* PlaceCancelButton(QDialog& dialog, int x, int y) {
    auto* b = new QPushButton(QStringLiteral("Cancel"), &dialog);
    b->setGeometry(x, y, 75, 25);
    // QDialog already rejects on Escape, as a cancel button does.
    QObject::connect(b, &QPushButton::clicked, &dialog, &QDialog::reject);
    return b;
}
