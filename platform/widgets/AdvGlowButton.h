// A large push button with the two-tone "glow" look: an upper gradient and a
// lower mirror gradient, a picture on the left and a wrapped caption beside it.
#pragma once

#include "platform/Colors.h"

#include <QAbstractButton>
#include <QImage>

// One face of the button: the upper half runs Color -> ColorTo, the lower
// (mirror) half ColorMirror -> ColorMirrorTo. Colours are 00BBGGRR.
struct TGlowFace {
    TColor Color, ColorTo, ColorMirror, ColorMirrorTo, Border;
};

class TAdvGlowButton : public QAbstractButton {
public:
    explicit TAdvGlowButton(QWidget* parent = nullptr);

    // Faces by state; the state shown is disabled, else down, else checked,
    // else hot (under the mouse), else normal.
    TGlowFace Normal, Hot, Down, Checked, Disabled;

    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }

    // The face the button paints in its present state.
    const TGlowFace& currentFace() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage picture_;
};
