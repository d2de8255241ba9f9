// Widgets the dialogs draw on with a platform canvas.
#pragma once

#include <QFrame>
#include <QWidget>

#include <functional>

#include "platform/Colors.h"

class TCanvas;
struct TRect;

// Paints through a canvas bound to a back buffer the size of the box.
class TCanvasPaintBox : public QWidget {
public:
    using TPaintEvent = std::function<void(TCanvas& canvas, const TRect& clientRect)>;
    explicit TCanvasPaintBox(QWidget* parent = nullptr) : QWidget(parent) {}
    TPaintEvent OnPaint;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A sunken panel holding a colour swatch that fills it; clicking either
// runs OnClick.
class TColorPanel : public QFrame {
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TCanvasPaintBox* PaintBox() const { return box_; }
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TColor color_ = clBtnFace;
    TCanvasPaintBox* box_;
};
