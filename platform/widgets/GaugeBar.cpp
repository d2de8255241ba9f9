/*
 * A QAbstractSlider is drawn as a sunken track with a gradient fill up to the value and a slim
 * thumb. A left press or drag sets the value straight from the pointer's x, while keys and the
 * wheel keep the base slider's handling. Every valueChanged calls OnChange and every mouse release
 * calls OnMouseUp.
 */
#include "platform/widgets/GaugeBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TGaugeBar::TGaugeBar(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(16);
    // The lambda reads OnChange on each signal, so the handler may be set or replaced after
    // construction.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int) {
        if (OnChange) OnChange();
    });
}

int TGaugeBar::positionAt(int x) const {
    // x is mapped across the width less the one-pixel rims: width 102, range 0..100, x 51 gives f
    // 0.5 and value 50; the floor of 1 keeps a tiny gauge from dividing by zero.
    const int span = std::max(1, width() - 2);
    const double f = std::clamp((x - 1) / double(span), 0.0, 1.0);
    // Adding 0.5 rounds to the nearest step.
    return minimum() + int(f * (maximum() - minimum()) + 0.5);
}

void TGaugeBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Marking the slider down makes moves follow the pointer and Dragging true; setting the value
    // at once makes a click jump there.
    setSliderDown(true);
    setValue(positionAt(int(event->position().x())));
}

void TGaugeBar::mouseMoveEvent(QMouseEvent* event) {
    if (isSliderDown()) setValue(positionAt(int(event->position().x())));
}

void TGaugeBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isSliderDown()) setSliderDown(false);
    // OnMouseUp runs for any button's release, not only the left one.
    if (OnMouseUp) OnMouseUp();
}

void TGaugeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    const bool on = isEnabled();
    QLinearGradient sunken(track.topLeft(), track.bottomLeft());
    sunken.setColorAt(0, on ? QColor(0xD6, 0xD9, 0xDE) : QColor(0xE4, 0xE4, 0xE4));
    sunken.setColorAt(1, on ? QColor(0xF4, 0xF5, 0xF7) : QColor(0xEE, 0xEE, 0xEE));
    p.setPen(QColor(on ? 0x8C8F94 : 0xBBBBBB));
    p.setBrush(sunken);
    p.drawRoundedRect(track, 3, 3);

    // At least 1, so a gauge whose minimum equals its maximum draws empty instead of dividing by
    // zero.
    const double range = std::max(1, maximum() - minimum());
    const double f = (value() - minimum()) / range;
    QRectF fill = track.adjusted(1, 1, -1, -1);
    fill.setWidth(fill.width() * f);
    if (fill.width() > 0.5) {
        QLinearGradient glow(fill.topLeft(), fill.bottomLeft());
        glow.setColorAt(0, on ? QColor(0x9F, 0xD8, 0xFF) : QColor(0xC8, 0xC8, 0xC8));
        glow.setColorAt(1, on ? QColor(0x2E, 0x8B, 0xD6) : QColor(0xA8, 0xA8, 0xA8));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(fill, 2, 2);
    }
    // The thumb: a slim raised bar at the position.
    const double x = track.left() + 1 + (track.width() - 2) * f;
    QRectF thumb(x - 2.5, 0.5, 5, height() - 1);
    // The thumb is kept inside the widget at both ends of the range.
    thumb.moveLeft(std::clamp(thumb.left(), 0.5, width() - 5.5));
    p.setPen(QColor(on ? (hasFocus() ? 0x1E5FA8 : 0x5A5D63) : 0xAAAAAA));
    p.setBrush(QColor(0xFB, 0xFB, 0xFB));
    p.drawRoundedRect(thumb, 1.5, 1.5);
}
