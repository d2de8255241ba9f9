#pragma once
// Places a platform control among a form's Qt widgets: the QWidget that is
// the control's window. The control owns it; a form may reparent it and put
// it in a layout, but must not delete it.
#include <QWidget>

#include "platform/CustomControl.h"

QWidget* ControlWidget(TCustomControl& control);
