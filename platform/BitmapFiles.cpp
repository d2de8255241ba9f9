// TBitmap's files: BMP reading and writing, the streamed "Data", pixels to
// and from the codecs' buffer.
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/QtBridge.h"
#include "platform/ReducedRows.h"
#include "platform/Streams.h"

namespace {

// Blends a non-premultiplied ARGB pixel onto white and returns it opaque, rounding to nearest; for
// example a=128 over black channel 0 gives (0 + 255*127 + 127)/255 = 127, while a=255 returns the
// pixel unchanged.
uint32_t overWhite(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    auto mix = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return 0xFF000000u | mix((argb >> 16) & 0xFF) << 16 | mix((argb >> 8) & 0xFF) << 8 |
           mix(argb & 0xFF);
}

} // namespace

// Any depth not listed, 24 included, maps to pf24bit.
TPixelFormat PixelFormatOfDepth(int bits) {
    switch (bits) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 15:
        return pf15bit;
    case 16:
        return pf16bit;
    case 32:
        return pf32bit;
    default:
        return pf24bit;
    }
}

// The canvas image carries no alpha, so every returned pixel is forced opaque; a null image yields
// an empty raster.
TRasterImage TBitmap::ToRaster() const {
    TRasterImage raster;
    const QImage& image = TCanvasAccess::Image(*this);
    if (image.isNull()) return raster;
    raster.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        uint32_t* dst = raster.Scanline(y);
        for (int x = 0; x < image.width(); ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    return raster;
}

void TBitmap::AssignRaster(const TRasterImage& raster) {
    setRaster(raster);
    changed();
}

// The canvas device must be Format_RGB32, so alpha rasters are flattened onto white. The painter
// is ended before the image is replaced so none stays open on the old pixels, and the kept file
// bytes are dropped because they no longer describe the picture.
void TBitmap::setRaster(const TRasterImage& raster) {
    QImage image;
    if (!raster.Empty()) {
        image = QImage(raster.Width(), raster.Height(), QImage::Format_RGB32);
        if (image.isNull()) throw Exception("Mémoire insuffisante pour l'image");
        for (int y = 0; y < raster.Height(); ++y) {
            const uint32_t* src = raster.Scanline(y);
            auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
            if (raster.HasAlpha())
                for (int x = 0; x < raster.Width(); ++x)
                    dst[x] = overWhite(src[x]);
            else
                std::memcpy(dst, src, static_cast<size_t>(raster.Width()) * 4);
        }
    }
    TCanvasAccess::EndPainting(*Canvas());
    TCanvasAccess::Image(*this) = std::move(image);
    raw_.clear();
    reduction_ = 1;
}

// The reduction keeps the decoded picture within MaxShownPixels, while the file's full size is
// remembered separately.
void TBitmap::loadBmp(std::vector<uint8_t> bytes) {
    int fileWidth = 0, fileHeight = 0;
    ProbeBmpSize(bytes.data(), bytes.size(), fileWidth, fileHeight);
    const int64_t reduction = ReductionAtMost(fileWidth, fileHeight, MaxShownPixels);
    TRasterImage raster;
    DecodeBmpReduced(bytes.data(), bytes.size(), reduction, raster);
    // The bit count sits at offset 28 for the usual info header and at offset 24 when the header
    // size byte at offset 14 is 12; too short a buffer falls back to 24 bits.
    int bits = bytes.size() >= 30 ? bytes[28] | bytes[29] << 8 : 24;
    if (bytes.size() >= 18 && bytes[14] == 12 && bytes.size() >= 26)
        bits = bytes[24] | bytes[25] << 8; // the small core header
    // Told once the bitmap is whole: a listener that saves it (the block's
    // picture copy) gets the file's own bytes.
    setRaster(raster);
    // setRaster clears raw_ and resets reduction_, so the file's own fields can only be stored
    // after it.
    pixelFormat_ = PixelFormatOfDepth(bits);
    raw_ = std::move(bytes);
    reduction_ = reduction;
    fileWidth_ = fileWidth;
    fileHeight_ = fileHeight;
    changed();
}

void TBitmap::LoadFromStream(TStream& stream) {
    loadBmp(ReadRemainingBytes(stream));
}

// Gives the bytes to save: an empty bitmap returns whatever raw bytes it holds, an unchanged
// picture returns its original file, and anything else is encoded afresh.
std::vector<uint8_t> TBitmap::fileBytes() const {
    if (Empty()) return raw_;
    std::vector<uint8_t> out;
    // A reduced bitmap is compared with its file read the same way.
    TRasterImage pixels = ToRaster();
    if (!raw_.empty()) {
        TRasterImage original;
        DecodeBmpReduced(raw_.data(), raw_.size(), reduction_, original);
        // Alpha is not part of the picture in memory; compare colours only.
        bool same = original.Width() == pixels.Width() && original.Height() == pixels.Height();
        for (int y = 0; same && y < pixels.Height(); ++y) {
            const uint32_t* a = original.Scanline(y);
            const uint32_t* b = pixels.Scanline(y);
            for (int x = 0; x < pixels.Width(); ++x)
                if ((a[x] ^ b[x]) & 0x00FFFFFFu) {
                    same = false;
                    break;
                }
        }
        if (same) return raw_;
    }
    // Every format but pf32bit, the low depths included, is written as 24 bits.
    EncodeBmp(pixels, pixelFormat_ == pf32bit ? 32 : 24, out);
    return out;
}

void TBitmap::SaveToStream(TStream& stream) const {
    std::vector<uint8_t> bytes = fileBytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    canvas.StretchDraw(rect, *this);
}

// Reads a 4-byte length in native byte order and then that many bytes; a length beyond the
// stream's remaining bytes throws before anything is allocated, and zero makes an empty bitmap.
void TBitmap::ReadData(TStream& stream) {
    uint32_t count = 0;
    stream.ReadBuffer(&count, 4);
    if (count > stream.Size() - stream.Position()) throw EInvalidGraphic("Image BMP tronquée");
    std::vector<uint8_t> bytes(count);
    stream.ReadBuffer(bytes.data(), count);
    if (count == 0) {
        SetSize(0, 0);
        return;
    }
    int width = 0, height = 0;
    try {
        ProbeBmpSize(bytes.data(), bytes.size(), width, height);
    } catch (const EGraphicWithoutSize&) {
        // Nothing to draw, but the page holding it opens.
        setRaster(TRasterImage());
        // The unreadable bytes are kept so that WriteData gives them back as they came.
        raw_ = std::move(bytes);
        fileWidth_ = fileHeight_ = 0;
        changed();
        return;
    }
    loadBmp(std::move(bytes));
}

// Writes the same length-prefixed layout that ReadData expects.
void TBitmap::WriteData(TStream& stream) const {
    std::vector<uint8_t> bytes = fileBytes();
    uint32_t count = static_cast<uint32_t>(bytes.size());
    stream.WriteBuffer(&count, 4);
    stream.WriteBuffer(bytes.data(), count);
}
