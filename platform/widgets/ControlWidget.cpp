/*
 * Hands back the widget TControlAccess holds for the control.
 */
#include "platform/widgets/ControlWidget.h"

#include "platform/QtControl.h"

QWidget* ControlWidget(TCustomControl& control) {
    return TControlAccess::Widget(control);
}
