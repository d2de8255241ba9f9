/*
 * Paints a picture button by hand. Enter and leave events set the hot flag. When the button is
 * enabled and hot or down, each paint draws a rounded gradient face, then the icon centred on the
 * button.
 */
#include "platform/widgets/PngSpeedButton.h"

#include <QPainter>

TPngSpeedButton::TPngSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setIconSize({112, 112});
    setCursor(Qt::PointingHandCursor);
}

void TPngSpeedButton::enterEvent(QEnterEvent* event) {
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TPngSpeedButton::leaveEvent(QEvent* event) {
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TPngSpeedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5-pixel inset keeps the antialiased 1-pixel border inside the widget.
    const QRectF face = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool enabled = isEnabled();
    if (enabled && (isDown() || hot_)) {
        QLinearGradient g(face.topLeft(), face.bottomLeft());
        if (isDown()) {
            g.setColorAt(0, QColor(0xC9, 0xDC, 0xF0));
            g.setColorAt(1, QColor(0xE4, 0xEE, 0xF8));
        } else {
            g.setColorAt(0, QColor(0xFA, 0xFC, 0xFF));
            g.setColorAt(1, QColor(0xE2, 0xEC, 0xF7));
        }
        p.setPen(QColor(isDown() ? 0x7DA2CE : 0xA9C3E2));
        p.setBrush(g);
        p.drawRoundedRect(face, 8, 8);
    }
    const QSize s = iconSize();
    QRect target(QPoint(0, 0), s);
    target.moveCenter(rect().center());
    // Shifting the icon one pixel down and right makes the pressed button look sunk.
    if (enabled && isDown()) target.translate(1, 1);
    icon().paint(&p, target, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
}
