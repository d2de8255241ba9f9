/*
 * Stores the displacement mesh as 16.16 vectors and reads and writes its file format. A file holds
 * a 24-byte header with a tag, width and height, then width × height pairs of little-endian 32-bit
 * floats; saving appends an 8-byte tail. Loading converts the floats in place with
 * MeshFloatsToFixed, and saving converts back in chunks with MeshFixedToFloats. File and memory
 * loads share one template that checks sizes before allocating and swaps the new storage in only
 * after every step has succeeded. The map also provides the clamped bilinear lookups the remap
 * transformation reads.
 */
#include "warper/VectorMaps.h"

#include "platform/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Raw file bytes are copied straight into the vector storage and reinterpreted as words, which
// needs native little-endian order and an 8-byte X, Y pair.
static_assert(std::endian::native == std::endian::little,
              "the mesh file and the vector storage share one little-endian layout");
static_assert(sizeof(TFixedPoint) == 8);

namespace {
const char kNotFound[] = "File not found!";
const char kBadFormat[] = "Bad format - Photoshop .msh expected!";
const char kNoMemory[] = "Can't allocate VectorMap!";
const char kTag[] = "yfqLhseM";
constexpr size_t kHeaderSize = 24;
constexpr size_t kTailSize = 8;

int32_t readInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

void putInt32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// ASCII-only case folding, so the tag comparison does not depend on the locale.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Null when the storage cannot be obtained (including counts no allocation
// can hold).
TLargeArray<TFixedPoint> allocateVectors(size_t count) {
    return AllocateLargeArray<TFixedPoint>(count);
}

[[noreturn]] void truncated(const std::string& fileName) {
    throw EInOutError(Format("Le fichier de maillage \"%s\" est tronqué.", fileName.c_str()));
}

// Closes a descriptor on every path out.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

// Widening to double and scaling by 2^16 are exact, so nearbyint rounds once, in the current
// rounding mode: 1.5f gives 98304, and 2.5 / 65536 gives 2. The limit keeps the int64_t conversion
// defined; the low 32 bits are then kept, so 40000.0 wraps to a negative value.
TFixed FloatToFixed(float v) {
    double d = double(v) * 65536.0; // exact: a power-of-two scale of a float
    if (!(std::fabs(d) < 9223372036854775808.0)) return 0;
    return TFixed(uint32_t(uint64_t(int64_t(std::nearbyint(d)))));
}

// The vector loop converts every block and folds each range test into ok, checked only once at the
// end, so failing words are still overwritten; load then discards the whole buffer.
bool MeshFloatsToFixed(uint32_t* words, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // The conversion rounds by the processor's mode, to nearest even, as the
    // scalar form does; the scale by 65536 is exact for accepted values.
    const __m128 scale = _mm_set1_ps(65536.0f);
    const __m128 limit = _mm_set1_ps(32768.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 4 <= count; i += 4) {
        __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(words + i));
        // |v| < 32768 keeps v * 65536 below 2^31, inside the range of the int32 conversion;
        // infinities fail the same test.
        ok = _mm_and_ps(ok, _mm_cmplt_ps(_mm_and_ps(v, absMask), limit)); // false for NaN
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i),
                         _mm_cvtps_epi32(_mm_mul_ps(v, scale)));
    }
    // Every lane of every block must have passed; the scalar tail applies the same test to the
    // last count % 4 words.
    if (_mm_movemask_ps(ok) != 0xF) return false;
#endif
    for (; i < count; ++i) {
        float v = std::bit_cast<float>(words[i]);
        if (!(std::fabs(v) < 32768.0f)) return false;
        words[i] = uint32_t(FloatToFixed(v));
    }
    return true;
}

// The integer-to-float conversion rounds once to 24 bits and the multiply by 2^-16 is exact,
// matching the single rounding of FixedToFloat in the scalar tail.
void MeshFixedToFloats(const int32_t* values, uint32_t* words, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        _mm_storeu_ps(reinterpret_cast<float*>(words + i), _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
    }
#endif
    for (; i < count; ++i)
        words[i] = std::bit_cast<uint32_t>(FixedToFloat(values[i]));
}

void MeshQuantise(int32_t* values, size_t count) {
    // value / 65536 rounded to a float and back is the value rounded to a
    // float's 24 bits (the scale is a power of two).
    size_t i = 0;
#if defined(__SSE2__)
    // Each lane goes from int to float and back, so 16777217 becomes 16777216, while any value up
    // to 2^24 in magnitude is unchanged.
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                         _mm_cvtps_epi32(_mm_cvtepi32_ps(v)));
    }
#endif
    for (; i < count; ++i)
        values[i] = FloatToFixed(FixedToFloat(values[i]));
}

// Old storage and size are dropped first, so a failed allocation leaves a 0 x 0 map rather than a
// size without storage; a non-positive dimension keeps the requested size with no storage.
void TVectorMap::ResizeStorage(int32_t width, int32_t height) {
    vectors_.reset();
    width_ = height_ = 0;
    if (width > 0 && height > 0) {
        size_t count = size_t(width) * size_t(height);
        vectors_ = allocateVectors(count);
        if (!vectors_) throw Exception(kNoMemory);
        std::memset(vectors_.get(), 0, count * sizeof(TFixedPoint));
    }
    width_ = width;
    height_ = height;
}

void TVectorMap::Clear() {
    if (vectors_)
        std::memset(vectors_.get(), 0, size_t(width_) * size_t(height_) * sizeof(TFixedPoint));
}

// Notifies only on an actual change.
void TVectorMap::SetVectorCombineMode(TVectorCombineMode mode) {
    if (mode != combineMode_) {
        combineMode_ = mode;
        Changed();
    }
}

// The integer part picks the cell and the low 16 bits weigh the neighbours; at the last column or
// row the step is 0, so that edge repeats. x = 163840 (2.5 px) gives ix = 2 and fx = 32768,
// halfway between columns 2 and 3.
TFixedPoint TVectorMap::InterpolatedVectorAt(TFixed x, TFixed y) const {
    int32_t ix = x >> 16, iy = y >> 16;
    uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
    // A negative position gives a negative ix through the arithmetic shift and returns (0, 0), as
    // does any cell past the last.
    if (ix < 0 || ix > width_ - 1 || iy < 0 || iy > height_ - 1) return {0, 0};
    int32_t colStep = ix == width_ - 1 ? 0 : 1;
    int32_t rowStep = iy == height_ - 1 ? 0 : 1;
    TFixedPoint v00 = VectorAt(ix, iy), v10 = VectorAt(ix + colStep, iy);
    TFixedPoint v01 = VectorAt(ix, iy + rowStep), v11 = VectorAt(ix + colStep, iy + rowStep);
    TFixedPoint bottom = CombineFixedPoints(v01, v11, fx);
    TFixedPoint top = CombineFixedPoints(v00, v10, fx);
    return CombineFixedPoints(top, bottom, fy);
}

// The position is rounded to 16.16 by FloatToFixed before the lookup, so anything finer than
// 1/65536 px is lost.
TFloatPoint TVectorMap::FloatVectorAt(float x, float y) const {
    TFixedPoint v = InterpolatedVectorAt(FloatToFixed(x), FloatToFixed(y));
    return {FixedToFloat(v.X), FixedToFloat(v.Y)};
}

template <class ReadFn>
void TVectorMap::load(uint64_t totalSize, ReadFn&& read, const std::string& fileName) {
    // The size test comes before any read, so the header copy never runs past the buffer.
    if (totalSize < kHeaderSize) truncated(fileName);
    uint8_t header[kHeaderSize];
    read(header, kHeaderSize);
    // The 8 bytes after the first word must match kTag, letters compared without case.
    for (int i = 0; i < 8; ++i)
        if (lower(char(header[4 + i])) != lower(kTag[i])) throw Exception(kBadFormat);
    int32_t width = readInt32(header + 16), height = readInt32(header + 20);
    if (width < 0 || height < 0) throw Exception(kBadFormat);
    // Both factors are below 2^31, so the cell count cannot overflow; the file
    // must hold every vector its header announces before anything is touched.
    uint64_t cells = uint64_t(width) * uint64_t(height);
    // Dividing instead of multiplying cells by 8 cannot overflow; a 10 x 10 mesh needs at least 24
    // + 800 bytes, and bytes after the vectors are ignored.
    if ((totalSize - kHeaderSize) / 8 < cells) truncated(fileName);
    TLargeArray<TFixedPoint> fresh;
    if (cells > 0) {
        // Everything goes into fresh, so a failed allocation, short read or bad float leaves
        // vectors_ and the size untouched.
        fresh = allocateVectors(size_t(cells));
        if (!fresh) throw Exception(kNoMemory);
        read(fresh.get(), cells * 8);
        // The floats land in their final storage and are converted in place, two words per cell.
        if (!MeshFloatsToFixed(reinterpret_cast<uint32_t*>(fresh.get()), cells * 2))
            throw Exception(kBadFormat);
    }
    // Changed and OnResize fire only when the dimensions differ; a same-size load replaces the
    // vectors without notice.
    bool resized = width != width_ || height != height_;
    vectors_ = std::move(fresh);
    width_ = width;
    height_ = height;
    if (resized) {
        Changed();
        if (OnResize) OnResize(this);
    }
}

// The lambda copies from a running position; load's size checks keep each copy within the size
// bytes.
void TVectorMap::LoadFromBuffer(const void* data, size_t size, const std::string& fileName) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t position = 0;
    load(
        size,
        [&](void* dst, size_t n) {
            std::memcpy(dst, bytes + position, n);
            position += n;
        },
        fileName);
}

void TVectorMap::LoadFromFile(const std::string& fileName) {
    struct stat info;
    // Any stat failure reports kNotFound; later failures raise EInOutError instead.
    if (::stat(fileName.c_str(), &info) != 0) throw Exception(kNotFound);
    FileHandle file;
    file.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    // The size comes from the opened descriptor and only regular files pass, so load's size checks
    // describe what is actually read.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw EInOutError(Format("Impossible de lire le fichier \"%s\".", fileName.c_str()));
    load(
        uint64_t(info.st_size),
        [&](void* dst, size_t n) {
            char* out = static_cast<char*>(dst);
            while (n > 0) {
                // Reads at most 1 GiB per call and retries after a signal interruption; a zero
                // read means the file ended early, as when it shrank after fstat.
                ssize_t got = ::read(file.fd, out, std::min<size_t>(n, size_t(1) << 30));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0)
                    throw EInOutError(
                        Format("Impossible de lire le fichier \"%s\".", fileName.c_str()));
                if (got == 0) truncated(fileName);
                out += got;
                n -= size_t(got);
            }
        },
        fileName);
}

namespace {
// Loops over partial writes; a zero-byte write counts as an error, so the loop cannot spin.
void writeAll(int fd, const void* data, size_t n, const std::string& fileName) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
            throw EInOutError(
                Format("Erreur d'écriture dans le fichier \"%s\".", fileName.c_str()));
        p += put;
        n -= size_t(put);
    }
}
} // namespace

void TVectorMap::SaveToFile(const std::string& fileName) {
    // Written beside the target under a private name and renamed over it once
    // complete, so a failure leaves neither a half file nor a damaged older one.
    std::string partName;
    FileHandle file;
    // O_EXCL refuses an existing name, so each attempt takes a new suffix from the process id and
    // attempt number, up to 101 names before raising.
    for (int attempt = 0; file.fd < 0; ++attempt) {
        partName = Format("%s.%d-%d.part", fileName.c_str(), int(::getpid()), attempt);
        file.fd = ::open(partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno != EEXIST || attempt >= 100))
            throw EInOutError(Format("Impossible de créer le fichier \"%s\".", fileName.c_str()));
    }
    try {
        uint8_t header[kHeaderSize];
        putInt32(header, 0x02000000);
        std::memcpy(header + 4, kTag, 8);
        putInt32(header + 12, 2);
        // Width and height go at offsets 16 and 20, where load reads them back.
        putInt32(header + 16, width_);
        putInt32(header + 20, height_);
        writeAll(file.fd, header, sizeof header, fileName);

        // A map without storage writes only header and tail; the buffer is capped at 131072 words,
        // so a large mesh converts and writes in 512 KiB pieces.
        size_t words = vectors_ ? size_t(width_) * size_t(height_) * 2 : 0;
        constexpr size_t kChunk = 1 << 17;
        std::unique_ptr<uint32_t[]> buffer(new uint32_t[std::min(words, kChunk)]);
        const int32_t* source = reinterpret_cast<const int32_t*>(vectors_.get());
        for (size_t done = 0; done < words;) {
            size_t n = std::min(kChunk, words - done);
            MeshFixedToFloats(source + done, buffer.get(), n);
            writeAll(file.fd, buffer.get(), n * 4, fileName);
            done += n;
        }
        const uint8_t tail[kTailSize] = {};
        writeAll(file.fd, tail, sizeof tail, fileName);
        // The descriptor leaves FileHandle first so it is not closed twice, and close is checked
        // because a write error can surface there.
        int fd = file.fd;
        file.fd = -1;
        if (::close(fd) != 0)
            throw EInOutError(
                Format("Erreur d'écriture dans le fichier \"%s\".", fileName.c_str()));
        // rename replaces the target in one step, so readers see either the old file or the
        // complete new one.
        if (::rename(partName.c_str(), fileName.c_str()) != 0)
            throw EInOutError(Format("Impossible de créer le fichier \"%s\".", fileName.c_str()));
        // Only once the file is in place does the map take the float round-trip values, so map and
        // file agree; any failure before this leaves the vectors as they were.
        MeshQuantise(const_cast<int32_t*>(source), words);
    } catch (...) {
        ::unlink(partName.c_str());
        throw;
    }
}
