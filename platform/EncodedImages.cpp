/*
 * Implements pictures that keep their JPEG, PNG or GIF file bytes, the size from the file header
 * and an optional cache of decoded pixels. Bytes come from LoadFromStream, which decodes at once,
 * or from SetBytes and ReadData, which read the header now and decode later in Pixels. Pixels
 * assigned from a bitmap or from another picture class clear the bytes, and the subclass's Encode
 * rebuilds them the next time Bytes is called. Subclasses supply only Format and Encode.
 */
#include "platform/EncodedImages.h"

#include <typeinfo>

#include "platform/Bitmap.h"
#include "platform/Properties.h"
#include "platform/QtBridge.h"
#include "platform/ReducedRows.h"
#include "platform/Streams.h"

namespace {

const char* formatName(TImageFormat format) {
    switch (format) {
    case TImageFormat::Jpeg:
        return "JPEG";
    case TImageFormat::Png:
        return "PNG";
    case TImageFormat::Gif:
        return "GIF";
    default:
        return "image";
    }
}

// Compares the sniffed format with the subclass's Format. For example, PNG bytes given to a
// TJPEGImage raise EInvalidGraphic with "JPEG" in the message.
void checkFormat(const std::vector<uint8_t>& bytes, TImageFormat format) {
    if (SniffImageFormat(bytes.data(), bytes.size()) != format)
        throw EInvalidGraphic(std::string("Fichier ") + formatName(format) + " incorrect");
}

} // namespace

// Each description is a function-local static built on the first call. The three concrete pictures
// name this one as their parent, and it names TGraphic's.
const TClass& TEncodedGraphic::StaticClass() {
    static const TClass c("TEncodedGraphic", &TGraphic::StaticClass(), nullptr, nullptr);
    return c;
}

const TClass& TJPEGImage::StaticClass() {
    static const TClass c =
        DescribeClass<TJPEGImage>("TJPEGImage", &TEncodedGraphic::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TPNGObject::StaticClass() {
    static const TClass c =
        DescribeClass<TPNGObject>("TPNGObject", &TEncodedGraphic::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TGIFImage::StaticClass() {
    static const TClass c =
        DescribeClass<TGIFImage>("TGIFImage", &TEncodedGraphic::StaticClass(), [](auto&) {});
    return c;
}

// Every step that can throw runs on locals first: reading, the format check, the size probe and
// the reduced decode. Members are assigned only after all of them succeed, so this order must be
// kept.
void TEncodedGraphic::LoadFromStream(TStream& stream) {
    std::vector<uint8_t> bytes = ReadRemainingBytes(stream);
    checkFormat(bytes, Format());
    int w = 0, h = 0;
    ProbeImageSize(bytes.data(), bytes.size(), w, h);
    TRasterImage pixels;
    DecodeImageReduced(bytes.data(), bytes.size(), ReductionAtMost(w, h, MaxShownPixels), pixels);
    bytes_ = std::move(bytes);
    width_ = w;
    height_ = h;
    pixels_ = std::move(pixels);
    fromPixels_ = false;
    encodePending_ = false;
    Changed();
}

void TEncodedGraphic::SetBytes(std::vector<uint8_t> bytes) {
    // No bytes means no picture: Assign(nullptr) clears bytes, pixels, size and flags, then fires
    // Changed.
    if (bytes.empty()) {
        Assign(nullptr);
        return;
    }
    checkFormat(bytes, Format());
    int w = 0, h = 0;
    try {
        ProbeImageSize(bytes.data(), bytes.size(), w, h);
    } catch (const EGraphicWithoutSize&) {
        // Nothing to draw, but the page holding it opens: the picture keeps
        // its bytes, so it saves back as it came, and is 0 by 0, drawn
        // nowhere.
        w = h = 0;
    }
    bytes_ = std::move(bytes);
    width_ = w;
    height_ = h;
    pixels_.reset();
    fromPixels_ = false;
    encodePending_ = false;
    Changed();
}

void TEncodedGraphic::ReadData(TStream& stream) {
    SetBytes(ReadRemainingBytes(stream));
}

void TEncodedGraphic::SaveToStream(TStream& stream) const {
    const std::vector<uint8_t>& bytes = Bytes();
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Encoding is lazy and happens in a const accessor, which is why those members are mutable. If
// Encode throws, as TGIFImage's does, the flag stays set and bytes_ keeps its previous contents,
// so each later call tries again.
const std::vector<uint8_t>& TEncodedGraphic::Bytes() const {
    if (encodePending_ && pixels_) {
        std::vector<uint8_t> out;
        Encode(*pixels_, out);
        bytes_ = std::move(out);
        encodePending_ = false;
    }
    return bytes_;
}

// Decodes once and caches the result, even an empty raster when there are no bytes. Pixels set by
// setPixels are returned as they are, since bytes_ was cleared and pixels_ set.
const TRasterImage& TEncodedGraphic::Pixels() const {
    if (!pixels_) {
        TRasterImage pixels;
        if (!bytes_.empty())
            DecodeImageAtMost(bytes_.data(), bytes_.size(), MaxShownPixels, pixels);
        pixels_ = std::move(pixels);
    }
    return *pixels_;
}

// The pixels become the picture and bytes_ waits for Bytes to rebuild it. An empty raster leaves
// nothing pending, so it saves as zero bytes.
void TEncodedGraphic::setPixels(TRasterImage pixels) {
    width_ = pixels.Width();
    height_ = pixels.Height();
    pixels_ = std::move(pixels);
    bytes_.clear();
    fromPixels_ = true;
    encodePending_ = !pixels_->Empty();
    Changed();
}

void TEncodedGraphic::SettingsChanged() {
    if (fromPixels_ && pixels_ && !pixels_->Empty()) encodePending_ = true;
}

void TEncodedGraphic::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        bytes_.clear();
        pixels_.reset();
        width_ = height_ = 0;
        fromPixels_ = encodePending_ = false;
        Changed();
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        setPixels(bitmap->ToRaster());
        SetTransparent(bitmap->Transparent());
        return;
    }
    if (auto* other = dynamic_cast<const TEncodedGraphic*>(source)) {
        // With the same class, the bytes are taken as they are; the source's Bytes encodes any
        // pending pixels first, so nothing is pending here. With another picture class, its
        // decoded pixels are taken and this class re-encodes them on save.
        if (typeid(*other) == typeid(*this)) {
            bytes_ = other->Bytes();
            pixels_ = other->pixels_;
            width_ = other->width_;
            height_ = other->height_;
            fromPixels_ = other->fromPixels_;
            encodePending_ = false;
            SetTransparent(other->Transparent());
            Changed();
        } else {
            setPixels(other->Pixels());
            SetTransparent(other->Transparent());
        }
        return;
    }
    TGraphic::Assign(source);
}

void TEncodedGraphic::AssignTo(TPersistent* dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
        bitmap->AssignRaster(Pixels());
        bitmap->SetTransparent(Transparent());
        return;
    }
    TGraphic::AssignTo(dest);
}

void TEncodedGraphic::Draw(TCanvas& canvas, const TRect& rect) const {
    // Pixels may decode here. A reduced raster is stretched by drawImage to fill rect.
    if (Empty() || rect.Width() == 0 || rect.Height() == 0) return;
    const TRasterImage& pixels = Pixels();
    QPainter* p = TCanvasAccess::Painter(canvas);
    if (!p || pixels.Empty()) return;
    // A view of our buffer, not a copy; it lives only for this call.
    QImage image(reinterpret_cast<const uchar*>(pixels.Bits()), pixels.Width(), pixels.Height(),
                 pixels.Width() * 4,
                 pixels.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The canvas's own state for the call, as its drawing calls set it.
    p->save();
    // Clears any transform, opacity, smoothing or composition mode on the painter, so the image
    // lands exactly on rect and blends only by its own alpha. save and restore put the painter
    // back afterwards.
    p->resetTransform();
    p->setOpacity(1.0);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // With no canvas clip region, clipping is switched off so that a clip left on the painter
    // cannot cut the image.
    if (canvas.HasClipRegion())
        p->setClipRegion(canvas.ClipRegion()->data().region);
    else
        p->setClipping(false);
    p->drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), image);
    p->restore();
}

void TJPEGImage::SetCompressionQuality(int value) {
    // For example, 150 becomes 100 and 0 becomes 1. An unchanged value marks nothing for
    // re-encoding.
    value = std::clamp(value, 1, 100);
    if (value == quality_) return;
    quality_ = value;
    SettingsChanged();
}

void TJPEGImage::Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const {
    EncodeJpeg(pixels, quality_, out);
}

void TJPEGImage::ReadData(TStream& stream) {
    uint32_t count = 0;
    stream.ReadBuffer(&count, 4);
    // The count is checked against the bytes left before allocating. For example, a count of 500
    // with 100 bytes left raises instead of reading short.
    if (count > stream.Size() - stream.Position()) throw EInvalidGraphic("Image JPEG tronquée");
    std::vector<uint8_t> bytes(count);
    stream.ReadBuffer(bytes.data(), count);
    SetBytes(std::move(bytes));
}

void TJPEGImage::WriteData(TStream& stream) const {
    const std::vector<uint8_t>& bytes = Bytes();
    uint32_t count = static_cast<uint32_t>(bytes.size());
    // Mirrors ReadData: the four-byte count, then the bytes, which Bytes may first have to encode.
    stream.WriteBuffer(&count, 4);
    stream.WriteBuffer(bytes.data(), count);
}

void TPNGObject::Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const {
    EncodePng(pixels, out);
}

void TGIFImage::Encode(const TRasterImage&, std::vector<uint8_t>& out) const {
    out.clear();
    throw EInvalidGraphic("L'enregistrement au format GIF n'est pas pris en charge");
}
