/*
 * Keeps a 32-bit pixel buffer the size of the widget, resized with it, and paints it at the
 * widget's origin; until the buffer has pixels, the box shows black.
 */
#include "platform/widgets/PaintBox32.h"

#include <QPainter>
#include <QResizeEvent>

TPaintBox32::TPaintBox32(QWidget* parent) : QWidget(parent) {
    // Each paint covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage TPaintBox32::BufferImage() {
    return QImage(reinterpret_cast<uchar*>(buffer_.Bits()), buffer_.Width(), buffer_.Height(),
                  buffer_.Width() * 4, QImage::Format_ARGB32);
}

void TPaintBox32::resizeEvent(QResizeEvent* event) {
    buffer_.SetSize(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

void TPaintBox32::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (buffer_.Empty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(0, 0, BufferImage());
}
