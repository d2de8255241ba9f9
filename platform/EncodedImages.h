#pragma once
// Pictures kept as the bytes of their file: JPEG, PNG and GIF. The bytes are
// what is saved and streamed, unchanged; the pixels are decoded when first
// needed and kept. A picture assigned from a bitmap holds that bitmap's
// pixels and encodes them when it is first saved.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Codecs.h"
#include "platform/Graphic.h"

class TBitmap;

class TEncodedGraphic : public TGraphic {
    PLATFORM_CLASS(TEncodedGraphic)

    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Decodes the whole file before anything changes: a broken or cut file
    // raises EInvalidGraphic and the graphic stays as it was. The pixels of
    // a picture past MaxShownPixels are reduced as they are read; its size
    // stays the one its header gives.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    // Alpha-blended onto the canvas, honouring its clip region.
    void Draw(TCanvas& canvas, const TRect& rect) const override;

    // From a graphic of the same class: its bytes. From a bitmap or another
    // picture: its pixels. Null empties the graphic.
    void Assign(const TPersistent* source) override;
    // "Data" of documents: the file bytes, header-checked, decoded later.
    void ReadData(TStream& stream) override;

    // The file bytes (encoding pending pixels first) and the decoded pixels
    // (raising EInvalidGraphic when stored bytes cannot be decoded; reduced
    // past MaxShownPixels, so possibly smaller than Width by Height).
    const std::vector<uint8_t>& Bytes() const;
    const TRasterImage& Pixels() const;
    // Replaces the picture with these file bytes; only the header is read
    // now (a bad header raises), the pixels when first needed. A header of
    // no size gives an empty picture that keeps its bytes.
    void SetBytes(std::vector<uint8_t> bytes);

protected:
    virtual TImageFormat Format() const = 0;
    virtual void Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const = 0;
    void AssignTo(TPersistent* dest) const override;
    // After a change of encoder settings: pixels that came from a bitmap are
    // encoded again at the next save; bytes read from a file stay as they are.
    void SettingsChanged();

private:
    void setPixels(TRasterImage pixels);
    mutable std::vector<uint8_t> bytes_;
    mutable std::optional<TRasterImage> pixels_;
    bool fromPixels_ = false; // the pixels are the picture, the bytes derive from them
    mutable bool encodePending_ = false;
    int width_ = 0;
    int height_ = 0;
};

class TJPEGImage : public TEncodedGraphic {
    PLATFORM_CLASS(TJPEGImage)
    // 1..100, used when pixels are encoded; 90 as the encoder's default.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int value);
    // "Data" of documents: a 32-bit little-endian byte count, then the file.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) const override;

protected:
    TImageFormat Format() const override { return TImageFormat::Jpeg; }
    void Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const override;

private:
    int quality_ = 90;
};

// The PNG picture; documents name it by this class name.
class TPNGObject : public TEncodedGraphic {
    PLATFORM_CLASS(TPNGObject)

protected:
    TImageFormat Format() const override { return TImageFormat::Png; }
    void Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const override;
};

// GIF pictures are read (the first frame) and saved as the bytes they came
// from; pixels assigned to one cannot be saved.
class TGIFImage : public TEncodedGraphic {
    PLATFORM_CLASS(TGIFImage)

protected:
    TImageFormat Format() const override { return TImageFormat::Gif; }
    void Encode(const TRasterImage& pixels, std::vector<uint8_t>& out) const override;
};
