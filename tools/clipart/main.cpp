// The clip art of Pagefolio's bubble galleries: speech, caption, thought,
// action and sound-effect bubbles, each drawn in a 3:2 frame as a letterer
// would ink it (white body, firm black line, nothing painted behind), and
// written as an enhanced metafile. Sound effects carry their own lettering as
// outlined shapes, so they need no font where they are shown.
//
// A bubble that takes text is dropped as a block of the frame's proportions,
// and its text wraps to the block's whole width, centred on its middle row.
// So the body of such a bubble is widest on that row and reaches the frame's
// sides there: the outline's centre line runs Rim inside them, so the frame
// trims the outer part of the line where it touches, and tails and trailing
// circles hang above or below the body. Puffs and points stand out of a body
// as wide as their own depth leaves room for; the deepest sit above and
// below the text.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Codecs.h"
#include "platform/EmfWriter.h"
#include "platform/Metafile.h"
#include "platform/MetafileFormat.h"
#include "platform/Streams.h"

namespace {

// Drawing units: five per pixel of the 1152 x 768 frame. The file itself is
// in frame pixels with no mapping, which every reader understands (some
// forget to scale pen widths through a window-to-viewport mapping).
constexpr double W = 5760, H = 3840;
constexpr double ToPixels = 0.2;
constexpr int Line = 70;     // the bubble outline
constexpr int FineLine = 44; // small pieces: trailing circles, drops
// The middle row of the frame, where a single line of text sits, and the
// distance from the frame's sides to the outline's centre line on that row.
constexpr double Mid = H / 2;
constexpr double Rim = 12;

// Deterministic wobble, so a rerun writes the same files.
struct Wobble {
    uint32_t s;
    explicit Wobble(uint32_t seed) : s(seed * 2654435761u + 12345) {}
    double next() { // 0..1
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / double(1 << 24);
    }
    double range(double a, double b) { return a + (b - a) * next(); }
};

QPointF onEllipse(const QRectF& r, double deg) {
    const double a = deg * M_PI / 180;
    return {r.center().x() + r.width() / 2 * std::cos(a),
            r.center().y() - r.height() / 2 * std::sin(a)};
}
QPointF lerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}
QPointF perp(QPointF a, QPointF b) { // unit normal, to the left of a->b
    const QPointF d = b - a;
    const double l = std::hypot(d.x(), d.y());
    return l > 0 ? QPointF(-d.y() / l, d.x() / l) : QPointF();
}

class Art {
public:
    Art() : out_(int(W * ToPixels), int(H * ToPixels), "Pagefolio clip art") {
        out_.SetBkMode(gdi::TRANSPARENT);
        out_.SetPolyFillMode(gdi::WINDING);
        out_.SetMiterLimit(4);
    }

    // A closed shape: filled, then outlined (line 0: no outline).
    void shape(const QPainterPath& p, TColor fill, int line = Line, TColor ink = clBlack,
               std::vector<uint32_t> dashes = {}) {
        const uint32_t pen =
            line > 0 ? out_.ExtCreatePen(gdi::PS_SOLID | gdi::PS_ENDCAP_ROUND | gdi::PS_JOIN_ROUND,
                                         px(line), ink, scaled(dashes))
                     : 0;
        const uint32_t brush = out_.CreateBrush(gdi::BS_SOLID, fill);
        if (pen)
            out_.SelectObject(pen);
        else
            out_.SelectStock(emf::NULL_PEN);
        out_.SelectObject(brush);
        path(p);
        pen ? out_.StrokeAndFillPath() : out_.FillPath();
        out_.SelectStock(emf::BLACK_PEN);
        out_.SelectStock(emf::WHITE_BRUSH);
        if (pen) out_.DeleteObject(pen);
        out_.DeleteObject(brush);
    }
    // Open strokes only (speed lines, vibration marks).
    void strokes(const QPainterPath& p, int line, TColor ink = clBlack) {
        const uint32_t pen = out_.ExtCreatePen(
            gdi::PS_SOLID | gdi::PS_ENDCAP_ROUND | gdi::PS_JOIN_ROUND, px(line), ink);
        out_.SelectObject(pen);
        path(p);
        out_.StrokePath();
        out_.SelectStock(emf::BLACK_PEN);
        out_.DeleteObject(pen);
    }
    // Lettering: a black rim outside the letters, a shadow, then the colour.
    void lettering(const QPainterPath& glyphs, TColor color, double rim, QPointF shadow) {
        shape(QTransform::fromTranslate(shadow.x(), shadow.y()).map(glyphs), clBlack, int(rim * 2));
        shape(glyphs, clBlack, int(rim * 2));
        shape(glyphs, color, 0);
        // A thin highlight line keeps the counters crisp.
        shape(glyphs, color, int(rim * 0.35), clBlack);
    }

    void save(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        const std::vector<uint8_t> bytes = out_.Finish();
        WriteFileAtomic(file.string(), bytes.data(), bytes.size());
    }

private:
    static int px(double v) { return std::max(1, int(std::lround(v * ToPixels))); }
    static std::vector<uint32_t> scaled(std::vector<uint32_t> v) {
        for (uint32_t& d : v)
            d = uint32_t(px(d));
        return v;
    }
    static TPoint pt(QPointF p) {
        return TPoint(int(std::lround(p.x() * ToPixels)), int(std::lround(p.y() * ToPixels)));
    }
    void path(const QPainterPath& p) {
        out_.BeginPath();
        std::vector<TPoint> run; // consecutive lines go out as one record
        auto flush = [&] {
            if (run.size() == 1)
                out_.LineTo(run[0].X, run[0].Y);
            else if (!run.empty())
                out_.PolylineTo(run);
            run.clear();
        };
        for (int i = 0; i < p.elementCount(); ++i) {
            const QPainterPath::Element e = p.elementAt(i);
            if (!e.isLineTo()) flush();
            if (e.isMoveTo()) {
                if (i > 0) out_.CloseFigure();
                out_.MoveTo(pt(e).X, pt(e).Y);
            } else if (e.isLineTo()) {
                const TPoint q = pt(e);
                if (run.empty() || !(run.back() == q)) run.push_back(q);
            } else if (e.isCurveTo()) {
                const TPoint c[3] = {pt(e), pt(p.elementAt(i + 1)), pt(p.elementAt(i + 2))};
                out_.PolyBezierTo(c);
                i += 2;
            }
        }
        flush();
        out_.CloseFigure();
        out_.EndPath();
    }
    TEmfWriter out_;
};

// --- Bubble outlines ---------------------------------------------------------

// The point at angle deg (counter-clockwise from the right) on the oval of
// a speech bubble: a superellipse of the given roundness (2 is an ellipse),
// whose flatter sides keep the body wide over the rows next to the middle.
QPointF onOval(const QRectF& r, double deg, double roundness) {
    const double a = deg * M_PI / 180, e = 2 / roundness;
    const double c = std::cos(a), s = std::sin(a);
    return {r.center().x() + r.width() / 2 * std::copysign(std::pow(std::fabs(c), e), c),
            r.center().y() - r.height() / 2 * std::copysign(std::pow(std::fabs(s), e), s)};
}

constexpr double OvalRoundness = 3;

// An oval with a tail leaving it at baseDeg (a gap of gapDeg) to tip, bent
// to one side like a brush stroke.
QPainterPath ovalWithTail(const QRectF& body, QPointF tip, double baseDeg, double gapDeg,
                          double bend = 0.18) {
    QPainterPath p;
    const double a0 = baseDeg + gapDeg / 2;
    const QPointF start = onOval(body, a0, OvalRoundness);
    p.moveTo(start);
    const int steps = 240;
    for (int i = 1; i <= steps; ++i)
        p.lineTo(onOval(body, a0 + (360 - gapDeg) * i / steps, OvalRoundness));
    const QPointF end = p.currentPosition();
    const double len = std::hypot((tip - end).x(), (tip - end).y());
    const QPointF n = perp(end, tip) * len * bend;
    p.quadTo(lerp(end, tip, 0.55) + n, tip);
    p.quadTo(lerp(tip, start, 0.45) + n * 0.8, start);
    p.closeSubpath();
    return p;
}

// The path moved and scaled, each way on its own, so that its bounds become
// to (only its width when to has no height).
QPainterPath fitTo(const QPainterPath& p, const QRectF& to) {
    const QRectF b = p.boundingRect();
    const double ky = to.height() > 0 ? to.height() / b.height() : 1;
    const double y0 = to.height() > 0 ? to.top() : b.top();
    QTransform m;
    m.translate(to.left(), y0);
    m.scale(to.width() / b.width(), ky);
    m.translate(-b.left(), -b.top());
    return m.map(p);
}

// The width a body takes between the frame's sides, for fitTo.
QRectF fullWidth(double top = 0, double bottom = 0) {
    return QRectF(Rim, top, W - 2 * Rim, bottom - top);
}

QPainterPath roundedWithTail(const QRectF& body, double radius, QPointF tip, double baseX,
                             double gap) {
    QPainterPath box;
    box.addRoundedRect(body, radius, radius);
    QPainterPath tail;
    const double y = body.bottom() - radius * 0.3;
    tail.moveTo(baseX - gap / 2, y);
    tail.quadTo(QPointF(baseX - gap / 2, (y + tip.y()) / 2), tip);
    tail.quadTo(QPointF(baseX + gap / 2 - (baseX - tip.x()) * 0.2, (y + tip.y()) / 2),
                QPointF(baseX + gap / 2, y));
    tail.closeSubpath();
    return box.united(tail).simplified();
}

// Scalloped outline around an ellipse: the puffs of a cloud.
QPainterPath cloud(const QRectF& body, int puffs, double puff, uint32_t seed) {
    Wobble w(seed);
    std::vector<double> angles;
    double a = w.range(0, 360.0 / puffs);
    for (int i = 0; i < puffs; ++i)
        angles.push_back(a + i * 360.0 / puffs + w.range(-0.18, 0.18) * 360.0 / puffs);
    QPainterPath p;
    auto normal = [&](double deg) {
        const double r = deg * M_PI / 180;
        QPointF n(std::cos(r) / (body.width() / 2), -std::sin(r) / (body.height() / 2));
        const double l = std::hypot(n.x(), n.y());
        return n / l;
    };
    p.moveTo(onEllipse(body, angles[0]));
    for (int i = 0; i < puffs; ++i) {
        const double d0 = angles[size_t(i)],
                     d1 = angles[size_t((i + 1) % puffs)] + (i + 1 == puffs ? 360 : 0);
        const QPointF p0 = onEllipse(body, d0), p1 = onEllipse(body, d1);
        const double k = puff * w.range(0.85, 1.2);
        const QPointF mid = onEllipse(body, (d0 + d1) / 2);
        const QPointF n0 = normal(d0), n1 = normal(d1), nm = normal((d0 + d1) / 2);
        (void)mid;
        p.cubicTo(p0 + n0 * k + (nm - n0) * 0 + (p1 - p0) * -0.05, p1 + n1 * k + (p0 - p1) * -0.05,
                  p1);
        (void)nm;
    }
    p.closeSubpath();
    return p;
}

// A star of spikes around an ellipse; lengths vary for a hand-cut look.
QPainterPath spiky(const QRectF& outer, double inner, int spikes, uint32_t seed, double jitter,
                   bool curved = false, int longSpike = -1, QPointF longTip = {}) {
    Wobble w(seed);
    QPainterPath p;
    const QPointF c = outer.center();
    const double rx = outer.width() / 2, ry = outer.height() / 2;
    std::vector<QPointF> pts;
    for (int i = 0; i < spikes * 2; ++i) {
        const double a = (i + w.range(-0.25, 0.25) * std::min(1.0, 14.0 / spikes)) * M_PI / spikes;
        double k = (i % 2 == 0) ? w.range(1 - jitter, 1.0) : inner * w.range(0.92, 1.05);
        QPointF q(c.x() + rx * k * std::cos(a), c.y() - ry * k * std::sin(a));
        if (i == longSpike) q = longTip;
        pts.push_back(q);
    }
    p.moveTo(pts[0]);
    for (size_t i = 1; i <= pts.size(); ++i) {
        const QPointF q = pts[i % pts.size()];
        if (curved) {
            const QPointF prev = pts[i - 1];
            p.quadTo(lerp(lerp(prev, q, 0.5), c, 0.12), q);
        } else {
            p.lineTo(q);
        }
    }
    p.closeSubpath();
    return p;
}

// A thought cloud for text: puffs round an ellipse, one of them centred on
// each end of the middle row so that the inside reaches farthest there,
// fitted to the frame's width and to the rows top..bottom.
QPainterPath textCloud(int puffs, double puff, uint32_t seed, double top, double bottom) {
    Wobble w(seed);
    const QRectF body(0, 0, 4400, 2000);
    const double step = 360.0 / puffs; // puffs is even: puff puffs / 2 is centred on 180
    std::vector<double> angles;
    for (int i = 0; i < puffs; ++i) {
        const bool side = i == 0 || i == 1 || i == puffs / 2 || i == puffs / 2 + 1;
        angles.push_back(-step / 2 + i * step + (side ? 0 : w.range(-0.15, 0.15) * step));
    }
    auto normal = [&](double deg) {
        const double r = deg * M_PI / 180;
        QPointF n(std::cos(r) / (body.width() / 2), -std::sin(r) / (body.height() / 2));
        return n / std::hypot(n.x(), n.y());
    };
    QPainterPath p;
    p.moveTo(onEllipse(body, angles[0]));
    for (int i = 0; i < puffs; ++i) {
        const double d0 = angles[size_t(i)],
                     d1 = angles[size_t((i + 1) % puffs)] + (i + 1 == puffs ? 360 : 0);
        const bool side = i == 0 || i == puffs / 2;
        const QPointF p0 = onEllipse(body, d0), p1 = onEllipse(body, d1);
        const double k = puff * (side ? 1.0 : w.range(0.85, 1.2));
        p.cubicTo(p0 + normal(d0) * k - (p1 - p0) * 0.05, p1 + normal(d1) * k - (p0 - p1) * 0.05,
                  p1);
    }
    p.closeSubpath();
    return fitTo(p, fullWidth(top, bottom));
}

// The corners of a burst for text: spikes round a wide superellipse, short
// at the sides and long above and below, one tip on each end of the middle
// row; fitted to the frame's width and to the rows top..bottom.
std::vector<QPointF> burstCorners(int spikes, double sideLength, double length, uint32_t seed,
                                  double jitter, double top, double bottom) {
    Wobble w(seed);
    const QRectF body(0, 0, 4800, 2400);
    std::vector<QPointF> pts;
    for (int i = 0; i < spikes * 2; ++i) {
        const bool tip = i % 2 == 0, side = i == 0 || i == spikes;
        const double deg = (i + (side ? 0 : w.range(-0.2, 0.2))) * 180.0 / spikes;
        const QPointF on = onOval(body, deg, 2.4);
        if (!tip) {
            pts.push_back(on);
            continue;
        }
        const double r = deg * M_PI / 180;
        QPointF n(std::cos(r) / body.width(), -std::sin(r) / body.height());
        n /= std::hypot(n.x(), n.y());
        const double reach = sideLength + (length - sideLength) * std::fabs(std::sin(r));
        pts.push_back(on + n * reach * (side ? 1.0 : w.range(1 - jitter, 1.0)));
    }
    QPainterPath hull;
    hull.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
    const QRectF b = hull.boundingRect(), to = fullWidth(top, bottom);
    for (QPointF& q : pts)
        q = {to.left() + (q.x() - b.left()) * to.width() / b.width(),
             to.top() + (q.y() - b.top()) * to.height() / b.height()};
    return pts;
}

// The outline through a burst's corners; curved sides bow in by a quarter
// of their length.
QPainterPath burst(const std::vector<QPointF>& pts, bool curved) {
    QPointF c;
    for (const QPointF& q : pts)
        c += q / double(pts.size());
    QPainterPath p;
    p.moveTo(pts[0]);
    for (size_t i = 1; i <= pts.size(); ++i) {
        const QPointF prev = pts[i - 1], q = pts[i % pts.size()];
        if (curved) {
            const QPointF mid = lerp(prev, q, 0.5);
            QPointF in = perp(prev, q);
            if (QPointF::dotProduct(in, c - mid) < 0) in = -in;
            p.quadTo(mid + in * 0.25 * std::hypot((q - prev).x(), (q - prev).y()), q);
        } else {
            p.lineTo(q);
        }
    }
    p.closeSubpath();
    return p;
}

QPainterPath ellipse(QPointF c, double rx, double ry) {
    QPainterPath p;
    p.addEllipse(c, rx, ry);
    return p;
}

// Trailing thought circles from the cloud toward a point.
void thoughtTrail(Art& art, QPointF from, QPointF to, double r0) {
    for (int i = 0; i < 3; ++i) {
        const double t = 0.18 + i * 0.36;
        const double r = r0 * (1 - i * 0.32);
        art.shape(ellipse(lerp(from, to, t), r * 1.15, r), clWhite, FineLine + 10 - i * 6);
    }
}

// --- Lettering ---------------------------------------------------------------

QFont letterFont() {
    for (const char* family : {"Comic Neue", "DejaVu Sans", "Liberation Sans"})
        if (QFontDatabase::hasFamily(family)) {
            QFont f(family);
            f.setPixelSize(160);
            f.setWeight(QFont::Black);
            f.setBold(true);
            return f;
        }
    QFont f;
    f.setPixelSize(160);
    f.setBold(true);
    return f;
}

// Letters laid on a gentle arc, each tilted and bounced a little, then
// fitted into box.
QPainterPath letters(const std::string& word, const QRectF& box, double arc, double tilt,
                     double shear, uint32_t seed) {
    const QFont f = letterFont();
    const QFontMetricsF fm(f);
    Wobble w(seed);
    QPainterPath all;
    double x = 0;
    const QString s = QString::fromStdString(word);
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        QPainterPath g;
        g.addText(0, 0, f, s.mid(i, 1));
        const QRectF gb = g.boundingRect();
        const double adv = fm.horizontalAdvance(s.mid(i, 1));
        const double t = n > 1 ? double(i) / (n - 1) - 0.5 : 0;
        QTransform m;
        m.translate(x + gb.center().x(), (-arc * (1 - 4 * t * t) + w.range(-40, 40)) * 0.16);
        m.rotate(tilt * t * 2 + w.range(-6, 6));
        const double grow = 1 + w.range(-0.04, 0.08);
        m.scale(grow, grow);
        m.translate(-gb.center().x(), 0);
        all.addPath(m.map(g));
        x += adv * 0.99;
    }
    // One outline for the word: overlapping letters melt together as inked.
    all.setFillRule(Qt::WindingFill);
    all = QTransform(1, 0, -shear, 1, 0, 0).map(all.simplified());
    const QRectF b = all.boundingRect();
    const double k = std::min(box.width() / b.width(), box.height() / b.height());
    QTransform fit;
    fit.translate(box.center().x(), box.center().y());
    fit.scale(k, k);
    fit.translate(-b.center().x(), -b.center().y());
    QPainterPath out = fit.map(all);
    out.setFillRule(Qt::WindingFill);
    return out;
}

// --- The galleries -------------------------------------------------------------

using Painter = std::function<void(Art&)>;
struct Item {
    std::string file;
    Painter draw;
};

// The body of the oval and boxed speech bubbles: the frame's width, its
// middle row halfway down, room below for the tail.
const QRectF Oval(Rim, Mid - 1300, W - 2 * Rim, 2600);
const QRectF Box(Rim, Mid - 1260, W - 2 * Rim, 2520);

std::vector<Item> speech() {
    std::vector<Item> v;
    auto add = [&](Painter p) {
        v.push_back({"bparlees/bulle" + std::to_string(v.size() + 1) + ".emf", p});
    };
    // Ovals with a tail down-left and down-right.
    add([](Art& a) { a.shape(ovalWithTail(Oval, {880, 3760}, 236, 17), clWhite); });
    add([](Art& a) { a.shape(ovalWithTail(Oval, {4880, 3760}, 304, 17, -0.18), clWhite); });
    // Rounded boxes.
    add([](Art& a) { a.shape(roundedWithTail(Box, 520, {1100, 3760}, 1900, 560), clWhite); });
    add([](Art& a) { a.shape(roundedWithTail(Box, 520, {4660, 3760}, 3860, 560), clWhite); });
    // Tails out to the lower corners.
    add([](Art& a) { a.shape(ovalWithTail(Oval, {90, 3790}, 216, 12, -0.1), clWhite); });
    add([](Art& a) { a.shape(ovalWithTail(Oval, {5670, 3790}, 324, 12, 0.1), clWhite); });
    // Tail straight down.
    add([](Art& a) { a.shape(ovalWithTail(Oval, {2700, 3790}, 268, 11, 0.12), clWhite); });
    // A whisper: dashed line.
    add([](Art& a) {
        const std::vector<uint32_t> dash = {150, 120};
        a.shape(ovalWithTail(Oval, {1000, 3760}, 240, 17), clWhite, Line - 10, clBlack, dash);
    });
    // A shout: spiky outline with one long spike as the tail.
    add([](Art& a) {
        std::vector<QPointF> pts = burstCorners(18, 150, 420, 9, 0.25, 330, 3510);
        pts[30] = {4900, 3790}; // the tip at 300 degrees
        a.shape(burst(pts, false), clWhite, Line - 6);
    });
    // A cloud of speech with a tail down.
    add([](Art& a) {
        QPainterPath c = textCloud(14, 420, 10, 560, 3280);
        QPainterPath tail;
        tail.moveTo(2300, 3100);
        tail.quadTo(2250, 3450, 1500, 3790);
        tail.quadTo(2550, 3500, 2850, 3100);
        tail.closeSubpath();
        a.shape(c.united(tail), clWhite);
    });
    return v;
}

std::vector<Item> captions() {
    std::vector<Item> v;
    auto add = [&](Painter p) {
        v.push_back({"blegendes/bulle" + std::to_string(v.size() + 1) + ".emf", p});
    };
    const QRectF sheet(Rim, Mid - 1420, W - 2 * Rim, 2840);
    add([sheet](Art& a) {
        QPainterPath p;
        p.addRect(sheet);
        a.shape(p, clWhite);
    });
    add([sheet](Art& a) {
        QPainterPath p;
        p.addRoundedRect(sheet, 420, 420);
        a.shape(p, clWhite);
    });
    // A scroll: the sheet hanging between a roll above and a roll below, so
    // that its sides are free for the text.
    add([](Art& a) {
        QPainterPath sheet;
        sheet.moveTo(Rim, 760);
        sheet.cubicTo(1800, 880, 3900, 640, W - Rim, 760);
        sheet.lineTo(W - Rim, 3080);
        sheet.cubicTo(3900, 3200, 1800, 2960, Rim, 3080);
        sheet.closeSubpath();
        a.shape(sheet, clWhite);
        for (double y : {500.0, 3060.0}) {
            QPainterPath roll;
            roll.addRoundedRect(QRectF(Rim, y, W - 2 * Rim, 280), 140, 140);
            a.shape(roll, clWhite);
            a.shape(ellipse({210, y + 140}, 90, 170), clWhite, FineLine);
            a.shape(ellipse({W - 210, y + 140}, 90, 170), clWhite, FineLine);
            a.shape(ellipse({W - 210, y + 140}, 36, 70), clBlack, 0);
        }
    });
    // A tag: a label with its left corners cut, an eyelet above the middle
    // row and its thread.
    add([](Art& a) {
        QPainterPath tag;
        tag.moveTo(Rim, 1080);
        tag.lineTo(760, 500);
        tag.lineTo(W - Rim - 280, 500);
        tag.quadTo(W - Rim, 500, W - Rim, 780);
        tag.lineTo(W - Rim, 3060);
        tag.quadTo(W - Rim, 3340, W - Rim - 280, 3340);
        tag.lineTo(760, 3340);
        tag.lineTo(Rim, 2760);
        tag.closeSubpath();
        tag.addEllipse(QPointF(560, 1000), 150, 150);
        tag.setFillRule(Qt::OddEvenFill);
        a.shape(tag, clWhite);
        QPainterPath thread;
        thread.moveTo(560, 1000);
        thread.cubicTo(300, 700, 420, 380, 160, 120);
        a.strokes(thread, FineLine - 8);
    });
    return v;
}

std::vector<Item> thoughts() {
    std::vector<Item> v;
    auto add = [&](Painter p) {
        v.push_back({"bpensees/bulle" + std::to_string(v.size() + 1) + ".emf", p});
    };
    // The cloud spans the rows top..bottom, centred on the middle row; its
    // trail of circles runs from the cloud's edge to a corner or a side.
    struct T {
        double top;
        QPointF from, to;
        double radius;
        int puffs;
    };
    const T cases[] = {
        {560, {1250, 3200}, {360, 3770}, 190, 12},  // down-left
        {560, {4510, 3200}, {5400, 3770}, 190, 12}, // down-right
        {620, {2880, 3200}, {2880, 3800}, 120, 14}, // down
        {560, {420, 3000}, {110, 3780}, 170, 12},   // left
        {560, {5340, 3000}, {5650, 3780}, 170, 12}, // right
        {660, {1150, 660}, {260, 70}, 180, 14},     // up-left
    };
    uint32_t seed = 20;
    for (const T& c : cases)
        add([c, s = seed++](Art& a) {
            a.shape(textCloud(c.puffs, 360, s, c.top, H - c.top), clWhite);
            thoughtTrail(a, c.from, c.to, c.radius);
        });
    return v;
}

std::vector<Item> actions() {
    std::vector<Item> v;
    auto add = [&](Painter p) {
        v.push_back({"bactions/bulle" + std::to_string(v.size() + 1) + ".emf", p});
    };
    // Explosion.
    add([](Art& a) {
        a.shape(burst(burstCorners(16, 70, 900, 31, 0.35, 60, 3780), true), clWhite);
    });
    // Shout with a jagged tail.
    add([](Art& a) {
        std::vector<QPointF> pts = burstCorners(24, 140, 380, 32, 0.15, 300, 3540);
        pts[34] = {1000, 3790}; // the tip at 255 degrees
        a.shape(burst(pts, false), clWhite, Line - 8);
    });
    // Double burst: an inner line for the flash, above and below the text.
    add([](Art& a) {
        const std::vector<QPointF> outer = burstCorners(12, 150, 760, 33, 0.25, 60, 3780);
        a.shape(burst(outer, false), clWhite);
        QPainterPath flash;
        for (size_t i = 0; i < outer.size(); ++i) {
            const QPointF p = lerp({W / 2, Mid}, outer[i], 0.8),
                          q = lerp({W / 2, Mid}, outer[(i + 1) % outer.size()], 0.8);
            if (std::fabs(p.y() - Mid) < 700 || std::fabs(q.y() - Mid) < 700) continue;
            flash.moveTo(p);
            flash.lineTo(q);
        }
        a.strokes(flash, FineLine);
    });
    // An electric box: a zigzag frame.
    add([](Art& a) {
        Wobble w(35);
        QPainterPath p;
        const QRectF r(380, 380, 5000, 3080);
        auto edge = [&](QPointF from, QPointF to, int teeth, bool first, double lo, double hi) {
            if (first) p.moveTo(from);
            for (int i = 1; i <= teeth; ++i) {
                const QPointF m =
                    lerp(from, to, (i - 0.5) / teeth) - perp(from, to) * w.range(lo, hi);
                p.lineTo(m);
                p.lineTo(lerp(from, to, double(i) / teeth));
            }
        };
        // Shallow teeth at the sides, where the text comes.
        edge(r.topLeft(), r.topRight(), 11, true, 120, 260);
        edge(r.topRight(), r.bottomRight(), 7, false, 90, 150);
        edge(r.bottomRight(), r.bottomLeft(), 11, false, 120, 260);
        edge(r.bottomLeft(), r.topLeft(), 7, false, 90, 150);
        p.closeSubpath();
        a.shape(fitTo(p, fullWidth()), clWhite, Line - 8);
    });
    // A scream: many short spikes round an oval.
    add([](Art& a) {
        a.shape(burst(burstCorners(34, 130, 260, 36, 0.3, 200, 3640), false), clWhite, Line - 12);
    });
    return v;
}

struct Sound;
std::string word(const Sound& s);
struct Sound {
    const char* word;
    TColor color;
    int backdrop; // 0 burst, 1 curved burst, 2 oval, 3 cloud, 4 jagged box
    double arc, tilt, shear;
};

std::string word(const Sound& s) {
    return s.word;
}

std::vector<Item> sounds() {
    const Sound all[] = {
        {"BOUM!", RGB(230, 40, 30), 1, 260, -10, 0.18},
        {"PAF!", RGB(255, 205, 0), 0, 0, 8, 0.22},
        {"VLAN!", RGB(40, 110, 230), 4, 120, -6, 0.25},
        {"CRAC!", RGB(240, 130, 20), 0, -160, 12, 0.1},
        {"BANG!", RGB(225, 30, 45), 1, 220, -14, 0.2},
        {"ZIP!", RGB(60, 190, 70), 2, 0, 0, 0.4},
        {"SPLASH!", RGB(30, 150, 230), 3, 180, 0, 0.12},
        {"DRING!", RGB(250, 200, 20), 2, 140, 8, 0.1},
        {"WOUAF!", RGB(170, 95, 40), 3, 200, -8, 0.15},
        {"SMACK!", RGB(235, 60, 140), 0, 150, 10, 0.2},
        {"TCHAC!", RGB(130, 70, 200), 4, -120, -10, 0.3},
    };
    std::vector<Item> v;
    uint32_t seed = 50;
    for (const Sound& s : all) {
        const std::string file = "bsons/bulle" + std::to_string(v.size() + 1) + ".emf";
        v.push_back(
            {file, [s, seed](Art& a) {
                 const QRectF full(160, 100, 5440, 3640);
                 switch (s.backdrop) {
                 case 0:
                     a.shape(spiky(full, 0.66, 14, seed, 0.22), clWhite);
                     break;
                 case 1:
                     a.shape(spiky(full, 0.6, 16, seed, 0.28, true), clWhite);
                     break;
                 case 2: {
                     const double rx = word(s) == "DRING!" ? 2150 : 2500;
                     a.shape(ellipse(full.center(), rx, 1560), clWhite);
                     break;
                 }
                 case 3:
                     a.shape(cloud(QRectF(620, 560, 4520, 2720), 12, 420, seed), clWhite);
                     break;
                 default: {
                     QPainterPath p = spiky(QRectF(200, 160, 5360, 3520), 0.78, 9, seed, 0.12);
                     a.shape(p, clWhite);
                 }
                 }
                 const std::string word = s.word;
                 // Marks that belong to the sound, drawn behind the letters.
                 if (word == "ZIP!") {
                     QPainterPath lines;
                     for (int i = 0; i < 4; ++i) {
                         lines.moveTo(520 + i * 60, 1500 + i * 320);
                         lines.lineTo(1500 + i * 40, 1500 + i * 320);
                     }
                     a.strokes(lines, FineLine);
                 } else if (word == "DRING!") {
                     QPainterPath marks;
                     for (int side : {-1, 1})
                         for (int i = 0; i < 3; ++i) {
                             const double r = 2300 + i * 190;
                             const QRectF box(2880 - r, 1920 - r * 0.72, 2 * r, 1.44 * r);
                             const double from = side > 0 ? -22 : 158;
                             marks.arcMoveTo(box, from);
                             marks.arcTo(box, from, 44);
                         }
                     a.strokes(marks, FineLine);
                 } else if (word == "SPLASH!") {
                     Wobble w(seed);
                     for (int i = 0; i < 7; ++i) {
                         const double ang = (200 + i * 22) * M_PI / 180;
                         const QPointF c(2880 + 2250 * std::cos(ang), 1900 - 1500 * std::sin(ang));
                         QPainterPath drop;
                         const double r = w.range(90, 150);
                         drop.moveTo(c.x(), c.y() - r * 2.2);
                         drop.cubicTo(c.x() + r * 1.3, c.y() - r * 0.3, c.x() + r, c.y() + r, c.x(),
                                      c.y() + r);
                         drop.cubicTo(c.x() - r, c.y() + r, c.x() - r * 1.3, c.y() - r * 0.3, c.x(),
                                      c.y() - r * 2.2);
                         a.shape(drop, RGB(30, 150, 230), FineLine - 12);
                     }
                 } else if (word == "TCHAC!" || word == "CRAC!") {
                     QPainterPath slash;
                     slash.moveTo(1300, 2950);
                     slash.lineTo(4500, 850);
                     a.strokes(slash, FineLine + 20);
                 }
                 const QRectF box = word.size() > 5 ? QRectF(760, 1000, 4240, 1840)
                                                    : QRectF(1000, 900, 3760, 2040);
                 a.lettering(letters(word, box, s.arc, s.tilt, s.shear, seed), s.color, 70,
                             {90, 110});
             }});
        ++seed;
    }
    return v;
}

// A preview drawn by our own player, for looking at the art.
void preview(const std::filesystem::path& emf, const std::filesystem::path& png) {
    TMetafile m;
    m.LoadFromFile(emf.string());
    TBitmap bmp(m.Width(), m.Height());
    bmp.Canvas()->Brush()->SetColor(RGB(170, 200, 230));
    bmp.Canvas()->FillRect(TRect(0, 0, m.Width(), m.Height()));
    m.Draw(*bmp.Canvas(), TRect(0, 0, m.Width(), m.Height()));
    TRasterImage img(m.Width(), m.Height());
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x) {
            const TColor c = bmp.Canvas()->Pixels(x, y);
            img.SetPixel(x, y,
                         0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 |
                             GetBValue(c));
        }
    std::vector<uint8_t> out;
    EncodePng(img, out);
    std::filesystem::create_directories(png.parent_path());
    WriteFileAtomic(png.string(), out.data(), out.size());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: clipart <resources folder> [<png folder>]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::vector<Item> items;
    for (auto gallery : {speech, captions, thoughts, actions, sounds})
        for (Item& i : gallery())
            items.push_back(std::move(i));
    try {
        for (const Item& i : items) {
            Art art;
            i.draw(art);
            art.save(root / i.file);
            if (argc > 2) {
                std::string name = i.file;
                name.replace(name.find('/'), 1, "_");
                preview(root / i.file, std::filesystem::path(argv[2]) / (name + ".png"));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clipart: %s\n", e.what());
        return 1;
    }
    std::printf("%zu pictures written\n", items.size());
    return 0;
}
