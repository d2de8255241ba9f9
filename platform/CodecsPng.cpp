// PNG reading through libpng's low-level interface. As for JPEG, the
// library's error handler longjumps into small C-like functions and the
// callers raise. Writing is in CodecsPngWrite.cpp.
#include "platform/Codecs.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

namespace {

struct PngState {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool truncated = false;
    char message[256] = {};
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(st->message, sizeof st->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings concern ancillary chunks (a bad colour profile, a damaged text
// chunk); libpng skips them and the pixels are intact.
void onPngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep dest, size_t count) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > st->size - st->pos) {
        st->truncated = true;
        png_error(png, "truncated");
    }
    std::memcpy(dest, st->data + st->pos, count);
    st->pos += count;
}

[[noreturn]] void raisePngError(const PngState& st) {
    if (st.truncated) throw EInvalidGraphic("Image PNG tronquée");
    throw EInvalidGraphic(std::string("Fichier PNG incorrect (") + st.message + ")");
}

struct ReadGuard {
    png_structp png;
    png_infop info;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the header, so the size can be checked before anything is allocated.
bool pngReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return true;
}

// Sets up the transformations that turn every colour type and depth into
// 8-bit B, G, R, A bytes.
bool pngSetup(png_structp png, png_infop info, bool* hasAlpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    *hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!*hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(png_get_image_width(png, info)) * 4)
        png_error(png, "unexpected row size");
    return true;
}

// Every pixel is in once the image is read; the chunks after the image data
// (and a missing end chunk) are not looked at.
bool pngReadPixels(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

} // namespace

void DecodePng(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare) {
    if (SniffImageFormat(data, size) != TImageFormat::Png)
        throw EInvalidGraphic("Fichier PNG incorrect");
    PngState st;
    st.data = data;
    st.size = size;
    ReadGuard guard{png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onPngError, onPngWarning),
                    nullptr};
    if (!guard.png) throw EInvalidGraphic("Mémoire insuffisante pour l'image PNG");
    guard.info = png_create_info_struct(guard.png);
    if (!guard.info) throw EInvalidGraphic("Mémoire insuffisante pour l'image PNG");
    png_set_read_fn(guard.png, &st, pngRead);

    png_uint_32 width = 0, height = 0;
    if (!pngReadHeader(guard.png, guard.info, &width, &height)) raisePngError(st);
    CheckImageSize(width, height);
    bool hasAlpha = false;
    if (!pngSetup(guard.png, guard.info, &hasAlpha)) raisePngError(st);
    TRasterImage& result = spare;
    result.SetSize(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(result.Scanline(static_cast<int>(y)));
    if (!pngReadPixels(guard.png, rows.data())) raisePngError(st);
    result.SetHasAlpha(hasAlpha);
    image.swap(result);
}

void ProbePngSize(const uint8_t* data, size_t size, int& width, int& height) {
    if (SniffImageFormat(data, size) != TImageFormat::Png)
        throw EInvalidGraphic("Fichier PNG incorrect");
    PngState st;
    st.data = data;
    st.size = size;
    ReadGuard guard{png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onPngError, onPngWarning),
                    nullptr};
    if (!guard.png || !(guard.info = png_create_info_struct(guard.png)))
        throw EInvalidGraphic("Mémoire insuffisante pour l'image PNG");
    png_set_read_fn(guard.png, &st, pngRead);
    png_uint_32 w = 0, h = 0;
    if (!pngReadHeader(guard.png, guard.info, &w, &h))
        raisePngError(st);
    CheckImageSize(w, h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}
