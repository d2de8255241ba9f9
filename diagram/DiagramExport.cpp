// Export of the page into a bitmap or a metafile. The export paints through
// the same pipeline as the window, with its own target, offset and area for
// the one paint call: the window's own state is never switched, and a
// canvas that was never shown exports the same.
#include <algorithm>
#include <climits>
#include <cmath>

#include "diagram/DiagramCanvas.h"
#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "platform/Screen.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"

namespace {
// Beyond these an export is refused rather than attempted: the memory it
// takes (4 bytes a pixel) and the 16-bit coordinates of Windows metafiles.
constexpr long double maxSide = 32767, maxPixels = 64.0L * 1024 * 1024;

[[noreturn]] void refuseSize(long double w, long double h) {
    throw Exception(Format("Impossible d'exporter une image de %.0Lf × %.0Lf pixels",
                           std::max(w, 0.0L), std::max(h, 0.0L)));
}

} // namespace

TPoint TDiagram::exportSize(int mode, TPoint& offset) const {
    long double w = 0, h = 0, ox = 0, oy = 0;
    if (mode == 1 || mode == 2) {
        // The content extent of an empty page is its start values.
        if (controls_.Count() == 0) throw Exception("La page est vide : rien à exporter");
        const long double l = ContentLeft(), t = ContentTop(), r = ContentRight(),
                          b = ContentBottom();
        if (mode == 1) {
            w = r + l;
            h = b + t;
        } else {
            const long double n = nettoExportOffset_;
            w = r - l + 2 * n;
            h = b - t + 2 * n;
            ox = n - l;
            oy = n - t;
        }
    } else if (HasParentWindow()) {
        w = std::max(horzScrollBar_->Range(), ClientWidth());
        h = std::max(vertScrollBar_->Range(), ClientHeight());
    } else {
        // No window has laid out a scroll range: the page reaches as far as
        // its content.
        w = ClientWidth();
        h = ClientHeight();
        if (controls_.Count() > 0) {
            w = std::max<long double>(w, ContentRight());
            h = std::max<long double>(h, ContentBottom());
        }
        w = std::max(w, 1.0L);
        h = std::max(h, 1.0L);
    }
    // Below 100 % the image keeps its unzoomed size and the content lies in
    // its top-left part.
    if (zoomFactor_ >= 1) {
        w = std::nearbyint(w * (long double)zoomFactor_);
        h = std::nearbyint(h * (long double)zoomFactor_);
    }
    if (!(w >= 1 && h >= 1 && w <= maxSide && h <= maxSide && w * h <= maxPixels))
        refuseSize(w, h);
    if (std::fabs(ox) > INT_MAX / 2 || std::fabs(oy) > INT_MAX / 2) refuseSize(w, h);
    offset = Point(int(ox), int(oy));
    return Point(int(w), int(h));
}

std::unique_ptr<TBitmap> TDiagram::RenderBitmap(int mode) {
    TPoint offset;
    const TPoint size = exportSize(mode, offset);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(size.X, size.Y);
    bitmap->SetPixelFormat(PixelFormatOfDepth(ScreenColorDepth()));
    PaintForTarget(*bitmap->Canvas(), ptExport, offset);
    return bitmap;
}

std::unique_ptr<TMetafile> TDiagram::RenderMetafile(int mode) {
    TPoint offset;
    const TPoint size = exportSize(mode, offset);
    auto metafile = std::make_unique<TMetafile>();
    // The recording's frame is that of the 96 dpi reference: a virtual
    // display reports no physical size to measure one from.
    TMetafileCanvas canvas(*metafile, size.X, size.Y);
    PaintForTarget(canvas, ptExport, offset);
    canvas.Finish();
    return metafile;
}

void TDiagram::ExportAsBMP(const std::string& fileName, int mode) {
    RenderBitmap(mode)->SaveToFile(fileName);
}

void TDiagram::ExportAsBMPStream(TStream& stream, int mode) {
    RenderBitmap(mode)->SaveToStream(stream);
}

void TDiagram::ExportAsWMF(const std::string& fileName, int mode) {
    RenderMetafile(mode)->SaveToFile(fileName);
}
