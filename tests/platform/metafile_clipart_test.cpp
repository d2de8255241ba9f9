// The clip art of the bubble galleries as shipped in resources/: every file
// loads, is framed 3:2, plays, leaves the background alone and has a white
// body inside a black line; an independent reader takes each one.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/QtBridge.h"
#include "platform/Streams.h"

namespace {

std::vector<std::string> clipArt() {
    std::vector<std::string> files;
    // Each gallery folder with its file count: 10 + 4 + 6 + 5 + 11 gives 36 files, named
    // bulle1.emf up to bulleN.emf in each folder.
    const std::pair<const char*, int> galleries[] = {
        {"bparlees", 10}, {"blegendes", 4}, {"bpensees", 6}, {"bactions", 5}, {"bsons", 11}};
    for (const auto& [folder, count] : galleries)
        for (int i = 1; i <= count; ++i)
            files.push_back(std::string(folder) + "/bulle" + std::to_string(i) + ".emf");
    return files;
}

std::string pathOf(const std::string& file) {
    // Paths are resolved under the resources folder of GRIMASKA_SOURCE_DIR, which must expand to a
    // string.
    return std::string(GRIMASKA_SOURCE_DIR) + "/resources/" + file;
}

TEST(ClipArt, EveryPictureLoadsFramedThreeByTwoAndPlays) {
    const TColor backdrop = RGB(12, 200, 34);
    for (const std::string& file : clipArt()) {
        SCOPED_TRACE(file);
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromFile(pathOf(file)));
        EXPECT_TRUE(m.Enhanced());
        EXPECT_GT(m.Width(), 0);
        // The 3:2 check stays in integers: a 300 x 200 frame gives 600 on both sides, with no
        // rounding from a division.
        EXPECT_EQ(m.Width() * 2, m.Height() * 3);

        // The block a bubble is dropped into: 240 x 160.
        TBitmap bmp(240, 160);
        // The unusual backdrop colour makes pixels the picture left alone recognisable by an exact
        // match.
        bmp.Canvas()->Brush()->SetColor(backdrop);
        bmp.Canvas()->FillRect({0, 0, 240, 160});
        ASSERT_NO_THROW(m.Draw(*bmp.Canvas(), {0, 0, 240, 160}));
        const QImage& img = TCanvasAccess::Image(bmp);
        int white = 0, black = 0, untouched = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                white += c == qRgb(255, 255, 255);
                // Black is counted loosely, with each channel below 40, so dark antialiased edges
                // count too; white and untouched need exact values.
                black += qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
                untouched += c == qRgb(12, 200, 34);
            }
        const int all = 240 * 160;
        // rfind with a start position of 0 tests whether the name begins with bsons.
        const bool sound = file.rfind("bsons", 0) == 0; // letters cover much of the body
        // Out of 240 x 160 = 38400 pixels, more than 9600 must be white (3840 for the sound
        // bubbles), more than 384 black and more than 1920 untouched.
        EXPECT_GT(white, sound ? all / 10 : all / 4) << "an opaque white body";
        EXPECT_GT(black, all / 100) << "a firm black line";
        EXPECT_GT(untouched, all / 20) << "the photograph shows around it";
        EXPECT_EQ(img.pixel(0, 0), qRgb(12, 200, 34)) << "corner left unpainted";
        if (!sound) {
            EXPECT_EQ(img.pixel(120, 80), qRgb(255, 255, 255)) << "room for text in the middle";
        }
    }
}

TEST(ClipArt, DocumentDataKeepsTheFileAsIs) {
    for (const std::string& file : clipArt()) {
        TMetafile m;
        m.LoadFromFile(pathOf(file));
        TMemoryStream s;
        // Writing to a stream and reading back must give the file's bytes unchanged.
        m.WriteData(s);
        s.SetPosition(0);
        TMetafile back;
        back.ReadData(s);
        EXPECT_EQ(back.Bytes(), ReadFileBytes(pathOf(file))) << file;
    }
}

TEST(ClipArt, IndependentReaderTakesEveryFile) {
    const QString tool = "/usr/bin/emf2svg-conv";
    // The test is skipped, not failed, on machines without the converter.
    if (!QFile::exists(tool)) GTEST_SKIP() << "emf2svg is not installed";
    QTemporaryDir dir;
    for (const std::string& file : clipArt()) {
        const QString svg = dir.filePath("out.svg");
        // Deleting the previous output first means a run that writes nothing cannot pass on the
        // last file's SVG.
        QFile::remove(svg);
        QProcess p;
        p.start(tool, {"-i", QString::fromStdString(pathOf(file)), "-o", svg});
        // Each conversion gets up to 60 seconds before the test fails for that file.
        ASSERT_TRUE(p.waitForFinished(60000)) << file;
        EXPECT_EQ(p.exitCode(), 0) << file;
        EXPECT_TRUE(p.readAllStandardError().trimmed().isEmpty()) << file;
        QFile out(svg);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << file;
        const QByteArray text = out.readAll();
        EXPECT_TRUE(text.contains("<path")) << file;
        // The converter must find a path and a white fill, matching the white body checked by
        // pixels above.
        EXPECT_TRUE(text.contains("fill=\"#FFFFFF\"")) << file;
    }
}

} // namespace
