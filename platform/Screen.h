#pragma once
// The application-wide mouse cursor: while it is anything but crDefault it
// stands over the cursor of every window, as the class library's screen
// object does.
#include "platform/Controls.h"

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor value);

private:
    TCursor cursor_ = crDefault;
};

TScreen* Screen();
