#pragma once
// INTERNAL to the platform layer. Include only from platform/*.cpp,
// platform/widgets and tests.
//
// The Qt window behind a windowed control.
class QWidget;
class TCustomControl;

struct TControlAccess {
    static QWidget* Widget(TCustomControl& control);
};
