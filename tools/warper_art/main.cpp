// Draws the tool-bar pictures of GrimaskaPhoto (open, save, reset, undo, web
// site) and its window icon as 128 x 128 PNGs with transparency: a rounded
// tile in the button's colour with a white glyph. Also converts the default
// portrait to the JPEG the program opens at start.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Each picture is 128 pixels square. The tile spans 12..116 across and 10..114 down, which leaves
// room below it: the widest shadow pass reaches 114 + 3 + 6 = 123.
constexpr int kSize = 128;
const QRectF kTile(12, 10, 104, 104);

struct Tone {
    QColor light, dark;
};

// Paints the button's background tile: a stacked shadow, a vertical gradient from the light to the
// dark tone, and a gloss over the upper half.
void tile(QPainter& p, const Tone& tone) {
    // Soft shadow under the tile.
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 7));
        // Six passes run from widest (i = 6: 3.6 out at each side, 1.8 up, 6 down) to narrowest.
        // Each pass adds alpha 7, so the shadow darkens towards the tile, where all six overlap.
        p.drawRoundedRect(kTile.translated(0, 3).adjusted(-i * 0.6, -i * 0.3, i * 0.6, i),
                          24 + i * 0.5, 24 + i * 0.5);
    }
    QLinearGradient g(kTile.topLeft(), kTile.bottomLeft());
    g.setColorAt(0, tone.light);
    g.setColorAt(1, tone.dark);
    p.setBrush(g);
    // The outline is the dark tone made darker by a factor of 1.25.
    p.setPen(QPen(tone.dark.darker(125), 1.5));
    p.drawRoundedRect(kTile, 24, 24);
    // Gloss on the upper half.
    QPainterPath gloss;
    // The inset is 3 on each side, and 0.52 × 104 ≈ 54 is cut from the bottom, so the gloss covers
    // roughly y 13..60. Its corner radius is 21, the tile's 24 minus the inset.
    gloss.addRoundedRect(kTile.adjusted(3, 3, -3, -kTile.height() * 0.52), 21, 21);
    // The shine fades from alpha 110 at the tile's top to alpha 10 at its centre line, y = 62.
    QLinearGradient shine(kTile.topLeft(), QPointF(kTile.left(), kTile.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(gloss);
}

// The glyph drawn twice: a faint shadow, then white.
void glyph(QPainter& p, const std::function<void(QPainter&, const QColor&)>& draw) {
    // save/restore keeps the 2.5-pixel downward shift on the shadow pass only, so the white pass
    // lands exactly on the coordinates the draw function uses.
    p.save();
    p.translate(0, 2.5);
    draw(p, QColor(0, 0, 0, 60));
    p.restore();
    draw(p, Qt::white);
}

// Round caps and joins soften the ends and corners of the thick glyph strokes.
QPen stroke(const QColor& c, qreal w) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawOpen(QPainter& p, const QColor& c) {
    // The back of the folder is an outline with a raised tab from x 34 to 61. It is stroked only,
    // and the front flap is filled over its lower part.
    QPainterPath back;
    back.moveTo(34, 40);
    back.lineTo(54, 40);
    back.lineTo(61, 48);
    back.lineTo(92, 48);
    back.quadTo(96, 48, 96, 52);
    back.lineTo(96, 88);
    back.lineTo(32, 88);
    back.lineTo(32, 44);
    back.quadTo(32, 40, 34, 40);
    p.setPen(stroke(c, 5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(32, 88);
    front.lineTo(42, 62);
    front.lineTo(104, 62);
    front.lineTo(96, 88);
    front.closeSubpath();
    p.setBrush(c);
    p.setPen(stroke(c, 5));
    p.drawPath(front);
}

void drawSave(QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 7));
    p.setBrush(Qt::NoBrush);
    // The shaft stops at 72 and the head's tip is at 74, so the round cap stays hidden under the
    // head.
    p.drawLine(QPointF(64, 30), QPointF(64, 72));
    QPainterPath head;
    head.moveTo(46, 56);
    head.lineTo(64, 74);
    head.lineTo(82, 56);
    p.drawPath(head);
    QPainterPath tray;
    tray.moveTo(34, 72);
    tray.lineTo(34, 90);
    tray.lineTo(94, 90);
    tray.lineTo(94, 72);
    p.setPen(stroke(c, 6));
    p.drawPath(tray);
}

void drawReset(QPainter& p, const QColor& c) {
    // An eraser tilted over a wiped line.
    p.save();
    // The eraser is drawn about its own centre, (66, 58), then turned 35° anticlockwise. The
    // filled 24-unit block at its left end is the darker tip.
    p.translate(66, 58);
    p.rotate(-35);
    QRectF body(-30, -13, 60, 26);
    p.setPen(stroke(c, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 5, 5);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(-30, -13, 24, 26), 5, 5);
    // The state is restored before the line, so the wiped line stays horizontal and untranslated.
    p.restore();
    p.setPen(stroke(c, 5));
    p.drawLine(QPointF(34, 92), QPointF(94, 92));
}

void drawUndo(QPainter& p, const QColor& c) {
    QPainterPath arc;
    // The path runs right from 44 to 74, bends round through a cubic to y = 88, and comes back
    // left to 52. The filled head at x = 32 then points left, where the path starts.
    arc.moveTo(44, 52);
    arc.lineTo(74, 52);
    arc.cubicTo(98, 52, 98, 88, 74, 88);
    arc.lineTo(52, 88);
    p.setPen(stroke(c, 8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(50, 36);
    head.lineTo(32, 52);
    head.lineTo(50, 68);
    head.closeSubpath();
    p.setPen(stroke(c, 4));
    p.setBrush(c);
    p.drawPath(head);
}

void drawWeb(QPainter& p, const QColor& c) {
    const QPointF centre(64, 62);
    const qreal r = 32;
    p.setPen(stroke(c, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    p.setPen(stroke(c, 3.5));
    // A meridian ellipse 0.45 of the radius wide, plus the axis lines, form the globe.
    p.drawEllipse(centre, r * 0.45, r);
    p.drawLine(QPointF(centre.x(), centre.y() - r), QPointF(centre.x(), centre.y() + r));
    p.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
    // dy = 16 and dx = √(1024 - 256) ≈ 27.7, so both parallels end on the outer circle.
    const qreal dy = r * 0.5, dx = std::sqrt(r * r - dy * dy);
    p.drawLine(QPointF(centre.x() - dx, centre.y() - dy),
               QPointF(centre.x() + dx, centre.y() - dy));
    p.drawLine(QPointF(centre.x() - dx, centre.y() + dy),
               QPointF(centre.x() + dx, centre.y() + dy));
}

// A grid swollen in its middle: the warp the program makes.
void drawIcon(QPainter& p, const QColor& c) {
    const QPointF centre(64, 62);
    // Points within 40 pixels of the centre are pushed outward by 1 + 0.35(1 - r²): 1.35 at the
    // centre and 1.2625 at r = 0.5. At r = 1 the factor reaches 1, so the grid meets the unwarped
    // part without a jump.
    auto warp = [&](QPointF q) {
        QPointF d = q - centre;
        const qreal r = std::hypot(d.x(), d.y()) / 40.0;
        const qreal k = r < 1 ? 1.0 + 0.35 * (1 - r * r) : 1.0;
        return centre + d * k;
    };
    p.setPen(stroke(c, 3));
    p.setBrush(Qt::NoBrush);
    // Draws seven lines each way. Each line is sampled at 41 points, so it curves smoothly through
    // the warp.
    for (int i = 0; i <= 6; ++i) {
        QPainterPath h, v;
        for (int s = 0; s <= 40; ++s) {
            const qreal t = 30 + s * 68 / 40.0;
            const qreal a = 28 + i * 68 / 6.0;
            // The same (t, a) pair gives a horizontal line at height a and, with the coordinates
            // swapped and nudged by (+2, -2), a vertical line at x = a + 2.
            QPointF ph = warp({t, a}), pv = warp({a + 2, t - 2});
            if (s == 0) {
                h.moveTo(ph);
                v.moveTo(pv);
            } else {
                h.lineTo(ph);
                v.lineTo(pv);
            }
        }
        p.drawPath(h);
        p.drawPath(v);
    }
}

// Reports a failure and returns false without stopping, so the caller can go on to the remaining
// pictures.
bool save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + u'/' + QString::fromUtf8(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "warper_art: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage picture(const Tone& tone, void (*draw)(QPainter&, const QColor&)) {
    // The painting is done on the premultiplied format, and the result is converted to plain
    // ARGB32 before it is returned for saving.
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    tile(p, tone);
    glyph(p, draw);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: warper_art <portrait.png> <pictures folder> <resources folder>\n");
        return 2;
    }
    const QString pictures = QString::fromLocal8Bit(argv[2]);
    const QString resources = QString::fromLocal8Bit(argv[3]);
    bool ok = true;
    // `&=` keeps every call running after a failure, so each picture is still attempted and the
    // exit code shows whether any of them failed.
    ok &= save(picture({QColor(0xFF, 0xC8, 0x5A), QColor(0xE0, 0x8A, 0x10)}, drawOpen), pictures,
               "open.png");
    ok &= save(picture({QColor(0x6C, 0xB8, 0xF0), QColor(0x1F, 0x6F, 0xB8)}, drawSave), pictures,
               "save.png");
    ok &= save(picture({QColor(0xF2, 0x7E, 0x72), QColor(0xBC, 0x35, 0x2B)}, drawReset), pictures,
               "reset.png");
    ok &= save(picture({QColor(0x6A, 0xD8, 0x8F), QColor(0x1F, 0x8A, 0x4C)}, drawUndo), pictures,
               "undo.png");
    ok &= save(picture({QColor(0xB9, 0x8E, 0xE0), QColor(0x6A, 0x3D, 0xA8)}, drawWeb), pictures,
               "web.png");
    ok &= save(picture({QColor(0x4F, 0xC9, 0xC9), QColor(0x1A, 0x7F, 0x8F)}, drawIcon), pictures,
               "icon.png");

    // The portrait is read only after all the pictures are written. If it cannot be read, the
    // program returns 1 at once and no JPEG is written.
    QImage portrait(QString::fromLocal8Bit(argv[1]));
    if (portrait.isNull()) {
        std::fprintf(stderr, "warper_art: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString jpeg = resources + QStringLiteral("/tolmek.jpg");
    // Converting to RGB32 drops the alpha, which JPEG cannot hold; 90 is the quality.
    if (!portrait.convertToFormat(QImage::Format_RGB32).save(jpeg, "JPEG", 90)) {
        std::fprintf(stderr, "warper_art: cannot write %s\n", qPrintable(jpeg));
        ok = false;
    }
    return ok ? 0 : 1;
}
