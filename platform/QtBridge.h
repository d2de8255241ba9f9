#pragma once
// INTERNAL to the platform layer. Include only from platform/*.cpp,
// platform/widgets and tests; engine code (diagram/, warper/) never sees it.
//
// Gives Qt access to what the Qt-free headers hide, so that the GDI+-like
// layer draws through the very painter of a canvas (one painter per device)
// and windowed controls present their back-buffer bitmap.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Region.h"

// region: the pixels, within +-32768 of the origin (what devices reach);
// painters clip to it and recorders list its rectangles. A region made
// elsewhere may set only this.
// path (when hasPath): the exact outline, filled with the alternate rule,
// a pixel being inside when its centre is; it answers Contains and Bounds
// at any distance from the origin.
struct TRegion::Data {
    QRegion region;
    QPainterPath path;
    bool hasPath = false;
};

struct TCanvasAccess {
    // The bitmap's image. The canvas painter may be active on it: take
    // copy() to keep a snapshot, since a shallow copy would see later
    // drawing.
    static QImage& Image(TBitmap& bitmap);
    static const QImage& Image(const TBitmap& bitmap);
    // Replaces the bitmap's picture (a decoder's result, say): ends the
    // painter first, converts to Format_RGB32 and fires OnChange.
    static void SetImage(TBitmap& bitmap, const QImage& image);

    // Binds a canvas to an image it does not own (nullptr unbinds, ending
    // the painter). The image must be Format_RGB32 (std::invalid_argument
    // otherwise) and outlive the binding; end the painting before resizing
    // or replacing it.
    static void Bind(TCanvas& canvas, QImage* image);
    // Binds a canvas to a device with no pixels to read (Pixels answers
    // CLR_INVALID), such as a metafile recording what is painted on it.
    static void BindDevice(TCanvas& canvas, QPaintDevice* device);
    // The painter on the canvas's device, begun on first use. The canvas
    // resets transform, clip, composition and hints before each of its own
    // drawing calls and restores them afterwards, so other users keep
    // their painter state. Null when the canvas has no device. A layer that
    // clips on its own intersects with the canvas's ClipRegion() (its
    // data().region), as drawing on a clipped device context would.
    static QPainter* Painter(TCanvas& canvas);
    // Ends the painter (it begins again on the next drawing call).
    static void EndPainting(TCanvas& canvas);
};

// Conversions shared by the drawing layers.
QColor ToQColor(TColor color);
// The Qt font for a canvas font: pixel size from Height, no antialiasing
// (GDI text is drawn aliased).
QFont ToQFont(const TFont& font);
