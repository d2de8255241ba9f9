#pragma once
// A canvas in a window on the screen: shown and exposed, and the frame it
// last presented.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "diagram/Diagram.h"
#include "platform/Bitmap.h"
#include "platform/QtBridge.h"
#include "platform/QtControl.h"

inline void ShowCanvasWindow(TDiagram& d) {
    TControlAccess::Widget(d)->window()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(TControlAccess::Widget(d)));
    QApplication::processEvents();
}

// Null while the canvas has a frame to paint.
inline QImage ShownFrame(const TDiagram& d) {
    const TBitmap* buffer = d.PaintedBuffer();
    return buffer ? TCanvasAccess::Image(*buffer).copy() : QImage();
}
