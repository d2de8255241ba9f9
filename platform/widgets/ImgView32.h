// An image view over a 32-bit bitmap: zoom, scroll bars, a background stage,
// positioned layers drawn over the picture, and the repaint of exactly the
// areas the bitmap reports as changed.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Controls.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <QRegion>
#include <functional>
#include <vector>

class QPainter;
class TImgView32;

// Something drawn over the picture in control pixels (it does not follow the
// zoom). It belongs to whoever created it, leaves the view when destroyed, and
// must be destroyed before the view.
class TPositionedLayer {
public:
    explicit TPositionedLayer(TImgView32& view);
    virtual ~TPositionedLayer();
    TPositionedLayer(const TPositionedLayer&) = delete;
    TPositionedLayer& operator=(const TPositionedLayer&) = delete;

    // Asks the view to repaint this area of the control.
    void Changed(const TRect& area);
    // Paints over the view's buffer; the painter is clipped to the area
    // being repainted.
    std::function<void(QPainter& painter)> OnPaint;

private:
    TImgView32& view_;
};

class TImgView32 : public QAbstractScrollArea {
public:
    explicit TImgView32(QWidget* parent = nullptr);
    ~TImgView32() override;

    // The picture shown. Changes of its pixels reach the view through the
    // bitmap's area notification; after a change of size call BitmapResized.
    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }
    void BitmapResized();

    // Zoom factor; values below 0.001 are raised to 0.001.
    double Scale() const { return scale_; }
    void SetScale(double scale);
    static constexpr double MinScale = 0.001;

    // Where the bitmap's top-left corner stands in control pixels.
    TPoint Offset() const;
    // The bitmap pixel under a control pixel: offset removed, divided by the
    // zoom, truncated towards zero.
    TPoint ControlToBitmap(TPoint p) const;
    // The control pixels covered by a rectangle of bitmap pixels.
    TRect BitmapToControl(const TRect& r) const;
    // The visible area in control pixels.
    TRect ViewportRect() const;

    // Marks an area of the control for repaint.
    void InvalidateControlRect(const TRect& r);
    // Paints the areas marked so far, now.
    void Repaint();

    // Replaces the clearing of the background: fills the buffer (of the
    // viewport's size, clipped to the area being repainted) before the
    // picture is drawn over it with blending.
    std::function<void(TBitmap32& buffer, const TRect& viewport)> OnPaintStage;

    // Mouse in control pixels. Shift holds the buttons down after the event.
    std::function<void(TMouseButton, TShiftState, int x, int y)> OnMouseDown;
    std::function<void(TShiftState, int x, int y)> OnMouseMove;
    std::function<void(TMouseButton, TShiftState, int x, int y)> OnMouseUp;
    // A button was held when the view lost the mouse (another window took
    // it, the window was deactivated or hidden): no release will come.
    std::function<void()> OnCaptureLost;

    // The last painted buffer (tests look at it).
    const TBitmap32& Buffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TPositionedLayer;
    void updateScrollBars();
    void bitmapAreaChanged(const TRect& area);
    void composite(const TRect& r);
    void captureLost();

    TBitmap32 bitmap_;
    TBitmap32 buffer_;
    double scale_ = 1.0;
    std::vector<TPositionedLayer*> layers_;
    Qt::MouseButtons held_;
    QRegion pending_;
};
