#pragma once
// Real mouse events on a shown canvas, for the editing tests.
#include <QPoint>
#include <QTest>
#include <QWidget>

// Qt drops a move to where the pointer already is: come from aside.
inline void MouseMoveTo(QWidget* w, QPoint p) {
    QTest::mouseMove(w, p + QPoint(1, 0));
    QTest::mouseMove(w, p);
}

// Press, a move halfway, a move to the end, release.
inline void MouseDrag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers m = {}) {
    QTest::mousePress(w, Qt::LeftButton, m, from);
    MouseMoveTo(w, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    MouseMoveTo(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, m, to);
}
