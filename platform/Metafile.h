#pragma once
// Metafiles: vector pictures kept as the bytes of their file, enhanced
// (32-bit) or Windows (16-bit, placeable). The bytes are never rewritten, so
// a picture read from a document is written back byte for byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Classes.h"
#include "platform/EmfWriter.h"
#include "platform/Graphic.h"

class TStream;

class TMetafile : public TGraphic {
    PLATFORM_CLASS(TMetafile)
    TMetafile();
    ~TMetafile() override;
    void Assign(const TPersistent* source) override;

    bool Empty() const override { return bytes_.empty(); }
    // Size in pixels at 96 dpi, from the header's frame.
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Size in hundredths of a millimetre.
    int MMWidth() const { return mmWidth_; }
    int MMHeight() const { return mmHeight_; }
    // Which format SaveToStream writes; loading sets it from the bytes.
    bool Enhanced() const { return enhanced_; }
    void SetEnhanced(bool value);

    // Loading checks every record first: a file that is not a well-formed
    // metafile raises EInvalidGraphic and leaves the picture as it was.
    void LoadFromBytes(std::vector<uint8_t> bytes);
    void LoadFromStream(TStream& stream) override;
    using TGraphic::LoadFromFile;
    // A file name ending in ".wmf" (any case) gets a placeable Windows
    // metafile, any other an enhanced one.
    void SaveToFile(const std::string& fileName) const override;
    void SaveToStream(TStream& stream) const override;
    // The bytes as loaded.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // The picture in one format or the other, converted by playing it when
    // it was loaded in the other.
    std::vector<uint8_t> EnhancedBytes() const;
    std::vector<uint8_t> PlaceableBytes() const;

    // Document data: a 32-bit count including its own four bytes, then the
    // file (a count of 4 or less: empty).
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) const override;

    void Clear();
    // The whole picture stretched into rect.
    void Draw(TCanvas& canvas, const TRect& rect) const override;

private:
    std::vector<uint8_t> bytes_;
    bool enhanced_ = true;
    int width_ = 0, height_ = 0, mmWidth_ = 0, mmHeight_ = 0;
};

// A canvas that records what is drawn on it as an enhanced metafile, in
// pixels of a width x height picture. Finish (or the destructor) hands the
// recording to the metafile given at construction.
class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas(TMetafile& target, int width, int height);
    ~TMetafileCanvas() override;
    const char* ClassName() const override { return "TMetafileCanvas"; }
    void Finish();

    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(std::span<const TPoint> points) override;
    void Polygon(std::span<const TPoint> points) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void SetPixel(int x, int y, TColor color) override;
    void TextOut(int x, int y, const std::string& text) override;
    void Draw(int x, int y, const TBitmap& bitmap) override;
    void StretchDraw(const TRect& r, const TBitmap& bitmap) override;
    void SelectClipRegion(const TRegion* region) override;
    void IntersectClipRect(const TRect& r) override;
    int SaveDC() override;
    bool RestoreDC(int id) override;

    using TCanvas::Ellipse;
    using TCanvas::Rectangle;

private:
    struct Emitted;
    void syncPen();
    void syncBrush();
    void syncFont();
    void syncText(bool cellFilled);
    TMetafile& target_;
    TEmfWriter out_;
    std::unique_ptr<Emitted> e_;
    bool finished_ = false;
};
