// What the GDI+-like layer paints on a recording canvas goes through this
// paint device into the metafile: opaque solid fills and lines as polygons
// and polylines, everything else (gradients, textures, translucency,
// pictures) as pictures with their alpha.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmap>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/Codecs.h"
#include "platform/EmfWriter.h"
#include "platform/MetafileFormat.h"
#include "platform/MetafilePlayer.h"

using namespace gdi;

namespace {

// Coordinates go out in sixteenths of a pixel under a world transform, so
// anti-aliased curves keep their shape.
constexpr double Fine = 16;

// Paint engine that turns each QPainter call into records on out_. It reads the painter's
// transform, brush, pen, opacity and clip at each call rather than tracking updateState, so
// updateState does nothing. w_ and h_ bound every picture it cuts.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine(TEmfWriter& out, int w, int h)
        : QPaintEngine(QPaintEngine::AllFeatures), out_(out), w_(w), h_(h) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    // Builds a path from the points and hands it to draw. In PolylineMode the path stays open and
    // is only stroked; in the other modes it is closed, filled by the mode's rule and stroked.
    // Fewer than two points draw nothing.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        QPainterPath p;
        p.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            p.lineTo(points[i]);
        if (mode != PolylineMode) p.closeSubpath();
        p.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        draw(p, mode != PolylineMode);
    }
    void drawPath(const QPainterPath& path) override { draw(path, true); }
    // Pixmaps take the same route as images, through a conversion to QImage.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }
    // Paints the image under the painter's transform into a premultiplied picture the size of its
    // device box, cut to the canvas, then records that picture inside the clip bracket. Example: r
    // at (100,100), 10 by 10, under a scale of 2 gives a box of (200,200,20,20), and the shift of
    // (-200,-200) puts the image at the picture's corner.
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags) override {
        if (image.isNull() || r.isEmpty()) return;
        const QTransform t = painter()->transform();
        const QRectF dev = t.mapRect(r);
        // toAlignedRect rounds outward, so partly covered edge pixels are kept; nothing outside
        // (0,0,w_,h_) is recorded.
        const QRect box = dev.toAlignedRect().intersected(QRect(0, 0, w_, h_));
        if (box.isEmpty()) return;
        QImage pic(box.size(), QImage::Format_ARGB32_Premultiplied);
        // Starts transparent so only what the image covers carries alpha; picture() then chooses
        // an opaque copy, an alpha blend or nothing.
        pic.fill(Qt::transparent);
        {
            QPainter p(&pic);
            p.setRenderHints(painter()->renderHints());
            p.setOpacity(painter()->opacity());
            p.setTransform(t * QTransform::fromTranslate(-box.x(), -box.y()));
            p.drawImage(r, image, sr);
        }
        bracket([&] { picture(box, pic); });
    }

private:
    // Every piece of GDI+ drawing is recorded between a save and a restore,
    // so the clip it sets and the objects it selects leave the canvas's own
    // recording as it was.
    template <class F> void bracket(F&& body) {
        out_.SaveDC();
        if (painter()->hasClipping()) {
            const QPainterPath clip = painter()->transform().map(painter()->clipPath());
            // The clip is taken into device space and flattened to a region of whole-pixel
            // rectangles, the form SelectClipRects takes.
            const QRegion region(clip.toFillPolygon().toPolygon(), clip.fillRule());
            std::vector<TRect> rects;
            for (const QRect& q : region)
                rects.emplace_back(q.left(), q.top(), q.right() + 1, q.bottom() + 1);
            out_.SelectClipRects(rects);
        } else {
            // Without a painter clip, the clip is cleared inside the saved state, so no clip
            // current in the recording cuts this drawing.
            out_.ResetClip();
        }
        body();
        // -1 restores the state saved by the SaveDC above, dropping the clip and any selections
        // made in body.
        out_.RestoreDC(-1);
    }

    // Only a fully opaque solid colour at full painter opacity can go out as a plain GDI brush or
    // pen, which carry no alpha.
    static bool opaqueSolid(const QBrush& b, double opacity) {
        return b.style() == Qt::SolidPattern && b.color().alpha() == 255 && opacity >= 1.0;
    }
    static TColor colorOf(QColor c) {
        return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
    }
    // Flattens a device-space path into subpath point lists scaled by Fine and rounded. Values are
    // clamped to ±1e9 so the rounding stays in int range, and lists of fewer than two points are
    // dropped. Example: (10.3, 5) becomes (165, 80).
    static std::vector<std::vector<TPoint>> fine(const QPainterPath& dev) {
        std::vector<std::vector<TPoint>> out;
        for (const QPolygonF& poly : dev.toSubpathPolygons(QTransform::fromScale(Fine, Fine))) {
            std::vector<TPoint> pts;
            for (const QPointF& q : poly)
                pts.emplace_back(int(std::lround(std::clamp(q.x(), -1e9, 1e9))),
                                 int(std::lround(std::clamp(q.y(), -1e9, 1e9))));
            if (pts.size() > 1) out.push_back(std::move(pts));
        }
        return out;
    }
    // Scales recorded coordinates back by 1/16, so (165, 80) lands at (10.3125, 5) on the canvas.
    void fineTransform() {
        out_.SetWorldTransform(TXForm{float(1 / Fine), 0, 0, float(1 / Fine), 0, 0});
    }

    // Records one path, fill then outline, inside one clip bracket. Opaque solid fills go out as a
    // PolyPolygon at sixteenth-pixel precision, and every other brush is rasterised with its
    // alpha. fill false (polylines) skips the brush.
    void draw(const QPainterPath& path, bool fill) {
        const QTransform t = painter()->transform();
        QPainterPath dev = t.map(path);
        // The fill rule is set again on the mapped path because the WINDING or ALTERNATE mode
        // below is chosen from it.
        dev.setFillRule(path.fillRule());
        const QBrush brush = painter()->brush();
        const QPen pen = painter()->pen();
        const double opacity = painter()->opacity();
        const bool fills = fill && brush.style() != Qt::NoBrush;
        const bool strokes = pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush;
        if (!fills && !strokes) return;
        bracket([&] {
            if (fills) {
                if (opaqueSolid(brush, opacity)) {
                    const auto polys = fine(dev);
                    if (!polys.empty()) {
                        fineTransform();
                        // The null pen keeps GDI from outlining the polygons; the outline comes
                        // from stroke().
                        out_.SelectStock(emf::NULL_PEN);
                        const uint32_t b = out_.CreateBrush(BS_SOLID, colorOf(brush.color()));
                        out_.SelectObject(b);
                        out_.SetPolyFillMode(dev.fillRule() == Qt::WindingFill ? WINDING
                                                                               : ALTERNATE);
                        out_.PolyPolygon(polys);
                        // The stock null brush is selected before DeleteObject, so the brush is
                        // never deleted while selected.
                        out_.SelectStock(emf::NULL_BRUSH);
                        out_.DeleteObject(b);
                    }
                } else {
                    QBrush b = brush;
                    // The brush's own transform, then the brush origin, then the world transform,
                    // so a gradient or texture sits where the painter would have placed it on the
                    // device-space path given to raster.
                    b.setTransform(brush.transform() *
                                   QTransform::fromTranslate(painter()->brushOrigin().x(),
                                                             painter()->brushOrigin().y()) *
                                   t);
                    raster(dev, b, opacity);
                }
            }
            // The logical path goes along so a non-cosmetic pen can be widened before the
            // transform.
            if (strokes) stroke(path, dev, pen, t, opacity);
        });
    }

    void stroke(const QPainterPath& path, const QPainterPath& dev, const QPen& pen,
                const QTransform& t, double opacity) {
        // Under a turn or a scale that differs along the axes (clip art
        // stretched to its block) the points are mapped and the pen takes
        // the mean scale: a line of one width, close enough, and still lines
        // rather than a picture that would hide what lies under its box.
        const double scale = std::sqrt(std::abs(t.determinant()));
        // Example: a pen of width 3 under a scale of 2 by 0.5 has determinant 1 and keeps width 3.
        // A cosmetic pen ignores the scale. Either way the width is at least one pixel.
        const double width =
            pen.isCosmetic() ? std::max(1.0, pen.widthF()) : std::max(1.0, pen.widthF() * scale);
        if (!opaqueSolid(pen.brush(), opacity) || pen.style() != Qt::SolidLine) {
            // Dashed, translucent or patterned: the outline as a shape.
            QPainterPathStroker st(pen);
            if (pen.isCosmetic()) {
                // A cosmetic outline is widened in device space at the computed width; a
                // non-cosmetic one is widened in logical space and then mapped, so its shape
                // follows the transform exactly.
                st.setWidth(width);
                raster(st.createStroke(dev), pen.brush(), opacity);
            } else {
                QPainterPath outline = t.map(st.createStroke(path));
                // Stroker outlines overlap themselves, so winding fill keeps the overlaps painted.
                outline.setFillRule(Qt::WindingFill);
                QBrush b = pen.brush();
                b.setTransform(b.transform() * t);
                raster(outline, b, opacity);
            }
            return;
        }
        // Round caps and miter joins are what any other Qt cap or join style falls back to.
        uint32_t style = PS_SOLID;
        style |= pen.capStyle() == Qt::FlatCap     ? PS_ENDCAP_FLAT
                 : pen.capStyle() == Qt::SquareCap ? PS_ENDCAP_SQUARE
                                                   : PS_ENDCAP_ROUND;
        style |= pen.joinStyle() == Qt::RoundJoin   ? PS_JOIN_ROUND
                 : pen.joinStyle() == Qt::BevelJoin ? PS_JOIN_BEVEL
                                                    : PS_JOIN_MITER;
        // The pen width goes out in sixteenths too: width 2 becomes 32 under the 1/16 world
        // transform.
        fineTransform();
        out_.SetMiterLimit(float(pen.miterLimit()));
        const uint32_t p =
            out_.ExtCreatePen(style, int(std::lround(width * Fine)), colorOf(pen.color()));
        out_.SelectObject(p);
        out_.SelectStock(emf::NULL_BRUSH);
        // Each subpath is flattened at Fine scale as in fine(). A closed run (more than two
        // points, first repeated) drops its repeat and goes as a Polygon, which the null brush
        // leaves unfilled; anything else goes as a Polyline.
        for (const QPolygonF& poly : dev.toSubpathPolygons(QTransform::fromScale(Fine, Fine))) {
            std::vector<TPoint> pts;
            for (const QPointF& q : poly)
                pts.emplace_back(int(std::lround(q.x())), int(std::lround(q.y())));
            if (pts.size() < 2) continue;
            if (pts.size() > 2 && pts.front() == pts.back()) {
                pts.pop_back();
                out_.Polygon(pts);
            } else {
                out_.Polyline(pts);
            }
        }
        // The stock black pen replaces p before it is deleted, as with the brush in draw.
        out_.SelectStock(emf::BLACK_PEN);
        out_.DeleteObject(p);
    }

    // A shape painted into a picture of its own, with its alpha.
    void raster(const QPainterPath& dev, const QBrush& brush, double opacity) {
        // The path's bounds, rounded outward and cut to the canvas, give the picture's size and
        // place; an empty box records nothing.
        const QRect box = dev.boundingRect().toAlignedRect().intersected(QRect(0, 0, w_, h_));
        if (box.isEmpty()) return;
        QImage pic(box.size(), QImage::Format_ARGB32_Premultiplied);
        pic.fill(Qt::transparent);
        {
            QPainter p(&pic);
            p.setRenderHints(painter()->renderHints());
            // Opacity is applied while filling, so it ends up in the picture's alpha.
            p.setOpacity(opacity);
            p.translate(-box.x(), -box.y());
            p.fillPath(dev, brush);
        }
        picture(box, pic);
    }

    // Copies the premultiplied pixels into a raster image while checking alpha. All 255 records a
    // plain StretchDIBits, all zero records nothing, and anything mixed records an AlphaBlend. The
    // alpha scan stops once both flags are false, but the copy continues for every row.
    void picture(const QRect& box, const QImage& premultiplied) {
        const QImage img = premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        TRasterImage r(img.width(), img.height());
        bool opaque = true, blank = true;
        for (int y = 0; y < img.height(); ++y) {
            std::memcpy(r.Scanline(y), img.constScanLine(y), size_t(img.width()) * 4);
            for (int x = 0; x < img.width() && (opaque || blank); ++x) {
                const uint32_t a = r.Scanline(y)[x] >> 24;
                opaque = opaque && a == 0xFF;
                blank = blank && a == 0;
            }
        }
        // Nothing to see: a picture that would only weigh down the file.
        if (blank) return;
        // TRect takes exclusive far edges: a box at (4,6), 10 by 3, spans (4,6)-(14,9).
        const TRect dest(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
        if (opaque)
            out_.StretchDIBits(dest, r);
        else
            out_.AlphaBlend(dest, r);
    }

    TEmfWriter& out_;
    int w_, h_;
};

// Paint device of w by h pixels whose engine records into out; the device owns the engine.
class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(TEmfWriter& out, int w, int h)
        : engine_(std::make_unique<RecordingEngine>(out, w, h)), w_(w), h_(h) {}
    ~RecordingDevice() override = default;
    QPaintEngine* paintEngine() const override { return engine_.get(); }

protected:
    // Reports a 96 dpi, 32-bit surface of w_ by h_ with device pixel ratio 1. Millimetre sizes
    // follow from 96 pixels per inch, so 960 pixels give 254 mm. Unhandled metrics return 0.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return w_;
        case PdmHeight:
            return h_;
        case PdmWidthMM:
            return int(std::lround(w_ * 25.4 / 96));
        case PdmHeightMM:
            return int(std::lround(h_ * 25.4 / 96));
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled ratio is the ratio 1 times Qt's fixed scale factor.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    std::unique_ptr<RecordingEngine> engine_;
    int w_, h_;
};

} // namespace

// out must outlive the device, since the engine keeps a reference to it.
std::unique_ptr<QPaintDevice> MakeRecordingDevice(TEmfWriter& out, int width, int height) {
    return std::make_unique<RecordingDevice>(out, width, height);
}

// True only for devices made by MakeRecordingDevice.
bool IsRecordingDevice(const QPaintDevice* device) {
    return dynamic_cast<const RecordingDevice*>(device) != nullptr;
}
