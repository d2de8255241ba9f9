/*
 * Checks the 16.16 fixed-point rules and the vector map built on them: sizing and clearing, safe
 * and interpolated lookups, and the mesh file the map saves and loads. MeshBytes builds mesh files
 * by hand: a 16-byte header, then width and height as little-endian int32. Then come the X and Y
 * of each cell as little-endian floats, and an 8-byte zero tail. Saving can so be compared byte
 * for byte, and the reader fed lenient or broken input. A failed load leaves the map as it was, a
 * successful save rewrites the map with the values the file holds, and the bulk conversions must
 * equal their scalar forms.
 */
#include "WarpFixtures.h"
#include "platform/SysUtils.h"
#include "warper/VectorMaps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Header of a mesh file of w x h followed by the given float components.
std::vector<uint8_t> MeshBytes(int32_t w, int32_t h, const std::vector<float>& components,
                               bool tail = true) {
    std::vector<uint8_t> b = {0, 0, 0, 2, 'y', 'f', 'q', 'L', 'h', 's', 'e', 'M', 2, 0, 0, 0};
    // Each dimension is written least significant byte first.
    for (int32_t v : {w, h})
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    for (float f : components) {
        uint32_t u = std::bit_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(u >> (8 * i)));
    }
    // With tail false the 8 zero bytes are left off, which the reader accepts.
    if (tail) b.insert(b.end(), 8, 0);
    return b;
}

} // namespace

TEST(FixedPoint, ConversionsRoundAsTheirRulesSay) {
    struct {
        float in;
        TFixed out;
    } toFixed[] = {{0.5f, 32768},
                   {-1.5f, -98304},
                   {1.0f / 131072.0f, 0}, // exactly half a step: to the even 0
                   {3.0f / 131072.0f, 2}, // 1.5 steps: to the even 2
                   {-3.0f / 131072.0f, -2},
                   {32767.99f, 2147483008},
                   {32768.0f, std::numeric_limits<int32_t>::min()}, // low 32 bits of 2^31
                   {std::numeric_limits<float>::infinity(), 0},
                   {std::nanf(""), 0}};
    // Half steps round to even, so 1/131072 gives 0 and 3/131072 gives 2. 32768 pixels is 2^31 and
    // keeps only its low 32 bits, which is INT_MIN. Infinity and NaN give 0.
    for (const auto& c : toFixed)
        EXPECT_EQ(FloatToFixed(c.in), c.out) << c.in;

    // The product is shifted right by 16: 3 pixels times 0.5 gives 98304, which is 1.5 pixels.
    EXPECT_EQ(FixedMultiply(3 * 65536, 32768), 98304);
    EXPECT_EQ(FixedMultiply(-1, 1), -1) << "the shift rounds towards minus infinity";
    EXPECT_EQ(FixedMultiply(0x40000000, 0x40000000), 0) << "low 32 bits of 2^44";
    // These results match adding 0x7FFF and then shifting right by 16. 32768 + 32767 = 65535 gives
    // 0, 32769 reaches 65536 and gives 1, and -32768 gives -1 and so -1.
    EXPECT_EQ(FixedToInteger(32768), 0) << "an exact half goes down";
    EXPECT_EQ(FixedToInteger(32769), 1);
    EXPECT_EQ(FixedToInteger(-32768), -1);
    EXPECT_EQ(FixedToInteger(-32767), 0);
    EXPECT_EQ(FixedToInteger(std::numeric_limits<int32_t>::max()), -32768) << "the sum wraps";
    // The third argument weighs the two ends out of 65536, so 32768 lands half way between 0 and
    // 65536.
    EXPECT_EQ(CombineFixed(0, 65536, 32768), 32768);
    EXPECT_EQ(CombineFixed(-0x7FFFFFFF, 0x7FFFFFFF, 0x8000), 0) << "no overflow of b - a";
    // Addition wraps instead of saturating.
    EXPECT_EQ(FixedAdd(0x7FFFFFFF, 1), std::numeric_limits<int32_t>::min());
}

TEST(VectorMap, SizeChangesZeroTheVectorsAndTheSameSizeKeepsThem) {
    TVectorMap map;
    EXPECT_TRUE(map.Empty());
    int resizes = 0;
    map.OnResize = [&](TObject*) { ++resizes; };
    // OnResize fires only when the size really changes, and setting 3 × 2 again keeps the stored
    // vector.
    map.SetSize(3, 2);
    map.SetVectorAt(2, 1, {5, 6});
    map.SetSize(3, 2);
    EXPECT_EQ(map.VectorAt(2, 1), (TFixedPoint{5, 6}));
    EXPECT_EQ(resizes, 1);
    // A new shape with the same 6 cells still zeroes the vectors.
    map.SetSize(2, 3);
    EXPECT_EQ(map.VectorAt(1, 2), (TFixedPoint{0, 0}));
    EXPECT_EQ(resizes, 2);
    // A negative width gives an empty map of width 0.
    map.SetSize(-4, 2);
    EXPECT_EQ(map.Width(), 0);
    EXPECT_TRUE(map.Empty());
    map.SetSize(2, 2);
    map.SetVectorAt(0, 0, {1, 1});
    // Clear zeroes the vectors and keeps the size.
    map.Clear();
    EXPECT_EQ(map.VectorAt(0, 0), (TFixedPoint{0, 0}));
    EXPECT_EQ(map.Width(), 2);
}

TEST(VectorMap, AnImpossibleAllocationRaisesAndLeavesAnEmptyMap) {
    TVectorMap map;
    map.SetSize(4, 4);
    // The request raises, and the earlier 4 × 4 cells are not kept.
    EXPECT_EQ(MessageOf([&] { map.SetSize(2000000000, 2000000000); }), "Can't allocate VectorMap!");
    EXPECT_EQ(map.Width(), 0);
    EXPECT_EQ(map.Height(), 0);
    EXPECT_TRUE(map.Empty());
}

TEST(VectorMap, LookupsOutsideAndBetweenCells) {
    TVectorMap map;
    map.SetSize(3, 2);
    map.SetVectorAt(0, 0, {65536, -65536});
    map.SetVectorAt(1, 0, {3 * 65536, 0});
    map.SetVectorAt(2, 1, {7 * 65536, 9 * 65536});
    // Cells outside the map read as zero.
    EXPECT_EQ(map.SafeVectorAt(-1, 0), (TFixedPoint{0, 0}));
    EXPECT_EQ(map.SafeVectorAt(3, 0), (TFixedPoint{0, 0}));
    EXPECT_EQ(map.SafeVectorAt(2, 1), (TFixedPoint{7 * 65536, 9 * 65536}));
    // Half a pixel left of cell 0: half of cell 0's vector.
    EXPECT_EQ(map.SafeInterpolatedVectorAt(-32768, 0), (TFixedPoint{32768, -32768}));
    // Half a pixel right of cell 0 lies between {1, -1} and cell 1's {3, 0}, giving {2, -0.5}
    // pixels.
    EXPECT_EQ(map.SafeInterpolatedVectorAt(32768, 0), (TFixedPoint{2 * 65536, -32768}));
    // The bottom-right cell plus any fraction repeats that cell; beyond is zero.
    EXPECT_EQ(map.InterpolatedVectorAt(2 * 65536 + 40000, 65536 + 12345),
              (TFixedPoint{7 * 65536, 9 * 65536}));
    EXPECT_EQ(map.InterpolatedVectorAt(3 * 65536, 0), (TFixedPoint{0, 0}));
    // Fixed x -1 floors into cell -1, which reads as zero.
    EXPECT_EQ(map.InterpolatedVectorAt(-1, 0), (TFixedPoint{0, 0}));
    EXPECT_EQ(map.InterpolatedVectorAt(32768, 0), (TFixedPoint{2 * 65536, -32768}));
    // FloatVectorAt takes and returns pixels rather than 16.16 values.
    EXPECT_EQ(map.FloatVectorAt(0.5f, 0.0f), (TFloatPoint{2.0f, -0.5f}));
}

TEST(VectorMap, SafeInterpolationMatchesFourSafeReadsEverywhere) {
    TVectorMap map;
    map.SetSize(7, 5);
    FillRandom(map, 11, 300);
    std::mt19937 rng(5);
    // Coordinates from 3 pixels before the 7 × 5 map to 9 pixels reach past every edge.
    std::uniform_int_distribution<int32_t> coord(-3 * 65536, 9 * 65536);
    for (int k = 0; k < 20000; ++k) {
        TFixed x = coord(rng), y = coord(rng);
        // The arithmetic shift floors, so fixed -1 is cell -1 with fraction 0xFFFF. The reference
        // mixes the four surrounding safe reads by the low 16 bits, first along each row, then
        // between the rows.
        int32_t ix = x >> 16, iy = y >> 16;
        uint32_t fx = uint32_t(x) & 0xFFFF, fy = uint32_t(y) & 0xFFFF;
        TFixedPoint top =
            CombineFixedPoints(map.SafeVectorAt(ix, iy), map.SafeVectorAt(ix + 1, iy), fx);
        TFixedPoint bottom =
            CombineFixedPoints(map.SafeVectorAt(ix, iy + 1), map.SafeVectorAt(ix + 1, iy + 1), fx);
        ASSERT_EQ(map.SafeInterpolatedVectorAt(x, y), CombineFixedPoints(top, bottom, fy))
            << x << "," << y;
    }
}

TEST(MeshFile, TwoByOneMapIsWrittenByteExactAndReadsBack) {
    auto dir = TempFolder("mesh_exact");
    TVectorMap map;
    map.SetSize(2, 1);
    // Cell (0, 0) holds {1.5, -2} and cell (1, 0) stays zero. The file lists X then Y for each
    // cell.
    map.SetVectorAt(0, 0, {FloatToFixed(1.5f), FloatToFixed(-2.0f)});
    map.SaveToFile((dir / "a.msh").string());
    EXPECT_EQ(ReadBytes(dir / "a.msh"), MeshBytes(2, 1, {1.5f, -2.0f, 0.0f, 0.0f}));
    // 16 header bytes, 8 for the size, 16 for four floats and the 8-byte tail make 48.
    EXPECT_EQ(fs::file_size(dir / "a.msh"), 48u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no leftover of the write";

    TVectorMap back;
    back.LoadFromFile((dir / "a.msh").string());
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 1);
    EXPECT_EQ(Snapshot(back), Snapshot(map));

    TVectorMap empty;
    empty.SaveToFile((dir / "e.msh").string());
    // An empty map writes header, size and tail only, 16 + 8 + 8 = 32 bytes, and loading that file
    // empties the map.
    EXPECT_EQ(fs::file_size(dir / "e.msh"), 32u);
    back.LoadFromFile((dir / "e.msh").string());
    EXPECT_EQ(back.Width(), 0);
    EXPECT_TRUE(back.Empty());
}

TEST(MeshFile, ReaderAcceptsWhatTheFormatLeavesOpen) {
    auto dir = TempFolder("mesh_lenient");
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no tail", MeshBytes(1, 1, {0.25f, 3.0f}, false)},
        {"upper-case tag",
         [] {
             auto b = MeshBytes(1, 1, {0.25f, 3.0f});
             // The 8 tag bytes at offset 4 are compared without regard to letter case.
             std::memcpy(b.data() + 4, "YFQLHSEM", 8);
             return b;
         }()},
        {"any values at offsets 0 and 12",
         [] {
             auto b = MeshBytes(1, 1, {0.25f, 3.0f});
             // The reader does not check the bytes at offsets 0 and 12.
             b[0] = 0x77;
             b[12] = 0x99;
             return b;
         }()},
        {"extra bytes after the tail",
         [] {
             auto b = MeshBytes(1, 1, {0.25f, 3.0f});
             b.insert(b.end(), 5, 0xEE);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "m.msh", c.bytes);
        TVectorMap map;
        map.LoadFromFile((dir / "m.msh").string());
        ASSERT_EQ(map.Width(), 1) << c.what;
        // 0.25 pixels is 16384 and 3 pixels is 196608 in 16.16.
        EXPECT_EQ(map.VectorAt(0, 0), (TFixedPoint{16384, 3 * 65536})) << c.what;
    }
}

TEST(MeshFile, SameSizeLoadOverwritesWithoutResizingAnotherSizeResizes) {
    auto dir = TempFolder("mesh_resize");
    WriteBytes(dir / "m.msh", MeshBytes(2, 1, {1, 2, 3, 4}));
    TVectorMap map;
    map.SetSize(2, 1);
    int resizes = 0;
    map.OnResize = [&](TObject*) { ++resizes; };
    map.LoadFromFile((dir / "m.msh").string());
    // A file of the map's own size is read in place and raises no OnResize.
    EXPECT_EQ(resizes, 0);
    EXPECT_EQ(map.VectorAt(1, 0), (TFixedPoint{3 * 65536, 4 * 65536}));
    map.SetSize(5, 5);
    map.LoadFromFile((dir / "m.msh").string());
    // SetSize(5, 5) fires once, and loading back to 2 × 1 fires again.
    EXPECT_EQ(resizes, 2);
    EXPECT_EQ(map.Width(), 2);
}

TEST(MeshFile, BrokenFilesRaiseAndLeaveTheMapAsItWas) {
    auto dir = TempFolder("mesh_broken");
    const float inf = std::numeric_limits<float>::infinity();
    auto huge = MeshBytes(0, 0, {}, false);
    // Width and height are set to 0x7FFFFFFF each at offsets 16 to 23, with no vectors behind
    // them. This must give the same short-file message as the cut-off cases.
    huge[16] = huge[17] = huge[18] = 0xFF, huge[19] = 0x7F; // 2^31 - 1 columns
    huge[20] = huge[21] = huge[22] = 0xFF, huge[23] = 0x7F;
    // Each case pairs the bytes with a fragment of the expected message. 32768 and -32768 pixels
    // are rejected like NaN and infinity.
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"wrong tag",
         [] {
             auto b = MeshBytes(1, 1, {0, 0});
             b[5] = 'x';
             return b;
         }(),
         "Bad format - Photoshop .msh expected!"},
        {"shorter than the header", {0, 0, 0, 2, 'y', 'f', 'q'}, "tronqué"},
        {"vectors cut short",
         [] {
             auto b = MeshBytes(2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, false);
             b.resize(b.size() - 1);
             return b;
         }(),
         "tronqué"},
        {"dimensions beyond the file", huge, "tronqué"},
        {"negative width", MeshBytes(-1, 1, {0, 0}), "Bad format - Photoshop .msh expected!"},
        {"not a number", MeshBytes(1, 1, {std::nanf(""), 0}),
         "Bad format - Photoshop .msh expected!"},
        {"infinite", MeshBytes(1, 1, {0, -inf}), "Bad format - Photoshop .msh expected!"},
        {"32768 pixels", MeshBytes(1, 1, {0, 32768.0f}), "Bad format - Photoshop .msh expected!"},
        {"-32768 pixels", MeshBytes(1, 1, {-32768.0f, 0}), "Bad format - Photoshop .msh expected!"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "bad.msh", c.bytes);
        TVectorMap map;
        // The map is filled first, so the snapshot proves that a failed load leaves both size and
        // vectors untouched.
        map.SetSize(3, 3);
        FillRandom(map, 3, 50);
        auto before = Snapshot(map);
        std::string message = MessageOf([&] { map.LoadFromFile((dir / "bad.msh").string()); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(map.Width(), 3) << c.what;
        EXPECT_EQ(map.Height(), 3) << c.what;
        EXPECT_EQ(Snapshot(map), before) << c.what;
    }
    TVectorMap map;
    // A missing file has its own message, and a folder raises EInOutError.
    EXPECT_EQ(MessageOf([&] { map.LoadFromFile((dir / "absent.msh").string()); }),
              "File not found!");
    EXPECT_THROW(map.LoadFromFile(dir.string()), EInOutError) << "a folder is no mesh";
}

TEST(MeshFile, SavingQuantisesThroughFloatsOnlyOnceWritten) {
    auto dir = TempFolder("mesh_save");
    TVectorMap map;
    map.SetSize(2, 2);
    // 255 × 65536 + 12345 = 16724025 is below 2^24 and fits a float exactly. 300 × 65536 + 1 =
    // 19660801 is above it and loses its low bit, and the negative value loses low bits too.
    const TFixed small = 255 * 65536 + 12345, large = 300 * 65536 + 1,
                 negative = -(5000 * 65536 + 3);
    map.SetVectorAt(0, 0, {small, large});
    map.SetVectorAt(1, 1, {negative, 7});

    // A failed write (no such folder) raises and changes nothing.
    EXPECT_THROW(map.SaveToFile((dir / "missing" / "m.msh").string()), EInOutError);
    // After the failed save, even the values it would have quantised are unchanged.
    EXPECT_EQ(map.VectorAt(0, 0).Y, large);
    EXPECT_EQ(map.VectorAt(1, 1).X, negative);

    // An existing older snapshot survives a failed write of another.
    map.SaveToFile((dir / "m.msh").string());
    // A successful save replaces each vector in the map with FloatToFixed(FixedToFloat(v)), which
    // is what the file now holds.
    auto written = ReadBytes(dir / "m.msh");
    EXPECT_EQ(map.VectorAt(0, 0).X, small) << "below 256 pixels the round trip is exact";
    EXPECT_EQ(map.VectorAt(0, 0).Y, FloatToFixed(FixedToFloat(large)));
    EXPECT_NE(map.VectorAt(0, 0).Y, large);
    EXPECT_EQ(map.VectorAt(1, 1).X, FloatToFixed(FixedToFloat(negative)));

    TVectorMap back;
    back.LoadFromFile((dir / "m.msh").string());
    EXPECT_EQ(Snapshot(back), Snapshot(map)) << "the map holds what the file holds";
}

TEST(MeshFile, FailedReplacementKeepsTheOlderFile) {
    auto dir = TempFolder("mesh_keep");
    TVectorMap map;
    map.SetSize(1, 1);
    map.SaveToFile((dir / "m.msh").string());
    auto before = ReadBytes(dir / "m.msh");
    // A folder where the file should go cannot be replaced by a file.
    fs::create_directory(dir / "d.msh");
    // Saving onto a folder's name raises and leaves the folder in place.
    EXPECT_THROW(map.SaveToFile((dir / "d.msh").string()), EInOutError);
    EXPECT_TRUE(fs::is_directory(dir / "d.msh"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
        << "no partial file left behind";
    // The file saved earlier keeps its bytes.
    EXPECT_EQ(ReadBytes(dir / "m.msh"), before);
}

TEST(MeshFile, BulkConversionsEqualTheirScalarRules) {
    std::mt19937 rng(17);
    // 4099 = 4096 + 3 leaves 3 elements beyond any power-of-two block, so elements past full
    // blocks are checked too.
    std::vector<int32_t> fixed(4099);
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    for (auto& v : fixed)
        v = any(rng);
    // The int32 extremes are forced in at the front.
    fixed[0] = std::numeric_limits<int32_t>::max();
    fixed[1] = std::numeric_limits<int32_t>::min();
    std::vector<uint32_t> words(fixed.size());
    // MeshFixedToFloats writes float bit patterns. MeshQuantise rewrites fixed values in place
    // with their float round trip.
    MeshFixedToFloats(fixed.data(), words.data(), fixed.size());
    std::vector<int32_t> quantised = fixed;
    MeshQuantise(quantised.data(), quantised.size());
    for (size_t i = 0; i < fixed.size(); ++i) {
        ASSERT_EQ(words[i], std::bit_cast<uint32_t>(FixedToFloat(fixed[i]))) << fixed[i];
        ASSERT_EQ(quantised[i], FloatToFixed(FixedToFloat(fixed[i]))) << fixed[i];
    }

    std::uniform_real_distribution<float> pixels(-32767.99f, 32767.99f);
    std::vector<uint32_t> floats(4099);
    for (auto& w : floats)
        w = std::bit_cast<uint32_t>(pixels(rng));
    // An exact half step and negative zero check ties and sign.
    floats[2] = std::bit_cast<uint32_t>(1.0f / 131072.0f);
    floats[3] = std::bit_cast<uint32_t>(-0.0f);
    auto converted = floats;
    // MeshFloatsToFixed converts the words in place and reports success.
    ASSERT_TRUE(MeshFloatsToFixed(converted.data(), converted.size()));
    for (size_t i = 0; i < floats.size(); ++i)
        ASSERT_EQ(int32_t(converted[i]), FloatToFixed(std::bit_cast<float>(floats[i])));
    // A NaN at the first or at the last element makes it report failure.
    for (size_t bad : {size_t(0), size_t(4098)}) {
        auto copy = floats;
        copy[bad] = std::bit_cast<uint32_t>(std::nanf(""));
        EXPECT_FALSE(MeshFloatsToFixed(copy.data(), copy.size())) << bad;
    }
}
