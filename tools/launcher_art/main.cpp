// Draws the launcher's pictures: the "Grimaska" title lettering, the two
// button pictures (a caricatured portrait, a small comic page) and the
// window icon. Photographs come from the folder given first; the pictures go
// to the folder given second. Lettering uses the Comic Neue font
// (fonts-comic-neue), which must be installed when this runs.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Dark ink shared by the title outline, the caricature's dashed ring and margin lettering, and the
// icon's bubble and letter outlines.
const QColor kInk(0x1E, 0x2A, 0x44);

// The pixel size is rounded to a whole number, so the caption's 8.5 becomes 9; main has already
// checked that the family is installed.
QFont letteringFont(qreal pixelSize) {
    QFont font(QStringLiteral("Comic Neue"));
    font.setBold(true);
    font.setPixelSize(qRound(pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Any unreadable photograph ends the program with status 1 before anything is drawn; converting to
// ARGB32 gives every photograph one known format for the warp's pixel reads.
QImage load(const QString& folder, const char* name) {
    QImage image(folder + u'/' + QString::fromUtf8(name));
    if (image.isNull()) {
        std::fprintf(stderr, "launcher_art: cannot read %s/%s\n", qPrintable(folder), name);
        std::exit(1);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Always writes PNG whatever the name's extension; a failed write exits with status 1, leaving the
// pictures already saved in place.
void save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + u'/' + QString::fromUtf8(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "launcher_art: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A swelling of radius r around c: the middle is magnified by 1 / (1 - s),
// the rim stays in place. Returns where the output point p reads from.
struct Bulge {
    QPointF c;
    qreal r, s;
    // Inverse mapping: given an output point, answers which photograph point it shows, so the warp
    // can fill every output pixel exactly once.
    QPointF source(QPointF p) const {
        const QPointF d = p - c;
        const qreal t = std::hypot(d.x(), d.y()) / r;
        // Outside the circle the point maps to itself; at t = 1 the factor below is exactly 1, so
        // the rim meets the untouched area without a seam. At the centre d is zero, so returning p
        // changes nothing.
        if (t >= 1 || t == 0) return p;
        // With s = 0.58 and r = 165, a point 82.5 pixels out has t = 0.5 and f = 1 - 0.58 * 0.25 =
        // 0.855, so it reads from 70.5 pixels out. A negative s gives f above 1 and shrinks
        // instead.
        const qreal f = 1 - s * (1 - t) * (1 - t);
        return c + d * f;
    }
};

// Bilinear read clamped to the picture: a point past an edge reads the edge pixel, and x1 and y1
// repeat the last column or row there. At x = 2.25 columns 2 and 3 weigh 0.75 and 0.25. qRgb makes
// the result opaque.
QRgb sample(const QImage& image, QPointF p) {
    const qreal x = std::clamp(p.x(), 0.0, qreal(image.width() - 1));
    const qreal y = std::clamp(p.y(), 0.0, qreal(image.height() - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, image.width() - 1), y1 = std::min(y0 + 1, image.height() - 1);
    const qreal fx = x - x0, fy = y - y0;
    auto mix = [&](int (*channel)(QRgb)) {
        const qreal top =
            channel(image.pixel(x0, y0)) * (1 - fx) + channel(image.pixel(x1, y0)) * fx;
        const qreal bottom =
            channel(image.pixel(x0, y1)) * (1 - fx) + channel(image.pixel(x1, y1)) * fx;
        return qRound(top * (1 - fy) + bottom * fy);
    };
    return qRgb(mix([](QRgb c) { return qRed(c); }), mix([](QRgb c) { return qGreen(c); }),
                mix([](QRgb c) { return qBlue(c); }));
}

// Applies the swellings in order, the last one nearest the viewer.
QImage warp(const QImage& photo, const std::vector<Bulge>& bulges) {
    QImage out(photo.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Works on pixel centres; subtracting the half pixel again before sampling makes an
            // empty list of swellings read exactly pixel (x, y).
            QPointF p(x + 0.5, y + 0.5);
            // Walks the list backwards because the mapping runs from viewer to photograph: the
            // swelling nearest the viewer is undone first.
            for (auto it = bulges.rbegin(); it != bulges.rend(); ++it)
                p = it->source(p);
            out.setPixel(x, y, sample(photo, p - QPointF(0.5, 0.5)));
        }
    return out;
}

// The text's outline with its baseline at the given point, so single glyphs can be moved and
// turned as shapes.
QPainterPath textPath(const QString& text, const QFont& font, QPointF baseline) {
    QPainterPath path;
    path.addText(baseline, font, text);
    return path;
}

// Comic lettering: each letter tilted and lifted a little in turn, filled
// with a warm gradient over a dark outline, with a soft drop shadow.
QImage title(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QString word = QStringLiteral("Grimaska");
    const QFont font = letteringFont(33);
    const QFontMetricsF metrics(font);
    const qreal spacing = 1.5;
    qreal width = 0;
    for (QChar ch : word)
        width += metrics.horizontalAdvance(ch) + spacing;
    // The loop also added spacing after the last letter; taking one off leaves it only between
    // letters, so the centring below is exact.
    width -= spacing;
    qreal x = (size.width() - width) / 2;
    // Centres the capital height in the picture, one pixel lower.
    const qreal baseline = size.height() / 2.0 + metrics.capHeight() / 2 + 1;

    QPainterPath letters;
    for (int i = 0; i < word.size(); ++i) {
        const qreal advance = metrics.horizontalAdvance(word[i]);
        QPainterPath glyph = textPath(word[i], font, QPointF(0, 0));
        QTransform t;
        // Read from the last call back: the glyph moves left by half its advance, turns 4 degrees
        // about the middle of its baseline, then goes to its place, with odd letters lifted 1.5
        // and even ones lowered 1.
        t.translate(x + advance / 2, baseline + (i % 2 ? -1.5 : 1.0));
        t.rotate(i % 2 ? 4 : -4);
        t.translate(-advance / 2, 0);
        letters.addPath(t.map(glyph));
        x += advance + spacing;
    }
    // Where tilted neighbours overlap, winding fill keeps the overlap filled; the default odd-even
    // rule would punch it out.
    letters.setFillRule(Qt::WindingFill);

    p.fillPath(letters.translated(2, 2), QColor(0, 0, 0, 70));
    // The stroke goes down before the fill, which hides its inner half, so about 1.6 pixels of
    // outline show around each letter.
    p.setPen(QPen(kInk, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(letters);
    QLinearGradient fill(0, 4, 0, size.height() - 4);
    fill.setColorAt(0, QColor(0xFF, 0xD2, 0x3F));
    fill.setColorAt(0.55, QColor(0xFF, 0x8A, 0x1E));
    fill.setColorAt(1, QColor(0xD9, 0x36, 0x1E));
    p.fillPath(letters, fill);
    // A glint along the top of the letters.
    p.setClipPath(letters);
    p.fillRect(QRectF(0, 0, size.width(), baseline - metrics.capHeight() * 0.62),
               QColor(255, 255, 255, 60));
    return image;
}

// A white-bordered print, slightly turned, held by a strip of tape.
void drawPrint(QPainter& p, const QImage& photo, QRectF frame, qreal angle) {
    // Everything here turns about the frame's centre and is undone by the restore, so the caller's
    // painter is left as it was.
    p.save();
    p.translate(frame.center());
    p.rotate(angle);
    p.translate(-frame.center());
    p.fillRect(frame.translated(2, 3), QColor(0, 0, 0, 50));
    p.fillRect(frame, Qt::white);
    p.setPen(QPen(QColor(0xB8, 0xB8, 0xB8), 1));
    p.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    // The bottom margin is 22 pixels against 6 elsewhere, leaving room for lettering; a 131 by 161
    // frame gives a 119 by 133 window, into which the photograph is scaled.
    const QRectF window = frame.adjusted(6, 6, -6, -22);
    p.drawImage(window, photo);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p.drawRect(window.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.restore();
}

QImage caricature(const QImage& portrait, QSize size) {
    // The head swells, the eyes and the smile a little more.
    const QImage warped = warp(portrait, {{{226, 122}, 165, 0.58},
                                          {{206, 116}, 26, 0.55},
                                          {{246, 116}, 26, 0.55},
                                          {{224, 146}, 30, 0.40},
                                          {{226, 250}, 120, -0.35}});
    // Crops 280 by 300 pixels of the swollen head and shrinks it about 2.35 times each way, to the
    // window's width of 119.
    const QImage face =
        warped.copy(QRect(86, 2, 280, 300))
            .scaled(QSize(119, 127), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(6, 10, 131, 161);
    drawPrint(p, face, frame, -3);

    // The brush at work: its circle over one cheek.
    p.save();
    // The print's own turn about the same centre, so the ring and the margin lettering sit on the
    // tilted print.
    p.translate(frame.center());
    p.rotate(-3);
    p.translate(-frame.center());
    // A solid white ring under a dashed ink one, so the ring shows on light and dark skin alike.
    p.setPen(QPen(QColor(255, 255, 255, 230), 2.2));
    p.setBrush(Qt::NoBrush);
    const QPointF brush(frame.left() + 92, frame.top() + 84);
    p.drawEllipse(brush, 17, 17);
    p.setPen(QPen(kInk, 1.2, Qt::DashLine));
    p.drawEllipse(brush, 17, 17);
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(brush - QPointF(4, 0), brush + QPointF(4, 0));
    p.drawLine(brush - QPointF(0, 4), brush + QPointF(0, 4));

    // Hand lettering on the print's margin.
    p.setPen(kInk);
    p.setFont(letteringFont(13));
    // This 20 pixel high band lies in the print's wider bottom margin.
    p.drawText(QRectF(frame.left(), frame.bottom() - 21, frame.width(), 20), Qt::AlignCenter,
               QStringLiteral("Grimace !"));
    p.restore();

    // A strip of tape across the top edge.
    p.save();
    // The tape is placed without the print's turn and turned on its own, so it crosses the edge at
    // a different angle; alpha 190 lets the print show through.
    p.translate(frame.center().x(), frame.top() + 1);
    p.rotate(-8);
    p.fillRect(QRectF(-20, -6, 40, 12), QColor(0xFF, 0xF3, 0xB0, 190));
    p.restore();
    return image;
}

QPainterPath speechBubble(QRectF body, QPointF tip) {
    QPainterPath ellipse;
    ellipse.addEllipse(body);
    QPainterPath tail;
    // The tail's base sits 30% of the height below the centre, inside the ellipse, so joining the
    // two leaves no gap.
    const QPointF base = body.center() + QPointF(0, body.height() * 0.3);
    tail.moveTo(base - QPointF(body.width() * 0.12, 0));
    // The control points lie 50% and 40% of the way to the tip, shifted 2 and 4 pixels apart,
    // which curves the tail; these shifts do not scale with the body.
    tail.quadTo(base + (tip - base) * 0.5 + QPointF(-2, 0), tip);
    tail.quadTo(base + (tip - base) * 0.4 + QPointF(4, 0), base + QPointF(body.width() * 0.12, 0));
    tail.closeSubpath();
    // Uniting gives one outline, so the pen draws no line where the tail meets the ellipse.
    return ellipse.united(tail);
}

void drawBubble(QPainter& p, QRectF body, QPointF tip, const QString& text, qreal pixels) {
    const QPainterPath bubble = speechBubble(body, tip);
    p.setPen(QPen(Qt::black, 1.3));
    p.setBrush(Qt::white);
    p.drawPath(bubble);
    p.setPen(Qt::black);
    p.setFont(letteringFont(pixels));
    // The text is centred in the ellipse's rectangle, not over the tail.
    p.drawText(body, Qt::AlignCenter, text);
}

// Fills the panel with the photograph, cropped to the panel's proportions
// around the given focus (fractions of the photograph).
void drawPanel(QPainter& p, QRectF panel, const QImage& photo, QPointF focus, qreal zoom) {
    const qreal aspect = panel.width() / panel.height();
    // Takes 1/zoom of the photograph's width and the height the panel's proportions need, or the
    // height limit if that is smaller. For a 1000 by 800 photograph, zoom 1.15 and aspect 1.855,
    // the crop is 869.6 by 468.8.
    qreal w = photo.width() / zoom, h = w / aspect;
    if (h > photo.height() / zoom) {
        h = photo.height() / zoom;
        w = h * aspect;
    }
    QRectF crop(0, 0, w, h);
    crop.moveCenter(QPointF(focus.x() * photo.width(), focus.y() * photo.height()));
    // Pushes the crop back inside the photograph; this needs w and h no larger than the
    // photograph, which holds because every zoom passed here is above 1.
    crop.moveLeft(std::clamp(crop.left(), 0.0, photo.width() - w));
    crop.moveTop(std::clamp(crop.top(), 0.0, photo.height() - h));
    // The aligned rectangle rounds outward to whole pixels and the scaling ignores proportions, so
    // that rounding stretches the picture very slightly.
    const QImage part =
        photo.copy(crop.toAlignedRect())
            .scaled(panel.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(panel.topLeft(), part);
    // The black border is drawn after the picture so it covers the picture's edge pixels.
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(panel);
}

QImage comicPage(const QImage& portrait, const QImage& cat, const QImage& coffee, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // A second page peeks out behind the first.
    const QRectF page(8, 8, 127, 164);
    // The back page is drawn first, turned 5 degrees, so the front page below covers all but its
    // edges.
    p.save();
    p.translate(page.center());
    p.rotate(5);
    p.translate(-page.center());
    p.fillRect(page.translated(2, 2), QColor(0, 0, 0, 45));
    p.fillRect(page, QColor(0xF4, 0xF1, 0xEA));
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
    p.drawRect(page);
    p.restore();
    p.fillRect(page.translated(2, 3), QColor(0, 0, 0, 60));
    p.fillRect(page, Qt::white);
    p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
    p.drawRect(page.adjusted(-0.5, -0.5, 0.5, 0.5));

    const qreal m = 6, gap = 5;
    // With the page at (8, 8) and 127 by 164, the inner area is 115 by 152; the lower panels start
    // at y 81 and are each 55 by 85, the right one at x 74.
    const QRectF inner = page.adjusted(m, m, -m, -m);
    const QRectF top(inner.left(), inner.top(), inner.width(), 62);
    const qreal lowerTop = top.bottom() + gap;
    const qreal half = (inner.width() - gap) / 2;
    const QRectF left(inner.left(), lowerTop, half, inner.bottom() - lowerTop);
    const QRectF right(left.right() + gap, lowerTop, half, left.height());

    drawPanel(p, top, coffee, QPointF(0.47, 0.42), 1.15);
    drawPanel(p, left, portrait, QPointF(0.44, 0.26), 2.1);
    drawPanel(p, right, cat, QPointF(0.55, 0.5), 1.25);

    // Bubbles are drawn after every panel, so no later photograph covers a tail.
    drawBubble(p, QRectF(top.left() + 3, top.top() + 3, 50, 24),
               QPointF(top.left() + 38, top.top() + 38), QStringLiteral("Un café ?"), 10);
    drawBubble(p, QRectF(right.left() + 2, right.top() + 3, 45, 22),
               QPointF(right.left() + 30, right.top() + 42), QStringLiteral("Miaou !"), 10);

    // A caption box across the bottom of the first panel.
    const QRectF caption(top.right() - 56, top.bottom() - 15, 54, 13);
    // The caption sits 2 pixels inside the top panel's right and bottom edges.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xFF, 0xF0, 0x9A));
    p.drawRect(caption);
    p.setFont(letteringFont(8.5));
    p.drawText(caption, Qt::AlignCenter, QStringLiteral("Le matin..."));
    return image;
}

// The window icon: a speech bubble holding the initial of the suite.
QImage icon(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All sizes are given on a 64 unit grid and scaled by u, so the same drawing serves any side.
    const qreal u = side / 64.0;
    const QPainterPath bubble =
        speechBubble(QRectF(3 * u, 3 * u, 58 * u, 48 * u), QPointF(14 * u, 61 * u));
    QRadialGradient fill(QPointF(24 * u, 16 * u), 44 * u);
    fill.setColorAt(0, QColor(0xFF, 0xD2, 0x3F));
    fill.setColorAt(1, QColor(0xF0, 0x6A, 0x1E));
    p.setPen(QPen(kInk, 3 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(bubble);
    const QFont font = letteringFont(40 * u);
    QPainterPath letter;
    letter.addText(0, 0, font, QStringLiteral("G"));
    const QRectF box = letter.boundingRect();
    // The letter's bounding box is centred on (32, 27) units, the centre of the bubble's body, so
    // the visible glyph rather than its metrics is centred.
    letter.translate(32 * u - box.center().x(), 27 * u - box.center().y());
    p.setPen(QPen(kInk, 2.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(letter);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // The application object must exist before the font database or any text drawing is used.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: launcher_art <photo folder> <output folder>\n");
        return 2;
    }
    // Checked before any photograph is read, so a missing font writes nothing.
    if (!QFontDatabase::families().contains(QStringLiteral("Comic Neue"))) {
        std::fprintf(stderr, "launcher_art: the Comic Neue font is not installed\n");
        return 1;
    }
    const QString photos = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QImage portrait = load(photos, "portrait.png");
    const QImage cat = load(photos, "cat.png");
    const QImage coffee = load(photos, "coffee.png");

    // The title is 257 by 41, both button pictures 143 by 180, and the icon 64 square; the
    // portrait serves both the caricature and the comic page.
    save(title(QSize(257, 41)), out, "title.png");
    save(caricature(portrait, QSize(143, 180)), out, "caricature.png");
    save(comicPage(portrait, cat, coffee, QSize(143, 180)), out, "comic.png");
    save(icon(64), out, "grimaska.png");
    return 0;
}
