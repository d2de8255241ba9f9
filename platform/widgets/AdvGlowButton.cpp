/*
 * Paints a push button whose face is an upper gradient over a lower mirror gradient, picked by
 * state from five colour sets, with a picture set left of or above a wrapped caption and a focus
 * frame on top. Each setter stores its field and asks for a repaint, and those that change the
 * content's size also ask for a new layout. paintEvent gets the face from currentFace and leaves
 * it out for a flat button in its normal or disabled state. Hover tracking and the enter and leave
 * repaints keep the hot face in step with the pointer. A ToolTip event shows the rich hint
 * whenever a title is set.
 */
#include "platform/widgets/AdvGlowButton.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>

namespace {
// Corner radius of the rounded outline, used for both axes.
constexpr qreal kRadius = 4;

// The colour goes through ColorToRGB before its red, green and blue bytes are read, so the QColor
// is always opaque.
QColor QColorFromTColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
// The picture of a disabled button: grey levels, transparency kept.
QImage greyed(const QImage& picture) {
    // Converting to ARGB32 gives every row 32-bit QRgb pixels whatever the source format, which
    // the scanline cast below relies on.
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // qGray weights red 11, green 16 and blue 5 out of 32: pure red (255,0,0) gives
            // 2805/32 = 87.
            const int g = qGray(row[x]);
            row[x] = qRgba(g, g, g, qAlpha(row[x]));
        }
    }
    return grey;
}
} // namespace

TAdvGlowButton::TAdvGlowButton(QWidget* parent)
    : QAbstractButton(parent), Normal{0xFFFFFF, 0xF7EFE8, 0xF0E2D6, 0xFBF5F0, 0xC8AA90},
      Hot{0xF5F0E1, 0xF9D2B2, 0xF5C8AD, 0xFFF8F4, 0xC0946C}, Down{0xF5D8CA, 0xF9BDA0, 0xF5B49C,
                                                                  0xFFDFDC, 0xA8785A},
      Checked{0xF5D8CA, 0xF9BDA0, 0xF5B49C, 0xFFDFDC, 0xA8785A}, Disabled{0xF2F2F2, 0xF2F2F2,
                                                                          0xB6B6B6, 0xF2F2F2,
                                                                          0xB0B0B0} {
    // Strong focus lets both Tab and clicks focus the button, so the focus frame can show;
    // WA_Hover sends the enter and leave events that the hot face depends on.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TAdvGlowButton::setGlyphLayout(TGlowLayout layout) {
    layout_ = layout;
    updateGeometry();
    update();
}

void TAdvGlowButton::setMargin(int margin) {
    // A negative margin becomes 0, so the inner rectangle never reaches past the widget.
    margin_ = std::max(0, margin);
    updateGeometry();
    update();
}

void TAdvGlowButton::setFlat(bool flat) {
    flat_ = flat;
    update();
}

void TAdvGlowButton::setShowCaption(bool show) {
    showCaption_ = show;
    updateGeometry();
    update();
}

// No repaint is requested: the hint is only read when a ToolTip event arrives.
void TAdvGlowButton::setOfficeHint(const QString& title, const QString& notes) {
    hintTitle_ = title;
    hintNotes_ = notes;
}

bool TAdvGlowButton::event(QEvent* event) {
    // With an empty title the event falls through to QAbstractButton, which shows the plain
    // toolTip.
    if (event->type() == QEvent::ToolTip && !hintTitle_.isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Both texts are HTML-escaped so '<' or '&' show as typed; white-space:pre keeps the title
        // on one line.
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("<p style='white-space:pre'><b>%1</b></p><p>%2</p>")
                               .arg(hintTitle_.toHtmlEscaped(), hintNotes_.toHtmlEscaped()),
                           this);
        return true;
    }
    return QAbstractButton::event(event);
}

void TAdvGlowButton::setPicture(const QImage& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

const TGlowFace& TAdvGlowButton::currentFace() const {
    // The order matters: a disabled button never shows as pressed, and a press on a checked button
    // shows Down rather than Checked.
    if (!isEnabled()) return Disabled;
    if (isDown()) return Down;
    if (isChecked()) return Checked;
    if (underMouse()) return Hot;
    return Normal;
}

QSize TAdvGlowButton::sizeHint() const {
    // Flags 0 measure the caption on one line, breaking only at explicit newlines, so the hint
    // asks for unwrapped width.
    const QSize caption =
        showCaption_ && !text().isEmpty() ? fontMetrics().size(0, text()) : QSize();
    const QSize pic = picture_.isNull() ? QSize() : picture_.size();
    const bool both = !caption.isEmpty() && !pic.isEmpty();
    // Picture above: a 32x32 picture, a 60x15 caption and margin 8 give 60+16 = 76 by 32+15+2+16 =
    // 65.
    if (layout_ == blGlyphTop)
        return QSize(std::max(pic.width(), caption.width()) + 2 * margin_,
                     pic.height() + caption.height() + (both ? 2 : 0) + 2 * margin_);
    // Picture left: the same sizes give 32+60+16+16 = 124 by 32+16 = 48; the 2*margin gap matches
    // where paintEvent starts the caption.
    return QSize(pic.width() + caption.width() + (both ? 2 * margin_ : 0) + 2 * margin_,
                 std::max(pic.height(), caption.height()) + 2 * margin_);
}

void TAdvGlowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TGlowFace& face = currentFace();
    // Address comparison works because currentFace returns a reference to one of the members.
    const bool bare = flat_ && (&face == &Normal || &face == &Disabled);
    // The half-pixel inset puts the one-pixel pen on pixel centres, so the antialiased rim stays
    // sharp.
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
    if (!bare) {
        p.save();
        // Clipping to the rounded outline keeps the square fills out of the corners; restore drops
        // the clip before the rim is stroked.
        p.setClipPath(outline);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), middle - box.top()), upper);
        // The extra pixel carries the lower fill under the rim's last row; the clip trims what
        // goes beyond.
        p.fillRect(QRectF(box.left(), middle, box.width(), box.bottom() - middle + 1), lower);
        p.restore();
        p.setPen(QPen(QColorFromTColor(face.Border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }

    const QRect inner = rect().adjusted(margin_, margin_, -margin_, -margin_);
    const bool caption = showCaption_ && !text().isEmpty();
    QRect textRect = inner;
    int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    if (!picture_.isNull()) {
        QRect slot;
        if (layout_ == blGlyphTop) {
            // The caption keeps the lines it needs under the picture.
            const int textHeight =
                caption ? fontMetrics()
                              .boundingRect(inner, Qt::AlignHCenter | Qt::TextWordWrap, text())
                              .height()
                        : 0;
            slot = QRect(inner.left(), inner.top(), inner.width(),
                         std::max(1, inner.height() - textHeight - (caption ? 2 : 0)));
            textRect = QRect(inner.left(), slot.bottom() + 1, inner.width(),
                             inner.bottom() - slot.bottom());
            textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        } else {
            // A slot of the picture's own width, so that captions of buttons
            // with alike pictures line up.
            const int width = std::min(picture_.width(), inner.width());
            slot = QRect(inner.left(), inner.top(), width, inner.height());
            textRect =
                QRect(QPoint(slot.right() + 1 + 2 * margin_, inner.top()), inner.bottomRight());
        }
        // The picture keeps its proportions and shrinks, never grows.
        QSize size = picture_.size();
        // Scaled only when too large: a 64x32 picture in a 40x40 slot becomes 40x20, centred at
        // offset (0,10).
        if (size.height() > slot.height() || size.width() > slot.width())
            size = size.scaled(slot.size(), Qt::KeepAspectRatio);
        const QRect target(QPoint(slot.left() + (slot.width() - size.width()) / 2,
                                  slot.top() + (slot.height() - size.height()) / 2),
                           size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (isEnabled()) {
            p.drawImage(target, picture_);
        } else {
            // Opacity goes back to 1 afterwards so the caption is drawn at full strength.
            p.setOpacity(0.45);
            p.drawImage(target, greyed(picture_));
            p.setOpacity(1);
        }
    }
    if (caption) {
        p.setPen(isEnabled() ? palette().color(QPalette::ButtonText)
                             : palette().color(QPalette::Disabled, QPalette::ButtonText));
        p.drawText(textRect, textFlags, text());
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // The focus frame sits 3 pixels inside the rim.
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

// A focused button answers Enter as well as Space, as desktop push buttons do.
void TAdvGlowButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so holding Enter clicks only once; animateClick shows the pressed
    // face briefly, then clicks.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled() &&
        !event->isAutoRepeat()) {
        animateClick();
        return;
    }
    // Every other key, Space included, keeps the base button's handling.
    QAbstractButton::keyPressEvent(event);
}

void TAdvGlowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The repaint switches to or from the hot face, since currentFace reads underMouse.
    update();
}

void TAdvGlowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}
