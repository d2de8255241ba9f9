// A flat tool-bar button showing a picture, raised under the mouse and sunk
// while pressed; the picture greys out when the button is disabled.
#pragma once

#include <QAbstractButton>
#include <QIcon>

class TPngSpeedButton : public QAbstractButton {
public:
    explicit TPngSpeedButton(QWidget* parent = nullptr);
    void setPicture(const QIcon& picture) { setIcon(picture); }
    QSize sizeHint() const override { return {128, 128}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hot_ = false;
};
