#pragma once
// Picture codecs: JPEG, PNG and BMP to and from a plain pixel buffer, GIF for
// reading. The picture classes build on these; nothing here knows Qt.
//
// Every decoder gives the strong guarantee: a picture it cannot read raises
// EInvalidGraphic with a French message and leaves the destination as it was.
// A decoder works in a second image and swaps it in on success; callers that
// decode again and again pass that second image themselves so that neither
// buffer is allocated anew (fresh memory costs a page fault per 4 KiB).
#include "platform/LargeBlock.h"
#include "platform/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A picture file that cannot be read: unknown format, broken header,
// truncated or corrupt data, or a size past what we agree to allocate.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A picture whose header announces no size (0 on a side): there is nothing
// to draw, nor a size to fit it to.
class EGraphicWithoutSize : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// Decoded pixels, rows top-down without padding, each pixel 0xAARRGGBB with
// straight (not premultiplied) alpha. HasAlpha tells whether the source
// carried transparency; without it every alpha byte is 0xFF.
class TRasterImage {
public:
    // 2^28 pixels is a 1 GiB buffer, far past any photograph the suite meets;
    // a header asking for more is treated as a broken file.
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

    TRasterImage() = default;
    // Pixels are left uninitialised. Raises EInvalidGraphic for a size that is
    // not positive or past MaxPixels.
    TRasterImage(int width, int height);
    TRasterImage(const TRasterImage& other);
    TRasterImage& operator=(const TRasterImage& other);
    TRasterImage(TRasterImage&& other) noexcept;
    TRasterImage& operator=(TRasterImage&& other) noexcept;

    // New size with undefined pixels and no alpha; the buffer is kept when it
    // is large enough. Raises as the constructor does.
    void SetSize(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    bool HasAlpha() const { return hasAlpha_; }
    void SetHasAlpha(bool value) { hasAlpha_ = value; }

    uint32_t* Bits() { return pixels_.get(); }
    const uint32_t* Bits() const { return pixels_.get(); }
    uint32_t* Scanline(int y) { return pixels_.get() + static_cast<size_t>(y) * width_; }
    const uint32_t* Scanline(int y) const {
        return pixels_.get() + static_cast<size_t>(y) * width_;
    }
    uint32_t Pixel(int x, int y) const { return Scanline(y)[x]; }
    void SetPixel(int x, int y, uint32_t argb) { Scanline(y)[x] = argb; }
    void Fill(uint32_t argb);

    // Same size, same alpha flag, same pixels.
    bool operator==(const TRasterImage& other) const;

    void swap(TRasterImage& other) noexcept;
    // Hands the pixel buffer over (rows as Scanline gives them), leaving the
    // image empty: a picture kept decoded then holds its pixels once.
    TLargeArray<uint32_t> TakeBits();

private:
    int width_ = 0;
    int height_ = 0;
    bool hasAlpha_ = false;
    size_t capacity_ = 0; // pixels the buffer holds
    TLargeArray<uint32_t> pixels_;
    static uint32_t* allocate(size_t pixels);
};

// Pixel count check shared by the decoders: raises EGraphicWithoutSize
// unless 0 < width and 0 < height, EInvalidGraphic unless width * height <=
// MaxPixels (computed in 64 bits).
void CheckImageSize(int64_t width, int64_t height);

enum class TImageFormat { Unknown, Bmp, Jpeg, Png, Gif, Emf, Wmf };

// The format by the file's first bytes, whatever its name says.
TImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// Decoders. DecodeImage picks the decoder by sniffing; metafiles and unknown
// bytes raise EInvalidGraphic. With a spare image, the picture is decoded in
// the spare's buffer and swapped into image on success: spare then holds the
// previous pixels (after a failure, undefined ones).
void DecodeJpeg(const uint8_t* data, size_t size, TRasterImage& image);
void DecodeJpeg(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare);
// A reduced decode for pictures that will be shrunk anyway: the decoder scales
// by whole eighths in its inverse DCT, choosing the smallest result of at
// least minWidth by minHeight (the full size when the picture is smaller).
// It refuses a picture past MaxJpegCoefficientBytes, as DecodeJpegReduced
// does.
void DecodeJpegAtLeast(const uint8_t* data, size_t size, int minWidth, int minHeight,
                       TRasterImage& image);
void DecodePng(const uint8_t* data, size_t size, TRasterImage& image);
// The same kind of reduced decode for PNG, by DecodePngReduced with the
// largest whole factor that keeps at least minWidth by minHeight.
void DecodePngAtLeast(const uint8_t* data, size_t size, int minWidth, int minHeight,
                      TRasterImage& image);
void DecodePng(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare);
void DecodeBmp(const uint8_t* data, size_t size, TRasterImage& image);
void DecodeBmp(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare);
// The first picture of the file on its logical screen; what the picture
// leaves uncovered is transparent.
void DecodeGif(const uint8_t* data, size_t size, TRasterImage& image);
void DecodeImage(const uint8_t* data, size_t size, TRasterImage& image);

// Reduced decoders: the picture averaged over k by k blocks as its rows are
// read (k = 1: the whole picture), so memory follows the result and never
// the picture: ceil(width / k) by ceil(height / k). An interlaced PNG or GIF
// takes each reduced row from one whole row of its block. JPEG is scaled in
// its inverse DCT by the smallest eighth of at least 1 / k and averaged the
// rest of the way, so its result may be up to an eighth larger on a side.
void DecodeBmpReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image);
void DecodeGifReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image);
void DecodePngReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image);
void DecodeJpegReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image);
// A progressive JPEG, or one of several scans, is read whole into its DCT
// coefficients before its first row comes out, however much it is reduced:
// 3 bytes a pixel sampled 4:2:0 as cameras write, 6 at 4:4:4. The reduced
// JPEG decoders refuse, with a French message naming its size, a picture
// whose coefficients would pass this: 160 MiB, a photograph of 55 million
// pixels at 4:2:0, 28 million at 4:4:4. (The full decoder's result is
// larger than its coefficients, so its callers' own limits bound both.)
// Every JPEG decoder also refuses a picture of more scans than keep its
// reading to about a second, however few bytes each scan takes.
constexpr int64_t MaxJpegCoefficientBytes = int64_t(160) << 20;
void DecodeImageReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image);

// Pictures a page shows are decoded with at most this many pixels (2048 by
// 2048, a full page at twice its size on the screen): what they show of a
// larger picture is reduced as it is read.
constexpr int64_t MaxShownPixels = int64_t(1) << 22;
// The picture reduced by the smallest whole factor that brings it within
// maxPixels (read from its header first).
void DecodeImageAtMost(const uint8_t* data, size_t size, int64_t maxPixels, TRasterImage& image);

// The size a picture file announces, read from its header only (the JPEG and
// PNG headers are checked by their libraries). Raises EInvalidGraphic for a
// header that is broken, cut or of an unknown format, or a size past
// MaxPixels; EGraphicWithoutSize for a size of 0 on a side.
void ProbeImageSize(const uint8_t* data, size_t size, int& width, int& height);
void ProbeJpegSize(const uint8_t* data, size_t size, int& width, int& height);
void ProbePngSize(const uint8_t* data, size_t size, int& width, int& height);
void ProbeBmpSize(const uint8_t* data, size_t size, int& width, int& height);
void ProbeGifSize(const uint8_t* data, size_t size, int& width, int& height);

// Encoders write a whole file into out, replacing its content (its capacity is
// reused). An empty image raises EInvalidGraphic; on failure out is cleared.
// JPEG: baseline, 4:2:0, quality 1..100 (clamped); alpha is dropped.
void EncodeJpeg(const TRasterImage& image, int quality, std::vector<uint8_t>& out);
// PNG: 8-bit RGBA when the image has alpha, else 8-bit RGB.
void EncodePng(const TRasterImage& image, std::vector<uint8_t>& out);
// BMP: 40-byte info header, bottom-up, uncompressed; 24 bits per pixel, or 32
// with the alpha byte kept in the fourth byte of each pixel.
void EncodeBmp(const TRasterImage& image, int bitsPerPixel, std::vector<uint8_t>& out);
