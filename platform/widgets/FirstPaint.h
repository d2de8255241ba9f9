#pragma once
// Start-up measurement: a program calls ReportFirstPaint once its window is
// shown. When the environment variable GRIMASKA_FIRST_PAINT_FD names a file
// descriptor the program inherited (the start-up benchmark's pipe), the line
// "painted" is written to it once the first painting of a window has been
// done and put on the screen, and the descriptor is closed. Otherwise
// nothing happens: a user's start is not touched.
void ReportFirstPaint();
