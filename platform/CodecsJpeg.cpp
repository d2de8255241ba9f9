// JPEG through libjpeg-turbo. The library reports errors by calling a handler
// that must not return; ours longjumps back into a small C-like function that
// owns no C++ object, and the caller turns the failure into an exception. No
// exception ever crosses the library's C frames.
#include "platform/Codecs.h"
#include "platform/ReducedRows.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
    bool endOfData = false; // the decoder asked for bytes past the end
    // Scans past maxScans (0: any number) stop the decoder.
    jpeg_progress_mgr progress{};
    int maxScans = 0;
    bool tooManyScans = false;
};

// The whole file in memory. Past its end the decoder gets an end-of-image
// marker, silently: a file that only lacks that marker loses no pixel, while
// one cut inside the image data makes the decoder warn that the data segment
// ended early, which fails (see onJpegMessage) and is reported as truncation.
struct MemorySource {
    jpeg_source_mgr pub;
    JpegErrorManager* err;
};

void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->err->endOfData = true;
    src->pub.next_input_byte = endOfImage;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (count <= 0) return;
    while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        sourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    err->code = err->pub.msg_code;
    std::longjmp(err->jump, 1);
}

// The library's warnings include a file that ends early (it then pads the
// picture with grey) and corrupt entropy data: both mean pixels are missing,
// so they fail like errors. Only the harmless ones are let through.
void onJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return; // trace output
    switch (cinfo->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        return;
    default:
        onJpegError(cinfo);
    }
}

void initErrorManager(JpegErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onJpegError;
    err.pub.emit_message = onJpegMessage;
}

// The library's messages are English and name its internals; the user is
// told in French what is wrong with the file.
std::string frenchJpegReason(int code) {
    switch (code) {
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return Format("image trop grande : au plus %d pixels de côté", int(JPEG_MAX_DIMENSION));
    case JERR_EMPTY_IMAGE:
    case JERR_NO_IMAGE:
    case JERR_INPUT_EMPTY:
        return "aucune image dans le fichier";
    case JERR_ARITH_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_CCIR601_NOTIMPL:
    case JERR_FRACT_SAMPLE_NOTIMPL:
        return "variante de JPEG non prise en charge";
    case JERR_BAD_J_COLORSPACE:
    case JERR_BAD_IN_COLORSPACE:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_COMPONENT_COUNT:
        return "espace de couleurs non pris en charge";
    case JERR_BAD_HUFF_TABLE:
    case JERR_HUFF_CLEN_OVERFLOW:
    case JERR_HUFF_MISSING_CODE:
    case JERR_NO_HUFF_TABLE:
    case JERR_DHT_INDEX:
    case JERR_DAC_INDEX:
    case JERR_DAC_VALUE:
        return "table de codage incorrecte";
    case JERR_NO_QUANT_TABLE:
    case JERR_DQT_INDEX:
        return "table de quantification incorrecte";
    case JERR_BAD_SAMPLING:
    case JERR_BAD_MCU_SIZE:
        return "facteurs d'échantillonnage incorrects";
    case JERR_NO_SOI:
    case JERR_SOI_DUPLICATE:
    case JERR_SOF_DUPLICATE:
    case JERR_SOF_NO_SOS:
    case JERR_SOS_NO_SOF:
    case JERR_EOI_EXPECTED:
    case JERR_BAD_LENGTH:
    case JERR_UNKNOWN_MARKER:
    case JERR_BAD_COMPONENT_ID:
    case JERR_BAD_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return "structure du fichier incorrecte";
    case JERR_OUT_OF_MEMORY:
        return "mémoire insuffisante";
    default:
        return "données d'image corrompues";
    }
}

[[noreturn]] void raiseJpegError(const JpegErrorManager& err) {
    if (err.tooManyScans)
        throw EInvalidGraphic(Format("Fichier JPEG incorrect (plus de %d balayages)", err.maxScans));
    if (err.endOfData || err.code == JWRN_JPEG_EOF) throw EInvalidGraphic("Image JPEG tronquée");
    if (err.code == JERR_OUT_OF_MEMORY)
        throw EInvalidGraphic("Mémoire insuffisante pour l'image JPEG");
    throw EInvalidGraphic("Fichier JPEG incorrect (" + frenchJpegReason(err.code) + ")");
}

// The library refuses a frame of no size as it refuses one without
// components; a picture of no size is told apart, as it is for every other
// format: a page keeps one undrawn.
[[noreturn]] void raiseStartError(const jpeg_decompress_struct& cinfo,
                                  const JpegErrorManager& err) {
    if (err.code == JERR_EMPTY_IMAGE && (cinfo.image_width == 0 || cinfo.image_height == 0))
        CheckImageSize(cinfo.image_width, cinfo.image_height);
    raiseJpegError(err);
}

struct CompressGuard {
    jpeg_compress_struct* cinfo;
    ~CompressGuard() { jpeg_destroy_compress(cinfo); }
};

bool isCmyk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// A picture of several scans (progressive, or one scan per component) is
// read whole into its DCT coefficients before its first row comes out,
// whatever the reduction: each component padded to whole sampling units,
// 64 coefficients of 2 bytes a block. Valid once the header is read.
uint64_t wholeImageBytes(jpeg_decompress_struct* cinfo) {
    if (!jpeg_has_multiple_scans(cinfo)) return 0;
    auto roundUp = [](uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; };
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        blocks += roundUp(comp.width_in_blocks, uint64_t(comp.h_samp_factor)) *
                  roundUp(comp.height_in_blocks, uint64_t(comp.v_samp_factor));
    }
    return blocks * DCTSIZE2 * sizeof(JCOEF);
}

// Phase 1: header and decoder start. Returns false after a library error.
// With a wanted size, the decoder reduces the picture in its inverse DCT by
// the largest of its eighths that still gives at least that many pixels.
// wholeImage receives the bytes of the coefficient buffer the decoder will
// hold for the whole picture, 0 for a picture of a single scan.
bool jpegStart(jpeg_decompress_struct* cinfo, JpegErrorManager* err, int minWidth = 0,
               int minHeight = 0, uint64_t* wholeImage = nullptr) {
    if (setjmp(err->jump)) return false;
    jpeg_read_header(cinfo, TRUE);
    if (minWidth > 0 && minHeight > 0) {
        unsigned num = 1;
        while (num < 8 && (uint64_t(cinfo->image_width) * num < uint64_t(minWidth) * 8 ||
                           uint64_t(cinfo->image_height) * num < uint64_t(minHeight) * 8))
            ++num;
        cinfo->scale_num = num;
        cinfo->scale_denom = 8;
    }
    // Progressive files keep every coefficient in memory; past this the
    // library raises instead of asking for more.
    cinfo->mem->max_memory_to_use = 1L << 30;
    cinfo->out_color_space = isCmyk(cinfo->jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(cinfo);
    if (wholeImage) *wholeImage = wholeImageBytes(cinfo);
    return true;
}

// Each scan of a progressive picture visits every block of the components
// it covers, and one can be a few bytes long: thousands of them in a small
// file would keep the decoder busy for minutes. A picture may have as many
// scans as keep the visits within MaxScanBlocks (about a second), and at
// least MinScans, far more than any encoder writes (10 for the usual
// progression).
constexpr uint64_t MaxScanBlocks = uint64_t(1) << 27;
constexpr uint64_t MinScans = 64;

void onJpegProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* err = reinterpret_cast<JpegErrorManager*>(common->err);
    if (cinfo->input_scan_number > err->maxScans) {
        err->tooManyScans = true;
        std::longjmp(err->jump, 1);
    }
}

// wholeImage: what jpegStart gave, the coefficient buffer of a picture of
// several scans (0 for one scan).
bool jpegBegin(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint64_t wholeImage) {
    if (wholeImage > 0) {
        const uint64_t blocks = wholeImage / (DCTSIZE2 * sizeof(JCOEF));
        err->maxScans = int(std::max(MinScans, MaxScanBlocks / blocks));
        err->progress.progress_monitor = onJpegProgress;
        cinfo->progress = &err->progress;
    }
    if (setjmp(err->jump)) return false;
    jpeg_start_decompress(cinfo);
    return true;
}

// A progressive file has read all its scans once started; cut between two
// scans it would decode without a warning, blurred. It is complete
// when every coefficient of every component reached its last bit.
bool progressionComplete(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

// Phase 2: scanlines straight into the destination rows (4 bytes a pixel).
bool jpegReadPixels(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint8_t* bits,
                    size_t stride) {
    if (setjmp(err->jump)) return false;
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION n = std::min<JDIMENSION>(16, cinfo->output_height - cinfo->output_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = bits + (cinfo->output_scanline + i) * stride;
        if (jpeg_read_scanlines(cinfo, rows, n) == 0) {
            // The memory source never suspends; no progress means no data.
            err->code = JWRN_JPEG_EOF;
            return false;
        }
    }
    // Every pixel is in: a missing end marker after the last scan loses
    // nothing, so the rest of the file is not read.
    jpeg_abort_decompress(cinfo);
    return true;
}

// Phase 2 for a picture reduced further than the inverse DCT goes: rows
// through a scratch band of up to 16, each handed to take (which must not
// raise) after the CMYK conversion when cmyk is set.
void cmykToArgb(uint8_t* row, int width, bool inverted);

bool jpegReadRowsInto(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint8_t* band,
                      size_t stride, bool cmyk, void (*take)(void*, JDIMENSION, uint8_t*),
                      void* target) {
    if (setjmp(err->jump)) return false;
    JSAMPROW rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = band + size_t(i) * stride;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION n = jpeg_read_scanlines(
            cinfo, rows, std::min<JDIMENSION>(16, cinfo->output_height - first));
        if (n == 0) {
            err->code = JWRN_JPEG_EOF;
            return false;
        }
        for (JDIMENSION i = 0; i < n; ++i) {
            if (cmyk) cmykToArgb(rows[i], int(cinfo->output_width), cinfo->saw_Adobe_marker);
            take(target, first + i, rows[i]);
        }
    }
    jpeg_abort_decompress(cinfo);
    return true;
}

// Adobe writes CMYK inverted (0 = full ink); other writers do not.
void cmykToArgb(uint8_t* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 4 * x;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        uint8_t r = static_cast<uint8_t>((c * k + 127) / 255);
        uint8_t g = static_cast<uint8_t>((m * k + 127) / 255);
        uint8_t b = static_cast<uint8_t>((y * k + 127) / 255);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
    }
}

struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
};

void destInit(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    bool failed = false;
    try {
        dest->out->resize(std::max<size_t>(dest->out->capacity(), 1 << 16));
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    dest->pub.next_output_byte = dest->out->data();
    dest->pub.free_in_buffer = dest->out->size();
}

boolean destGrow(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    size_t used = dest->out->size();
    bool failed = false;
    try {
        dest->out->resize(used * 2);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    dest->pub.next_output_byte = dest->out->data() + used;
    dest->pub.free_in_buffer = dest->out->size() - used;
    return TRUE;
}

void destTerm(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
    dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

bool jpegCompress(jpeg_compress_struct* cinfo, JpegErrorManager* err, const TRasterImage* image,
                  int quality) {
    if (setjmp(err->jump)) return false;
    cinfo->image_width = static_cast<JDIMENSION>(image->Width());
    cinfo->image_height = static_cast<JDIMENSION>(image->Height());
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        JDIMENSION n = std::min<JDIMENSION>(16, cinfo->image_height - cinfo->next_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(
                const_cast<uint32_t*>(image->Scanline(static_cast<int>(cinfo->next_scanline + i))));
        jpeg_write_scanlines(cinfo, rows, n);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

void initSource(MemorySource& src, JpegErrorManager& err, const uint8_t* data, size_t size) {
    src.pub.next_input_byte = data;
    src.pub.bytes_in_buffer = size;
    src.pub.init_source = sourceInit;
    src.pub.fill_input_buffer = sourceFill;
    src.pub.skip_input_data = sourceSkip;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = sourceTerm;
    src.err = &err;
}

// A page opening decodes its pictures on several threads at once; the
// bound on coefficient buffers holds for all of them together. A decoder
// whose buffer would pass what the others hold waits until they are done;
// alone, it always goes (its own size was checked against the bound).
//
// The buffer is one plane a component, each a block of its own. The
// allocator hands out a block past its mapping threshold as a mapping of its
// own and gives it back when freed, but left to itself it raises the
// threshold past the size of each such block freed: the next planes of
// about that size are carved from the arena of the thread that reads them
// and stay there, resident, once freed, and trimming does not give back
// what lies in the arenas of the threads that decode a page ahead. A page
// of large photographs closed kept up to 80 MB so, and the next one opened
// took its peak from there. So before the first share is taken the
// threshold is fixed (the allocator's one setting for the whole process,
// the same whoever sets it): planes, and the pictures decoded from them,
// are always mappings of their own. What smaller blocks a decoder freed
// goes back to the system before its share is let go.
class CoefficientShare {
public:
    explicit CoefficientShare(uint64_t bytes) : bytes_(bytes) {
#if defined(__GLIBC__)
        static const bool fixed = mallopt(M_MMAP_THRESHOLD, kMappedFrom) != 0;
        (void)fixed;
#endif
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] {
            return inUse_ == 0 || inUse_ + bytes_ <= uint64_t(MaxJpegCoefficientBytes);
        });
        inUse_ += bytes_;
    }
    ~CoefficientShare() {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        {
            std::lock_guard lock(mutex_);
            inUse_ -= bytes_;
        }
        freed_.notify_all();
    }
    CoefficientShare(const CoefficientShare&) = delete;
    CoefficientShare& operator=(const CoefficientShare&) = delete;

private:
    // From this size up a block is a mapping of its own: the planes and
    // pictures shown of photographs of a few megapixels and more.
    static constexpr int kMappedFrom = 4 << 20;
    uint64_t bytes_;
    static inline std::mutex mutex_;
    static inline std::condition_variable freed_;
    static inline uint64_t inUse_ = 0;
};

// A decompressor reading a JPEG held in memory, freed when it goes.
struct JpegReader {
    // Let go after the decoder's memory, which the destructor frees.
    std::optional<CoefficientShare> share;
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    MemorySource src;

    JpegReader(const uint8_t* data, size_t size) {
        if (size < 4 || SniffImageFormat(data, size) != TImageFormat::Jpeg)
            throw EInvalidGraphic("Fichier JPEG incorrect");
        initErrorManager(err);
        cinfo.err = &err.pub;
        jpeg_create_decompress(&cinfo);
        initSource(src, err, data, size);
        cinfo.src = &src.pub;
    }
    ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
};

} // namespace

void ProbeJpegSize(const uint8_t* data, size_t size, int& width, int& height) {
    JpegReader reader(data, size);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    JpegErrorManager& err = reader.err;
    if (!jpegStart(&cinfo, &err)) raiseStartError(cinfo, err);
    CheckImageSize(cinfo.output_width, cinfo.output_height);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
}

namespace {

// The reduced decoders keep memory to what their result needs, but a
// picture of several scans takes its whole coefficient buffer first.
void checkWholeImage(const jpeg_decompress_struct& cinfo, uint64_t bytes) {
    if (bytes <= uint64_t(MaxJpegCoefficientBytes)) return;
    auto megabytes = [](uint64_t b) {
        return static_cast<unsigned long long>((b + (1 << 20) - 1) >> 20);
    };
    throw EInvalidGraphic(Format(
        "Image JPEG %s trop grande (%u × %u pixels) : sa lecture demanderait %llu Mo de "
        "mémoire, au plus %llu Mo",
        cinfo.progressive_mode ? "progressive" : "à balayages multiples",
        unsigned(cinfo.image_width), unsigned(cinfo.image_height), megabytes(bytes),
        megabytes(uint64_t(MaxJpegCoefficientBytes))));
}

// Refuses a picture past the bound, else takes its share of it.
void boundWholeImage(JpegReader& reader, uint64_t bytes) {
    checkWholeImage(reader.cinfo, bytes);
    if (bytes > 0) reader.share.emplace(bytes);
}

void decodeJpeg(const uint8_t* data, size_t size, int minWidth, int minHeight, bool bounded,
                TRasterImage& image, TRasterImage& spare) {
    JpegReader reader(data, size);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    JpegErrorManager& err = reader.err;

    uint64_t wholeImage = 0;
    if (!jpegStart(&cinfo, &err, minWidth, minHeight, &wholeImage)) raiseStartError(cinfo, err);
    CheckImageSize(cinfo.output_width, cinfo.output_height);
    if (bounded) boundWholeImage(reader, wholeImage);
    if (!jpegBegin(&cinfo, &err, wholeImage)) raiseJpegError(err);
    if (err.endOfData && !progressionComplete(cinfo)) throw EInvalidGraphic("Image JPEG tronquée");
    TRasterImage& result = spare;
    result.SetSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    auto* bits = reinterpret_cast<uint8_t*>(result.Bits());
    size_t stride = static_cast<size_t>(result.Width()) * 4;
    bool cmyk = cinfo.out_color_space == JCS_CMYK;
    bool inverted = cinfo.saw_Adobe_marker;
    if (!jpegReadPixels(&cinfo, &err, bits, stride)) raiseJpegError(err);
    if (cmyk)
        for (int y = 0; y < result.Height(); ++y)
            cmykToArgb(bits + y * stride, result.Width(), inverted);
    image.swap(result);
}

} // namespace

void DecodeJpegReduced(const uint8_t* data, size_t size, int64_t k, TRasterImage& image) {
    if (k <= 1) {
        TRasterImage spare;
        return decodeJpeg(data, size, 0, 0, true, image, spare);
    }
    int width = 0, height = 0;
    ProbeJpegSize(data, size, width, height);
    const int minWidth = int((width + k - 1) / k), minHeight = int((height + k - 1) / k);
    JpegReader reader(data, size);
    jpeg_decompress_struct& cinfo = reader.cinfo;
    JpegErrorManager& err = reader.err;
    uint64_t wholeImage = 0;
    if (!jpegStart(&cinfo, &err, minWidth, minHeight, &wholeImage)) raiseStartError(cinfo, err);
    // What the inverse DCT left of the reduction is done by averaging.
    const int64_t rest = k * int64_t(cinfo.scale_num) / 8;
    if (rest <= 1) return DecodeJpegAtLeast(data, size, minWidth, minHeight, image);
    CheckImageSize(cinfo.output_width, cinfo.output_height);
    boundWholeImage(reader, wholeImage);
    if (!jpegBegin(&cinfo, &err, wholeImage)) raiseJpegError(err);
    if (err.endOfData && !progressionComplete(cinfo)) throw EInvalidGraphic("Image JPEG tronquée");
    TReducedRows rows(cinfo.output_width, cinfo.output_height, rest, TReducedRows::TOrder::TopDown);
    const size_t stride = size_t(cinfo.output_width) * 4;
    std::vector<uint8_t> band(stride * 16);
    auto take = [](void* target, JDIMENSION y, uint8_t* row) {
        static_cast<TReducedRows*>(target)->Row(y, reinterpret_cast<const uint32_t*>(row));
    };
    if (!jpegReadRowsInto(&cinfo, &err, band.data(), stride, cinfo.out_color_space == JCS_CMYK,
                          take, &rows))
        raiseJpegError(err);
    image.swap(rows.Finish());
}

void DecodeJpeg(const uint8_t* data, size_t size, TRasterImage& image, TRasterImage& spare) {
    decodeJpeg(data, size, 0, 0, false, image, spare);
}

void DecodeJpegAtLeast(const uint8_t* data, size_t size, int minWidth, int minHeight,
                       TRasterImage& image) {
    TRasterImage spare;
    decodeJpeg(data, size, minWidth, minHeight, true, image, spare);
}

void EncodeJpeg(const TRasterImage& image, int quality, std::vector<uint8_t>& out) {
    out.clear();
    if (image.Empty()) throw EInvalidGraphic("Impossible d'enregistrer une image vide");
    quality = std::clamp(quality, 1, 100);
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    initErrorManager(err);
    cinfo.err = &err.pub;
    jpeg_create_compress(&cinfo);
    CompressGuard guard{&cinfo};
    VectorDestination dest;
    dest.pub.init_destination = destInit;
    dest.pub.empty_output_buffer = destGrow;
    dest.pub.term_destination = destTerm;
    dest.out = &out;
    cinfo.dest = &dest.pub;
    if (!jpegCompress(&cinfo, &err, &image, quality)) {
        out.clear();
        throw EInvalidGraphic("Erreur d'enregistrement JPEG (" + frenchJpegReason(err.code) + ")");
    }
}
