/*
 * Picks a decoder or size probe for a picture by its first bytes and sends the call to the
 * per-format code. Manages TRasterImage, the pixel buffer those decoders fill. Sizes are checked
 * by CheckImageSize before any buffer is allocated. The buffer grows only when a larger size is
 * set, and copies and moves go through swap. The reduced paths ask ProbeImageSize for the size
 * first, then choose the factor from it. Metafiles and unrecognised bytes are refused at each
 * entry point with the same French messages.
 */
#include "platform/Codecs.h"

#include "platform/ReducedRows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

// Each pixel is a uint32_t 0xAARRGGBB, and its memory bytes read B, G, R, A only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little,
              "pixels are handed to the codecs as B, G, R, A bytes");

// Each side is bounded before the product is taken, so the 64-bit multiplication cannot overflow.
// For example, 20000 × 20000 = 400 000 000 is more than 2^28 = 268 435 456, so it raises
// EInvalidGraphic; 0 × 100 raises EGraphicWithoutSize.
void CheckImageSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        throw EGraphicWithoutSize("Fichier image incorrect : dimensions nulles");
    if (width > TRasterImage::MaxPixels || height > TRasterImage::MaxPixels ||
        width * height > TRasterImage::MaxPixels)
        throw EInvalidGraphic(Format("Image trop grande (%lld × %lld pixels)",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
}

// release() hands ownership to the caller, which stores the pointer with pixels_.reset. A null
// result becomes std::bad_alloc, so callers never keep a null buffer with a nonzero capacity.
uint32_t* TRasterImage::allocate(size_t pixels) {
    // Left uninitialised: every decoder writes each pixel, so zeroing would
    // be a wasted pass over the whole buffer. A photograph's buffer is tens
    // of thousands of fresh pages otherwise, each a fault on first write.
    uint32_t* bits = AllocateLargeArray<uint32_t>(pixels).release();
    if (!bits) throw std::bad_alloc();
    return bits;
}

// capacity_ is zeroed along with the size, so the next SetSize allocates anew instead of trusting
// a buffer that is no longer held.
TLargeArray<uint32_t> TRasterImage::TakeBits() {
    width_ = height_ = 0;
    hasAlpha_ = false;
    capacity_ = 0;
    return std::move(pixels_);
}

TRasterImage::TRasterImage(int width, int height) {
    SetSize(width, height);
}

// The size is checked before the buffer is touched, so a refused size leaves the image unchanged.
// The buffer only grows: 100×100 followed by 50×50 keeps the 10000-pixel buffer and capacity_
// 10000. The alpha flag is cleared because the pixels are now undefined.
void TRasterImage::SetSize(int width, int height) {
    CheckImageSize(width, height);
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (n > capacity_) {
        pixels_.reset(allocate(n));
        capacity_ = n;
    }
    width_ = width;
    height_ = height;
    hasAlpha_ = false;
}

// Only width × height pixels are copied, so the copy's capacity equals its pixel count, not the
// source's capacity. An empty source leaves pixels_ null and capacity_ 0.
TRasterImage::TRasterImage(const TRasterImage& other)
    : width_(other.width_), height_(other.height_), hasAlpha_(other.hasAlpha_) {
    size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    if (n) {
        pixels_.reset(allocate(n));
        capacity_ = n;
        std::memcpy(pixels_.get(), other.pixels_.get(), n * sizeof(uint32_t));
    }
}

// Copy and swap: when the allocation in the copy throws, *this is left as it was.
TRasterImage& TRasterImage::operator=(const TRasterImage& other) {
    if (this != &other) {
        TRasterImage copy(other);
        swap(copy);
    }
    return *this;
}

// Swapping with the default-initialised members leaves other empty, with no buffer and capacity 0.
TRasterImage::TRasterImage(TRasterImage&& other) noexcept {
    swap(other);
}

// The source is moved into a local first. The old buffer is freed when that local ends, rather
// than handed back to other. A self-move empties *this into the local and swaps it straight back.
TRasterImage& TRasterImage::operator=(TRasterImage&& other) noexcept {
    TRasterImage moved(std::move(other));
    swap(moved);
    return *this;
}

void TRasterImage::swap(TRasterImage& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(hasAlpha_, other.hasAlpha_);
    std::swap(capacity_, other.capacity_);
    std::swap(pixels_, other.pixels_);
}

// Writes only width × height pixels; any spare capacity past them is left as it was.
void TRasterImage::Fill(uint32_t argb) {
    std::fill_n(pixels_.get(), static_cast<size_t>(width_) * static_cast<size_t>(height_), argb);
}

// Capacity does not count. Two empty images with equal flags compare equal without reading their
// buffers, which may be null.
bool TRasterImage::operator==(const TRasterImage& other) const {
    if (width_ != other.width_ || height_ != other.height_ || hasAlpha_ != other.hasAlpha_)
        return false;
    if (Empty()) return true;
    return std::memcmp(pixels_.get(), other.pixels_.get(),
                       static_cast<size_t>(width_) * static_cast<size_t>(height_) *
                           sizeof(uint32_t)) == 0;
}

// The lambda checks the length before memcmp, so input shorter than a signature gives Unknown and
// is never read past its end.
TImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    auto starts = [&](const char* magic, size_t n, size_t at = 0) {
        return size >= at + n && std::memcmp(data + at, magic, n) == 0;
    };
    if (starts("\xFF\xD8\xFF", 3)) return TImageFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return TImageFormat::Png;
    if (starts("BM", 2)) return TImageFormat::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return TImageFormat::Gif;
    // An enhanced metafile opens with its header record (type 1) and carries
    // the " EMF" signature at byte 40.
    if (starts("\x01\x00\x00\x00", 4) && starts(" EMF", 4, 40)) return TImageFormat::Emf;
    if (starts("\xD7\xCD\xC6\x9A", 4)) return TImageFormat::Wmf;
    return TImageFormat::Unknown;
}

// The spare here is local, so its buffer is freed on return. Callers that decode repeatedly use
// the four-argument overload to keep both buffers.
void DecodeJpeg(const uint8_t* data, size_t size, TRasterImage& image) {
    TRasterImage spare;
    DecodeJpeg(data, size, image, spare);
}

void DecodePng(const uint8_t* data, size_t size, TRasterImage& image) {
    TRasterImage spare;
    DecodePng(data, size, image, spare);
}

void DecodeBmp(const uint8_t* data, size_t size, TRasterImage& image) {
    TRasterImage spare;
    DecodeBmp(data, size, image, spare);
}

// GIF has no spare overload and goes straight to DecodeGif. Metafiles get their own message,
// separate from the unknown-format case.
void DecodeImage(const uint8_t* data, size_t size, TRasterImage& image) {
    switch (SniffImageFormat(data, size)) {
    case TImageFormat::Jpeg:
        return DecodeJpeg(data, size, image);
    case TImageFormat::Png:
        return DecodePng(data, size, image);
    case TImageFormat::Bmp:
        return DecodeBmp(data, size, image);
    case TImageFormat::Gif:
        return DecodeGif(data, size, image);
    case TImageFormat::Emf:
    case TImageFormat::Wmf:
        throw EInvalidGraphic("Un métafichier n'est pas une image point par point");
    case TImageFormat::Unknown:
        break;
    }
    throw EInvalidGraphic("Fichier image incorrect : format inconnu");
}

// k is passed through unchanged; each reduced decoder handles its own format's averaging.
void DecodeImageReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    switch (SniffImageFormat(data, size)) {
    case TImageFormat::Jpeg:
        return DecodeJpegReduced(data, size, k, image);
    case TImageFormat::Png:
        return DecodePngReduced(data, size, k, image);
    case TImageFormat::Bmp:
        return DecodeBmpReduced(data, size, k, image);
    case TImageFormat::Gif:
        return DecodeGifReduced(data, size, k, image);
    default:
        return DecodeImage(data, size, image); // raises as it does
    }
}

// The header is sniffed and read twice, once to size and once to decode. ProbeImageSize raises for
// any unreadable header, so the factor is only chosen from positive sizes. For example, 4000×3000
// (12 000 000) with maxPixels 2^22 (4 194 304) is too large at k = 1, but 2000×1500 at k = 2 fits.
void DecodeImageAtMost(const uint8_t* data, size_t size, int64_t maxPixels, TRasterImage& image) {
    int width = 0, height = 0;
    ProbeImageSize(data, size, width, height);
    DecodeImageReduced(data, size, ReductionAtMost(width, height, maxPixels), image);
}

// Dispatches over the same formats as DecodeImage and refuses the same ones with the same
// messages.
void ProbeImageSize(const uint8_t* data, size_t size, int& width, int& height) {
    switch (SniffImageFormat(data, size)) {
    case TImageFormat::Jpeg:
        return ProbeJpegSize(data, size, width, height);
    case TImageFormat::Png:
        return ProbePngSize(data, size, width, height);
    case TImageFormat::Bmp:
        return ProbeBmpSize(data, size, width, height);
    case TImageFormat::Gif:
        return ProbeGifSize(data, size, width, height);
    case TImageFormat::Emf:
    case TImageFormat::Wmf:
        throw EInvalidGraphic("Un métafichier n'est pas une image point par point");
    case TImageFormat::Unknown:
        break;
    }
    throw EInvalidGraphic("Fichier image incorrect : format inconnu");
}
