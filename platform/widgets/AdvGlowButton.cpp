#include "platform/widgets/AdvGlowButton.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace {
constexpr int kMargin = 8;
constexpr qreal kRadius = 4;

QColor QColorFromTColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
} // namespace

TAdvGlowButton::TAdvGlowButton(QWidget* parent)
    : QAbstractButton(parent), Normal{0xFFFFFF, 0xF7EFE8, 0xF0E2D6, 0xFBF5F0, 0xC8AA90},
      Hot{0xF5F0E1, 0xF9D2B2, 0xF5C8AD, 0xFFF8F4, 0xC0946C}, Down{0xF5D8CA, 0xF9BDA0, 0xF5B49C,
                                                                  0xFFDFDC, 0xA8785A},
      Checked{0xF5D8CA, 0xF9BDA0, 0xF5B49C, 0xFFDFDC, 0xA8785A}, Disabled{0xF2F2F2, 0xF2F2F2,
                                                                          0xB6B6B6, 0xF2F2F2,
                                                                          0xB0B0B0} {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TAdvGlowButton::setPicture(const QImage& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

const TGlowFace& TAdvGlowButton::currentFace() const {
    if (!isEnabled()) return Disabled;
    if (isDown()) return Down;
    if (isChecked()) return Checked;
    if (underMouse()) return Hot;
    return Normal;
}

QSize TAdvGlowButton::sizeHint() const {
    const QSize caption = fontMetrics().size(0, text());
    const QSize pic = picture_.isNull() ? QSize() : picture_.size();
    return QSize(pic.width() + caption.width() + 3 * kMargin,
                 std::max(pic.height(), caption.height()) + 2 * kMargin);
}

void TAdvGlowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TGlowFace& face = currentFace();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, kRadius, kRadius);

    const qreal middle = box.top() + box.height() / 2;
    QLinearGradient upper(0, box.top(), 0, middle);
    upper.setColorAt(0, QColorFromTColor(face.Color));
    upper.setColorAt(1, QColorFromTColor(face.ColorTo));
    QLinearGradient lower(0, middle, 0, box.bottom());
    lower.setColorAt(0, QColorFromTColor(face.ColorMirror));
    lower.setColorAt(1, QColorFromTColor(face.ColorMirrorTo));
    p.save();
    p.setClipPath(outline);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), middle - box.top()), upper);
    p.fillRect(QRectF(box.left(), middle, box.width(), box.bottom() - middle + 1), lower);
    p.restore();
    p.setPen(QPen(QColorFromTColor(face.Border), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    // The picture keeps its proportions and shrinks, never grows, to the
    // height the button leaves it; it stays centred in a slot of its own
    // width so that captions of buttons with alike pictures line up.
    QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    int textLeft = inner.left();
    if (!picture_.isNull()) {
        const int slot = std::min(picture_.width(), inner.width());
        QSize size = picture_.size();
        if (size.height() > inner.height() || size.width() > slot)
            size = size.scaled(QSize(slot, inner.height()), Qt::KeepAspectRatio);
        const QRect target(QPoint(inner.left() + (slot - size.width()) / 2,
                                  inner.top() + (inner.height() - size.height()) / 2),
                           size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture_);
        textLeft = inner.left() + slot + 2 * kMargin;
    }
    const QRect textRect(QPoint(textLeft, inner.top()), inner.bottomRight());
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText)
                         : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// A focused button answers Enter as well as Space, as desktop push buttons do.
void TAdvGlowButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled() &&
        !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TAdvGlowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void TAdvGlowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
