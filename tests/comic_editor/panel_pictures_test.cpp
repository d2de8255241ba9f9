// Photographs placed in panels: thumbnail size, in-memory JPEG, failures
// that change nothing, and what a saved page keeps.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <zlib.h>

#include "HugePng.h"
#include "PageFixture.h"
#include "PeakMemory.h"
#include "PictureBombs.h"
#include "TestSupport.h"
#include "comic_editor/ImgSize.h"
#include "comic_editor/PanelPictures.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Codecs.h"
#include "platform/EncodedImages.h"
#include "platform/Picture.h"
#include "platform/Streams.h"

TEST(PanelPictures, ThumbnailJustCoversThePanel) {
    struct Case {
        int64_t w, h, pw, ph, tw, th;
    };
    for (Case c : {Case{1000, 500, 320, 240, 480, 240}, Case{300, 600, 320, 240, 320, 640},
                   Case{6000, 4000, 320, 240, 360, 240}, Case{320, 240, 320, 240, 320, 240},
                   Case{33, 17, 400, 300, 582, 300}}) {
        TThumbnailSize s = PanelThumbnailSize(c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(s.Width, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(s.Height, c.th) << c.w << "x" << c.h;
    }
}

TEST(PanelPictures, AbsurdSizesAreRefusedInFrench) {
    EXPECT_EQ(MessageOf([] { PanelThumbnailSize(20000, 10, 320, 240); }),
              "Vignette trop grande (480000 × 240 pixels)");
    EXPECT_EQ(MessageOf([] { PanelThumbnailSize(0, 10, 320, 240); }),
              "Fichier image incorrect : dimensions nulles");
    EXPECT_EQ(MessageOf([] { PanelThumbnailSize(10, -5, 320, 240); }),
              "Fichier image incorrect : dimensions nulles");
    EXPECT_EQ(MessageOf([] { PanelThumbnailSize(int64_t(1) << 31, 2147483648LL, 320, 240); }),
              "Image trop grande (2147483648 × 2147483648 pixels)");
    EXPECT_EQ(MessageOf([] { PanelThumbnailSize(100, 100, 0, 240); }),
              "Taille de vignette incorrecte (0 × 240)");
}

TEST(PanelPictures, PhotographFillsThePanelFromMemory) {
    QTemporaryDir dir;
    const std::string photo = WriteJpegPhoto(dir, "photo.jpg", 1000, 500);
    TPageForm form;
    TDiagramBlock* panel = form.panel(10, 10, 320, 240);
    panel->SetScale(150);
    panel->SetOffsetX(12);
    panel->SetOffsetY(-7);
    LoadPanelPhotograph(*panel, photo);

    auto* jpeg = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Width(), 480);
    EXPECT_EQ(jpeg->Height(), 240);
    ASSERT_GT(jpeg->Bytes().size(), 3u);
    EXPECT_EQ(jpeg->Bytes()[0], 0xFF);
    EXPECT_EQ(jpeg->Bytes()[1], 0xD8);
    EXPECT_EQ(panel->PictureMode(), pmScaled);
    EXPECT_EQ(panel->StringData(), photo);
    EXPECT_TRUE(panel->Restrictions().Contains(crNoSelect));
    EXPECT_EQ(panel->offsetX(), 0);
    EXPECT_EQ(panel->offsetY(), 0);
    EXPECT_EQ(panel->scale(), 150);
    // Nothing was written beside the photograph.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
}

// A photograph that cannot be measured, read or decoded raises before the
// panel changes.
TEST(PanelPictures, AFailedLoadLeavesThePanelAsItWas) {
    QTemporaryDir dir;
    const std::string good = WriteJpegPhoto(dir, "good.jpg", 64, 48);
    const std::string garbage = dir.filePath("garbage.jpg").toStdString();
    std::ofstream(garbage, std::ios::binary) << "not a picture at all";
    // A header that measures well over data that does not decode.
    std::string cut = dir.filePath("cut.jpg").toStdString();
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const std::string missing = dir.filePath("missing.png").toStdString();
    const std::string tiff = dir.filePath("photo.tif").toStdString();
    std::ofstream(tiff) << "II*";

    TPageForm form;
    TDiagramBlock* panel = form.panel(0, 0, 320, 240);
    LoadPanelPhotograph(*panel, good);
    const std::vector<uint8_t> before =
        dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes();
    panel->SetOffsetX(5);
    panel->SetRestrictions(TControlRestrictions{crNoDelete});
    for (const std::string& file : {garbage, cut, missing, tiff}) {
        SCOPED_TRACE(file);
        EXPECT_NE(MessageOf([&] { LoadPanelPhotograph(*panel, file); }), "(no exception)");
        EXPECT_EQ(panel->StringData(), good);
        EXPECT_EQ(panel->offsetX(), 5);
        EXPECT_EQ(panel->Restrictions(), TControlRestrictions{crNoDelete});
        EXPECT_EQ(dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes(), before);
    }
}

// A 16,000 × 16,000 PNG of a few kilobytes: the thumbnail is made from a
// reduced decode, never from the gigabyte the whole picture would take.
TEST(PanelPictures, APictureBombIsDecodedAtTheSizeItIsShown) {
    QTemporaryDir dir;
    const std::string bomb = dir.filePath("bomb.png").toStdString();
    {
        const std::vector<uint8_t> bytes = HugeHalfWhitePng(16000, 16000);
        std::ofstream(bomb, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TPageForm form;
    TDiagramBlock* panel = form.panel(0, 0, 320, 240);
    const int64_t rise = PeakRiseInOwnProcess([&] { LoadPanelPhotograph(*panel, bomb); });
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 256 << 20);

    auto* jpeg = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    TRasterImage thumbnail;
    DecodeJpeg(jpeg->Bytes().data(), jpeg->Bytes().size(), thumbnail);
    ASSERT_EQ(thumbnail.Width(), 320);
    ASSERT_EQ(thumbnail.Height(), 320);
    EXPECT_GE(thumbnail.Pixel(40, 160) & 0xFF, 250u); // left half white
    EXPECT_LE(thumbnail.Pixel(280, 160) & 0xFF, 5u);  // right half black
}

namespace {

std::string writeFile(const QTemporaryDir& dir, const char* name,
                      const std::vector<uint8_t>& bytes) {
    const std::string file = dir.filePath(name).toStdString();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

std::vector<uint8_t> fileBytes(const std::string& file) {
    TMemoryStream stream;
    stream.LoadFromFile(file);
    return stream.Bytes();
}

} // namespace

// Every kind of picture a page can hold, each announcing 16,000 × 16,000
// pixels (1 GB whole): the page opens, paints and saves with the pictures
// reduced to what it shows, and saves their files' bytes as they were.
TEST(PanelPictures, PictureBombsInAPageAreShownReducedAndSavedUnchanged) {
    QTemporaryDir dir;
    const std::string rle = writeFile(dir, "rle.bmp", HugeRleBmp(16000, 16000));
    const std::string rle4 = writeFile(dir, "rle4.bmp", HugeRleBmp(16000, 16000, true));
    const std::string gif = writeFile(dir, "bomb.gif", HugeGif(16000, 16000));
    const std::string png = writeFile(dir, "bomb.png", HugeHalfWhitePng(16000, 16000));
    const std::string page = dir.filePath("page.pgo").toStdString();
    {
        TPageForm form;
        int left = 0;
        auto next = [&] {
            TDiagramBlock* panel = form.panel(left, 0, 200, 200);
            panel->SetPictureMode(pmScaled);
            panel->SetScale(1); // 160 by 160 on the page
            left += 210;
            return panel;
        };
        next()->Picture()->LoadFromFile(rle);
        next()->Picture()->LoadFromFile(gif);
        next()->Picture()->LoadFromFile(png);
        auto dgr = std::make_unique<TDgrGraphic>();
        dgr->LoadFromFile(rle4);
        next()->Picture()->SetGraphic(std::move(dgr));
        TDiagramBlock* bitmapPanel = next();
        bitmapPanel->Bitmap()->LoadFromFile(rle);
        bitmapPanel->SetBitmapMode(bmStretch);
        EXPECT_EQ(bitmapPanel->Bitmap()->Width(), 16000);
        EXPECT_EQ(bitmapPanel->Bitmap()->Height(), 16000);
        form.diagram->SaveToFile(page);
    }
    const std::string again = dir.filePath("again.pgo").toStdString();
    const int64_t rise = PeakRiseInOwnProcess([&] {
        TPageForm form;
        form.diagram->LoadFromFile(page);
        TBitmap screen(1100, 240);
        form.diagram->PaintTo(*screen.Canvas(), ptScreen);
        form.diagram->SaveToFile(again);
    });
    // Five pictures of 2000 × 2000 (16 MB each, a few copies) at most, and
    // what painting needs; far from the 5 GB they announce.
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 300 << 20);

    // Opened, painted and saved, then opened again: each picture still
    // saves the very bytes of its file.
    TPageForm form;
    form.diagram->LoadFromFile(again);
    ASSERT_EQ(form.diagram->BlockCount(), 5);
    auto saved = [](const TGraphic* graphic) {
        TMemoryStream stream;
        if (graphic) graphic->SaveToStream(stream);
        return stream.Bytes();
    };
    auto block = [&](int i) { return static_cast<TDiagramBlock*>(form.diagram->GetBlock(i)); };
    EXPECT_EQ(saved(block(0)->Picture()->Graphic()), fileBytes(rle));
    EXPECT_EQ(saved(block(1)->Picture()->Graphic()), fileBytes(gif));
    EXPECT_EQ(saved(block(2)->Picture()->Graphic()), fileBytes(png));
    EXPECT_EQ(saved(block(3)->Picture()->Graphic()), fileBytes(rle4));
    EXPECT_EQ(saved(block(4)->Bitmap()), fileBytes(rle));
    TBitmap screen(1100, 240);
    screen.Canvas()->Brush()->SetColor(clBlue);
    screen.Canvas()->FillRect(TRect{0, 0, 1100, 240});
    form.diagram->PaintTo(*screen.Canvas(), ptScreen);
    const TRasterImage pixels = screen.ToRaster();
    EXPECT_EQ(pixels.Pixel(80, 80) & 0xFFFFFF, 0xFFFFFFu);       // the white BMP
    EXPECT_EQ(pixels.Pixel(210 + 80, 80) & 0xFFFFFF, 0xFF0000u); // the red GIF
    EXPECT_GE(pixels.Pixel(420 + 40, 80) & 0xFF, 250u);          // the PNG's white half
    EXPECT_LE(pixels.Pixel(420 + 120, 80) & 0xFF, 5u);           // and its black half
}

// A FIFO chosen as a picture would block the window in open() until some
// program wrote to it; it is refused at once, like any unreadable file.
TEST(PanelPictures, AFifoIsRefusedWithoutWaitingForAWriter) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("photo.jpg").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TPageForm form;
    TDiagramBlock* panel = form.panel(0, 0, 320, 240);
    EXPECT_EQ(MessageOf([&] { LoadPanelPhotograph(*panel, fifo); }),
              "Impossible de lire la taille de l'image " + fifo);
    EXPECT_EQ(panel->Picture()->Graphic(), nullptr);
    int64_t w = -1, h = -1;
    EXPECT_FALSE(GetImageSize(fifo, w, h));
    EXPECT_THROW(ReadFileBytes(fifo), EFOpenError);
}

TEST(PanelPictures, SavedPageKeepsThePanelSettingsAndPictureBytes) {
    QTemporaryDir dir;
    const std::string photo = WriteJpegPhoto(dir, "photo.jpg", 300, 600);
    const std::string page = dir.filePath("page.pgo").toStdString();
    std::vector<uint8_t> bytes;
    {
        TPageForm form;
        TDiagramBlock* panel = form.panel(20, 30, 320, 240);
        LoadPanelPhotograph(*panel, photo);
        panel->SetOffsetX(-15);
        panel->SetOffsetY(40);
        panel->SetScale(250);
        panel->SetIsLocked(true);
        bytes = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes();
        form.diagram->SaveToFile(page);
    }
    TPageForm form;
    form.diagram->LoadFromFile(page);
    ASSERT_EQ(form.diagram->BlockCount(), 1);
    auto* panel = dynamic_cast<TDiagramBlock*>(form.diagram->GetBlock(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Tag(), 1);
    EXPECT_TRUE(panel->isLocked());
    EXPECT_EQ(panel->offsetX(), -15);
    EXPECT_EQ(panel->offsetY(), 40);
    EXPECT_EQ(panel->scale(), 250);
    EXPECT_EQ(panel->PictureMode(), pmScaled);
    EXPECT_EQ(panel->StringData(), photo);
    auto* jpeg = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->Bytes(), bytes);
    EXPECT_EQ(jpeg->Width(), 320);
    EXPECT_EQ(jpeg->Height(), 640);
}

// A GIF whose logical screen has no size has no size to show it at: as a
// panel's photograph it is refused as any picture of no size is, and the
// panel keeps its picture. A page holding one opens with it kept and drawn
// nowhere, saves its bytes as they came and opens again.
TEST(PanelPictures, AGifWithoutAScreenSizeIsRefusedAsPhotographAndKeptUndrawnInAPage) {
    QTemporaryDir dir;
    std::vector<uint32_t> palette(256, 0);
    palette[3] = 0x2080C0;
    const std::vector<uint8_t> indices(10 * 10, 3);
    const std::vector<uint8_t> sized = MakeGif(10, 10, indices, palette);
    const std::string good = writeFile(dir, "good.gif", sized);
    const auto paint = [](TPageForm& form) {
        TBitmap screen(320, 520);
        screen.Canvas()->Brush()->SetColor(clBlue);
        screen.Canvas()->FillRect(TRect{0, 0, 320, 520});
        form.diagram->PaintTo(*screen.Canvas(), ptScreen);
        return screen.ToRaster();
    };
    for (const auto& [screenWidth, screenHeight] : {std::pair{0, 0}, std::pair{0, 10}}) {
        SCOPED_TRACE(std::to_string(screenWidth) + " x " + std::to_string(screenHeight));
        std::vector<uint8_t> bytes = sized;
        bytes[6] = uint8_t(screenWidth);
        bytes[7] = 0;
        bytes[8] = uint8_t(screenHeight);
        bytes[9] = 0;
        const std::string gif = writeFile(dir, "screen.gif", bytes);

        TPageForm form;
        TDiagramBlock* panel = form.panel(0, 0, 320, 240);
        LoadPanelPhotograph(*panel, good);
        const std::vector<uint8_t> before =
            dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes();
        EXPECT_EQ(MessageOf([&] { LoadPanelPhotograph(*panel, gif); }),
                  "Fichier image incorrect : dimensions nulles");
        auto* thumbnail = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->Bytes(), before);

        // The same picture in a page: the page is written with a sized GIF,
        // shown filling its panel, then its screen is emptied in the file,
        // as a hand-made page would.
        const std::string page = dir.filePath("page.pgo").toStdString();
        TDiagramBlock* holder = form.panel(0, 300, 200, 200);
        holder->SetPictureMode(pmStretch);
        holder->Picture()->LoadFromFile(good);
        EXPECT_EQ(paint(form).Pixel(100, 400) & 0xFFFFFF, 0x2080C0u);
        form.diagram->SaveToFile(page);
        std::string text;
        {
            std::ifstream in(page, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        char screen[9];
        std::snprintf(screen, sizeof screen, "%02X00%02X00", screenWidth, screenHeight);
        const size_t at = text.find("4749463839610A000A00");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 12, 8, screen);
        std::ofstream(page, std::ios::binary) << text;

        TPageForm opened;
        ASSERT_NO_THROW(opened.diagram->LoadFromFile(page));
        ASSERT_EQ(opened.diagram->BlockCount(), 2);
        auto* kept = static_cast<TDiagramBlock*>(opened.diagram->GetBlock(1));
        auto* held = dynamic_cast<TGIFImage*>(kept->Picture()->Graphic());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->Width(), 0);
        EXPECT_EQ(held->Height(), 0);
        EXPECT_EQ(held->Bytes(), bytes);
        // Drawn nowhere: the page paints as it does with the panel empty.
        const TRasterImage shown = paint(opened);
        EXPECT_NE(shown.Pixel(100, 400) & 0xFFFFFF, 0x2080C0u);
        const std::string again = dir.filePath("again.pgo").toStdString();
        opened.diagram->SaveToFile(again);
        kept->Picture()->SetGraphic(static_cast<const TGraphic*>(nullptr));
        EXPECT_TRUE(paint(opened) == shown);

        std::string resaved;
        {
            std::ifstream in(again, std::ios::binary);
            resaved.assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(resaved, text);
        TPageForm reopened;
        ASSERT_NO_THROW(reopened.diagram->LoadFromFile(again));
        ASSERT_EQ(reopened.diagram->BlockCount(), 2);
        auto* last = dynamic_cast<TGIFImage*>(
            static_cast<TDiagramBlock*>(reopened.diagram->GetBlock(1))->Picture()->Graphic());
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->Bytes(), bytes);
    }
}

namespace {

// The page text with the binary property name's data replaced by data,
// laid out as the document writer lays it out: 32 bytes a line, indented
// two spaces past the property, the brace closing the last line.
std::string withData(const std::string& text, const std::string& name,
                     const std::vector<uint8_t>& data) {
    const std::string open = name + " = {\r\n";
    const size_t at = text.find(open);
    if (at == std::string::npos) return "";
    const size_t lineStart = text.rfind('\n', at) + 1;
    const std::string indent = std::string(at - lineStart, ' ') + "  ";
    const size_t close = text.find('}', at);
    std::string block;
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 32 == 0) block += (i ? "\r\n" : "") + indent;
        block += hex[data[i] >> 4];
        block += hex[data[i] & 15];
    }
    return text.substr(0, at + open.size()) + block + text.substr(close);
}

// A file as a graphic's "Data" that a byte count opens (BMP and JPEG).
std::vector<uint8_t> counted(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i)
        data.push_back(uint8_t(file.size() >> (8 * i)));
    data.insert(data.end(), file.begin(), file.end());
    return data;
}

// A picture's "Data": its graphic's class name, then the graphic's data.
std::vector<uint8_t> pictureData(const std::string& className, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out{uint8_t(className.size())};
    out.insert(out.end(), className.begin(), className.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void putBig16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b.at(at) = uint8_t(v >> 8);
    b.at(at + 1) = uint8_t(v);
}

void putBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    putBig16(b, at, v >> 16);
    putBig16(b, at + 2, v & 0xFFFF);
}

void putLittle32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = uint8_t(v >> (8 * i));
}

// A PNG's header giving another size, its check sum made right again.
std::vector<uint8_t> pngSized(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    putBig32(png, 29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

// A JPEG whose frame (baseline or progressive) gives another size.
std::vector<uint8_t> jpegSized(std::vector<uint8_t> jpeg, uint8_t frameMarker, int width,
                               int height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == frameMarker) {
            putBig16(jpeg, i + 5, uint32_t(height));
            putBig16(jpeg, i + 7, uint32_t(width));
            return jpeg;
        }
    return {};
}

// A BMP file of no pixels whose header gives this size, all else sound.
std::vector<uint8_t> bmpSized(const std::vector<uint8_t>& bmp, int width, int height) {
    std::vector<uint8_t> header(bmp.begin(), bmp.begin() + 54);
    putLittle32(header, 2, 54);
    putLittle32(header, 18, uint32_t(width));
    putLittle32(header, 22, uint32_t(height));
    putLittle32(header, 34, 0);
    return header;
}

} // namespace

// A picture whose header gives no size, in any format a page holds, is kept
// in the page: the page opens with it, draws nothing for it (as with no
// picture at all) and saves its bytes as they came. As a panel's
// photograph it is refused, the panel keeping its own. A picture refused
// for anything else, one past the pixels a picture may have, still refuses
// the page whole, in French, leaving the page open as it was.
TEST(PanelPictures, APictureOfNoSizeIsKeptUndrawnInAPageInEveryFormat) {
    QTemporaryDir dir;
    TRasterImage blue(16, 16);
    blue.Fill(0xFF2080C0);
    std::vector<uint8_t> bmp, png, jpeg;
    EncodeBmp(blue, 24, bmp);
    EncodePng(blue, png);
    EncodeJpeg(blue, 90, jpeg);
    std::vector<uint32_t> palette(256, 0);
    palette[3] = 0x2080C0;
    const std::vector<uint8_t> gif = MakeGif(16, 16, std::vector<uint8_t>(16 * 16, 3), palette);
    const std::vector<uint8_t> progressive = HugeProgressiveJpeg(16, 16);
    auto gifSized = [&](int width, int height) {
        std::vector<uint8_t> b = gif;
        b.at(6) = uint8_t(width);
        b.at(7) = 0;
        b.at(8) = uint8_t(height);
        b.at(9) = 0;
        return b;
    };
    enum THolder { inPicture, inBitmap };
    const struct Case {
        const char* name;
        const char* className;
        THolder holder;
        std::vector<uint8_t> sized;
        std::function<std::vector<uint8_t>(int, int)> resized;
    } cases[] = {
        {"picture.bmp", "TBitmap", inPicture, bmp,
         [&](int w, int h) { return bmpSized(bmp, w, h); }},
        {"bitmap.bmp", "TBitmap", inBitmap, bmp, [&](int w, int h) { return bmpSized(bmp, w, h); }},
        {"picture.png", "TPNGObject", inPicture, png,
         [&](int w, int h) { return pngSized(png, w, h); }},
        {"picture.gif", "TGIFImage", inPicture, gif, gifSized},
        {"baseline.jpg", "TJPEGImage", inPicture, jpeg,
         [&](int w, int h) { return jpegSized(jpeg, 0xC0, w, h); }},
        {"progressive.jpg", "TJPEGImage", inPicture, progressive,
         [&](int w, int h) { return jpegSized(progressive, 0xC2, w, h); }},
    };
    const auto paint = [](TPageForm& form) {
        TBitmap screen(320, 520);
        screen.Canvas()->Brush()->SetColor(clBlue);
        screen.Canvas()->FillRect(TRect{0, 0, 320, 520});
        form.diagram->PaintTo(*screen.Canvas(), ptScreen);
        return screen.ToRaster();
    };
    const auto textOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string good = WriteJpegPhoto(dir, "good.jpg", 64, 48);
    for (const Case& c : cases) {
        for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 16}}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + " x " +
                         std::to_string(height));
            const std::vector<uint8_t> bytes = c.resized(width, height);
            ASSERT_FALSE(bytes.empty());

            // As a panel's photograph: refused, the panel as it was.
            {
                TPageForm form;
                TDiagramBlock* panel = form.panel(0, 0, 320, 240);
                LoadPanelPhotograph(*panel, good);
                const std::vector<uint8_t> before =
                    dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes();
                const std::string file = writeFile(dir, c.name, bytes);
                EXPECT_EQ(MessageOf([&] { LoadPanelPhotograph(*panel, file); }),
                          "Fichier image incorrect : dimensions nulles");
                auto* thumbnail = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
                ASSERT_NE(thumbnail, nullptr);
                EXPECT_EQ(thumbnail->Bytes(), before);
                EXPECT_EQ(panel->StringData(), good);
            }

            // A page holding it: written with the sized picture, shown
            // filling its block, then the picture's data replaced in the
            // file, as a hand-made page would.
            TPageForm form;
            TDiagramBlock* holder = form.panel(0, 300, 200, 200);
            const std::string sized = writeFile(dir, c.name, c.sized);
            if (c.holder == inPicture)
                holder->Picture()->LoadFromFile(sized);
            else
                holder->Bitmap()->LoadFromFile(sized);
            const std::string page = dir.filePath("page.pgo").toStdString();
            form.diagram->SaveToFile(page);
            const TRasterImage shownSized = paint(form);
            const std::string property = c.holder == inPicture ? "Picture.Data" : "Bitmap.Data";
            const std::vector<uint8_t> data =
                c.className == std::string("TBitmap") || c.className == std::string("TJPEGImage")
                    ? counted(bytes)
                    : bytes;
            const std::string text =
                withData(textOf(page), property,
                         c.holder == inPicture ? pictureData(c.className, data) : data);
            ASSERT_FALSE(text.empty());
            std::ofstream(page, std::ios::binary) << text;

            TPageForm opened;
            ASSERT_NO_THROW(opened.diagram->LoadFromFile(page));
            ASSERT_EQ(opened.diagram->BlockCount(), 1);
            auto* kept = static_cast<TDiagramBlock*>(opened.diagram->GetBlock(0));
            TGraphic* graphic = c.holder == inPicture ? kept->Picture()->Graphic()
                                                      : static_cast<TGraphic*>(kept->Bitmap());
            ASSERT_NE(graphic, nullptr);
            EXPECT_EQ(graphic->ClassName(), std::string(c.className));
            EXPECT_EQ(graphic->Width(), 0);
            EXPECT_EQ(graphic->Height(), 0);
            const std::string again = dir.filePath("again.pgo").toStdString();
            opened.diagram->SaveToFile(again);
            EXPECT_EQ(textOf(again), text);

            // Drawn nowhere: the page paints as it does without the picture,
            // where the sized one showed.
            const TRasterImage shown = paint(opened);
            if (c.holder == inPicture)
                kept->Picture()->SetGraphic(static_cast<const TGraphic*>(nullptr));
            else
                kept->Bitmap()->SetSize(0, 0);
            const TRasterImage without = paint(opened);
            EXPECT_TRUE(shown == without);
            EXPECT_FALSE(shownSized == without);
            // Emptied, it is no longer saved.
            opened.diagram->SaveToFile(again);
            EXPECT_EQ(textOf(again).find(property), std::string::npos);
        }
    }

    // A PNG past the pixels a picture may have is refused, though only its
    // header is read: the page stays as it was.
    TPageForm form;
    TDiagramBlock* holder = form.panel(0, 300, 200, 200);
    holder->Picture()->LoadFromFile(writeFile(dir, "small.png", png));
    const std::string page = dir.filePath("page.pgo").toStdString();
    form.diagram->SaveToFile(page);
    const std::string text = withData(textOf(page), "Picture.Data",
                                      pictureData("TPNGObject", pngSized(png, 20000, 20000)));
    ASSERT_FALSE(text.empty());
    std::ofstream(page, std::ios::binary) << text;
    EXPECT_EQ(MessageOf([&] { form.diagram->LoadFromFile(page); }),
              "Image trop grande (20000 × 20000 pixels)");
    ASSERT_EQ(form.diagram->BlockCount(), 1);
    EXPECT_EQ(form.diagram->GetBlock(0), holder);
    auto* kept = dynamic_cast<TPNGObject*>(holder->Picture()->Graphic());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Bytes(), png);
}

// A progressive JPEG holds all its coefficients while it is read, however
// small it is shown. One whose coefficients pass the decoder's bound is
// refused from its header, in French and naming its size, and the panel
// stays as it was; a 50-megapixel photograph sampled as cameras write it
// is placed, read reduced.
TEST(PanelPictures, ProgressivePhotographsAreBoundedByTheirCoefficients) {
    QTemporaryDir dir;
    const std::string good = WriteJpegPhoto(dir, "good.jpg", 64, 48);
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* refusal; // "" when the photograph is placed
    } cases[] = {
        {"12000.jpg", HugeProgressiveJpeg(12000, 12000),
         "Image JPEG progressive trop grande (12000 × 12000 pixels) : sa lecture demanderait "
         "824 Mo de mémoire, au plus 160 Mo"},
        {"8000.jpg", HugeProgressiveJpeg(8000, 8000),
         "Image JPEG progressive trop grande (8000 × 8000 pixels) : sa lecture demanderait 367 "
         "Mo de mémoire, au plus 160 Mo"},
        {"50mp.jpg", HugeProgressiveJpeg(8688, 5792, 3, true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 900000u);
        const std::string file = writeFile(dir, c.name, c.bytes);
        TPageForm form;
        TDiagramBlock* panel = form.panel(0, 0, 320, 240);
        LoadPanelPhotograph(*panel, good);
        const std::vector<uint8_t> before =
            dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic())->Bytes();
        std::string message;
        const int64_t rise = PeakRiseInOwnProcess(
            [&] { message = MessageOf([&] { LoadPanelPhotograph(*panel, file); }); });
        ASSERT_GE(rise, 0);
        auto* jpeg = dynamic_cast<TJPEGImage*>(panel->Picture()->Graphic());
        ASSERT_NE(jpeg, nullptr);
        if (*c.refusal) {
            EXPECT_EQ(message, c.refusal);
            EXPECT_EQ(jpeg->Bytes(), before);
            EXPECT_EQ(panel->StringData(), good);
            EXPECT_LT(rise, 16 << 20);
        } else {
            EXPECT_EQ(message, "(no exception)");
            EXPECT_EQ(jpeg->Width(), 360); // 8688 × 5792 covering 320 by 240
            EXPECT_EQ(jpeg->Height(), 240);
            EXPECT_NEAR(int(jpeg->Pixels().Pixel(180, 120) & 0xFF), 200, 2);
            // Its coefficients (144 MB) and little more.
            EXPECT_LT(rise, 200 << 20);
        }
    }
}

// Progressive JPEGs a page holds, each of a few hundred kilobytes: one past
// the bound, one of 50 megapixels within it, and one whose thousands of
// empty scans would keep the decoder busy for seconds. The page opens,
// paints and saves within 300 MB; what can be shown is, reduced; every
// picture keeps its file's bytes.
TEST(PanelPictures, ProgressivePicturesInAPageStayWithinTheirBounds) {
    QTemporaryDir dir;
    const std::vector<uint8_t> files[] = {
        HugeProgressiveJpeg(12000, 12000),
        HugeProgressiveJpeg(8688, 5792, 3, true),
        HugeProgressiveJpeg(8688, 5792, 3, true, 2000),
    };
    const std::string page = dir.filePath("page.pgo").toStdString();
    {
        TPageForm form;
        int left = 0;
        for (const std::vector<uint8_t>& bytes : files) {
            TDiagramBlock* panel = form.panel(left, 0, 200, 200);
            panel->SetPictureMode(pmScaled);
            auto jpeg = std::make_unique<TJPEGImage>();
            jpeg->SetBytes(bytes);
            panel->Picture()->SetGraphic(std::move(jpeg));
            left += 210;
        }
        form.diagram->SaveToFile(page);
    }
    const std::string again = dir.filePath("again.pgo").toStdString();
    TRasterImage pixels;
    const int64_t rise = PeakRiseInOwnProcess([&] {
        TPageForm form;
        form.diagram->LoadFromFile(page);
        TBitmap screen(640, 240);
        screen.Canvas()->Brush()->SetColor(clBlue);
        screen.Canvas()->FillRect(TRect{0, 0, 640, 240});
        form.diagram->PaintTo(*screen.Canvas(), ptScreen);
        pixels = screen.ToRaster();
        form.diagram->SaveToFile(again);
    });
    ASSERT_GE(rise, 0);
    EXPECT_LT(rise, 300 << 20);
    EXPECT_NE(pixels.Pixel(100, 100) & 0xFFFFFF, 0xC8C8C8u);       // refused: not drawn
    EXPECT_EQ(pixels.Pixel(210 + 100, 100) & 0xFFFFFF, 0xC8C8C8u); // grey 200
    EXPECT_NE(pixels.Pixel(420 + 100, 100) & 0xFFFFFF, 0xC8C8C8u);

    TPageForm form;
    form.diagram->LoadFromFile(again);
    ASSERT_EQ(form.diagram->BlockCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* jpeg = dynamic_cast<TJPEGImage*>(
            static_cast<TDiagramBlock*>(form.diagram->GetBlock(i))->Picture()->Graphic());
        ASSERT_NE(jpeg, nullptr);
        EXPECT_EQ(jpeg->Bytes(), files[i]);
    }
}
