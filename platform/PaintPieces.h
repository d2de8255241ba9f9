#pragma once
// INTERNAL to the platform layer (it speaks Qt).
//
// Qt's raster engine hands every batch of more than about a hundred spans
// to its thread pool in pieces, and waits for them: a fill or an image a
// hundred rows tall is such a batch (a span per row), and so is a line a
// hundred pixels long in a translucent colour (a span per pixel). On a
// window that paints often (a zoom step, the scroll bars following it)
// waking those threads costs several times the pixels' own work. Drawn
// piece by piece, each batch stays on the painting thread.
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

// Rows (or columns) of a piece: below the batch at which the engine splits.
inline constexpr int kPaintPieceSide = 64;

// Runs draw once per band of whole rows of the device rectangle area, with
// the painter clipped to the band (and to its own clip); once, unclipped,
// when area is no taller than a band. For drawing that leaves the clip as
// it is: the pixels are then the ones a single drawing makes.
template <class Draw> void PaintInRowBands(QPainter& p, const QRect& area, Draw draw) {
    if (area.height() <= kPaintPieceSide) {
        draw();
        return;
    }
    for (int top = area.top(); top <= area.bottom(); top += kPaintPieceSide) {
        p.save();
        const QTransform world = p.transform();
        p.resetTransform();
        p.setClipRect(QRect(area.left(), top, area.width(),
                            std::min(kPaintPieceSide, area.bottom() + 1 - top)),
                      Qt::IntersectClip);
        p.setTransform(world);
        draw();
        p.restore();
    }
}

// Runs draw(painter) once per square piece of area (in the painter's own
// coordinates, which must only be shifted), on the painter of an image of
// the piece filled with ground, and lays each piece on p. Drawing that
// sets a clip of its own stays within its piece all the same; the pixels
// are the ones a single drawing over ground makes, but that an outline in
// a translucent pen may cover its corner twice where it crosses pieces.
template <class Draw>
void PaintInPieces(QPainter& p, const QRect& area, const QBrush& ground, Draw draw) {
    // Pieces lie on the device's pixel grid only at a whole pixel ratio.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    if ((area.height() <= kPaintPieceSide && area.width() <= kPaintPieceSide) ||
        p.transform().type() > QTransform::TxTranslate || !p.device() ||
        ratio != std::floor(ratio)) {
        p.fillRect(area, ground);
        draw(p);
        return;
    }
    for (int top = area.top(); top <= area.bottom(); top += kPaintPieceSide)
        for (int left = area.left(); left <= area.right(); left += kPaintPieceSide) {
            const QRect piece(left, top, std::min(kPaintPieceSide, area.right() + 1 - left),
                              std::min(kPaintPieceSide, area.bottom() + 1 - top));
            QImage pixels(piece.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            pixels.setDevicePixelRatio(ratio);
            {
                QPainter q(&pixels);
                q.translate(-piece.topLeft());
                // Unclipped, lines reaching past the image still go to the
                // engine's threads; clipped, they stay here.
                q.setClipRect(piece);
                q.setCompositionMode(QPainter::CompositionMode_Source);
                q.fillRect(piece, ground);
                q.setCompositionMode(QPainter::CompositionMode_SourceOver);
                q.setRenderHints(p.renderHints());
                q.setFont(p.font());
                q.setPen(p.pen());
                q.setBrush(p.brush());
                draw(q);
            }
            p.drawImage(piece.topLeft(), pixels);
        }
}
