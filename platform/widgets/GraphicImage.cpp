#include "platform/widgets/GraphicImage.h"

#include "platform/Graphic.h"
#include "platform/QtBridge.h"
#include "platform/ScopeExit.h"

QImage GraphicImage(const TGraphic& graphic, QSize size, QColor ground) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    TCanvas canvas;
    TCanvasAccess::Bind(canvas, &image);
    // The painter must let go of the image before it is handed out.
    ScopeExit unbind([&] { TCanvasAccess::Bind(canvas, nullptr); });
    graphic.Draw(canvas, TRect(0, 0, size.width(), size.height()));
    return image;
}
