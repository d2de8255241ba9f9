/*
 * Keeps a metafile as its raw bytes plus the header facts that ReadMetafileFacts extracts, and
 * does all of its work by playing the records through PlayMetafile into a target. With a null
 * target playback only checks the records; an EMF or WMF target converts them, and a painter
 * target draws them. Loading, whether from a stream or from document data, ends in LoadFromBytes,
 * which checks everything before it changes any member. Saving picks the format from enhanced_, or
 * for files from the name's extension. A static initialiser registers the class for both
 * extensions and both sniffed formats.
 */
#include "platform/Metafile.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/Codecs.h"
#include "platform/MetafileFormat.h"
#include "platform/MetafilePlayer.h"
#include "platform/Picture.h"
#include "platform/Properties.h"
#include "platform/QtBridge.h"
#include "platform/Streams.h"

const TClass& TMetafile::StaticClass() {
    static const TClass c =
        DescribeClass<TMetafile>("TMetafile", &TGraphic::StaticClass(), [](auto&) {});
    return c;
}

namespace {
// Pictures and documents find the class by name, by extension and by the
// file's first bytes.
const bool registered = [] {
    // Runs during static initialisation, before any document is read.
    RegisterGraphicClass("TMetafile",
                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); },
                         {"emf", "wmf"}, {TImageFormat::Emf, TImageFormat::Wmf});
    return true;
}();
} // namespace

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::Assign(const TPersistent* source) {
    // A metafile source is copied member by member; assigning one to itself returns without firing
    // Changed.
    if (const auto* m = dynamic_cast<const TMetafile*>(source)) {
        if (m == this) return;
        bytes_ = m->bytes_;
        enhanced_ = m->enhanced_;
        width_ = m->width_, height_ = m->height_;
        mmWidth_ = m->mmWidth_, mmHeight_ = m->mmHeight_;
        Changed();
        return;
    }
    // A null source clears the picture, and any other class falls back to TGraphic::Assign.
    if (!source) {
        Clear();
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::SetEnhanced(bool value) {
    if (enhanced_ == value) return;
    enhanced_ = value;
    Changed();
}

void TMetafile::LoadFromBytes(std::vector<uint8_t> bytes) {
    if (bytes.empty()) throw EInvalidGraphic("Métafichier incorrect : fichier vide");
    const TMetafileFacts f = ReadMetafileFacts(bytes);
    PlayMetafile(bytes, nullptr); // every record checked before anything changes
    // The bytes are moved in only after both the header read and the full playback have succeeded.
    bytes_ = std::move(bytes);
    enhanced_ = f.Enhanced;
    width_ = f.Width, height_ = f.Height;
    mmWidth_ = f.MMWidth, mmHeight_ = f.MMHeight;
    Changed();
}

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    // A stream positioned past its end gives a count of zero, which LoadFromBytes then rejects as
    // an empty file.
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(0, left)));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromBytes(std::move(bytes));
}

namespace {
bool endsWithWmf(const std::string& name) {
    return name.size() >= 4 && SameText(name.substr(name.size() - 4), ".wmf");
}
bool isPlaceable(const std::vector<uint8_t>& b) {
    return SniffImageFormat(b.data(), b.size()) == TImageFormat::Wmf;
}
} // namespace

std::vector<uint8_t> TMetafile::EnhancedBytes() const {
    // Bytes that are already EMF are returned as they are; others are played into an EMF target
    // sized on the header's frame.
    if (bytes_.empty() || SniffImageFormat(bytes_.data(), bytes_.size()) == TImageFormat::Emf)
        return bytes_;
    const TMetafileFacts f = ReadMetafileFacts(bytes_);
    auto target = MakeEmfTarget(f.Frame);
    PlayMetafile(bytes_, target.get());
    return target->Finish();
}

std::vector<uint8_t> TMetafile::PlaceableBytes() const {
    if (bytes_.empty() || isPlaceable(bytes_)) return bytes_;
    const TMetafileFacts f = ReadMetafileFacts(bytes_);
    auto target = MakeWmfTarget(f.Frame);
    PlayMetafile(bytes_, target.get());
    return target->Finish();
}

void TMetafile::SaveToFile(const std::string& fileName) const {
    // The extension alone picks the format here; enhanced_ is not consulted.
    const std::vector<uint8_t> out = endsWithWmf(fileName) ? PlaceableBytes() : EnhancedBytes();
    WriteFileAtomic(fileName, out.data(), out.size());
}

void TMetafile::SaveToStream(TStream& stream) const {
    const std::vector<uint8_t> out = enhanced_ ? EnhancedBytes() : PlaceableBytes();
    if (!out.empty()) stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TMetafile::ReadData(TStream& stream) {
    uint32_t count = 0;
    stream.ReadBuffer(&count, 4);
    // The count includes its own four bytes: 104 means 100 bytes of file, and anything 4 or less
    // means none.
    if (count <= 4) {
        Clear();
        return;
    }
    const int64_t n = int64_t(count) - 4;
    // The count is checked against what is left in the stream before any buffer is allocated.
    if (n > stream.Size() - stream.Position())
        throw EInvalidGraphic("Métafichier incorrect : données tronquées");
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    stream.ReadBuffer(bytes.data(), n);
    LoadFromBytes(std::move(bytes));
}

void TMetafile::WriteData(TStream& stream) const {
    const std::vector<uint8_t> out = enhanced_ ? EnhancedBytes() : PlaceableBytes();
    // Four is added back for the count itself: 100 bytes of file are written as 104.
    const uint32_t count = uint32_t(out.size() + 4);
    stream.WriteBuffer(&count, 4);
    if (!out.empty()) stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TMetafile::Clear() {
    // An already empty picture returns without firing Changed; enhanced_ is left as it was.
    if (bytes_.empty() && width_ == 0 && height_ == 0) return;
    bytes_.clear();
    width_ = height_ = mmWidth_ = mmHeight_ = 0;
    Changed();
}

void PlayMetafileOn(QPainter& painter, std::span<const uint8_t> bytes, const QRectF& dest) {
    const TMetafileFacts f = ReadMetafileFacts(bytes);
    if (f.Frame.width() <= 0 || f.Frame.height() <= 0) return;
    // Maps frame coordinates to the device: it moves the frame origin to 0, scales to the
    // destination size, shifts to the destination, then applies the painter's own transform. With
    // a frame at (10,10) of 200x100 and a destination of (0,0,400,200), the point (110,60) goes to
    // (100,50), then to (200,100).
    QTransform d2o =
        QTransform::fromTranslate(-f.Frame.x(), -f.Frame.y()) *
        QTransform::fromScale(dest.width() / f.Frame.width(), dest.height() / f.Frame.height()) *
        QTransform::fromTranslate(dest.x(), dest.y()) * painter.transform();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The painter state is restored before rethrowing, so save and restore stay paired even when
    // playback fails.
    try {
        auto target = MakePainterTarget(painter, d2o);
        PlayMetafile(bytes, target.get());
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

void TMetafile::Draw(TCanvas& canvas, const TRect& r) const {
    // The block painter draws metafiles always stretched, and so does this.
    if (bytes_.empty() || r.Width() == 0 || r.Height() == 0) return;
    // Without a painter nothing is drawn.
    QPainter* p = TCanvasAccess::Painter(canvas);
    if (!p) return;
    p->save();
    // The transform, opacity and composition mode are reset so that rect is taken in device
    // pixels; clipping comes only from the canvas's clip region, or is turned off when there is
    // none.
    p->resetTransform();
    p->setOpacity(1.0);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (canvas.HasClipRegion())
        p->setClipRegion(canvas.ClipRegion()->data().region);
    else
        p->setClipping(false);
    try {
        PlayMetafileOn(*p, bytes_, QRectF(r.Left, r.Top, r.Width(), r.Height()));
    } catch (...) {
        p->restore();
        throw;
    }
    p->restore();
}
