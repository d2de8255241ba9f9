/*
 * Loads a picture file into a 32-bit bitmap and saves a bitmap as BMP, JPEG or PNG. Loading reads
 * the whole file and takes only the dimensions from its header. It refuses the picture through the
 * size check and then the memory check, and only then decodes and copies the pixels into the
 * bitmap in a single update. Failures become EInvalidGraphic with French messages that name the
 * file and show sizes with comma decimals. Saving chooses its encoder from the format, which
 * SaveFormatOf derives from the extension.
 */
#include "warper/PictureFiles.h"

#include "platform/Codecs.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unistd.h>

uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // When the system gives no answer, UINT64_MAX makes `needed <= memory` always hold, so no
    // picture is refused for memory.
    if (pages <= 0 || pageSize <= 0) return UINT64_MAX; // unknown: no limit of ours
    return uint64_t(pages) * uint64_t(pageSize);
}

namespace {

// A number formatted as the French write it: a comma before the decimals.
std::string frenchDecimal(const char* format, double value) {
    std::string text = Format(format, value);
    // Every dot becomes a comma, e.g. 1.5 formatted as "%.1f" gives "1,5".
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// "1,5 Go" or "300 Mo": sizes as the user reads them.
std::string frenchBytes(uint64_t bytes) {
    // The units are binary: 1610612736 bytes gives "1,5 Go", and 314572800 bytes, under 1 GiB,
    // gives "300 Mo".
    const double gib = double(bytes) / double(1ull << 30);
    return gib >= 1 ? frenchDecimal("%.1f Go", gib)
                    : frenchDecimal("%.0f Mo", double(bytes) / double(1ull << 20));
}

} // namespace

void CheckPictureFitsMemory(const std::string& fileName, int64_t width, int64_t height,
                            uint64_t memory) {
    // A 12-megapixel photograph needs 12,000,000 × 16 = 192,000,000 bytes. With 8 GiB of memory,
    // the limit in the message is 8589934592 / 16 / 1e6 = 536 million pixels.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * WorkingBytesPerPixel;
    if (needed <= memory) return;
    throw EInvalidGraphic(Format(
        "L'image « %s » est trop grande : ses %lld × %lld pixels demandent environ %s de "
        "mémoire de travail, et cette machine n'a que %s de mémoire (au plus %llu millions de "
        "pixels).",
        fileName.c_str(), static_cast<long long>(width), static_cast<long long>(height),
        frenchBytes(needed).c_str(), frenchBytes(memory).c_str(),
        static_cast<unsigned long long>(memory / WorkingBytesPerPixel / 1000000)));
}

void CheckPictureSize(const std::string& fileName, int64_t width, int64_t height) {
    // 11648 × 8736 = 101,756,928 pixels passes. 12000 × 10100 is refused and reported as "121,2
    // mégapixels".
    if (width * height <= MaxPicturePixels) return;
    const std::string megapixels = frenchDecimal("%.1f", double(width) * double(height) / 1e6);
    throw EInvalidGraphic(Format("L'image « %s » est trop grande : %lld × %lld pixels, soit %s "
                                 "mégapixels ; GrimaskaPhoto ouvre des images d'au plus %lld "
                                 "mégapixels.",
                                 fileName.c_str(), static_cast<long long>(width),
                                 static_cast<long long>(height), megapixels.c_str(),
                                 static_cast<long long>(MaxPicturePixels / 1000000)));
}

void LoadPictureFile(const std::string& fileName, TBitmap32& bitmap, uint64_t memory) {
    std::vector<uint8_t> bytes;
    try {
        // Any failure to read the file becomes an EInvalidGraphic naming the file.
        bytes = ReadFileBytes(fileName);
    } catch (const Exception&) {
        throw EInvalidGraphic(Format("Impossible de lire le fichier « %s ».", fileName.c_str()));
    }
    TRasterImage image;
    try {
        // The header first: a picture too large for the machine is refused
        // before anything is allocated for it.
        int width = 0, height = 0;
        // Only the header is read here, so the size check (first) and the memory check reject a
        // picture before DecodeImage allocates anything for it.
        ProbeImageSize(bytes.data(), bytes.size(), width, height);
        CheckPictureSize(fileName, width, height);
        CheckPictureFitsMemory(fileName, width, height, memory);
        DecodeImage(bytes.data(), bytes.size(), image);
    } catch (const EInvalidGraphic& e) {
        // The checks' messages already name the file and pass through unchanged; a codec's message
        // is wrapped with the file name.
        if (e.Message.find(fileName) != std::string::npos) throw;
        throw EInvalidGraphic(Format("Impossible d'ouvrir l'image « %s » : %s.", fileName.c_str(),
                                     e.Message.c_str()));
    }
    // Straight into the bitmap: a 12-megapixel photograph is 48 MB, and a
    // copy of it more is felt at start-up.
    bitmap.BeginUpdate();
    // The bitmap is touched only after decoding succeeds. Both images are copied as one block of
    // width × height 32-bit pixels.
    bitmap.SetSize(image.Width(), image.Height());
    std::memcpy(bitmap.Bits(), image.Bits(),
                size_t(image.Width()) * size_t(image.Height()) * sizeof(uint32_t));
    bitmap.Changed();
    bitmap.EndUpdate();
}

TSaveFormat SaveFormatOf(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "dir.v2/photo" gives None.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TSaveFormat::None;
    std::string ext = fileName.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Comparison happens after lower-casing, so "PHOTO.JPG" gives Jpeg, while ".jpeg" gives None.
    if (ext == ".bmp") return TSaveFormat::Bmp;
    if (ext == ".jpg") return TSaveFormat::Jpeg;
    if (ext == ".png") return TSaveFormat::Png;
    return TSaveFormat::None;
}

void SavePictureFile(const TBitmap32& bitmap, const std::string& fileName, TSaveFormat format) {
    // With no format or an empty bitmap, nothing is written and nothing is raised.
    if (format == TSaveFormat::None || bitmap.Empty()) return;
    TRasterImage image(bitmap.Width(), bitmap.Height());
    const size_t count = size_t(bitmap.Width()) * size_t(bitmap.Height());
    const TColor32* src = bitmap.Bits();
    uint32_t* dst = image.Bits();
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i] | 0xFF000000u;
    image.SetHasAlpha(false);
    std::vector<uint8_t> bytes;
    switch (format) {
    case TSaveFormat::Bmp:
        EncodeBmp(image, 24, bytes);
        break;
    case TSaveFormat::Jpeg:
        EncodeJpeg(image, 90, bytes);
        break;
    case TSaveFormat::Png:
        EncodePng(image, bytes);
        break;
    case TSaveFormat::None:
        return;
    }
    // The file is written only once encoding has finished in memory.
    WriteFileAtomic(fileName, bytes.data(), bytes.size());
}
