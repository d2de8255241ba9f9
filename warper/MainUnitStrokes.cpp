// Strokes: the mouse over the image, the repeat timer, the tool group and the
// brush gauges, and the preview of the brush.
#include "warper/MainUnit.h"

#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"
#include "platform/widgets/PaintBox32.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QTimer>

// Converts the mouse position from control to bitmap coordinates through the view's zoom and
// scroll, then lets the session turn that point into the brush origin.
TPoint TMainForm::brushOriginAt(int x, int y) {
    return session_->BrushOrigin(DstImg->ControlToBitmap({x, y}));
}

// A stroke begins only when the session accepts the pressed buttons as a brush mesh; with neither
// left nor right held, the press is ignored.
void TMainForm::DstImgMouseDown(TMouseButton, TShiftState shift, int x, int y) {
    if (!session_ || !session_->SelectBrushMesh(shift.Contains(ssLeft), shift.Contains(ssRight)))
        return;
    session_->BeginStroke(brushOriginAt(x, y));
}

// The outline follows the mouse in control coordinates on every move. Warping happens only while a
// button is held, and the view is repainted either way.
void TMainForm::DstImgMouseMove(TShiftState shift, int x, int y) {
    if (!session_) return;
    brushCursor_->SetCenter({x, y});
    if (session_->SelectBrushMesh(shift.Contains(ssLeft), shift.Contains(ssRight)))
        ApplyBrush(brushOriginAt(x, y));
    DstImg->Repaint();
}

// The release clears MouseIsDown, so the timer stops repeating the brush, and it writes the undo
// snapshot for the stroke.
void TMainForm::DstImgMouseUp(TMouseButton, TShiftState, int, int) {
    if (!session_) return;
    session_->MouseIsDown = false;
    save_temp();
}

void TMainForm::DstImgCaptureLost() {
    // No release will come: end the stroke as a release would, or the timer
    // would go on warping.
    if (session_ && session_->MouseIsDown) DstImgMouseUp(mbLeft, {}, 0, 0);
}

// Holding the mouse still keeps warping: each tick applies the brush again at the last position.
void TMainForm::UpdateTimerTimer() {
    if (session_ && session_->MouseIsDown) {
        ApplyBrush(session_->LastBrushPos);
        DstImg->Repaint();
    }
}

void TMainForm::ApplyBrush(TPoint p) {
    // The session clears and re-renders the brush square on the view's
    // bitmap, which marks it for repaint.
    session_->ApplyBrush(p, DstImg->Bitmap());
    // Each application gets a new number, so the picture counts as modified until it is saved or
    // an undo brings back a snapshot's number.
    shownState_ = ++lastState_;
}

void TMainForm::RateBarChange() {
    if (RateBar->Position() == 0) {
        UpdateTimer->stop();
        return;
    }
    // A higher rate gives a shorter interval: position 100 gives 300 ms. Position 0 stops the
    // timer instead.
    UpdateTimer->setInterval(400 - RateBar->Position());
    UpdateTimer->start();
}

void TMainForm::ToolGroupClick() {
    const int tool = ToolIndex();
    // The move tool does not repeat, so its parameter and rate gauges are disabled and the timer
    // is stopped.
    const bool repeats = tool != wtMove;
    for (QWidget* w : {static_cast<QWidget*>(ParamLabel), static_cast<QWidget*>(ParamBar),
                       static_cast<QWidget*>(RateLabel), static_cast<QWidget*>(RateBar)})
        w->setEnabled(repeats);
    if (repeats)
        UpdateTimer->start();
    else
        UpdateTimer->stop();
    // Only the zoom and twirl tools rename the parameter; any other tool keeps the last caption.
    if (tool == wtZoom)
        ParamLabel->setText(QStringLiteral("Softness"));
    else if (tool == wtTwirl)
        ParamLabel->setText(QStringLiteral("Strength"));
    BrushChanged();
}

void TMainForm::PressureBarChange() {
    if (!session_) return;
    session_->SetBrushGauges(PressureBar->Position(), PinchBar->Position(), FeatherBar->Position());
    BrushChanged();
}

void TMainForm::SizeBarChange() {
    // A drag applies on release; the keyboard and the wheel apply at once.
    if (!SizeBar->Dragging()) BrushChanged();
}

void TMainForm::GaugeMouseUp() {
    BrushChanged();
}

// Tool, size and parameter are copied into the session before it recomputes the brush. The cursor
// radius is half the size: a size of 50 gives 25.
void TMainForm::BrushChanged() {
    if (!session_) return;
    session_->Tool = ToolIndex();
    session_->Size = SizeBar->Position();
    session_->ParamPosition = ParamBar->Position();
    session_->BrushChanged();
    brushCursor_->SetRadius(session_->Size / 2);
    DrawBrushPreview();
}

void TMainForm::DrawBrushPreview() {
    TBitmap32& buffer = BrushMeshPreview->Buffer();
    // A buffer that is still empty has nothing to draw on.
    if (!session_ || buffer.Empty()) return;
    buffer.Clear(0xFF000000);
    QImage image = BrushMeshPreview->BufferImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each line is a polyline from Start through its points, and each segment takes its end
    // vertex's colour.
    for (const TPreviewLine& line : session_->BrushPreview(buffer.Width(), buffer.Height())) {
        QPointF from(line.Start.X + 0.5, line.Start.Y + 0.5);
        for (const TPreviewVertex& v : line.Points) {
            const QPointF to(v.X + 0.5, v.Y + 0.5);
            p.setPen(QPen(QColor::fromRgba(v.Color), 1.0));
            p.drawLine(from, to);
            from = to;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(Qt::white));
    p.setBrush(Qt::NoBrush);
    // Width − 1 and Height − 1 keep the border's right and bottom edges inside the buffer.
    p.drawRect(0, 0, buffer.Width() - 1, buffer.Height() - 1);
    p.end();
    // The painter must end before Flush, so all of its drawing is in the buffer when it is shown.
    BrushMeshPreview->Flush();
}
