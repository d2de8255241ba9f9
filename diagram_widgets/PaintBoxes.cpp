/*
 * Draws the dialogs' canvas-based widgets. TCanvasPaintBox paints each frame into a fresh image
 * filled with the window colour, binds a TCanvas to that image for OnPaint, and then copies the
 * image to the screen. TColorPanel puts one such box inside a sunken one-pixel frame and fills the
 * box with its colour. Clicks on either the box or the frame edge are passed on to the panel's
 * OnClick.
 */
#include "diagram_widgets/PaintBoxes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/Canvas.h"
#include "platform/QtBridge.h"

void TCanvasPaintBox::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_RGB32);
    buffer.fill(palette().color(QPalette::Window));
    {
        TCanvas canvas;
        TCanvasAccess::Bind(canvas, &buffer);
        if (OnPaint)
            OnPaint(canvas, TRect{0, 0, width(), height()});
        TCanvasAccess::Bind(canvas, nullptr);
    }
    QPainter(this).drawImage(0, 0, buffer);
}

void TCanvasPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts as a click only when it happens over the box, so a press that is dragged
    // off before release does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent), box_(new TCanvasPaintBox(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    // One-pixel margins match the one-pixel frame line, so the swatch fills the inside of the
    // frame.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(box_);
    // The swatch is filled with the panel's colour, pen and brush alike.
    box_->OnPaint = [this](TCanvas& canvas, const TRect& r) {
        canvas.Pen()->SetColor(color_);
        canvas.Brush()->SetColor(color_);
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Rectangle(r);
    };
    box_->OnClick = [this] {
        if (OnClick) OnClick();
    };
}

void TColorPanel::SetColor(TColor c) {
    color_ = c;
    box_->update();
}

void TColorPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
}
