// PNG reading through libpng's low-level interface. As for JPEG, the
// library's error handler longjumps into small C-like functions and the
// callers raise. Writing is in CodecsPngWrite.cpp.
#include "platform/Codecs.h"
#include "platform/ReducedRows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <png.h>
#include <zlib.h>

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

// The library's messages are English and name chunks and zlib internals;
// the user is told in French what is wrong with the file.
std::string frenchPngReason(const char* message) {
    auto has = [message](const char* word) { return std::strstr(message, word) != nullptr; };
    if (has("CRC")) return "somme de contrôle incorrecte";
    if (has("user limit") || has("too large"))
        return Format("image trop grande : au plus %d pixels de côté", int(PNG_USER_WIDTH_MAX));
    if (has("PLTE") || has("palette")) return "palette incorrecte";
    if (has("IHDR") || has("width") || has("height") || has("bit depth") || has("color type"))
        return "en-tête incorrect";
    if (has("IDAT") || has("image data") || has("zlib") || has("distance") || has("filter") ||
        has("inflate") || has("row size"))
        return "données d'image corrompues";
    if (has("memory")) return "mémoire insuffisante";
    return "structure du fichier incorrecte";
}

[[noreturn]] void raisePngError(const PngState& st) {
    if (st.truncated) throw EInvalidGraphic("Image PNG tronquée");
    throw EInvalidGraphic("Fichier PNG incorrect (" + frenchPngReason(st.message) + ")");
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// libpng refuses a header of no size as it refuses a broken one, but a
// picture of no size is told apart, as it is for every other format: a page
// keeps one undrawn. Only a whole first chunk, IHDR with its check sum right,
// counts.
void checkHeaderSize(const uint8_t* data, size_t size) {
    if (size < 33) return;
    const uint8_t* chunk = data + 8;
    if (be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return;
    if (crc32(0, chunk + 4, 17) != be32(chunk + 21)) return;
    const uint32_t width = be32(chunk + 8), height = be32(chunk + 12);
    if (width == 0 || height == 0) CheckImageSize(width, height);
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
// 8-bit B, G, R, A bytes. Without interlace handling, an interlaced picture
// comes as its seven passes' reduced pictures one after the other.
bool pngSetup(png_structp png, png_infop info, bool* hasAlpha, bool interlaceHandling = true) {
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
    if (interlaceHandling) png_set_interlace_handling(png);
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

bool pngReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// A reader over a PNG held in memory, its header read and its size checked
// before anything is allocated for the pixels.
struct PngReader {
    PngState st;
    ReadGuard guard{nullptr, nullptr};
    png_uint_32 width = 0, height = 0;

    PngReader(const uint8_t* data, size_t size) {
        if (SniffImageFormat(data, size) != TImageFormat::Png)
            throw EInvalidGraphic("Fichier PNG incorrect");
        st.data = data;
        st.size = size;
        guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onPngError, onPngWarning);
        if (!guard.png || !(guard.info = png_create_info_struct(guard.png)))
            throw EInvalidGraphic("Mémoire insuffisante pour l'image PNG");
        png_set_read_fn(guard.png, &st, pngRead);
        if (!pngReadHeader(guard.png, guard.info, &width, &height)) {
            checkHeaderSize(data, size);
            raisePngError(st);
        }
        CheckImageSize(width, height);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

} // namespace

void DecodePngAtLeast(const uint8_t* data, size_t size, int minWidth, int minHeight,
                      TRasterImage& image) {
    int width = 0, height = 0;
    ProbePngSize(data, size, width, height);
    DecodePngReduced(data, size, ReductionAtLeast(width, height, minWidth, minHeight), image);
}

void DecodePngReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    if (k <= 1) return DecodePng(data, size, image);
    PngReader reader(data, size);
    const png_uint_32 width = reader.width, height = reader.height;
    png_structp png = reader.guard.png;
    const bool interlaced = png_get_interlace_type(png, reader.guard.info) != PNG_INTERLACE_NONE;

    bool hasAlpha = false;
    if (!pngSetup(png, reader.guard.info, &hasAlpha, false)) raisePngError(reader.st);
    using TOrder = TReducedRows::TOrder;
    TReducedRows rows(width, height, k, interlaced ? TOrder::Interlaced : TOrder::TopDown);
    std::vector<uint32_t> row(width);
    auto* bytes = reinterpret_cast<png_bytep>(row.data());
    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!pngReadRow(png, bytes)) raisePngError(reader.st);
            rows.Row(y, row.data());
        }
    } else {
        // Every pass is read (so a reduced picture is refused exactly when
        // the whole one is), but only the last, whose rows are whole, is
        // kept: the odd rows, one at least in every block of two or more.
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 cols = PNG_PASS_COLS(width, pass);
            const png_uint_32 passRows = PNG_PASS_ROWS(height, pass);
            if (cols == 0 || passRows == 0) continue; // the library skips empty passes
            for (png_uint_32 j = 0; j < passRows; ++j) {
                if (!pngReadRow(png, bytes)) raisePngError(reader.st);
                if (pass == 6) rows.Row(PNG_ROW_FROM_PASS_ROW(j, pass), row.data());
            }
        }
    }
    TRasterImage& result = rows.Finish();
    result.SetHasAlpha(hasAlpha);
    image.swap(result);
}

void DecodePng(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare) {
    PngReader reader(data, size);
    const png_uint_32 width = reader.width, height = reader.height;
    ReadGuard& guard = reader.guard;
    PngState& st = reader.st;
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
    PngReader reader(data, size);
    width = static_cast<int>(reader.width);
    height = static_cast<int>(reader.height);
}
