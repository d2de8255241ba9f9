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
#include "platform/ScopeExit.h"
#include "platform/Screen.h"
#include "platform/SysUtils.h"

namespace {
// Beyond these an export is refused rather than attempted: the memory a
// bitmap takes (4 bytes a pixel), and for every export the 16-bit
// coordinates of Windows metafiles.
constexpr long double maxSide = 32767, maxPixels = 64.0L * 1024 * 1024;

[[noreturn]] void refuseSize(long double w, long double h) {
    // An image of no width is 0 wide, never -0: the rounding up of a width
    // of 0 less a tolerance gives -0.
    const auto size = [](long double v) { return v > 0 ? v : 0.0L; };
    throw Exception(
        Format("Impossible d'exporter une image de %.0Lf × %.0Lf pixels", size(w), size(h)));
}

} // namespace

TPoint TDiagram::exportSize(int mode, TPoint& offset) const {
    // What the controls paint, borders and shadows included. Mode 0 stands
    // for the scroll range, which counts what can be drawn; the others count
    // every control.
    const bool range = mode != 1 && mode != 2;
    long double l = 0, t = 0, r = 0, b = 0;
    bool any = false;
    // A pen thinner than a pixel of the image draws a pixel wide.
    const float onePixel = zoomFactor_ > 0 ? float(1 / zoomFactor_) : 1.0f;
    for (TDiagramControl* c : controls_) {
        if (range && (!c->IsDrawable() || IsGroupBlock(c))) continue;
        const TRect e = c->GetPaintedRect(onePixel);
        l = any ? std::min<long double>(l, e.Left) : e.Left;
        t = any ? std::min<long double>(t, e.Top) : e.Top;
        r = any ? std::max<long double>(r, e.Right) : e.Right;
        b = any ? std::max<long double>(b, e.Bottom) : e.Bottom;
        any = true;
    }
    long double w = 0, h = 0, ox = 0, oy = 0;
    if (!any && !range) throw Exception("La page est vide : rien à exporter");
    if (mode == 2) {
        const long double n = nettoExportOffset_;
        w = r - l + 2 * n;
        h = b - t + 2 * n;
        ox = n - l;
        oy = n - t;
    } else if (any) {
        // The page from its origin; what is drawn left of or above it is
        // brought in rather than cut. Mode 1 adds a right and bottom margin
        // equal to the left and top ones.
        ox = std::max(-l, 0.0L);
        oy = std::max(-t, 0.0L);
        w = r + ox;
        h = b + oy;
        if (mode == 1) {
            w += std::max(l, 0.0L);
            h += std::max(t, 0.0L);
        } else if (autoPage_ && HasParentWindow()) {
            // Whole printer pages, as the scroll range counts them.
            const TPrinterScale s = CalcPrinterScale();
            const long double pw = s.X > 0 ? PageWidth() / s.X : PageWidth();
            const long double ph = s.Y > 0 ? PageHeight() / s.Y : PageHeight();
            if (pw > 0 && ph > 0) {
                w = std::max(w, (long double)Round((Trunc(w / pw) + 1) * pw + 0.05L * pw));
                h = std::max(h, (long double)Round((Trunc(h / ph) + 1) * ph + 0.05L * ph));
            }
        }
    }
    if (any) {
        // The page drawn at the zoom fills the image: every pixel it touches
        // is inside.
        const long double z = zoomFactor_;
        w = std::ceil(w * z - 1e-9L);
        h = std::ceil(h * z - 1e-9L);
    } else {
        // Nothing on the page: the window's area, as it shows.
        w = std::max(ClientWidth(), 1);
        h = std::max(ClientHeight(), 1);
    }
    if (!(w >= 1 && h >= 1 && w <= maxSide && h <= maxSide)) refuseSize(w, h);
    if (std::fabs(ox) > INT_MAX / 2 || std::fabs(oy) > INT_MAX / 2) refuseSize(w, h);
    offset = Point(int(ox), int(oy));
    return Point(int(w), int(h));
}

std::unique_ptr<TBitmap> TDiagram::RenderBitmap(int mode) {
    TPoint offset;
    const TPoint size = exportSize(mode, offset);
    // A metafile holds no pixels: only a bitmap is bounded by their number.
    if ((long double)size.X * size.Y > maxPixels) refuseSize(size.X, size.Y);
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
