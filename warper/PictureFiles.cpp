#include "warper/PictureFiles.h"

#include "platform/Codecs.h"
#include "platform/Streams.h"

#include <algorithm>
#include <cctype>
#include <cstring>

void LoadPictureFile(const std::string& fileName, TBitmap32& bitmap) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const Exception&) {
        throw EInvalidGraphic(Format("Impossible de lire le fichier « %s ».", fileName.c_str()));
    }
    TRasterImage image;
    DecodeImage(bytes.data(), bytes.size(), image);
    // Straight into the bitmap: a 12-megapixel photograph is 48 MB, and a
    // copy of it more is felt at start-up.
    bitmap.BeginUpdate();
    bitmap.SetSize(image.Width(), image.Height());
    std::memcpy(bitmap.Bits(), image.Bits(),
                size_t(image.Width()) * size_t(image.Height()) * sizeof(uint32_t));
    bitmap.Changed();
    bitmap.EndUpdate();
}

TSaveFormat SaveFormatOf(const std::string& fileName) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return TSaveFormat::None;
    std::string ext = fileName.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".bmp") return TSaveFormat::Bmp;
    if (ext == ".jpg") return TSaveFormat::Jpeg;
    if (ext == ".png") return TSaveFormat::Png;
    return TSaveFormat::None;
}

void SavePictureFile(const TBitmap32& bitmap, const std::string& fileName, TSaveFormat format) {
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
    WriteFileAtomic(fileName, bytes.data(), bytes.size());
}
