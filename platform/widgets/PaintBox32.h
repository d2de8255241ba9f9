// A box that shows a 32-bit buffer of its own size, drawn by its owner.
#pragma once

#include "platform/Bitmap32.h"

#include <QImage>
#include <QWidget>

class TPaintBox32 : public QWidget {
public:
    explicit TPaintBox32(QWidget* parent = nullptr);

    // Sized like the box; empty until the box has a size.
    TBitmap32& Buffer() { return buffer_; }
    // The buffer as an image to draw on with a QPainter; it shares the pixels.
    QImage BufferImage();
    // Asks for the buffer to be shown again.
    void Flush() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TBitmap32 buffer_;
};
