/*
 * A scroll area shows a 32-bit bitmap enlarged or reduced by scale_ and moved by the scroll bars.
 * Each paint fills a viewport-sized buffer through OnPaintStage or with the window colour, blends
 * the bitmap onto it, lets positioned layers draw over it with a QPainter and copies the painted
 * rectangle to the viewport. Bitmap changes arrive through its change callbacks and become
 * viewport rectangles collected in pending_, which Repaint paints at once. Layers join the view's
 * list when built and leave when destroyed; the mouse handlers track held buttons so a lost grab
 * raises OnCaptureLost once.
 */
#include "platform/widgets/ImgView32.h"
#include "platform/QtInput.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {
QRect toQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
TRect toTRect(const QRect& r) {
    // TRect's right and bottom are exclusive, QRect's inclusive, hence the +1.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

// An opaque buffer of 32-bit pixels reads the same as premultiplied ARGB, the
// format Qt paints fastest.
QImage wrap(TBitmap32& b) {
    // The image shares the bitmap's memory, 4 bytes a pixel, so the bitmap must outlive it.
    return QImage(reinterpret_cast<uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                  QImage::Format_ARGB32_Premultiplied);
}
} // namespace

TPositionedLayer::TPositionedLayer(TImgView32& view) : view_(view) {
    // Layers paint in the order they were built.
    view_.layers_.push_back(this);
}

TPositionedLayer::~TPositionedLayer() {
    auto& layers = view_.layers_;
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
}

void TPositionedLayer::Changed(const TRect& area) {
    view_.InvalidateControlRect(area);
}

TImgView32::TImgView32(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::StyledPanel);
    // A change of the whole bitmap invalidates the whole viewport; an area change is mapped
    // through BitmapToControl.
    bitmap_.OnChange = [this](TObject*) { InvalidateControlRect(ViewportRect()); };
    bitmap_.OnAreaChanged = [this](TObject*, const TRect& area) { bitmapAreaChanged(area); };
}

TImgView32::~TImgView32() {
    // Both callbacks capture this, so they are cleared before the view goes.
    bitmap_.OnChange = nullptr;
    bitmap_.OnAreaChanged = nullptr;
}

void TImgView32::BitmapResized() {
    updateScrollBars();
    viewport()->update();
}

void TImgView32::SetScale(double scale) {
    // Written with a negated comparison so that NaN also becomes MinScale.
    if (!(scale >= MinScale)) scale = MinScale;
    scale_ = scale;
    updateScrollBars();
    viewport()->update();
}

TPoint TImgView32::Offset() const {
    // Scrolled 30 pixels right, bitmap x 0 sits at control x -30.
    return {-horizontalScrollBar()->value(), -verticalScrollBar()->value()};
}

TPoint TImgView32::ControlToBitmap(TPoint p) const {
    const TPoint o = Offset();
    // At scale 2 with offset (-30,0), control x 10 gives (10+30)/2 = bitmap x 20.
    return {int32_t(Trunc((p.X - o.X) / (long double)scale_)),
            int32_t(Trunc((p.Y - o.Y) / (long double)scale_))};
}

TRect TImgView32::BitmapToControl(const TRect& r) const {
    const TPoint o = Offset();
    // Every control pixel whose bitmap pixel (floor of the division) lies in r.
    auto lo = [&](int32_t v, int32_t origin) { return int32_t(std::ceil(v * scale_)) + origin; };
    return {lo(r.Left, o.X), lo(r.Top, o.Y), lo(r.Right, o.X), lo(r.Bottom, o.Y)};
}

TRect TImgView32::ViewportRect() const {
    return {0, 0, viewport()->width(), viewport()->height()};
}

void TImgView32::InvalidateControlRect(const TRect& r) {
    TRect area;
    // Parts outside the viewport are dropped; pending_ keeps the rest for Repaint.
    if (IntersectRect(area, r, ViewportRect())) {
        pending_ += toQRect(area);
        viewport()->update(toQRect(area));
    }
}

void TImgView32::Repaint() {
    if (pending_.isEmpty()) return;
    const QRegion region = pending_;
    // Cleared before painting, since repaint paints at once and paintEvent subtracts its region
    // too.
    pending_ = QRegion();
    viewport()->repaint(region);
}

void TImgView32::bitmapAreaChanged(const TRect& area) {
    InvalidateControlRect(BitmapToControl(area));
}

void TImgView32::updateScrollBars() {
    const QSize vp = viewport()->size();
    const int w = int(std::ceil(bitmap_.Width() * scale_));
    const int h = int(std::ceil(bitmap_.Height() * scale_));
    // Bitmap 800 wide at scale 1.5 is 1200 pixels; with a 500-pixel viewport the range is 0..700.
    horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(16);
}

void TImgView32::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TImgView32::scrollContentsBy(int, int) {
    // The offset moves every pixel, so the whole viewport is painted again.
    viewport()->update();
}

void TImgView32::composite(const TRect& r) {
    // An empty bitmap leaves the background as it was filled.
    if (bitmap_.Empty()) return;
    const TPoint o = Offset();
    const int32_t bw = bitmap_.Width(), bh = bitmap_.Height();
    // Bitmap column of every control column of r; -1 outside the bitmap.
    std::vector<int32_t> columns(size_t(r.Width()));
    for (int32_t x = r.Left; x < r.Right; ++x) {
        int32_t bx = int32_t(std::floor((x - o.X) / scale_));
        columns[size_t(x - r.Left)] = (bx >= 0 && bx < bw) ? bx : -1;
    }
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const int32_t by = int32_t(std::floor((y - o.Y) / scale_));
        // Rows outside the bitmap keep the background.
        if (by < 0 || by >= bh) continue;
        const TColor32* src = bitmap_.ScanLine(by);
        TColor32* dst = buffer_.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x) {
            const int32_t bx = columns[size_t(x - r.Left)];
            if (bx < 0) continue;
            const TColor32 s = src[bx];
            const uint32_t a = s >> 24;
            // Opaque pixels are copied, fully transparent ones skipped, the rest go through
            // BlendReg with the buffer pixel.
            if (a == 0xFF)
                dst[x] = s;
            else if (a != 0)
                dst[x] = BlendReg(s, dst[x]);
        }
    }
}

void TImgView32::paintEvent(QPaintEvent* event) {
    const TRect vp = ViewportRect();
    // The buffer is resized whenever it differs from the viewport.
    if (buffer_.Width() != vp.Right || buffer_.Height() != vp.Bottom)
        buffer_.SetSize(vp.Right, vp.Bottom);
    pending_ -= event->region();
    TRect r;
    // Only the bounding rectangle of the damaged region is painted.
    if (buffer_.Empty() || !IntersectRect(r, toTRect(event->region().boundingRect()), vp)) return;
    if (OnPaintStage) {
        // The clip holds OnPaintStage to r, then goes back to the whole buffer.
        buffer_.SetClipRect(r);
        OnPaintStage(buffer_, vp);
        buffer_.SetClipRect(buffer_.BoundsRect());
    } else {
        // Alpha is forced to FF so the buffer stays opaque, as wrap requires.
        const TColor32 face = palette().color(QPalette::Window).rgb() | 0xFF000000u;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::fill(buffer_.ScanLine(y) + r.Left, buffer_.ScanLine(y) + r.Right, face);
    }
    composite(r);
    QImage image = wrap(buffer_);
    if (!layers_.empty()) {
        QPainter painter(&image);
        painter.setClipRect(toQRect(r));
        for (TPositionedLayer* layer : layers_)
            if (layer->OnPaint) {
                // Saving and restoring keeps one layer's pen or transform from reaching the next.
                painter.save();
                layer->OnPaint(painter);
                painter.restore();
            }
    }
    QPainter out(viewport());
    out.drawImage(QPoint(r.Left, r.Top), image, toQRect(r));
}

void TImgView32::mousePressEvent(QMouseEvent* event) {
    // held_ takes the buttons still down after this press.
    held_ = event->buttons();
    TMouseButton b;
    if (ToMouseButton(event->button(), b) && OnMouseDown) {
        const QPoint p = event->position().toPoint();
        OnMouseDown(b, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    }
}

void TImgView32::mouseMoveEvent(QMouseEvent* event) {
    const Qt::MouseButtons strokeButtons = Qt::LeftButton | Qt::RightButton;
    // A button we saw go down is up without a release: the grab went away.
    if ((held_ & strokeButtons) && !(event->buttons() & held_ & strokeButtons)) captureLost();
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        OnMouseMove(ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    }
}

void TImgView32::mouseReleaseEvent(QMouseEvent* event) {
    // After a release held_ keeps only the buttons still down.
    held_ = event->buttons();
    TMouseButton b;
    if (ToMouseButton(event->button(), b) && OnMouseUp) {
        const QPoint p = event->position().toPoint();
        OnMouseUp(b, ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
    }
}

bool TImgView32::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::Hide:
        captureLost();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TImgView32::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) captureLost();
    QAbstractScrollArea::changeEvent(event);
}

void TImgView32::captureLost() {
    // Nothing held means nothing to end, so OnCaptureLost fires once per stroke.
    if (!held_) return;
    held_ = Qt::NoButton;
    if (OnCaptureLost) OnCaptureLost();
}
