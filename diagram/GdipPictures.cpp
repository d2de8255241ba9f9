// Pictures drawn through the GDI+-like layer: a graphic that keeps its file
// bytes and decodes them once per change, and a picture holder with a
// decoded image of its graphic (the texture of brushes).
#include <algorithm>

#include "diagram/GdipClasses.h"
#include "platform/Canvas.h"
#include "platform/Codecs.h"
#include "platform/Streams.h"

using namespace gp;

// Pictures and documents make graphics of this class by its name.
static const bool registered = [] {
    RegisterGraphicClass("TDgrGraphic",
                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TDgrGraphic>()); });
    return true;
}();

TDgrGraphic::TDgrGraphic() = default;
TDgrGraphic::~TDgrGraphic() = default;

void TDgrGraphic::Changed() {
    TGraphic::Changed();
    image_.reset();
}

void TDgrGraphic::measureSize() {
    if (empty_ || raw_.empty()) return;
    const uint8_t* data = raw_.data();
    const size_t size = raw_.size();
    try {
        // The header is enough for the formats that announce their size.
        ProbeImageSize(data, size, width_, height_);
        return;
    } catch (const EInvalidGraphic&) {
    }
    // Anything else decodes or reports no size; neither raises.
    const std::unique_ptr<Image> image = Image::FromBytes(data, size);
    width_ = image ? image->GetWidth() : 0;
    height_ = image ? image->GetHeight() : 0;
}

void TDgrGraphic::LoadFromFile(const std::string& fileName) {
    try {
        TMemoryStream file;
        file.LoadFromFile(fileName);
        raw_ = file.Bytes();
        empty_ = false;
        measureSize();
        Changed();
    } catch (const std::exception&) {
        // A missing or unreadable file leaves an empty graphic, silently.
        empty_ = true;
    }
}

void TDgrGraphic::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    TMemoryStream copy;
    copy.CopyFrom(stream, 0);
    raw_ = copy.Bytes();
    empty_ = false;
    measureSize();
    Changed();
}

void TDgrGraphic::SaveToStream(TStream& stream) const {
    if (!raw_.empty()) stream.WriteBuffer(raw_.data(), int64_t(raw_.size()));
}

void TDgrGraphic::ReadData(TStream& stream) {
    TMemoryStream copy;
    copy.CopyFrom(stream, 0);
    raw_ = copy.Bytes();
    empty_ = false;
    image_.reset();
}

void TDgrGraphic::WriteData(TStream& stream) const {
    SaveToStream(stream);
}

void TDgrGraphic::Assign(const TPersistent* source) {
    empty_ = true;
    const TGraphic* graphic = dynamic_cast<const TGraphic*>(source);
    if (const auto* picture = dynamic_cast<const TPicture*>(source)) graphic = picture->Graphic();
    const bool other = source && !graphic && !dynamic_cast<const TPicture*>(source);
    if (other) {
        // Not a picture at all: the graphic just stays empty.
    } else if (!graphic) {
        raw_.clear();
        Changed();
    } else if (const auto* dgr = dynamic_cast<const TDgrGraphic*>(graphic)) {
        if (dgr != this) raw_ = dgr->raw_;
        empty_ = false;
        Changed();
    } else {
        TMemoryStream saved;
        graphic->SaveToStream(saved);
        raw_ = saved.Bytes();
        empty_ = false;
        SetTransparent(graphic->Transparent());
        Changed();
    }
    measureSize();
}

void TDgrGraphic::Draw(TCanvas& canvas, const TRect& rect) const {
    if (empty_ || raw_.empty()) return;
    TGPCanvas target(&canvas);
    target.DrawImage(RectToFloatRect(rect), GetImage(), 0, Transparent());
}

const Image* TDgrGraphic::GetImage() const {
    if (!image_ && !raw_.empty()) image_ = Image::FromBytes(raw_.data(), raw_.size());
    return image_.get();
}

// ---------------------------------------------------------------------------

TDgrPicture::TDgrPicture() = default;

TDgrPicture::~TDgrPicture() {
    image_.reset();
}

void TDgrPicture::Changed() {
    image_.reset();
    TPicture::Changed();
}

void TDgrPicture::SetTransparency(int value) {
    if (value == transparency_) return;
    transparency_ = value;
    Changed();
}

const Image* TDgrPicture::GetImage() const {
    if (!image_ && Graphic()) {
        TMemoryStream saved;
        Graphic()->SaveToStream(saved);
        if (saved.Size() > 0) image_ = Image::FromBytes(saved.Memory(), size_t(saved.Size()));
    }
    return image_.get();
}

bool PictureIsEmpty(const TPicture* picture) {
    return !picture || (picture->Width() == 0 && picture->Height() == 0);
}
