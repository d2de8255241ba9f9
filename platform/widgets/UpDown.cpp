/*
 * Two auto-repeating arrow buttons call Step with plus or minus the increment. Step clamps the new
 * position to the range and runs OnChanging only when the position moved.
 */
#include "platform/widgets/UpDown.h"

#include <QBoxLayout>
#include <QToolButton>

#include <algorithm>

TUpDown::TUpDown(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    const bool vertical = orientation == Qt::Vertical;
    up_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
    down_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        // With size hints ignored, the two arrows share whatever size the widget is given.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The lower (left) arrow comes first when laid out left to right.
    layout->addWidget(vertical ? up_ : down_);
    layout->addWidget(vertical ? down_ : up_);
    connect(up_, &QToolButton::clicked, this, [this] { Step(increment_); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-increment_); });
}

void TUpDown::SetRange(int min, int max) {
    min_ = min;
    // A max below min is raised to min, so SetRange(5, 2) gives the range 5 to 5; the position is
    // clamped into it without running OnChanging.
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int v) { position_ = std::clamp(v, min_, max_); }

void TUpDown::Step(int delta) {
    const int next = std::clamp(position_ + delta, min_, max_);
    // At either end of the range a click changes nothing and no handler runs.
    if (next == position_)
        return;
    position_ = next;
    if (OnChanging)
        OnChanging(next);
}
