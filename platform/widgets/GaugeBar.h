// A horizontal gauge: a flat track filled up to the position, with a small
// thumb. Mouse drags, the keyboard and the wheel move it.
#pragma once

#include <QAbstractSlider>
#include <functional>

class TGaugeBar : public QAbstractSlider {
public:
    explicit TGaugeBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int p) { setValue(p); }
    // True while the user drags the thumb with the mouse.
    bool Dragging() const { return isSliderDown(); }

    // Every change of position, whatever moved it.
    std::function<void()> OnChange;
    // The mouse button went up over (or after a drag from) the gauge.
    std::function<void()> OnMouseUp;

    QSize sizeHint() const override { return {120, 16}; }
    QSize minimumSizeHint() const override { return {40, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int positionAt(int x) const;
};
