/*
 * Draws the ribbon's button pictures and page-layout pictures with QPainter into transparent
 * square images. Each figure is designed in a 32 x 32 box, and draw scales the painter so those
 * design units fill the requested pixel size. Small helpers (sheet, textLines, letter, badge,
 * pencil, pictureFrame) set their own pen and brush and leave them changed, so every figure sets
 * what it needs before drawing. RibbonPicture picks a figure for each art value with a switch. The
 * page layouts come from one table in layoutPanels, which PageLayoutPicture, PageLayoutThumbnail
 * and the EditPage figure share.
 */
#include "comic_editor/RibbonArt.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {
const QColor kInk(0x2B, 0x4A, 0x73);
const QColor kPaper(0xFF, 0xFF, 0xFF);
const QColor kPaperShade(0xE4, 0xEC, 0xF7);
const QColor kFolder(0xF6, 0xC4, 0x51);
const QColor kFolderDark(0xD9, 0x9E, 0x2B);
const QColor kBlue(0x4A, 0x86, 0xD9);
const QColor kRed(0xD9, 0x45, 0x3B);
const QColor kGreen(0x4C, 0xA8, 0x50);
const QColor kSky(0xA8, 0xD4, 0xF5);

// Draws in a 32 x 32 design box scaled to size.
QImage draw(int size, const std::function<void(QPainter&)>& figure) {
    // The premultiplied format filled with transparent keeps every pixel the figure does not paint
    // see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps design units to pixels: for size 64 the factor is 2, so the design point (16, 16) lands
    // on pixel (32, 32) and pen widths double too.
    p.scale(size / 32.0, size / 32.0);
    figure(p);
    return image;
}

// The default width of 1.6 is in design units and scales with the figure; round caps and joins
// soften line ends and corners.
QPen ink(qreal width = 1.6) {
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// With folded set, the outline cuts a 7-unit dog-ear off the top-right corner and a shaded
// triangle is drawn over it; with folded false, fold is 0 and the path is a plain rectangle.
void sheet(QPainter& p, QRectF r, bool folded = true) {
    QPainterPath path;
    const qreal fold = folded ? 7 : 0;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(kPaper);
    p.drawPath(path);
    if (folded) {
        QPainterPath corner;
        corner.moveTo(r.right() - fold, r.top());
        corner.lineTo(r.right() - fold, r.top() + fold);
        corner.lineTo(r.right(), r.top() + fold);
        p.setBrush(kPaperShade);
        p.drawPath(corner);
    }
}

// Spreads the lines from r's top edge to its bottom edge: for r of height 18 and 4 lines, step is
// 6 and the lines sit at y 7, 13, 19 and 25. Odd lines are 62% of the width. Alignment moves only
// those shorter lines. Callers pass 2 or 4 lines, since the spacing needs at least two.
void textLines(QPainter& p, QRectF r, int lines, Qt::Alignment align) {
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    const qreal step = r.height() / (lines - 1);
    for (int i = 0; i < lines; ++i) {
        const qreal w = (i % 2) ? r.width() * 0.62 : r.width();
        qreal x = r.left();
        if (align & Qt::AlignHCenter) x = r.center().x() - w / 2;
        if (align & Qt::AlignRight) x = r.right() - w;
        const qreal y = r.top() + i * step;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

// The 26-pixel size is in design units, so the letter scales with the painter. The text box is
// raised one unit so the optional underline fits at y 28.
void letter(QPainter& p, const QString& text, bool bold, bool italic, bool underline) {
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(26);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, -1, 32, 28), Qt::AlignCenter, text);
    if (underline) {
        p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 28), QPointF(24, 28));
    }
}

// where 0, 1 or 2 puts the first of three blue lines at y 8, 13 or 18. The lines are 3.5 apart, so
// where 1 draws them at 13, 16.5 and 20 inside the 26-unit frame.
void verticalAlign(QPainter& p, int where) {
    p.setPen(ink(1.4));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 3, 24, 26));
    const qreal top = where == 0 ? 8 : where == 1 ? 13 : 18;
    p.setPen(QPen(kBlue, 2.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(9, top + i * 3.5), QPointF(23, top + i * 3.5));
}

// The hills' corners and the sun's centre are given as fractions of r, so the same landscape fits
// any frame size. They are drawn with no pen, so only the frame has an outline.
void pictureFrame(QPainter& p, QRectF r) {
    p.setPen(ink());
    p.setBrush(kSky);
    p.drawRoundedRect(r, 2, 2);
    QPainterPath hills;
    hills.moveTo(r.left() + 1, r.bottom() - 1);
    hills.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.6, r.top() + r.height() * 0.7);
    hills.lineTo(r.left() + r.width() * 0.75, r.top() + r.height() * 0.55);
    hills.lineTo(r.right() - 1, r.bottom() - 1);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPath(hills);
    p.setBrush(kFolder);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.22, r.top() + r.height() * 0.28), 2.6, 2.6);
}

// A white-edged disc of radius 6.5 around c. cross takes precedence and returns early; otherwise a
// horizontal bar is drawn, and plus adds the vertical one.
void badge(QPainter& p, QPointF c, const QColor& colour, bool plus, bool cross) {
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(colour);
    p.drawEllipse(c, 6.5, 6.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    if (cross) {
        p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
        p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
        return;
    }
    p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
    if (plus) p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
}

// The pencil is drawn along +x from its point at the origin and then turned by -45 degrees, so its
// body rises up and to the right from tip. save and restore keep the translate and rotate from
// reaching the caller's later drawing.
void pencil(QPainter& p, QPointF tip) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    p.setPen(ink(1.2));
    p.setBrush(kFolder);
    p.drawRect(QRectF(4, -2.5, 14, 5));
    p.setBrush(kRed);
    p.drawRect(QRectF(18, -2.5, 3, 5));
    QPainterPath point;
    point.moveTo(0, 0);
    point.lineTo(4, -2.5);
    point.lineTo(4, 2.5);
    point.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(point);
    p.restore();
}

// Panel rectangles of a page split into n panels, in a 20 x 26 page.
QList<QRectF> layoutPanels(int n) {
    QList<QRectF> out;
    const qreal w = 20, h = 26, g = 1.6;
    auto row = [&](qreal top, qreal height, int count) {
        const qreal cw = (w - g * (count + 1)) / count;
        for (int i = 0; i < count; ++i)
            out << QRectF(g + i * (cw + g), top, cw, height);
    };
    static const int rows[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0},
                                   {2, 2, 0}, {1, 2, 2}, {2, 1, 3}, {2, 3, 2}};
    int count = 0;
    // Counts the non-zero entries, which is the number of rows because the zeros only pad the end.
    for (int r : rows[n])
        count += r ? 1 : 0;
    const qreal rh = (h - g * (count + 1)) / count;
    for (int i = 0; i < count; ++i)
        row(g + i * (rh + g), rh, rows[n][i]);
    return out;
}
} // namespace

// The translate by (6, 3) centres the 20 x 26 page in the 32 x 32 box: 6 + 20 + 6 across and 3 +
// 26 + 3 down.
QImage PageLayoutPicture(int panels, int size) {
    return draw(size, [panels](QPainter& p) {
        p.translate(6, 3);
        p.setPen(ink(1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(0, 0, 20, 26));
        p.setPen(QPen(kInk, 0.9));
        p.setBrush(kSky);
        // Clamping to 1..7 keeps the index inside the 8-entry rows table and away from the empty
        // entry 0.
        for (const QRectF& r : layoutPanels(std::clamp(panels, 1, 7)))
            p.drawRect(r);
    });
}

// Bypasses draw because the thumbnail need not be square. The page rectangle is inset by half a
// pixel so its 1-pixel outline falls on whole pixels.
QImage PageLayoutThumbnail(int panels, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(0.5, 0.5, size.width() - 1, size.height() - 1);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(page);
    // The 20 x 26 design page, stretched to the thumbnail.
    p.scale(size.width() / 20.0, size.height() / 26.0);
    // A pen of width 0 is cosmetic: one device pixel wide whatever the stretch, so the panel lines
    // stay thin on large thumbnails.
    p.setPen(QPen(kInk, 0));
    p.setBrush(kSky);
    for (const QRectF& r : layoutPanels(std::clamp(panels, 1, 7)))
        p.drawRect(r);
    return image;
}

// Each case returns a figure drawn in the 32 x 32 design box at the given pixel size.
QImage RibbonPicture(TRibbonArt art, int size) {
    switch (art) {
    case TRibbonArt::New:
        return draw(size, [](QPainter& p) {
            sheet(p, QRectF(6, 3, 20, 26));
            badge(p, QPointF(23, 23), kGreen, true, false);
        });
    case TRibbonArt::Open:
        return draw(size, [](QPainter& p) {
            p.setPen(ink());
            p.setBrush(kFolderDark);
            QPainterPath back;
            back.moveTo(3, 8);
            back.lineTo(11, 8);
            back.lineTo(13, 11);
            back.lineTo(27, 11);
            back.lineTo(27, 26);
            back.lineTo(3, 26);
            back.closeSubpath();
            p.drawPath(back);
            sheet(p, QRectF(8, 5, 15, 14), false);
            QPainterPath front;
            front.moveTo(3, 26);
            front.lineTo(7, 15);
            front.lineTo(30, 15);
            front.lineTo(27, 26);
            front.closeSubpath();
            p.setBrush(kFolder);
            p.drawPath(front);
        });
    case TRibbonArt::Save:
        return draw(size, [](QPainter& p) {
            p.setPen(ink());
            p.setBrush(kBlue);
            QPainterPath body;
            body.moveTo(4, 4);
            body.lineTo(24, 4);
            body.lineTo(28, 8);
            body.lineTo(28, 28);
            body.lineTo(4, 28);
            body.closeSubpath();
            p.drawPath(body);
            p.setBrush(kPaper);
            p.drawRect(QRectF(9, 4, 13, 8));
            p.setBrush(kPaperShade);
            p.drawRect(QRectF(8, 17, 16, 11));
            p.setBrush(kInk);
            p.drawRect(QRectF(17, 5.5, 3, 5));
        });
    case TRibbonArt::Export:
        return draw(size, [](QPainter& p) {
            pictureFrame(p, QRectF(3, 6, 20, 18));
            p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(17, 24), QPointF(28, 24));
            p.drawLine(QPointF(24, 20), QPointF(28, 24));
            p.drawLine(QPointF(24, 28), QPointF(28, 24));
        });
    case TRibbonArt::Paste:
        return draw(size, [](QPainter& p) {
            p.setPen(ink());
            p.setBrush(kFolderDark);
            p.drawRoundedRect(QRectF(4, 5, 19, 24), 2, 2);
            p.setBrush(kPaperShade);
            p.drawRoundedRect(QRectF(9, 2.5, 9, 5), 1.5, 1.5);
            sheet(p, QRectF(13, 12, 15, 18));
        });
    case TRibbonArt::Copy:
        return draw(size, [](QPainter& p) {
            sheet(p, QRectF(4, 3, 16, 20));
            sheet(p, QRectF(12, 9, 16, 20));
        });
    case TRibbonArt::Cut:
        return draw(size, [](QPainter& p) {
            p.setPen(ink(2));
            p.drawLine(QPointF(9, 4), QPointF(21, 21));
            p.drawLine(QPointF(23, 4), QPointF(11, 21));
            p.setBrush(kRed);
            p.drawEllipse(QPointF(9, 25), 4, 4);
            p.drawEllipse(QPointF(23, 25), 4, 4);
        });
    case TRibbonArt::Delete:
        return draw(size, [](QPainter& p) {
            p.setPen(QPen(kRed, 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(8, 8), QPointF(24, 24));
            p.drawLine(QPointF(24, 8), QPointF(8, 24));
        });
    case TRibbonArt::EditText:
        return draw(size, [](QPainter& p) {
            p.setPen(ink());
            p.setBrush(kPaper);
            QPainterPath bubble;
            // Uniting the rounded bubble with its tail makes one outline, so no stroke is drawn
            // where the tail joins the bubble.
            bubble.addRoundedRect(QRectF(2, 3, 24, 16), 7, 7);
            QPainterPath tail;
            tail.moveTo(8, 17);
            tail.lineTo(6, 25);
            tail.lineTo(14, 18);
            p.drawPath(bubble.united(tail));
            textLines(p, QRectF(7, 8, 14, 6), 2, Qt::AlignLeft);
            pencil(p, QPointF(17, 29));
        });
    case TRibbonArt::Bold:
        return draw(size, [](QPainter& p) { letter(p, QStringLiteral("G"), true, false, false); });
    case TRibbonArt::Italic:
        return draw(size, [](QPainter& p) { letter(p, QStringLiteral("I"), false, true, false); });
    case TRibbonArt::Underline:
        return draw(size, [](QPainter& p) { letter(p, QStringLiteral("S"), false, false, true); });
    case TRibbonArt::AlignTop:
        return draw(size, [](QPainter& p) { verticalAlign(p, 0); });
    case TRibbonArt::AlignMiddle:
        return draw(size, [](QPainter& p) { verticalAlign(p, 1); });
    case TRibbonArt::AlignBottom:
        return draw(size, [](QPainter& p) { verticalAlign(p, 2); });
    case TRibbonArt::TextLeft:
        return draw(size,
                    [](QPainter& p) { textLines(p, QRectF(5, 7, 22, 18), 4, Qt::AlignLeft); });
    case TRibbonArt::TextCenter:
        return draw(size,
                    [](QPainter& p) { textLines(p, QRectF(5, 7, 22, 18), 4, Qt::AlignHCenter); });
    case TRibbonArt::TextRight:
        return draw(size,
                    [](QPainter& p) { textLines(p, QRectF(5, 7, 22, 18), 4, Qt::AlignRight); });
    case TRibbonArt::FontColor:
        return draw(size, [](QPainter& p) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(22);
            f.setBold(true);
            p.setFont(f);
            p.setPen(kInk);
            p.drawText(QRectF(0, -2, 32, 26), Qt::AlignCenter, QStringLiteral("A"));
        });
    case TRibbonArt::Web:
        return draw(size, [](QPainter& p) {
            p.setPen(ink());
            p.setBrush(kSky);
            p.drawEllipse(QPointF(16, 16), 13, 13);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(16, 16), 5.5, 13);
            p.drawLine(QPointF(3, 16), QPointF(29, 16));
            p.drawLine(QPointF(16, 3), QPointF(16, 29));
            // QPainter gives arc angles in sixteenths of a degree: this arc starts at 200 degrees
            // and sweeps 140, and the next one starts at 20 degrees.
            p.drawArc(QRectF(5, 2, 22, 10), 200 * 16, 140 * 16);
            p.drawArc(QRectF(5, 20, 22, 10), 20 * 16, 140 * 16);
        });
    case TRibbonArt::MoreImages:
        return draw(size, [](QPainter& p) {
            pictureFrame(p, QRectF(7, 3, 20, 16));
            pictureFrame(p, QRectF(3, 9, 20, 16));
            badge(p, QPointF(24, 24), kGreen, true, false);
        });
    case TRibbonArt::EditPage:
        return draw(size, [](QPainter& p) {
            p.setPen(ink(1.2));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4, 3, 20, 26));
            p.setPen(QPen(kInk, 0.9));
            p.setBrush(kSky);
            // layoutPanels works in a page whose origin is (0, 0); translating by (4, 3) lines its
            // panels up with the page rectangle drawn just above.
            for (const QRectF& r : layoutPanels(3))
                p.drawRect(r.translated(4, 3));
            pencil(p, QPointF(17, 29));
        });
    case TRibbonArt::AddPanel:
    case TRibbonArt::RemovePanel:
        // One figure serves both values: the captured art chooses a green plus badge for AddPanel
        // and a red minus for RemovePanel.
        return draw(size, [art](QPainter& p) {
            p.setPen(ink(1.4));
            p.setBrush(kSky);
            p.drawRect(QRectF(3, 5, 20, 16));
            badge(p, QPointF(23, 22), art == TRibbonArt::AddPanel ? kGreen : kRed,
                  art == TRibbonArt::AddPanel, false);
        });
    case TRibbonArt::BackgroundPicture:
        return draw(size, [](QPainter& p) { pictureFrame(p, QRectF(3, 5, 26, 22)); });
    case TRibbonArt::ClearBackground:
        return draw(size, [](QPainter& p) {
            pictureFrame(p, QRectF(3, 3, 22, 19));
            badge(p, QPointF(23, 23), kRed, false, true);
        });
    case TRibbonArt::GradientStart:
    case TRibbonArt::GradientEnd:
        return draw(size, [art](QPainter& p) {
            // The gradient runs down the design box from y 4 to 24; GradientStart puts the blue at
            // the top and GradientEnd puts it at the bottom.
            QLinearGradient g(0, 4, 0, 24);
            const bool start = art == TRibbonArt::GradientStart;
            g.setColorAt(0, start ? kBlue : kPaper);
            g.setColorAt(1, start ? kPaper : kBlue);
            p.setPen(ink(1.2));
            p.setBrush(g);
            p.drawRect(QRectF(4, 3, 24, 21));
        });
    case TRibbonArt::BorderColor:
        return draw(size, [](QPainter& p) {
            p.setPen(QPen(kInk, 3));
            p.setBrush(kPaper);
            p.drawRect(QRectF(6, 4, 20, 18));
        });
    case TRibbonArt::BorderWidth:
        return draw(size, [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // Four bars whose thickness grows from 1 to 4 units, stepped 6.5 apart at y 4, 10.5,
            // 17 and 23.5.
            for (int i = 0; i < 4; ++i)
                p.drawRect(QRectF(4, 4 + i * 6.5, 24, 1 + i));
        });
    case TRibbonArt::ShadowColor:
    case TRibbonArt::ShadowWidth:
        // ShadowColor and ShadowWidth share this picture: a translucent grey rectangle offset
        // behind a white one.
        return draw(size, [](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x70, 0x70, 0x70, 160));
            p.drawRect(QRectF(9, 8, 19, 16));
            p.setPen(ink(1.4));
            p.setBrush(kPaper);
            p.drawRect(QRectF(4, 3, 19, 16));
        });
    case TRibbonArt::AppIcon:
        return draw(size, [](QPainter& p) {
            p.setPen(ink(1.2));
            p.setBrush(kPaper);
            p.drawRoundedRect(QRectF(3, 2, 26, 28), 2, 2);
            p.setBrush(kSky);
            p.drawRect(QRectF(6, 5, 20, 9));
            p.drawRect(QRectF(6, 17, 9, 10));
            p.drawRect(QRectF(17, 17, 9, 10));
            p.setBrush(kPaper);
            QPainterPath bubble;
            bubble.addEllipse(QRectF(13, 6, 11, 6));
            p.drawPath(bubble);
        });
    }
    // A value that no case handles yields a null QImage.
    return {};
}
