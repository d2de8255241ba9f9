// Drawing piece by piece, as the window's busiest paints do, leaves every
// pixel as one drawing of the whole makes it.
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/PaintPieces.h"

namespace {

QImage blank() {
    QImage out(400, 300, QImage::Format_RGB32);
    out.fill(Qt::white);
    return out;
}

// A tall translucent gradient and a picture stretched smoothly over most
// of the image: what a zoom step draws.
void stretched(QPainter& p) {
    QLinearGradient fade(0, 0, 0, 300);
    fade.setColorAt(0, QColor(250, 240, 200));
    fade.setColorAt(1, QColor(40, 60, 200, 180));
    p.fillRect(QRect(3, 2, 390, 295), fade);
    QImage pixels(37, 29, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgba(x * 7, y * 8, (x * y) % 256, 255));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(10.5, 7.25, 250, 290), pixels);
}

// Long translucent lines, an anti-aliased outline and a clip the drawing
// sets for itself: what a scroll bar draws.
void outlined(QPainter& p) {
    p.setPen(QPen(QColor(0, 0, 0, 90), 0));
    p.drawLine(0, 150, 399, 150);
    p.drawLine(200, 0, 200, 299);
    p.save();
    p.setClipRect(QRect(8, 8, 300, 200));
    p.fillRect(QRect(10, 10, 370, 270), QColor(20, 90, 20, 70));
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 20, 20, 120), 3));
    p.drawEllipse(QRectF(40.5, 30.25, 300, 220.75));
}

} // namespace

// Bands of rows clip: the caller's clip and transform stay in force and
// the stretched picture lands on the same pixels; unclipped, it reaches the
// last row of the last band.
TEST(PaintPieces, RowBandsDrawAsOneDrawingDoes) {
    struct {
        const char* what;
        bool clipped;
        qreal scaleY;
    } cases[] = {{"clipped", true, 0.9}, {"down to the last row", false, 1.1}};
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        QImage banded = blank(), whole = blank();
        for (QImage* image : {&banded, &whole}) {
            QPainter p(image);
            if (c.clipped) p.setClipRect(QRect(25, 35, 300, 200));
            p.translate(-3, 4);
            p.scale(1.3, c.scaleY);
            const auto draw = [&] {
                p.save();
                stretched(p);
                p.restore();
            };
            if (image == &banded)
                PaintInRowBands(p, image->rect(), draw);
            else
                draw();
        }
        if (!c.clipped) {
            EXPECT_NE(whole.pixel(100, whole.height() - 1), qRgb(255, 255, 255));
        }
        EXPECT_EQ(banded, whole);
    }
}

// Pieces are images of their own: a clip the drawing sets cannot reach
// past them.
TEST(PaintPieces, PiecesDrawOverTheirGroundAsOneDrawingDoes) {
    const QBrush ground(QColor(230, 225, 210));
    QImage pieces = blank(), whole = blank();
    {
        QPainter p(&pieces);
        p.translate(5, -2);
        PaintInPieces(p, QRect(-5, 2, 400, 300), ground, [](QPainter& on) {
            on.save();
            outlined(on);
            on.restore();
        });
    }
    {
        QPainter p(&whole);
        p.translate(5, -2);
        p.fillRect(QRect(-5, 2, 400, 300), ground);
        outlined(p);
    }
    EXPECT_EQ(pieces, whole);
}

// On a screen scaled by a fraction, a piece at an odd place would not lie
// on the device's pixels: the bar is then drawn whole.
TEST(PaintPieces, PiecesLieOnTheDevicePixelsAtEveryScale) {
    const QBrush ground(QColor(230, 225, 210));
    const QRect area(133, 1, 17, 250);
    // What a bar draws: translucent outlines and a groove, inside itself.
    const auto bar = [&](QPainter& on) {
        on.setPen(QPen(QColor(0, 0, 0, 90), 0));
        on.drawRect(area.adjusted(0, 0, -1, -1));
        on.fillRect(area.adjusted(3, 20, -3, -20), QColor(20, 90, 20, 70));
        on.setRenderHint(QPainter::Antialiasing);
        on.setPen(QPen(QColor(200, 20, 20, 120), 1.5));
        on.drawRoundedRect(QRectF(area).adjusted(2.5, 60.25, -2.5, -90.5), 3, 3);
    };
    for (qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage pieces(QSize(400, 300) * ratio, QImage::Format_RGB32);
        pieces.fill(Qt::magenta);
        pieces.setDevicePixelRatio(ratio);
        QImage whole = pieces;
        {
            QPainter p(&pieces);
            PaintInPieces(p, area, ground, [&](QPainter& on) {
                on.save();
                bar(on);
                on.restore();
            });
        }
        {
            QPainter p(&whole);
            p.fillRect(area, ground);
            bar(p);
        }
        EXPECT_EQ(pieces, whole);
    }
}
