// Pictures through the GDI+-like layer: file bytes kept, sizes measured,
// decoded once per change, drawn with the colour key; textures of brushes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "diagram/GdipClasses.h"
#include "platform/Codecs.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

using namespace gp;

namespace {

// A w x h picture: left half red, right half white; with alpha, the top row
// is half transparent.
TRasterImage sample(int w, int h, bool alpha = false) {
    TRasterImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, y, x < w / 2 ? 0xFFFF0000u : 0xFFFFFFFFu);
    if (alpha) {
        for (int x = 0; x < w; ++x)
            img.SetPixel(x, 0, 0x800000FFu);
        img.SetHasAlpha(true);
    }
    return img;
}

// Encodes img in the named format: PNG, JPEG at quality 95, and any other name as a 24-bit BMP.
std::vector<uint8_t> fileOf(const char* format, const TRasterImage& img) {
    std::vector<uint8_t> out;
    if (std::string(format) == "png")
        EncodePng(img, out);
    else if (std::string(format) == "jpg")
        EncodeJpeg(img, 95, out);
    else
        EncodeBmp(img, 24, out);
    return out;
}

void load(TDgrGraphic& g, const std::vector<uint8_t>& bytes) {
    TMemoryStream s;
    s.SetBytes(bytes);
    s.SetPosition(s.Size()); // read from the beginning whatever the position
    g.LoadFromStream(s);
}

// A graphic that has a size but saves nothing.
class Mute : public TGraphic {
public:
    Mute(int w = 5, int h = 5) : w_(w), h_(h) {}
    const char* ClassName() const override { return "Mute"; }
    // Reports non-empty at any size, so tests can tell emptiness apart from a zero size.
    bool Empty() const override { return false; }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    int w_, h_;
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) const override {}
    void Draw(TCanvas&, const TRect&) const override {}
};

// Reads one pixel through the bitmap's canvas.
TColor px(TBitmap& b, int x, int y) {
    return b.Canvas()->Pixels(x, y);
}

// Stretching smooths the pixels a little.
bool near(TColor a, TColor b) {
    // Each channel may differ by up to 16.
    const int tol = 16;
    return std::abs(GetRValue(a) - GetRValue(b)) <= tol &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

} // namespace

TEST(DgrGraphic, KeepsTheFileBytesAndMeasuresEachFormat) {
    for (const char* format : {"bmp", "jpg", "png"}) {
        const std::vector<uint8_t> bytes = fileOf(format, sample(37, 21));
        TDgrGraphic g;
        EXPECT_TRUE(g.Empty());
        int changes = 0;
        g.OnChange = [&](TObject*) { ++changes; };
        load(g, bytes);
        EXPECT_FALSE(g.Empty()) << format;
        EXPECT_EQ(g.Width(), 37) << format;
        EXPECT_EQ(g.Height(), 21) << format;
        // Each load raises OnChange exactly once.
        EXPECT_EQ(changes, 1);
        TMemoryStream out;
        g.SaveToStream(out);
        EXPECT_EQ(out.Bytes(), bytes) << format; // byte for byte
        ASSERT_NE(g.GetImage(), nullptr);
        EXPECT_EQ(g.GetImage(), g.GetImage()); // decoded once
        EXPECT_EQ(g.GetImage()->GetType(), ImageTypeBitmap);
        EXPECT_EQ(g.GetImage()->GetWidth(), 37);
    }
}

TEST(DgrGraphic, TransparentPngKeepsItsAlpha) {
    TDgrGraphic g;
    load(g, fileOf("png", sample(8, 4, true)));
    const auto* bmp = dynamic_cast<const Bitmap*>(g.GetImage());
    ASSERT_NE(bmp, nullptr);
    // Pixel (6,0) is in the top row, set to blue at alpha 0x80; decoding keeps that alpha instead
    // of making it opaque.
    EXPECT_EQ(AlphaOf(bmp->GetPixel(6, 0)), 0x80);
    EXPECT_EQ(BlueOf(bmp->GetPixel(6, 0)), 0xFF);
    // Rows below the first stay opaque, with red on the left half.
    EXPECT_EQ(bmp->GetPixel(1, 2), 0xFFFF0000u);
}

TEST(DgrGraphic, BadInputRaisesNothing) {
    TDgrGraphic g;
    QTemporaryDir dir;
    g.LoadFromFile(
        (std::filesystem::path(dir.path().toStdString()) / "pas-de-fichier-ici.png").string());
    // A missing file leaves the graphic empty and raises no exception.
    EXPECT_TRUE(g.Empty());
    // Bytes no decoder reads: not empty, no size, nothing to draw.
    load(g, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(g.Empty());
    // Unreadable bytes still count as content, but nothing can measure or decode them.
    EXPECT_EQ(g.Width(), 0);
    EXPECT_EQ(g.GetImage(), nullptr);
    TBitmap target(20, 20);
    g.Draw(*target.Canvas(), Rect(0, 0, 20, 20));
    // Nothing was drawn, so the target keeps its initial white.
    EXPECT_EQ(px(target, 10, 10), clWhite);
    // A truncated JPEG keeps its announced size and draws nothing.
    std::vector<uint8_t> cut = fileOf("jpg", sample(400, 300));
    cut.resize(cut.size() * 2 / 3);
    load(g, cut);
    // The size comes from the JPEG header; the Draw that follows must return without raising on
    // the cut data.
    EXPECT_EQ(g.Width(), 400);
    g.Draw(*target.Canvas(), Rect(0, 0, 20, 20));
}

TEST(DgrGraphic, ReadDataAndAssignment) {
    TDgrGraphic g;
    load(g, fileOf("png", sample(10, 6)));
    int changes = 0;
    g.OnChange = [&](TObject*) { ++changes; };
    TMemoryStream data;
    data.SetBytes(fileOf("png", sample(30, 20)));
    g.ReadData(data);
    EXPECT_EQ(changes, 0);    // no notification
    EXPECT_EQ(g.Width(), 10); // and no measuring
    ASSERT_NE(g.GetImage(), nullptr);
    // The decoded image follows the new bytes, while Width still reports 10 from the earlier load.
    EXPECT_EQ(g.GetImage()->GetWidth(), 30);

    TDgrGraphic copy;
    copy.Assign(&g);
    // Assigning from another graphic measures the copied bytes, so the copy reports 30 although
    // the source still reports 10.
    EXPECT_EQ(copy.Width(), 30);
    TPicture picture;
    picture.SetGraphic(&g);
    TDgrGraphic fromPicture;
    // A TPicture is unwrapped to the graphic it holds.
    fromPicture.Assign(&picture);
    EXPECT_FALSE(fromPicture.Empty());
    EXPECT_EQ(fromPicture.Height(), 20);
    TBitmap bmp(12, 7);
    bmp.SetTransparent(true);
    TDgrGraphic fromBitmap;
    // A bitmap's size and its Transparent flag are both carried over.
    fromBitmap.Assign(&bmp);
    EXPECT_EQ(fromBitmap.Width(), 12);
    EXPECT_TRUE(fromBitmap.Transparent());
    fromBitmap.Assign(nullptr);
    EXPECT_TRUE(fromBitmap.Empty());
    TPen notAPicture;
    // Unlike the pen and the brush, an unsupported source raises nothing and just empties the
    // graphic.
    copy.Assign(&notAPicture);
    EXPECT_TRUE(copy.Empty());
    // Not empty, but no bytes: keeps its size and draws nothing.
    Mute mute;
    TDgrGraphic silent;
    silent.Assign(&mute);
    EXPECT_FALSE(silent.Empty());
    EXPECT_EQ(silent.GetImage(), nullptr);
}

TEST(DgrGraphic, DrawsStretchedWithTheBottomLeftColourKeyed) {
    TBitmap target(40, 40);
    target.Canvas()->Brush()->SetColor(clBlack);
    target.Canvas()->FillRect(Rect(0, 0, 40, 40));
    TDgrGraphic g;
    TRasterImage img = sample(4, 4);
    img.SetPixel(0, 3, 0xFF00FF00u); // the key: green, bottom-left
    // The top-right pixel is green too, so the keying is also seen on a pixel away from the
    // corner.
    img.SetPixel(3, 0, 0xFF00FF00u);
    load(g, fileOf("png", img));
    g.Draw(*target.Canvas(), Rect(0, 0, 40, 40));
    EXPECT_PRED2(near, px(target, 5, 5), clRed);
    // Without transparency, (35,5) falls on image pixel (3,0) and shows green.
    EXPECT_PRED2(near, px(target, 35, 5), clLime);
    g.SetTransparent(true);
    target.Canvas()->FillRect(Rect(0, 0, 40, 40));
    g.Draw(*target.Canvas(), Rect(0, 0, 40, 40));
    EXPECT_PRED2(near, px(target, 5, 5), clRed);
    // With the key on, both green pixels, top-right and bottom-left, let the black fill show
    // through.
    EXPECT_PRED2(near, px(target, 35, 5), clBlack);
    EXPECT_PRED2(near, px(target, 5, 35), clBlack);
}

TEST(DgrGraphic, CanvasDrawsAnyGraphicThroughACopy) {
    TBitmap target(40, 40);
    TBitmap source(2, 2);
    source.Canvas()->Brush()->SetColor(clBlue);
    source.Canvas()->FillRect(Rect(0, 0, 2, 2));
    TGPCanvas c(target.Canvas());
    // The 2 x 2 blue bitmap is stretched over (0,0,20,20), and the rest of the target stays white.
    c.DrawGraphic({0, 0, 20, 20}, &source, 0);
    EXPECT_EQ(px(target, 10, 10), clBlue);
    EXPECT_EQ(px(target, 30, 30), clWhite);
}

TEST(DgrPicture, TextureChangesRebuildTheBrush) {
    TDgrBrush b;
    b.SetBrushMode(bmTexture);
    b.SetGradientRect({0, 0, 10, 10}, {0, 0}, 0);
    // An empty texture paints nothing.
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypeSolidColor);
    EXPECT_EQ(static_cast<const SolidBrush&>(b.GPBrush()).GetColor(), 0u);
    TDgrGraphic g;
    load(g, fileOf("png", sample(2, 2)));
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    // Setting the graphic raises OnChange at least once and rebuilds the brush as a texture fill.
    b.Texture()->SetGraphic(&g);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypeTextureFill);
    const TDgrPicture* tex = b.Texture();
    const Image* first = tex->GetImage();
    // The decoded texture image is kept between calls.
    EXPECT_EQ(tex->GetImage(), first);
    b.Texture()->SetTransparency(40);
    EXPECT_EQ(b.Texture()->Transparency(), 40);

    TBitmap target(20, 20);
    TGPCanvas c(target.Canvas());
    c.SetDestRect({5, 5, 15, 15});
    c.Pen()->SetTransparency(100);
    c.SetBrush(&b);
    c.Rectangle(5, 5, 15, 15);
    // Tiles are aligned to the rectangle at (5,5). With the 2 x 2 sample, even offsets hit the red
    // left column and odd offsets the white right column, so x = 5 and 7 are red and x = 6 is
    // white.
    EXPECT_EQ(px(target, 5, 5), clRed); // tiles start at the rectangle
    EXPECT_EQ(px(target, 6, 5), clWhite);
    EXPECT_EQ(px(target, 7, 6), clRed);
    // (2,2) lies outside the rectangle and keeps the bitmap's white.
    EXPECT_EQ(px(target, 2, 2), clWhite);
    b.Texture()->SetGraphic(static_cast<const TGraphic*>(nullptr));
    // Clearing the texture goes back to the transparent solid brush.
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypeSolidColor);
}

TEST(DgrPicture, PictureIsEmptyOnlyWithoutBothSizes) {
    TPicture p;
    EXPECT_TRUE(PictureIsEmpty(&p));
    EXPECT_TRUE(PictureIsEmpty(nullptr));
    struct Case {
        int w, h;
        bool empty;
    };
    for (const Case& c :
         {Case{5, 0, false}, Case{0, 5, false}, Case{5, 5, false}, Case{0, 0, true}}) {
        // Mute is non-empty at any size, yet 0 x 0 counts as empty here, so PictureIsEmpty goes by
        // width and height alone.
        p.SetGraphic(std::make_unique<Mute>(c.w, c.h));
        EXPECT_EQ(PictureIsEmpty(&p), c.empty) << c.w << "x" << c.h;
    }
}

TEST(DgrGraphic, MetafilesMeasureAndDrawIgnoringTheColourKey) {
    TMetafile mf;
    {
        // Records a 20 x 10 frame with a red 10 x 10 square on its left half.
        TMetafileCanvas rec(mf, 20, 10);
        rec.Brush()->SetColor(clRed);
        rec.Pen()->SetColor(clRed);
        rec.Rectangle(0, 0, 10, 10);
        rec.Finish();
    }
    TDgrGraphic g;
    load(g, mf.Bytes());
    EXPECT_EQ(g.Width(), 20);
    EXPECT_EQ(g.Height(), 10);
    ASSERT_NE(g.GetImage(), nullptr);
    EXPECT_EQ(g.GetImage()->GetType(), ImageTypeMetafile);
    g.SetTransparent(true); // bitmaps only
    TBitmap target(40, 20);
    g.Draw(*target.Canvas(), Rect(0, 0, 40, 20));
    // Stretched to 40 x 20, the square covers the left half; (30,5) lies in the unpainted right
    // half, which stays white.
    EXPECT_EQ(px(target, 5, 5), clRed);
    EXPECT_EQ(px(target, 30, 5), clWhite);
}
