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

// What exports ask of the screen. Without a screen (no GUI application, or
// the offscreen platform of tools and tests) the answers are those of the
// 96 dpi reference: 24 bits per pixel and 96 pixels per inch.
int ScreenColorDepth();
int ScreenPixelsPerInch();
