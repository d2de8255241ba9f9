// A pair of arrow buttons stepping a position between a minimum and a
// maximum. The upper (or right) arrow adds Increment, the lower (or left)
// one subtracts it; Increment may be negative, so the upper arrow can lower
// the value.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

class TUpDown : public QWidget {
public:
    explicit TUpDown(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    int Position() const { return position_; }
    // Clamped to the range; tells no one.
    void SetPosition(int v);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    // A click moved the position to newPosition.
    std::function<void(int newPosition)> OnChanging;

private:
    void Step(int delta);
    int min_ = 0, max_ = 100, increment_ = 1, position_ = 0;
    QToolButton* up_;
    QToolButton* down_;
};
