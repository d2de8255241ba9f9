#pragma once
// INTERNAL to the platform layer (platform/*.cpp and platform/widgets only):
// Qt's mouse and keyboard state in the class library's terms.
#include <QMouseEvent>

#include "platform/Controls.h"

inline TShiftState ShiftStateOf(Qt::KeyboardModifiers m) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    return s;
}

inline TShiftState ShiftStateOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s = ShiftStateOf(m);
    if (b & Qt::LeftButton) s.Include(ssLeft);
    if (b & Qt::RightButton) s.Include(ssRight);
    if (b & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

// False for a button the class library has no name for.
inline bool ToMouseButton(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}
