#pragma once
// A picture in memory, 32-bit RGB, with a canvas to draw on it. New pixels
// are white. Reads and writes BMP files; a bitmap loaded from a file keeps
// that file's bytes and writes them back unchanged while its pixels are
// unchanged, so documents round-trip byte for byte.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Classes.h"
#include "platform/Codecs.h"
#include "platform/Graphic.h"

// Bits per pixel of the BMP file a bitmap writes: pf32bit writes 32 bits,
// every other format 24 (the pixels in memory are always 32-bit).
enum TPixelFormat : uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// The format of a given number of bits per pixel; any depth without a
// format of its own is 24-bit.
TPixelFormat PixelFormatOfDepth(int bits);

class TBitmap : public TGraphic {
    PLATFORM_CLASS(TBitmap)
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    // Copies the pixels of another bitmap (the canvas keeps its own state),
    // or decodes a JPEG or PNG image (alpha laid over white).
    void Assign(const TPersistent* source) override;
    // As Assign, sharing the pixels until either bitmap is drawn on (that
    // one then takes a copy of its own): a picture kept of another bitmap
    // costs nothing while neither is drawn on.
    void AssignShared(TBitmap& source);

    int Width() const override;
    int Height() const override;
    // Resizing drops the picture: every pixel becomes white.
    void SetSize(int width, int height);
    void SetWidth(int width) override { SetSize(width, Height()); }
    void SetHeight(int height) override { SetSize(Width(), height); }
    bool Empty() const override { return Width() == 0 || Height() == 0; }

    TCanvas* Canvas() { return canvas_.get(); }
    const TCanvas* Canvas() const { return canvas_.get(); }

    TPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TPixelFormat value) { pixelFormat_ = value; }

    // BMP files only; anything else raises EInvalidGraphic and changes nothing.
    // A file of more than MaxShownPixels is read reduced (by whole blocks,
    // as it is read): it keeps its size and its file bytes, and its pixels
    // and canvas are the reduced ones.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // "Bitmap.Data": a 32-bit little-endian byte count, then the BMP file.
    // A file whose header gives no size (0 on a side) is no error here: the
    // bitmap is empty, draws nothing and keeps the file's bytes, which it
    // writes back unchanged.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) const override;

    // The pixels as ARGB (alpha 255), and back; an image with alpha is laid
    // over white.
    TRasterImage ToRaster() const;
    void AssignRaster(const TRasterImage& image);

    struct Data;

protected:
    bool HasData() const override { return !Empty() || !raw_.empty(); }

private:
    friend struct TCanvasAccess;
    void changed();
    // The BMP bytes the pixels came from, when they still describe them.
    std::vector<uint8_t> fileBytes() const;
    void loadBmp(std::vector<uint8_t> bytes);
    // AssignRaster without the change notification.
    void setRaster(const TRasterImage& raster);
    std::unique_ptr<Data> d_;
    std::unique_ptr<TCanvas> canvas_;
    TPixelFormat pixelFormat_ = pfDevice;
    // Kept from the last load; dropped when the size changes and checked
    // against the pixels before it is written (the canvas draws unseen).
    // An empty bitmap holds bytes only when read from a file of no size.
    std::vector<uint8_t> raw_;
    // A file past MaxShownPixels is held reduced by this factor, as it is
    // shown; Width and Height stay the file's. Anything that sets pixels
    // anew ends it.
    int64_t reduction_ = 1;
    int fileWidth_ = 0, fileHeight_ = 0;
};
