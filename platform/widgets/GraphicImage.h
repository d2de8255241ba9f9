// A picture of the platform (bitmap, metafile) rendered into a Qt image, for
// the button faces and drag pictures of the program windows.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

class TGraphic;

// The graphic stretched over an image of that size on the given ground.
QImage GraphicImage(const TGraphic& graphic, QSize size, QColor ground);
