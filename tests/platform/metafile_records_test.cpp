// Records that other programs write into metafiles, each in a small file
// made here byte by byte, played onto a bitmap and probed pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <QRawFont>
#include <climits>
#include <cstring>
#include <functional>

#include "platform/Codecs.h"
#include "platform/EmfWriter.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/MetafileFormat.h"
#include "platform/QtBridge.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes of a record body.
struct Buf {
    Bytes b;
    Buf& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first, so every field is little-endian whatever the host's byte order.
    Buf& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    // Narrowing through int16_t keeps negative values in two's complement, so -30 is written as
    // 0xFFE2.
    Buf& i16(int v) { return u16(uint16_t(int16_t(v))); }
    Buf& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Buf& i32(int32_t v) { return u32(uint32_t(v)); }
    // The float's bit pattern is copied as it stands and written like any 32-bit field.
    Buf& f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Buf& add(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Fields go in the order left, top, right, bottom, the layout of a 32-bit rectangle in both
    // metafile kinds.
    Buf& rect(int l, int t, int r, int bt) { return i32(l).i32(t).i32(r).i32(bt); }
    size_t size() const { return b.size(); }
};

// --- Pictures inside records -------------------------------------------------

// A 32-bit bottom-up device-independent bitmap: info header, then bits.
// rows[y][x] is 0xRRGGBB counted from the top.
struct Dib {
    Bytes info, bits;
};
Dib dib32(const std::vector<std::vector<uint32_t>>& rows) {
    // rows must hold at least one row, and all rows must be as wide as the first.
    const int h = int(rows.size()), w = int(rows[0].size());
    Buf info;
    // Header size 40, width, a positive height (meaning bottom-up rows), 1 plane, 32 bits, no
    // compression, and the image size of w * h * 4 bytes: 64 for 4 x 4.
    info.u32(40).i32(w).i32(h).u16(1).u16(32).u32(0).u32(uint32_t(w * h * 4));
    // The two resolution fields, then 0 colours used and 0 important colours, since a 32-bit
    // picture carries no palette.
    info.u32(3780).u32(3780).u32(0).u32(0);
    Buf bits;
    // A positive height stores the bottom row first, so the loop starts at the last row of rows.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            bits.u32(rows[size_t(y)][size_t(x)] | 0xFF000000u);
    return {info.b, bits.b};
}
// A w x h picture of one colour, with an optional square hole of another.
std::vector<std::vector<uint32_t>> plain(int w, int h, uint32_t c, uint32_t hole = 0xFFFFFFFF,
                                         QRect holeAt = {}) {
    std::vector<std::vector<uint32_t>> rows(size_t(h), std::vector<uint32_t>(size_t(w), c));
    // 0xFFFFFFFF marks no hole, since real colours fit in 24 bits. holeAt is inclusive, so
    // QRect(3, 3, 4, 4) covers pixels 3 to 6.
    if (hole != 0xFFFFFFFF)
        for (int y = holeAt.top(); y <= holeAt.bottom(); ++y)
            for (int x = holeAt.left(); x <= holeAt.right(); ++x)
                rows[size_t(y)][size_t(x)] = hole;
    return rows;
}

// --- Enhanced metafiles --------------------------------------------------------

Buf emr(uint32_t type, const Buf& body) {
    Buf r;
    // The size counts the 8 bytes of type and size plus the body rounded up to 4 bytes: a 17-byte
    // body gives 28.
    r.u32(type).u32(uint32_t(8 + (body.size() + 3) / 4 * 4)).add(body.b);
    while (r.size() % 4)
        r.u8(0);
    return r;
}

// Records appended, after the writer's own, to a 100 x 100 pixel picture.
Bytes emfWith(const std::vector<Buf>& recs, const std::function<void(TEmfWriter&)>& first = {}) {
    TEmfWriter w(100, 100);
    // Records from the callback, such as a font selection, come from the writer and so play before
    // every appended record.
    if (first) first(w);
    Bytes out = w.Finish();
    // The writer's output is taken to end with a 20-byte end-of-file record; it is cut off and put
    // back after the new records, so they play before it.
    const Bytes eof(out.end() - 20, out.end());
    out.resize(out.size() - 20);
    for (const Buf& r : recs)
        out.insert(out.end(), r.b.begin(), r.b.end());
    out.insert(out.end(), eof.begin(), eof.end());
    // Bytes 48 and 52 of the header hold the total size and the record count, and both must grow
    // with the appended records.
    const uint32_t total = uint32_t(out.size());
    std::memcpy(&out[48], &total, 4);
    uint32_t count;
    std::memcpy(&count, &out[52], 4);
    count += uint32_t(recs.size());
    std::memcpy(&out[52], &count, 4);
    return out;
}

Buf emrBrush(uint32_t handle, uint32_t color) {
    return emr(emf::CREATEBRUSHINDIRECT, Buf().u32(handle).u32(gdi::BS_SOLID).u32(color).u32(0));
}
Buf emrSelect(uint32_t handle) {
    return emr(emf::SELECTOBJECT, Buf().u32(handle));
}
Buf emrNoPen() {
    // A stock object is selected by setting the stock flag on its index, so no create record is
    // needed.
    return emrSelect(emf::STOCK | emf::NULL_PEN);
}
Buf emrRect(int l, int t, int r, int b) {
    return emr(emf::RECTANGLE, Buf().rect(l, t, r, b));
}
// A region of one rectangle (device-style RGNDATA).
Buf rgnData(int l, int t, int r, int b) {
    // Header size 32, type 1, one rectangle, 16 bytes of rectangles, then the bounds and the
    // single rectangle, both the same.
    return Buf().u32(32).u32(1).u32(1).u32(16).rect(l, t, r, b).rect(l, t, r, b);
}
// A bitmap record body tail: offsets of info and bits counted from the
// record start (8 bytes of type and size come before body offset 0).
struct Placed {
    uint32_t offInfo, cbInfo, offBits, cbBits;
};

// --- Windows metafiles ---------------------------------------------------------

Buf mr(uint16_t fn, const Buf& params) {
    Buf r;
    Buf p = params;
    // Windows metafile sizes count 16-bit words, so an odd parameter block gets a pad byte.
    if (p.size() % 2) p.u8(0);
    // The size in words counts 3 words for the size and function fields plus the parameters: 4
    // bytes of parameters give 5.
    r.u32(uint32_t(3 + p.size() / 2)).u16(fn).add(p.b);
    return r;
}

// A placeable picture of w x h logical units, 96 per inch (one unit a pixel).
Bytes wmfWith(const std::vector<Buf>& recs, int w = 100, int h = 100, bool placeable = true) {
    Buf body;
    size_t maxRec = 3;
    std::vector<Buf> all;
    if (!placeable) {
        // Without a placeable header nothing gives the frame, so the window origin and extent are
        // set first; the extent is written height, then width.
        all.push_back(mr(wmf::SETWINDOWORG, Buf().i16(0).i16(0)));
        all.push_back(mr(wmf::SETWINDOWEXT, Buf().i16(h).i16(w)));
    }
    all.insert(all.end(), recs.begin(), recs.end());
    all.push_back(mr(wmf::EOF_, Buf()));
    for (const Buf& r : all)
        body.add(r.b), maxRec = std::max(maxRec, r.size() / 2);
    Buf out;
    if (placeable) {
        // Key, handle 0, bounding box 0, 0, w, h, 96 units per inch and a reserved 0.
        out.u32(wmf::PLACEABLE_KEY).u16(0).i16(0).i16(0).i16(w).i16(h).u16(96).u32(0);
        uint16_t sum = 0;
        // The checksum is the XOR of the ten 16-bit words before it.
        for (size_t i = 0; i < 20; i += 2)
            sum ^= uint16_t(out.b[i] | out.b[i + 1] << 8);
        out.u16(sum);
    }
    // Type 1, a header of 9 words, version 0x0300, the whole size in words, and room for 16
    // objects; then the largest record and 0 parameters.
    out.u16(1).u16(9).u16(0x0300).u32(uint32_t(9 + body.size() / 2)).u16(16);
    out.u32(uint32_t(maxRec)).u16(0);
    out.add(body.b);
    return out.b;
}

Buf mrBrush(uint32_t color) {
    return mr(wmf::CREATEBRUSHINDIRECT, Buf().u16(gdi::BS_SOLID).u32(color).u16(0));
}
Buf mrSelect(uint16_t slot) {
    return mr(wmf::SELECTOBJECT, Buf().u16(slot));
}
Buf mrNullPen() {
    return mr(wmf::CREATEPENINDIRECT, Buf().u16(gdi::PS_NULL).i16(0).i16(0).u32(0));
}
Buf mrRect(int l, int t, int r, int b) {
    // Windows rectangle parameters run in reverse: bottom, right, top, left.
    return mr(wmf::RECTANGLE, Buf().i16(b).i16(r).i16(t).i16(l));
}
// A region object of one rectangle.
Buf mrRegion(int l, int t, int r, int b) {
    Buf p;
    p.u16(0).u16(6).u32(0).u16(0).u16(1).u16(2).i16(l).i16(t).i16(r).i16(b);
    p.u16(2).i16(t).i16(b).i16(l).i16(r).u16(2);
    return mr(wmf::CREATEREGION, p);
}
Buf mrFont(int height, uint8_t charset, const char* face) {
    Buf p;
    // Height, width, escapement, orientation, weight 400, then italic, underline, strike-out and
    // the charset that chooses the code page of text drawn with this font.
    p.i16(height).i16(0).i16(0).i16(0).i16(400).u8(0).u8(0).u8(0).u8(charset);
    p.u8(0).u8(0).u8(0).u8(0);
    // The face name fills a fixed 32-byte field, padded with zeros.
    for (size_t i = 0; i < 32; ++i)
        p.u8(i < std::strlen(face) ? uint8_t(face[i]) : 0);
    return mr(wmf::CREATEFONTINDIRECT, p);
}

// --- Playing and probing -------------------------------------------------------

TColor pixelAt(TBitmap& bmp, int x, int y) {
    const QRgb c = std::as_const(TCanvasAccess::Image(bmp)).pixel(x, y);
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}
bool near(TColor a, TColor b, int tol = 8) {
    // Each channel may differ by up to tol, 8 by default, which absorbs antialiasing and rounding
    // of colours.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tol &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}
struct Probe {
    int x, y;
    TColor color;
};
// Plays into a size x size white bitmap and checks the probes.
void expectDrawn(const Bytes& bytes, const std::vector<Probe>& probes, const std::string& what,
                 int size = 100) {
    TMetafile m;
    // A failed ASSERT returns only from this helper, so the caller's remaining cases still run.
    ASSERT_NO_THROW(m.LoadFromBytes(bytes)) << what;
    TBitmap bmp(size, size);
    m.Draw(*bmp.Canvas(), {0, 0, size, size});
    for (const Probe& p : probes) {
        const TColor c = pixelAt(bmp, p.x, p.y);
        EXPECT_TRUE(near(c, p.color)) << what << " at (" << p.x << ", " << p.y << "): got "
                                      << std::hex << c << ", want " << p.color;
    }
}
QImage rendered(const Bytes& bytes, int w = 100, int h = 100) {
    TMetafile m;
    m.LoadFromBytes(bytes);
    TBitmap bmp(w, h);
    m.Draw(*bmp.Canvas(), {0, 0, w, h});
    // Converting to RGB32 lets images be compared pixel for pixel whatever format the canvas uses.
    return TCanvasAccess::Image(bmp).convertToFormat(QImage::Format_RGB32);
}
int inkIn(const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

// The largest difference of grey levels once both are shrunk to a quarter.
int coarseDifference(const QImage& a, const QImage& b) {
    // Shrinking to a quarter averages away sub-pixel shifts of edges: 200 x 50 becomes 50 x 12,
    // and only the largest grey difference there counts.
    const QSize s(a.width() / 4, a.height() / 4);
    const QImage sa = a.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage sb = b.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int most = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            most = std::max(most, std::abs(qGray(sa.pixel(x, y)) - qGray(sb.pixel(x, y))));
    return most;
}

constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00; // COLORREF
// Raster operations: the mask tests combine SRCPAINT (OR), SRCAND (AND) and SRCINVERT (XOR);
// SRCCOPY copies the source.
constexpr uint32_t SRCCOPY = 0x00CC0020, SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086,
                   SRCINVERT = 0x00660046;

// --- Windows metafiles -----------------------------------------------------------

TEST(MetafileRecords, PlainWindowsMetafileEndingWithEofKeepsItsSize) {
    // 1440 units a side: one inch, 96 pixels.
    const Bytes bytes = wmfWith({mrNullPen(), mrBrush(RED), mrSelect(1), mrRect(0, 0, 720, 1440)},
                                1440, 1440, false);
    TMetafile m;
    m.LoadFromBytes(bytes);
    EXPECT_EQ(m.Width(), 96);
    EXPECT_EQ(m.Height(), 96);
    // The rectangle spans 0 to 720 of 1440 units, the left half, so 20 is red and 80 is white.
    expectDrawn(bytes, {{20, 50, clRed}, {80, 50, clWhite}}, "plain");
}

TEST(MetafileRecords, ObjectsWeDoNotDrawStillTakeTheirSlot) {
    const Buf palette = mr(wmf::CREATEPALETTE, Buf().u16(0x300).u16(1).u32(0x00FF00FF));
    Buf pattern;
    pattern.u16(0).i16(8).i16(8).i16(2).u8(1).u8(1).u32(0); // bitmap header, bits pointer
    for (int i = 0; i < 18; ++i)
        pattern.u8(0);
    for (int i = 0; i < 8; ++i)
        pattern.u16(0xFFFF);
    const std::vector<std::pair<const char*, Buf>> first = {
        {"palette", palette},
        {"pattern brush", mr(wmf::CREATEPATTERNBRUSH, pattern)},
        {"region", mrRegion(0, 0, 10, 10)},
    };
    // Each object takes slot 0, so the pen is 1 and the brush 2; if an object that is not drawn
    // took no slot, selecting 2 would not find the red brush.
    for (const auto& [name, object] : first) {
        // Slots: 0 the object, 1 the pen, 2 the red brush.
        expectDrawn(wmfWith({object, mrNullPen(), mrBrush(RED), mrSelect(1), mrSelect(2),
                             mrRect(10, 10, 90, 90)}),
                    {{50, 50, clRed}}, name);
    }
}

TEST(MetafileRecords, WindowsBlitsRegionsAndWindowChangesDraw) {
    const Dib blue = dib32(plain(4, 4, 0x0000FF));
    // Windows bitmap parameters carry the info header followed directly by the bits.
    const auto dibParams = [](const Dib& d) { return Buf().add(d.info).add(d.bits); };
    struct Case {
        const char* name;
        std::vector<Buf> recs;
        std::vector<Probe> probes;
    };
    // Each case draws into 100 x 100 units. The two blits fill a 100 x 50 band, the lower half for
    // PATBLT and the upper half for BITBLT. DIBBITBLT puts the 4 x 4 blue tile at 10, 10, so 11 is
    // blue and 16 white. FRAMEREGION draws 5-unit borders inside 10 to 90. OFFSETWINDOWORG moves
    // the origin 50 across, so the rectangle 50 to 100 lands on 0 to 50. SCALEWINDOWEXT doubles
    // the extent, so 0 to 100 lands on 0 to 50.
    const std::vector<Case> cases = {
        {"PATBLT",
         {mrBrush(RED), mrSelect(0),
          mr(wmf::PATBLT, Buf().u32(0x00F00021).i16(50).i16(100).i16(50).i16(0))},
         {{50, 75, clRed}, {50, 25, clWhite}}},
        {"BITBLT without a bitmap",
         {mrBrush(RED), mrSelect(0),
          mr(wmf::BITBLT,
             Buf().u32(0x00F00021).i16(0).i16(0).i16(0).i16(50).i16(100).i16(0).i16(0))},
         {{50, 25, clRed}, {50, 75, clWhite}}},
        {"DIBBITBLT",
         {mr(wmf::DIBBITBLT,
             Buf().u32(SRCCOPY).i16(0).i16(0).i16(4).i16(4).i16(10).i16(10).add(blue.info).add(
                 blue.bits))},
         {{11, 11, clBlue}, {16, 16, clWhite}}},
        {"SETDIBTODEV",
         {mr(wmf::SETDIBTODEV,
             Buf().u16(0).u16(4).u16(0).i16(0).i16(0).i16(4).i16(4).i16(20).i16(30).add(
                 dibParams(blue).b))},
         {{31, 21, clBlue}, {36, 21, clWhite}}},
        {"FILLREGION",
         {mrRegion(10, 10, 50, 50), mrBrush(RED), mr(wmf::FILLREGION, Buf().u16(0).u16(1))},
         {{30, 30, clRed}, {60, 60, clWhite}}},
        {"PAINTREGION",
         {mrRegion(10, 10, 50, 50), mrBrush(RED), mrSelect(1), mr(wmf::PAINTREGION, Buf().u16(0))},
         {{30, 30, clRed}, {60, 60, clWhite}}},
        {"FRAMEREGION",
         {mrRegion(10, 10, 90, 90), mrBrush(RED),
          mr(wmf::FRAMEREGION, Buf().u16(0).u16(1).i16(5).i16(5))},
         {{12, 50, clRed}, {50, 12, clRed}, {50, 50, clWhite}}},
        {"SELECTCLIPREGION",
         {mrRegion(0, 0, 50, 100), mr(wmf::SELECTCLIPREGION, Buf().u16(0)), mrNullPen(),
          mrBrush(RED), mrSelect(1), mrSelect(2), mrRect(0, 0, 100, 100)},
         {{25, 50, clRed}, {75, 50, clWhite}}},
        {"OFFSETWINDOWORG",
         {mrNullPen(), mrBrush(RED), mrSelect(0), mrSelect(1),
          mr(wmf::OFFSETWINDOWORG, Buf().i16(0).i16(50)), mrRect(50, 0, 100, 100)},
         {{25, 50, clRed}, {75, 50, clWhite}}},
        {"SCALEWINDOWEXT",
         {mrNullPen(), mrBrush(RED), mrSelect(0), mrSelect(1),
          mr(wmf::SCALEWINDOWEXT, Buf().i16(1).i16(2).i16(1).i16(2)), mrRect(0, 0, 100, 100)},
         {{40, 40, clRed}, {75, 75, clWhite}}},
        {"DIBCREATEPATTERNBRUSH",
         {mrNullPen(), mr(wmf::DIBCREATEPATTERNBRUSH, Buf().u16(5).u16(0).add(dibParams(blue).b)),
          mrSelect(0), mrSelect(1), mrRect(0, 0, 100, 100)},
         {{50, 50, clBlue}}},
    };
    // Every case is wrapped in a placeable 100 x 100 picture, one unit a pixel.
    for (const Case& c : cases)
        expectDrawn(wmfWith(c.recs), c.probes, c.name);
}

TEST(MetafileRecords, MaskAndImagePairsLeaveTheBackgroundShowing) {
    // A 10 x 10 picture, blue with a hole in its middle (pixels 3..6).
    const QRect hole(3, 3, 4, 4);
    const Dib mask = dib32(plain(10, 10, 0xFFFFFF, 0x000000, hole)); // opaque: white
    const Dib maskInv = dib32(plain(10, 10, 0x000000, 0xFFFFFF, hole));
    const Dib imageW = dib32(plain(10, 10, 0x0000FF, 0xFFFFFF, hole)); // hole white
    const Dib imageB = dib32(plain(10, 10, 0x0000FF, 0x000000, hole)); // hole black
    const auto stretch = [](const Dib& d, uint32_t rop) {
        Buf p;
        // A 10 x 10 source stretched to 100 x 100 at 0, 0, so the hole at pixels 3 to 6 covers
        // about 30 to 70 and the probe at 50, 50 falls inside it.
        p.u32(rop).u16(0).i16(10).i16(10).i16(0).i16(0).i16(100).i16(100).i16(0).i16(0);
        return mr(wmf::STRETCHDIB, p.add(d.info).add(d.bits));
    };
    // The body shows blue at the corners, and the green underneath must show through the hole in
    // the middle.
    const std::vector<Probe> probes = {{10, 10, clBlue}, {50, 50, clLime}, {90, 90, clBlue}};
    const Buf green = mrBrush(GREEN);
    const std::vector<Buf> under = {mrNullPen(), green, mrSelect(0), mrSelect(1),
                                    mrRect(0, 0, 100, 100)};
    auto with = [&](std::vector<Buf> more) {
        std::vector<Buf> all = under;
        all.insert(all.end(), more.begin(), more.end());
        return wmfWith(all);
    };
    // OR with the mask turns the body white and leaves the hole green; AND with the image then
    // gives blue on the body and keeps green in the hole.
    expectDrawn(with({stretch(mask, SRCPAINT), stretch(imageW, SRCAND)}), probes, "OR then AND");
    // AND with the inverted mask blackens the body and keeps green in the hole; OR with the
    // black-holed image then paints the body blue.
    expectDrawn(with({stretch(maskInv, SRCAND), stretch(imageB, SRCPAINT)}), probes, "AND then OR");
    // XOR gives green^blue on the body; AND zeroes it while the hole stays green; the second XOR
    // restores blue on the body and leaves green in the hole.
    expectDrawn(
        with({stretch(imageB, SRCINVERT), stretch(maskInv, SRCAND), stretch(imageB, SRCINVERT)}),
        probes, "XOR, AND, XOR");
    // The same pair in an enhanced metafile.
    const auto dibits = [](const Dib& d, uint32_t rop) {
        Buf p;
        // Bounds, then destination x and y, source x and y, and the 10 x 10 source size.
        p.rect(0, 0, 99, 99).i32(0).i32(0).i32(0).i32(0).i32(10).i32(10);
        // 80 is 8 bytes of type and size plus 72 fixed bytes: 16 of bounds, 24 of six integers, 16
        // of four offsets and 16 of usage, operation and destination size.
        const uint32_t offInfo = 80;
        p.u32(offInfo)
            .u32(uint32_t(d.info.size()))
            .u32(offInfo + uint32_t(d.info.size()))
            .u32(uint32_t(d.bits.size()));
        // Colour usage 0, the raster operation, then a 100 x 100 destination.
        p.u32(0).u32(rop).i32(100).i32(100);
        p.add(d.info).add(d.bits);
        return emr(emf::STRETCHDIBITS, p);
    };
    expectDrawn(emfWith({emrNoPen(), emrBrush(1, GREEN), emrSelect(1), emrRect(0, 0, 100, 100),
                         dibits(mask, SRCPAINT), dibits(imageW, SRCAND)}),
                probes, "enhanced OR then AND");
}

TEST(MetafileRecords, WindowsTextIsReadInTheFontsCodePage) {
    // The same words written as 8-bit text in a Windows metafile and as
    // Unicode in an enhanced one draw the same pixels.
    struct Case {
        uint8_t charset;
        Bytes ansi;
        std::u16string unicode;
    };
    const std::vector<Case> cases = {
        {0, {0x80, 0x92, 0x9C, 0x93, 0x94, 0x85}, u"€’œ“”…"},
        {1, {0x80, 0x9C}, u"€œ"},
        {204, {0xC4, 0xE0}, u"Да"},
        {238, {0x8A, 0xB9}, u"Šą"},
    };
    for (const Case& c : cases) {
        Buf text;
        // Text parameters: the byte count, the bytes padded to an even length, then y and x.
        text.u16(uint16_t(c.ansi.size())).add(c.ansi);
        if (text.size() % 2) text.u8(0);
        text.i16(10).i16(5); // y, x
        // Only the charset in the font decides how the 8-bit bytes map to characters; the enhanced
        // version gets the same words as Unicode.
        const Bytes wmfBytes = wmfWith({mrFont(-30, c.charset, "DejaVu Sans"), mrSelect(0),
                                        mr(wmf::SETBKMODE, Buf().u16(gdi::TRANSPARENT).u16(0)),
                                        mr(wmf::TEXTOUT, text)},
                                       200, 50);
        TLogFont lf;
        lf.Height = -30;
        lf.FaceName = "DejaVu Sans";
        TEmfWriter w(200, 50);
        w.SelectObject(w.CreateFont(lf));
        w.SetBkMode(gdi::TRANSPARENT);
        const QString u = QString::fromStdU16String(c.unicode);
        w.ExtTextOut(5, 10, u.toStdString());
        const QImage a = rendered(wmfBytes, 200, 50), b = rendered(w.Finish(), 200, 50);
        // More than 50 dark pixels shows that text was drawn at all, so the comparison below
        // cannot pass on two blank images.
        EXPECT_GT(inkIn(a, a.rect()), 50) << int(c.charset);
        // The two frames differ by a fraction of a pixel: only edges may differ.
        EXPECT_LT(coarseDifference(a, b), 70) << "charset " << int(c.charset);
    }
}

// --- Enhanced metafiles ------------------------------------------------------------

TEST(MetafileRecords, FrameUsesTheExactSizeOfTheReferenceDevice) {
    // The rectangle runs to 101, so it covers the whole 100-pixel frame.
    Bytes bytes = emfWith({emrNoPen(), emrBrush(1, RED), emrSelect(1), emrRect(0, 0, 101, 101)});
    // Whole millimetres that disagree with the exact micrometres.
    const int32_t mm = 480;
    // Bytes 80 and 84 hold the size in millimetres; the probes at 97, near the right and bottom
    // edges, stay red only if the frame is sized exactly.
    std::memcpy(&bytes[80], &mm, 4);
    std::memcpy(&bytes[84], &mm, 4);
    expectDrawn(bytes, {{50, 50, clRed}, {97, 50, clRed}, {50, 97, clRed}}, "exact frame");
}

TEST(MetafileRecords, GlyphIndicesDrawTheirCharacters) {
    const QString word = QStringLiteral("Hello");
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(64);
    const QRawFont raw = QRawFont::fromFont(f);
    ASSERT_TRUE(raw.isValid());
    // Glyph indices of the word in the face the record's font names; each character must map to
    // one glyph.
    const QList<quint32> glyphs = raw.glyphIndexesForString(word);
    ASSERT_EQ(glyphs.size(), word.size());
    const auto textRecord = [&](bool byGlyph) {
        Buf p;
        // Bounds, graphics mode 1 and scales of 1 on both axes.
        p.rect(0, 0, 200, 50).u32(1).f32(1).f32(1);
        // EMRTEXT: reference, count, string offset, options, rectangle, dx offset.
        const uint32_t offString = 8 + 28 + 40;
        // Option 0x10 marks the 16-bit values as glyph indices instead of characters.
        p.i32(5).i32(10).u32(uint32_t(word.size())).u32(offString).u32(byGlyph ? 0x10 : 0);
        // An empty clipping rectangle and a zero advance offset, so spacing comes from the font.
        p.rect(0, 0, 0, 0).u32(0);
        for (qsizetype i = 0; i < word.size(); ++i)
            p.u16(byGlyph ? uint16_t(glyphs[i]) : word[i].unicode());
        return emr(emf::EXTTEXTOUTW, p);
    };
    const auto file = [&](bool byGlyph) {
        return emfWith({textRecord(byGlyph)}, [](TEmfWriter& w) {
            TLogFont lf;
            lf.Height = -30;
            lf.FaceName = "DejaVu Sans";
            w.SelectObject(w.CreateFont(lf));
            w.SetBkMode(gdi::TRANSPARENT);
        });
    };
    const QImage byGlyph = rendered(file(true)), byChar = rendered(file(false));
    EXPECT_GT(inkIn(byChar, byChar.rect()), 50);
    // Both records must give identical pixels, not merely similar ones.
    EXPECT_EQ(byGlyph, byChar);
}

TEST(MetafileRecords, EnhancedRecordsThatUsedToDrawNothing) {
    const Dib blue = dib32(plain(4, 4, 0x0000FF));
    // Red, with the two left columns (x 0 and 1) green, the colour that TRANSPARENTBLT keys out.
    const Dib redKeyed = dib32(plain(4, 4, 0xFF0000, 0x00FF00, QRect(0, 0, 2, 4))); // left green
    // Black, with the two left columns white, the part MASKBLT copies from its source.
    const Dib maskLeft = dib32(plain(4, 4, 0x000000, 0xFFFFFF, QRect(0, 0, 2, 4))); // left set
    // A blit record: fixed fields, then info and bits right after them.
    const auto withDib = [](Buf fixed, const Dib& d, size_t infoFieldAt) {
        // infoFieldAt is where the four offset fields start within the fixed part; the offsets
        // count from the record start, so the info follows 8 bytes of type and size plus the fixed
        // fields.
        const uint32_t offInfo = uint32_t(8 + fixed.size());
        std::memcpy(&fixed.b[infoFieldAt], &offInfo, 4);
        const uint32_t cbInfo = uint32_t(d.info.size()), offBits = offInfo + cbInfo,
                       cbBits = uint32_t(d.bits.size());
        std::memcpy(&fixed.b[infoFieldAt + 4], &cbInfo, 4);
        std::memcpy(&fixed.b[infoFieldAt + 8], &offBits, 4);
        std::memcpy(&fixed.b[infoFieldAt + 12], &cbBits, 4);
        return fixed.add(d.info).add(d.bits);
    };
    // The identity transform placed in the blit records.
    const Buf xform = Buf().f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
    const auto font = [](TEmfWriter& w) {
        TLogFont lf;
        lf.Height = -40;
        lf.FaceName = "DejaVu Sans";
        w.SelectObject(w.CreateFont(lf));
        w.SetBkMode(gdi::TRANSPARENT);
        // Every case gets this 40-unit, transparent, top-aligned font first, so the text cases can
        // expect ink from y 20 down to about 60.
        w.SetTextAlign(gdi::TA_TOP);
    };
    struct Case {
        const char* name;
        std::vector<Buf> recs;
        std::vector<Probe> probes;
        QRect ink = {}; // where text must leave ink
    };
    Buf gradH;
    // Bounds, 2 vertices, 1 rectangle, mode 0 (left to right); vertex colours take 16 bits a
    // channel, so 0xFF00 is full red at 0, 0 and full blue at 100, 100.
    gradH.rect(0, 0, 100, 100).u32(2).u32(1).u32(0);
    gradH.i32(0).i32(0).u16(0xFF00).u16(0).u16(0).u16(0);
    gradH.i32(100).i32(100).u16(0).u16(0).u16(0xFF00).u16(0);
    // The rectangle joins vertices 0 and 1; halfway across this gives about 128, 0, 127.
    gradH.u32(0).u32(1);
    Buf gradT;
    // Three red vertices and mode 2: the triangle 0, 0 / 100, 0 / 0, 100 covers the upper left, so
    // 20, 20 is red and 80, 80 stays white.
    gradT.rect(0, 0, 100, 100).u32(3).u32(1).u32(2);
    gradT.i32(0).i32(0).u16(0xFF00).u16(0).u16(0).u16(0);
    gradT.i32(100).i32(0).u16(0xFF00).u16(0).u16(0).u16(0);
    gradT.i32(0).i32(100).u16(0xFF00).u16(0).u16(0).u16(0);
    gradT.u32(0).u32(1).u32(2);
    Buf poly;
    // A 10 to 90 square as five points; the types are move, three lines, and a line that closes
    // the figure.
    poly.rect(0, 0, 100, 100).u32(5);
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}})
        poly.i32(x).i32(y);
    poly.u8(6).u8(2).u8(2).u8(2).u8(3);
    Buf ansi;
    ansi.rect(0, 0, 100, 100).u32(1).f32(1).f32(1);
    // Reference point 10, 20, two characters at offset 76, no options, no rectangle and no
    // advances, then MM as single bytes.
    ansi.i32(10).i32(20).u32(2).u32(8 + 28 + 40).u32(0).rect(0, 0, 0, 0).u32(0).u8('M').u8('M');
    Buf small;
    // x, y, 2 characters and two flags, then mode 1 and scales of 1; no rectangle follows, and the
    // characters are the bytes MM.
    small.i32(10).i32(20).u32(2).u32(0x100 | 0x200).u32(1).f32(1).f32(1).u8('M').u8('M');
    Buf polyText;
    // One string. Its fixed part is 32 bytes, 4 more than a single text record, so the characters
    // start at 80.
    polyText.rect(0, 0, 100, 100).u32(1).f32(1).f32(1).u32(1);
    polyText.i32(10).i32(20).u32(2).u32(8 + 32 + 40).u32(0).rect(0, 0, 0, 0).u32(0);
    polyText.u16('M').u16('M');
    Buf spaced; // "II" with the second one 60 units after the first
    spaced.rect(0, 0, 100, 100).u32(1).f32(1).f32(1);
    // The advances sit right after the two 16-bit characters, at 76 + 4 = 80.
    spaced.i32(10).i32(20).u32(2).u32(8 + 28 + 40).u32(0).rect(0, 0, 0, 0).u32(8 + 28 + 40 + 4);
    spaced.u16('I').u16('I').i32(60).i32(10);
    // withDib receives the number of fixed bytes before the offset fields: 8 after the pattern
    // brush's handle and usage, 40 for SETDIBITSTODEVICE, 76 for TRANSPARENTBLT and MASKBLT, 88
    // for PLGBLT. The rect(0, 0, 0, 0) at that point reserves the 16 bytes withDib fills. PLGBLT
    // maps the picture onto the parallelogram 50, 0 / 100, 0 / 50, 100, the right half. FILLRGN's
    // 48 is the region's 32-byte header plus one rectangle. The INT_MIN case has no probes; it
    // only requires that playback completes.
    const std::vector<Case> cases = {
        {"EXTTEXTOUTW with advances", {emr(emf::EXTTEXTOUTW, spaced)}, {}, QRect(68, 20, 14, 40)},
        {"GRADIENTFILL rectangle",
         {emr(emf::GRADIENTFILL, gradH)},
         {{2, 50, RGB(255, 0, 0)}, {97, 50, RGB(3, 0, 252)}, {50, 50, RGB(128, 0, 127)}}},
        {"GRADIENTFILL triangle",
         {emr(emf::GRADIENTFILL, gradT)},
         {{20, 20, clRed}, {80, 80, clWhite}}},
        {"DIB pattern brush",
         {emrNoPen(),
          emr(emf::CREATEDIBPATTERNBRUSHPT, withDib(Buf().u32(1).u32(0).rect(0, 0, 0, 0), blue, 8)),
          emrSelect(1), emrRect(0, 0, 100, 100)},
         {{50, 50, clBlue}}},
        {"EXTTEXTOUTA", {emr(emf::EXTTEXTOUTA, ansi)}, {}, QRect(10, 20, 60, 40)},
        {"SMALLTEXTOUT", {emr(emf::SMALLTEXTOUT, small)}, {}, QRect(10, 20, 60, 40)},
        {"POLYTEXTOUTW", {emr(emf::POLYTEXTOUTW, polyText)}, {}, QRect(10, 20, 60, 40)},
        {"SETDIBITSTODEVICE",
         {emr(emf::SETDIBITSTODEVICE, withDib(Buf()
                                                  .rect(0, 0, 0, 0)
                                                  .i32(20)
                                                  .i32(30)
                                                  .i32(0)
                                                  .i32(0)
                                                  .i32(4)
                                                  .i32(4)
                                                  .rect(0, 0, 0, 0)
                                                  .u32(0)
                                                  .u32(0)
                                                  .u32(4),
                                              blue, 40))},
         {{21, 31, clBlue}, {26, 31, clWhite}}},
        {"TRANSPARENTBLT",
         {emrNoPen(), emrBrush(1, GREEN), emrSelect(1), emrRect(0, 0, 100, 100),
          emr(emf::TRANSPARENTBLT, withDib(Buf()
                                               .rect(0, 0, 0, 0)
                                               .i32(0)
                                               .i32(0)
                                               .i32(100)
                                               .i32(100)
                                               .u32(GREEN)
                                               .i32(0)
                                               .i32(0)
                                               .add(xform.b)
                                               .u32(0)
                                               .u32(0)
                                               .rect(0, 0, 0, 0)
                                               .i32(4)
                                               .i32(4),
                                           redKeyed, 76))},
         {{25, 50, clLime}, {75, 50, clRed}}},
        {"MASKBLT",
         {emr(emf::MASKBLT,
              [&] {
                  // The source picture goes through withDib at offset 76, as for the other blits.
                  Buf f = withDib(Buf()
                                      .rect(0, 0, 0, 0)
                                      .i32(0)
                                      .i32(0)
                                      .i32(4)
                                      .i32(4)
                                      .u32(0xAACC0020)
                                      .i32(0)
                                      .i32(0)
                                      .add(xform.b)
                                      .u32(0)
                                      .u32(0)
                                      .rect(0, 0, 0, 0)
                                      .i32(0)
                                      .i32(0)
                                      .u32(0)
                                      .rect(0, 0, 0, 0),
                                  blue, 76);
                  // The mask after the source picture.
                  const uint32_t offInfo = uint32_t(8 + f.size());
                  // The mask's info and bits are appended after the source bits, and their offsets
                  // count from the record start as well.
                  const uint32_t cbInfo = uint32_t(maskLeft.info.size());
                  const uint32_t offBits = offInfo + cbInfo,
                                 cbBits = uint32_t(maskLeft.bits.size());
                  // Bytes 104 to 119 are the mask's four offset fields, reserved by the last
                  // rect(0, 0, 0, 0) of the fixed part.
                  std::memcpy(&f.b[104], &offInfo, 4);
                  std::memcpy(&f.b[108], &cbInfo, 4);
                  std::memcpy(&f.b[112], &offBits, 4);
                  std::memcpy(&f.b[116], &cbBits, 4);
                  return f.add(maskLeft.info).add(maskLeft.bits);
              }())},
         {{1, 1, clBlue}, {3, 1, clWhite}}},
        {"PLGBLT",
         {emr(emf::PLGBLT, withDib(Buf()
                                       .rect(0, 0, 0, 0)
                                       .i32(50)
                                       .i32(0)
                                       .i32(100)
                                       .i32(0)
                                       .i32(50)
                                       .i32(100)
                                       .i32(0)
                                       .i32(0)
                                       .i32(4)
                                       .i32(4)
                                       .add(xform.b)
                                       .u32(0)
                                       .u32(0)
                                       .rect(0, 0, 0, 0)
                                       .i32(0)
                                       .i32(0)
                                       .u32(0)
                                       .rect(0, 0, 0, 0),
                                   blue, 88))},
         {{75, 50, clBlue}, {25, 50, clWhite}}},
        {"FILLRGN",
         {emrBrush(1, RED),
          emr(emf::FILLRGN, Buf().rect(0, 0, 0, 0).u32(48).u32(1).add(rgnData(10, 10, 50, 50).b))},
         {{30, 30, clRed}, {70, 70, clWhite}}},
        {"FILLRGN with a stock brush",
         {emr(
             emf::FILLRGN, Buf()
                               .rect(0, 0, 0, 0)
                               .u32(48)
                               .u32(emf::STOCK | emf::BLACK_BRUSH)
                               .add(rgnData(10, 10, 50, 50).b))},
         {{30, 30, clBlack}, {70, 70, clWhite}}},
        {"PAINTRGN",
         {emrBrush(1, RED), emrSelect(1),
          emr(emf::PAINTRGN, Buf().rect(0, 0, 0, 0).u32(48).add(rgnData(10, 10, 50, 50).b))},
         {{30, 30, clRed}, {70, 70, clWhite}}},
        {"FRAMERGN",
         {emrBrush(1, RED),
          emr(emf::FRAMERGN,
              Buf().rect(0, 0, 0, 0).u32(48).u32(1).i32(5).i32(5).add(rgnData(10, 10, 90, 90).b))},
         {{12, 50, clRed}, {50, 87, clRed}, {50, 50, clWhite}}},
        {"ANGLEARC",
         {emr(emf::CREATEPEN, Buf().u32(2).u32(0).i32(5).i32(0).u32(0)), emrSelect(2),
          emr(emf::MOVETOEX, Buf().i32(0).i32(50)),
          emr(emf::ANGLEARC, Buf().i32(50).i32(50).u32(40).f32(180).f32(180))},
         {{5, 50, clBlack}, {50, 90, clBlack}, {50, 10, clWhite}}},
        {"POLYDRAW",
         {emrBrush(1, RED), emrSelect(1), emr(emf::BEGINPATH, Buf()), emr(emf::POLYDRAW, poly),
          emr(emf::ENDPATH, Buf()), emr(emf::FILLPATH, Buf().rect(0, 0, 0, 0))},
         {{50, 50, clRed}, {5, 5, clWhite}}},
        {"pen and corner of the most negative width",
         {emr(emf::CREATEPEN, Buf().u32(1).u32(0).i32(INT_MIN).i32(0).u32(0)), emrSelect(1),
          emr(emf::ROUNDRECT, Buf().rect(10, 10, 20, 20).i32(INT_MIN).i32(INT_MIN))},
         {}},
        {"EMF+ comment before its drawing fallback",
         {emr(emf::GDICOMMENT, Buf().u32(16).u32(0x2B464D45).u16(0x4001).u16(1).u32(12).u32(0)),
          emrNoPen(), emrBrush(1, RED), emrSelect(1), emrRect(0, 0, 50, 50)},
         {{25, 25, clRed}}},
    };
    for (const Case& c : cases) {
        // The font callback runs for every case, including those without text.
        const Bytes bytes = emfWith(c.recs, font);
        expectDrawn(bytes, c.probes, c.name);
        // Cases with an ink box must also leave more than 40 dark pixels inside it, since no
        // single probe can show where glyphs fall.
        if (!c.ink.isEmpty()) {
            EXPECT_GT(inkIn(rendered(bytes), c.ink), 40) << c.name;
        }
    }
}

} // namespace

namespace {

TEST(MetafileRecords, TextSqueezedOrStretchedFarOutOfShapeStillDraws) {
    TEmfWriter w(100, 100);
    TLogFont lf;
    // A one-unit font stretched into the rectangles below gives glyphs of extreme shape.
    lf.Height = -1;
    lf.FaceName = "DejaVu Sans";
    w.SelectObject(w.CreateFont(lf));
    w.SetBkMode(gdi::TRANSPARENT);
    w.ExtTextOut(10, 10, "Wl");
    TMetafile m;
    m.LoadFromBytes(w.Finish());
    // Glyphs thousands of pixels wide and a few high, and the reverse.
    for (const TRect& r : {TRect(-200000, 0, 200000, 10), TRect(0, -200000, 10, 200000)}) {
        TBitmap bmp(64, 64);
        m.Draw(*bmp.Canvas(), r);
    }
}

} // namespace
