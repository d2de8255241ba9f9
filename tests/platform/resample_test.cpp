// Lanczos resampling and panel thumbnails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "TestSupport.h"
#include "platform/Codecs.h"
#include "platform/Resamplers.h"
#include "platform/Thumbnails.h"

namespace {

// Luma with weights 299, 587 and 114 per thousand, rounded by adding 500 before the division:
// white gives (255000 + 500) / 1000 = 255, and 0x4080C0 gives (19136 + 75136 + 21888 + 500) / 1000
// = 116.
int grey(uint32_t p) {
    return (int((p >> 16) & 0xFF) * 299 + int((p >> 8) & 0xFF) * 587 + int(p & 0xFF) * 114 + 500) /
           1000;
}

// Mean of the absolute grey differences over a's pixels; b is read at the same coordinates, so it
// must be at least as large as a.
double meanGreyDifference(const TRasterImage& a, const TRasterImage& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            sum += std::abs(grey(a.Pixel(x, y)) - grey(b.Pixel(x, y)));
    return sum / (double(a.Width()) * a.Height());
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST(Lanczos, KernelIsOneAtZeroAndZeroAtWholeNumbersAndPastTheRadius) {
    // In the loop, 3.5 and -7 lie past the radius of 3, and the others fall on whole numbers.
    EXPECT_DOUBLE_EQ(LanczosKernel3(0), 1.0);
    for (double x : {1.0, 2.0, -2.0, 3.0, 3.5, -7.0})
        EXPECT_NEAR(LanczosKernel3(x), 0.0, 1e-12);
    EXPECT_NEAR(LanczosKernel3(0.5), LanczosKernel3(-0.5), 1e-15);
    EXPECT_LT(LanczosKernel3(1.5), 0.0); // the negative lobe
}

TEST(Lanczos, SameSizeIsTheIdentityAndFlatStaysFlat) {
    TRasterImage src(17, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            src.SetPixel(x, y, 0xFF000000u | uint32_t(x * 15 + y * 7) * 0x010101u);
    TRasterImage same(17, 9);
    ResampleLanczos(src, same);
    EXPECT_EQ(same, src);

    TRasterImage flat(40, 30);
    flat.Fill(0xFF4080C0);
    // Shrinking, enlarging, going down to one pixel and changing the height alone: a flat colour
    // must come out unchanged, which holds only if each output pixel's weights sum to one.
    for (auto [w, h] : {std::pair{13, 7}, {97, 61}, {1, 1}, {40, 3}}) {
        TRasterImage out(w, h);
        ResampleLanczos(flat, out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out.Pixel(x, y), 0xFF4080C0u) << w << "x" << h;
    }
}

// A one-pixel checkerboard reduced 4 times averages to mid-grey: the widened
// kernel leaves no alias pattern.
TEST(Lanczos, ReducingACheckerboardGivesEvenGrey) {
    TRasterImage board(200, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            board.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    // The board shrinks by a factor of 4 on both axes; black and white average to 127.5, so every
    // pixel must land within 2 of 128.
    TRasterImage small(50, 30);
    ResampleLanczos(board, small);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            EXPECT_NEAR(grey(small.Pixel(x, y)), 128, 2) << x << "," << y;
}

// The reduced JPEG decode stays within a grey level of a full-resolution
// filter on a real photograph.
TEST(Thumbnail, ReducedDecodeMatchesFullResolution) {
    std::vector<uint8_t> file =
        readFile(std::string(GRIMASKA_SOURCE_DIR) + "/resources/tolmek.jpg");
    TRasterImage photo;
    DecodeJpeg(file.data(), file.size(), photo);
    // Enlarged four times so the reduced decode has something to skip.
    TRasterImage big(photo.Width() * 4, photo.Height() * 4);
    ResampleLanczos(photo, big);
    std::vector<uint8_t> jpeg;
    EncodeJpeg(big, 90, jpeg);

    TRasterImage reduced, full;
    // The call with true fills full, the reference that the reduced result must stay within one
    // grey level of, on average.
    ResamplePhotograph(jpeg.data(), jpeg.size(), 300, 200, reduced);
    ResamplePhotograph(jpeg.data(), jpeg.size(), 300, 200, full, true);
    ASSERT_EQ(reduced.Width(), 300);
    ASSERT_EQ(reduced.Height(), 200);
    EXPECT_LT(meanGreyDifference(reduced, full), 1.0);

    TRasterImage decoded;
    DecodeJpegAtLeast(jpeg.data(), jpeg.size(), 500, 300, decoded);
    EXPECT_EQ(decoded.Width(), 512); // a quarter of 2048 by 2048
    EXPECT_EQ(decoded.Height(), 512);
    // 2048 × 2/8 = 512 falls short of 513 wide, so the next scale, 2048 × 3/8 = 768, is taken.
    DecodeJpegAtLeast(jpeg.data(), jpeg.size(), 513, 10, decoded);
    EXPECT_EQ(decoded.Width(), 768);
}

TEST(Thumbnail, EncodedInMemoryAtTheAskedSize) {
    TRasterImage photo(640, 480);
    photo.Fill(0xFF808080);
    std::vector<uint8_t> png;
    EncodePng(photo, png);
    // 33 by 21 from a 640 by 480 PNG; the result must start with the JPEG start-of-image marker FF
    // D8.
    std::vector<uint8_t> jpeg = MakeJpegThumbnail(png.data(), png.size(), 33, 21);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    int w = 0, h = 0;
    ProbeJpegSize(jpeg.data(), jpeg.size(), w, h);
    EXPECT_EQ(w, 33);
    EXPECT_EQ(h, 21);

    EXPECT_EQ(MessageOf([&] { MakeJpegThumbnail(png.data(), png.size(), 0, 21); }),
              "Taille de vignette incorrecte (0 × 21 pixels)");
    EXPECT_EQ(MessageOf([&] { MakeJpegThumbnail(png.data(), png.size(), 480000, 240); }),
              "Vignette trop grande (480000 × 240 pixels)");
    // Undecodable input must throw, whatever the message.
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_NE(MessageOf([&] { MakeJpegThumbnail(garbage, sizeof garbage, 10, 10); }),
              "(no exception)");
}
