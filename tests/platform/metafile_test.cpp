// Metafiles: the player drawn on small bitmaps and checked pixel by pixel,
// the recording canvas, document data, broken files and the Windows
// metafile writer read back by our reader and by an independent one.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <set>

#include "platform/Codecs.h"
#include "platform/EmfWriter.h"
#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/MetafileFormat.h"
#include "platform/Picture.h"
#include "platform/QtBridge.h"
#include "platform/Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests the metafile support by building pictures, playing them onto small bitmaps and checking
// chosen pixels against expected colours. Most tests write an enhanced metafile with TEmfWriter
// and play it through TMetafile::LoadFromBytes and Draw. Others record drawing through
// TMetafileCanvas, round-trip the length-prefixed document data, or corrupt files and expect
// EInvalidGraphic with the loaded picture left as it was. The Windows-format tests save a
// placeable .wmf and read it back with TMetafile and, when installed, with ImageMagick. The
// records helper walks the type/size record headers to find fields to inspect or corrupt.
TColor pixelAt(TBitmap& bmp, int x, int y) {
    const QRgb c = std::as_const(TCanvasAccess::Image(bmp)).pixel(x, y);
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

// Close enough to a colour: antialiased edges are never probed, but solid
// areas come through the painter exactly.
bool near(TColor a, TColor b, int tol = 8) {
    // Compares each channel separately, so RGB(250, 250, 250) passes for white at the default
    // tolerance of 8 but RGB(240, 240, 240) does not.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tol &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// A fresh TMetafile per call, so nothing from an earlier picture carries over; a load error
// propagates out of play unchanged.
void play(const Bytes& bytes, TBitmap& bmp, const TRect& r) {
    TMetafile m;
    m.LoadFromBytes(bytes);
    m.Draw(*bmp.Canvas(), r);
}

// One expected colour at one device pixel of the bitmap a picture was played onto.
struct Probe {
    int x, y;
    TColor color;
};

// A 100 x 100 picture in device pixels; draw adds the records under test.
Bytes picture(const std::function<void(TEmfWriter&)>& draw) {
    TEmfWriter w(100, 100);
    // A solid red brush and the null pen are selected before the records under test, so a shape in
    // these cases fills red with no outline and probes near its edge see only the fill.
    const uint32_t red = w.CreateBrush(gdi::BS_SOLID, clRed);
    w.SelectObject(red);
    w.SelectStock(emf::NULL_PEN);
    draw(w);
    return w.Finish();
}

// Checks every probe rather than stopping at the first miss, labelling each failure with the case
// name, position and both colours in hex.
void expectProbes(TBitmap& bmp, const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& p : probes) {
        const TColor c = pixelAt(bmp, p.x, p.y);
        EXPECT_TRUE(near(c, p.color)) << what << " at (" << p.x << ", " << p.y << "): got "
                                      << std::hex << c << ", want " << p.color;
    }
}

struct PlayCase {
    const char* name;
    std::function<void(TEmfWriter&)> draw;
    std::vector<Probe> probes;
};

// Each case is played into a fresh 100 x 100 bitmap at scale 1, and its probes expect pixels
// nothing drew on to be white.
TEST(MetafilePlayer, RecordsDrawWhereGdiWouldPutThem) {
    // Builds the matrix in m11, m12, m21, m22, dx, dy order, so a device point is (m11 x + m21 y +
    // dx, m12 x + m22 y + dy).
    const auto xform = [](float m11, float m12, float m21, float m22, float dx, float dy) {
        return TXForm{m11, m12, m21, m22, dx, dy};
    };
    const std::vector<PlayCase> cases = {
        {"rectangle",
         [](TEmfWriter& w) {
             w.Rectangle({10, 10, 50, 50});
         },
         {{30, 30, clRed}, {60, 60, clWhite}, {5, 5, clWhite}}},
        {"world transform moves",
         [&](TEmfWriter& w) {
             // A pure translation by 40: the square 10..50 lands on 50..90, so (70, 30) is inside
             // it and (30, 30) is left white.
             w.SetWorldTransform(xform(1, 0, 0, 1, 40, 0));
             w.Rectangle({10, 10, 50, 50});
         },
         {{70, 30, clRed}, {30, 30, clWhite}}},
        {"world transform turns a quarter",
         [&](TEmfWriter& w) {
             // (x, y) -> (100 - y, x): the bar along the top stands on the right.
             w.SetWorldTransform(xform(0, 1, -1, 0, 100, 0));
             w.Rectangle({0, 0, 100, 20});
         },
         {{90, 50, clRed}, {50, 10, clWhite}}},
        {"modify multiplies",
         [&](TEmfWriter& w) {
             w.SetWorldTransform(xform(1, 0, 0, 1, 10, 10));
             // Left-multiplying puts the scale before the existing translation; with
             // right-multiplying the square would instead cover 40..80, and the white probe at
             // (75, 75) would fail.
             w.ModifyWorldTransform(xform(2, 0, 0, 2, 0, 0), gdi::MWT_LEFTMULTIPLY);
             w.Rectangle({10, 10, 30, 30}); // 2x first, then moved: 30..70
         },
         {{50, 50, clRed}, {25, 25, clWhite}, {75, 75, clWhite}}},
        {"anisotropic mapping",
         [](TEmfWriter& w) {
             w.SetMapMode(gdi::MM_ANISOTROPIC);
             // Window 1000 x 500 onto viewport 100 x 100 scales x by 0.1 and y by 0.2, so x
             // 100..500 and y 50..250 both map to 10..50.
             w.SetWindowExt(1000, 500);
             w.SetViewportExt(100, 100);
             w.Rectangle({100, 50, 500, 250}); // 10..50 both ways
         },
         {{30, 30, clRed}, {60, 30, clWhite}, {30, 60, clWhite}}},
        {"lometric turns y up",
         [](TEmfWriter& w) {
             w.SetMapMode(gdi::MM_LOMETRIC); // 0.1 mm, 96 dpi: 10 units ~ 3.78 px
             // Moving the viewport origin to the bottom edge makes logical y 0 device row 100, and
             // logical y 100 about row 62, so the square covers x 0..38 and y 62..100.
             w.SetViewportOrg(0, 100);
             w.Rectangle({0, 0, 100, 100}); // the bottom-left corner, 38 px square
         },
         {{10, 90, clRed}, {10, 10, clWhite}, {60, 90, clWhite}}},
        {"restore undoes the transform",
         [&](TEmfWriter& w) {
             w.SaveDC();
             w.SetWorldTransform(xform(1, 0, 0, 1, 50, 50));
             // Popping the saved state discards the translation, so the square stays at 10..40 and
             // (70, 70) remains white.
             w.RestoreDC(-1);
             w.Rectangle({10, 10, 40, 40});
         },
         {{20, 20, clRed}, {70, 70, clWhite}}},
        {"clip rectangle",
         [](TEmfWriter& w) {
             // Only the left half may be painted, so the full-page rectangle shows red at (25, 50)
             // but not at (75, 50).
             w.IntersectClipRect({0, 0, 50, 100});
             w.Rectangle({0, 0, 100, 100});
         },
         {{25, 50, clRed}, {75, 50, clWhite}}},
        {"clip reset",
         [](TEmfWriter& w) {
             w.IntersectClipRect({0, 0, 50, 100});
             // Removing the clip lets the same full-page rectangle reach the right half.
             w.ResetClip();
             w.Rectangle({0, 0, 100, 100});
         },
         {{75, 50, clRed}}},
        {"stock objects",
         [](TEmfWriter& w) {
             // The stock black brush replaces the red one; (13, 13) lies about 52 px from the
             // centre, outside the 40 px radius.
             w.SelectStock(emf::BLACK_BRUSH);
             w.Ellipse({10, 10, 90, 90});
         },
         {{50, 50, clBlack}, {13, 13, clWhite}}},
        {"wide pen line",
         [](TEmfWriter& w) {
             // A 10 px pen centred on y = 50 covers rows of about 45..55, which takes in row 53
             // but not row 60.
             const uint32_t pen = w.CreatePen(gdi::PS_SOLID, 10, clBlue);
             w.SelectObject(pen);
             const TPoint pts[] = {{10, 50}, {90, 50}};
             w.Polyline(pts);
         },
         {{50, 50, clBlue}, {50, 53, clBlue}, {50, 60, clWhite}}},
        {"winding path keeps the overlap",
         [](TEmfWriter& w) {
             // Under winding fill the 40..60 overlap, wound twice in the same direction, stays
             // filled.
             w.SetPolyFillMode(gdi::WINDING);
             w.BeginPath();
             const TPoint a[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
             const TPoint b[] = {{40, 40}, {90, 40}, {90, 90}, {40, 90}};
             w.Polygon(a);
             w.Polygon(b);
             w.EndPath();
             w.FillPath();
         },
         {{50, 50, clRed}, {20, 20, clRed}, {80, 80, clRed}}},
        {"alternate path leaves it out",
         [](TEmfWriter& w) {
             // Without a SetPolyFillMode record the overlap is expected to be left empty, as under
             // alternate fill.
             w.BeginPath();
             const TPoint a[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
             const TPoint b[] = {{40, 40}, {90, 40}, {90, 90}, {40, 90}};
             w.Polygon(a);
             w.Polygon(b);
             w.EndPath();
             w.FillPath();
         },
         {{50, 50, clWhite}, {20, 20, clRed}, {80, 80, clRed}}},
        {"lines and curves from the current position",
         [](TEmfWriter& w) {
             w.BeginPath();
             w.MoveTo(10, 10);
             w.LineTo(90, 10);
             const TPoint c[] = {{90, 60}, {60, 90}, {10, 90}};
             // The curve starts at the current point (90, 10), passes about (68.75, 68.75) at its
             // midpoint and ends at (10, 90), so (88, 88) lies outside the filled figure.
             w.PolyBezierTo(c);
             w.CloseFigure();
             w.EndPath();
             w.FillPath();
         },
         {{30, 30, clRed}, {70, 30, clRed}, {95, 95, clWhite}, {88, 88, clWhite}}},
        {"pie counter-clockwise from the right to the top",
         [](TEmfWriter& w) {
             // The radial through (90, 50) points right and the one through (50, 10) points up;
             // going counter-clockwise between them fills only the top-right quarter.
             w.Pie({10, 10, 90, 90}, {90, 50}, {50, 10});
         },
         {{65, 35, clRed}, {35, 65, clWhite}, {35, 35, clWhite}}},
        {"polypolygon",
         [](TEmfWriter& w) {
             // The second polygon is a triangle below the diagonal from (60, 60) to (95, 95), so
             // (88, 70) is inside it; (45, 45) lies between the two shapes.
             w.PolyPolygon({{{5, 5}, {30, 5}, {30, 30}, {5, 30}}, {{60, 60}, {95, 60}, {95, 95}}});
         },
         {{15, 15, clRed}, {88, 70, clRed}, {45, 45, clWhite}}},
        {"pattern fill of a rectangle",
         [](TEmfWriter& w) {
             // The pattern fill uses the selected red brush over the lower half only.
             w.PatBlt({0, 50, 100, 100});
         },
         {{50, 75, clRed}, {50, 25, clWhite}}},
    };
    for (const PlayCase& c : cases) {
        TBitmap bmp(100, 100);
        play(picture(c.draw), bmp, {0, 0, 100, 100});
        expectProbes(bmp, c.probes, c.name);
    }
}

TEST(MetafilePlayer, StretchesTheFrameIntoTheRectangle) {
    const Bytes bytes = picture([](TEmfWriter& w) { w.Rectangle({0, 0, 50, 50}); });
    TBitmap bmp(300, 200);
    // The 100 x 100 frame drawn into a 200 x 200 target rectangle is scaled by 2 both ways and
    // moved right by 100.
    play(bytes, bmp, {100, 0, 300, 200}); // 2 x 2: the red square is 100..200 x 0..100
    expectProbes(bmp,
                 {{150, 50, clRed}, {90, 50, clWhite}, {250, 50, clWhite}, {150, 150, clWhite}},
                 "stretched");
    TBitmap clipped(100, 100);
    // A clip already set on the target canvas must still hold while the picture plays, so only x <
    // 20 turns red.
    clipped.Canvas()->SetClipRect({0, 0, 20, 100});
    play(bytes, clipped, {0, 0, 100, 100});
    expectProbes(clipped, {{10, 10, clRed}, {30, 10, clWhite}}, "canvas clip kept");
}

TEST(MetafilePlayer, PicturesKeepTheirOrientation) {
    // 2 x 2 pixels, top row red then green, bottom row blue then white.
    TRasterImage img(2, 2);
    // Colours are passed as 0xAARRGGBB, all fully opaque here.
    img.SetPixel(0, 0, 0xFFFF0000);
    img.SetPixel(1, 0, 0xFF00FF00);
    img.SetPixel(0, 1, 0xFF0000FF);
    img.SetPixel(1, 1, 0xFFFFFFFF);
    TEmfWriter w(100, 100);
    // Stretched to 100 x 100, each source pixel becomes a 50 px quadrant, and row 0 must end up on
    // top.
    w.StretchDIBits({0, 0, 100, 100}, img);
    TBitmap bmp(100, 100);
    // A black background makes sure the white quadrant comes from the picture and not from the
    // bitmap.
    bmp.Canvas()->Brush()->SetColor(clBlack);
    bmp.Canvas()->FillRect({0, 0, 100, 100});
    play(w.Finish(), bmp, {0, 0, 100, 100});
    expectProbes(bmp, {{20, 20, clRed}, {80, 20, clLime}, {20, 80, clBlue}, {80, 80, clWhite}},
                 "picture");
}

TEST(MetafilePlayer, TextLandsAtItsReferencePoint) {
    TEmfWriter w(200, 100);
    TLogFont lf;
    // A negative height asks for a character height of 40 px rather than a cell height.
    lf.Height = -40;
    lf.FaceName = "DejaVu Sans";
    w.SelectObject(w.CreateFont(lf));
    w.SetTextColor(clBlack);
    // Transparent background mode means only glyph pixels get darkened, so the ink box measures
    // just the text.
    w.SetBkMode(gdi::TRANSPARENT);
    // With top alignment the reference point (100, 30) is the top-left corner of the text cell.
    w.SetTextAlign(gdi::TA_TOP);
    w.ExtTextOut(100, 30, "Bam");
    TBitmap bmp(200, 100);
    play(w.Finish(), bmp, {0, 0, 200, 100});
    int inkLeft = 200, inkTop = 100, inkBottom = 0;
    // Any pixel whose red channel is below 100 counts as ink; the bounds allow for side bearing
    // and internal leading above the glyphs.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetRValue(pixelAt(bmp, x, y)) < 100) {
                inkLeft = std::min(inkLeft, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GE(inkLeft, 98);
    EXPECT_LE(inkLeft, 106);
    EXPECT_GE(inkTop, 30);
    EXPECT_LE(inkTop, 42);
    EXPECT_GT(inkBottom, 55);
    EXPECT_LT(inkBottom, 75);
}

TEST(MetafilePlayer, UnknownRecordsAreSkippedBySize) {
    Bytes base = picture([](TEmfWriter& w) { w.Rectangle({10, 10, 50, 50}); });
    // Insert a record of an unknown kind with a body after the header.
    const uint32_t headSize = *reinterpret_cast<const uint32_t*>(&base[4]);
    // The second word, 16, is the record size and matches the 16 bytes given: eight bytes of type
    // and size, then eight body bytes.
    const Bytes odd = {0xC8, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    base.insert(base.begin() + headSize, odd.begin(), odd.end());
    const uint32_t total = uint32_t(base.size());
    // The header's total byte count at offset 48 must match the new length, or the load would fail
    // as in the "byte count past the end" case.
    std::memcpy(&base[48], &total, 4);
    TBitmap bmp(100, 100);
    play(base, bmp, {0, 0, 100, 100});
    expectProbes(bmp, {{30, 30, clRed}}, "after an unknown record");
}

// --- The metafile object -----------------------------------------------------

Bytes sample() {
    // Gives one polygon, one text record with a non-ASCII character and one stretched picture, the
    // records that the breakage cases below locate and corrupt.
    return picture([](TEmfWriter& w) {
        const TPoint pts[] = {{10, 10}, {90, 10}, {50, 90}};
        w.Polygon(pts);
        TLogFont lf;
        w.SelectObject(w.CreateFont(lf));
        w.ExtTextOut(10, 10, "Hé");
        TRasterImage img(2, 2);
        img.Fill(0xFF336699);
        w.StretchDIBits({0, 0, 10, 10}, img);
    });
}

uint32_t u32At(const Bytes& b, size_t off) {
    // memcpy instead of a pointer cast avoids needing the offset to be aligned.
    uint32_t v;
    std::memcpy(&v, &b[off], 4);
    return v;
}
void setU32(Bytes& b, size_t off, uint32_t v) {
    std::memcpy(&b[off], &v, 4);
}

// Offsets of every record: (offset, type, size).
struct RecordAt {
    size_t off;
    uint32_t type, size;
};
// The header is itself a record at offset 0, so it comes first; the walk stops once fewer than 8
// bytes remain for a type and size.
std::vector<RecordAt> records(const Bytes& b) {
    std::vector<RecordAt> out;
    for (size_t off = 0; off + 8 <= b.size();) {
        out.push_back({off, u32At(b, off), u32At(b, off + 4)});
        off += u32At(b, off + 4);
    }
    return out;
}
RecordAt find(const Bytes& b, uint32_t type) {
    for (const RecordAt& r : records(b))
        if (r.type == type) return r;
    // Records a failure but returns a zeroed record so the caller can keep going.
    ADD_FAILURE() << "no record " << type;
    return {};
}

TEST(Metafile, SizeAndFormatComeFromTheHeader) {
    TMetafile m;
    EXPECT_TRUE(m.Empty());
    m.LoadFromBytes(TEmfWriter(576, 384).Finish());
    EXPECT_FALSE(m.Empty());
    EXPECT_TRUE(m.Enhanced());
    EXPECT_EQ(m.Width(), 576);
    EXPECT_EQ(m.Height(), 384);
    // 576 px at 96 dpi is 6 inches, or 152.4 mm, stored in hundredths of a millimetre as 15240.
    EXPECT_EQ(m.MMWidth(), 15240);
    m.Clear();
    EXPECT_TRUE(m.Empty());
    EXPECT_EQ(m.Width(), 0);
}

TEST(Metafile, DocumentDataRoundTripsByteForByte) {
    const Bytes file = sample();
    TMetafile m;
    m.LoadFromBytes(file);
    TMemoryStream s;
    m.WriteData(s);
    // The data is the file prefixed by a 32-bit count that includes its own four bytes.
    ASSERT_EQ(s.Size(), int64_t(file.size() + 4));
    EXPECT_EQ(u32At(s.Bytes(), 0), file.size() + 4);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), s.Bytes().begin() + 4));

    s.SetPosition(0);
    TMetafile back;
    back.ReadData(s);
    EXPECT_EQ(back.Bytes(), file);
    TMemoryStream again;
    back.WriteData(again);
    EXPECT_EQ(again.Bytes(), s.Bytes());

    // A count of 0 and a count of 4, meaning just the count with no file, are both read as an
    // empty picture.
    for (uint32_t count : {0u, 4u}) {
        TMemoryStream e;
        e.WriteBuffer(&count, 4);
        e.SetPosition(0);
        back.ReadData(e);
        EXPECT_TRUE(back.Empty()) << count;
    }
    TMemoryStream empty;
    back.WriteData(empty);
    // An empty picture writes a count of 4 and nothing else.
    EXPECT_EQ(empty.Bytes(), Bytes({4, 0, 0, 0}));
}

struct Breakage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// Each case loads the good sample first and hooks OnChange only afterwards, so any notification
// counted comes from the failed load.
TEST(Metafile, BrokenFilesRaiseAndChangeNothing) {
    const Bytes good = sample();
    const std::vector<Breakage> cases = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"not a metafile",
         [](Bytes& b) {
             b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
         }},
        {"wrong signature", [](Bytes& b) { b[41] = 'X'; }},
        {"header smaller than its fields", [](Bytes& b) { setU32(b, 4, 40); }},
        {"file shorter than the header says", [](Bytes& b) { b.resize(b.size() - 20); }},
        {"byte count past the end", [](Bytes& b) { setU32(b, 48, uint32_t(b.size() + 100)); }},
        {"record of size zero", [](Bytes& b) { setU32(b, records(b)[1].off + 4, 0); }},
        {"record running past the end",
         [](Bytes& b) { setU32(b, records(b)[1].off + 4, 0x7FFFFFF0); }},
        {"point count that lies",
         [](Bytes& b) { setU32(b, find(b, emf::POLYGON16).off + 24, 1000); }},
        {"text outside its record",
         [](Bytes& b) { setU32(b, find(b, emf::EXTTEXTOUTW).off + 48, 4000); }},
        {"character count that lies",
         [](Bytes& b) { setU32(b, find(b, emf::EXTTEXTOUTW).off + 44, 100000); }},
        {"picture header outside its record",
         [](Bytes& b) { setU32(b, find(b, emf::STRETCHDIBITS).off + 48, 0x10000); }},
        {"picture bits cut short",
         [](Bytes& b) { setU32(b, find(b, emf::STRETCHDIBITS).off + 60, 4); }},
        {"picture of absurd size",
         [](Bytes& b) { setU32(b, find(b, emf::STRETCHDIBITS).off + 80 + 4, 0x7FFFFFFF); }},
    };
    for (const Breakage& c : cases) {
        TMetafile m;
        m.LoadFromBytes(good);
        int changes = 0;
        // Counts notifications so a failed load can be checked for raising none.
        m.OnChange = [&](TObject*) { ++changes; };
        Bytes bad = good;
        c.apply(bad);
        try {
            m.LoadFromBytes(bad);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EInvalidGraphic& e) {
            // rfind with position 0 can only match at the start, so this checks that the message
            // begins with that prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Métafichier incorrect", 0), 0u)
                << c.name << ": " << e.what();
        }
        EXPECT_EQ(m.Bytes(), good) << c.name;
        EXPECT_EQ(m.Width(), 100) << c.name;
        EXPECT_EQ(changes, 0) << c.name;
    }
}

TEST(Metafile, EveryTruncationRaises) {
    const Bytes good = sample();
    // Tries every third length from 1 byte up to one byte short of the file; each one must throw
    // and leave the new object empty.
    for (size_t cut = 1; cut < good.size(); cut += 3) {
        TMetafile m;
        EXPECT_THROW(m.LoadFromBytes(Bytes(good.begin(), good.begin() + long(cut))),
                     EInvalidGraphic)
            << cut;
        EXPECT_TRUE(m.Empty());
    }
}

TEST(Metafile, DataWithAShortCountOrMissingFileKeepsThePicture) {
    TMetafile m;
    m.LoadFromBytes(sample());
    const Bytes before = m.Bytes();
    TMemoryStream s;
    // The count promises 5000 bytes but only 100 follow, so ReadData must fail instead of keeping
    // a partial file.
    const uint32_t count = 5000;
    s.WriteBuffer(&count, 4);
    s.WriteBuffer(before.data(), 100);
    s.SetPosition(0);
    EXPECT_THROW(m.ReadData(s), EInvalidGraphic);
    // A missing file raises a file-open error rather than EInvalidGraphic, and must also leave the
    // loaded picture alone.
    EXPECT_THROW(m.LoadFromFile("/nonexistent/bulle.emf"), EFOpenError);
    EXPECT_EQ(m.Bytes(), before);
}

// --- Recording ----------------------------------------------------------------

void drawScene(TCanvas& c) {
    c.Brush()->SetColor(clRed);
    c.Pen()->SetColor(clBlack);
    c.Pen()->SetWidth(3);
    c.Rectangle(10, 10, 70, 50);
    c.Brush()->SetColor(clBlue);
    c.Pen()->SetStyle(psClear);
    c.Ellipse(80, 10, 140, 70);
    const TPoint tri[] = {{10, 110}, {70, 110}, {40, 60}};
    c.Brush()->SetColor(clLime);
    c.Polygon(tri);
    c.Brush()->SetColor(clYellow);
    c.FillRect({100, 80, 140, 110});
    TBitmap small(8, 1);
    // Left half fuchsia, right half aqua; stretched 8 to 40 px, each source pixel is 5 px wide, so
    // x 160 is fuchsia and x 180 aqua.
    for (int x = 0; x < 8; ++x)
        small.Canvas()->SetPixel(x, 0, x < 4 ? clFuchsia : clAqua);
    c.StretchDraw({150, 10, 190, 30}, small);
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetColor(clNavy);
    c.Pen()->SetWidth(5);
    c.MoveTo(150, 60);
    c.LineTo(190, 60);
    c.SaveDC();
    // The clip keeps the green fill to x 150..170, which is why (180, 100) must stay white after
    // RestoreDC.
    c.IntersectClipRect({150, 80, 170, 120});
    c.Brush()->SetColor(clGreen);
    c.FillRect({150, 80, 190, 120});
    c.RestoreDC(-1);
}

// (75, 75) lies between the shapes and (5, 5) outside all of them.
const std::vector<Probe> sceneProbes = {
    {40, 30, clRed},      {110, 40, clBlue}, {40, 95, clLime},  {120, 95, clYellow},
    {160, 20, clFuchsia}, {180, 20, clAqua}, {170, 60, clNavy}, {160, 100, clGreen},
    {180, 100, clWhite},  {5, 5, clWhite},   {75, 75, clWhite},
};

TEST(MetafileCanvas, RecordsWhatIsDrawn) {
    TBitmap direct(200, 120);
    drawScene(*direct.Canvas());
    // Checking the direct drawing first shows that the probes describe the scene itself, apart
    // from recording.
    expectProbes(direct, sceneProbes, "drawn directly");

    TMetafile m;
    {
        // m is read only after this block ends, so the canvas's destruction is what completes the
        // recording.
        TMetafileCanvas rec(m, 200, 120);
        drawScene(rec);
    }
    EXPECT_EQ(m.Width(), 200);
    EXPECT_EQ(m.Height(), 120);
    TBitmap played(200, 120);
    m.Draw(*played.Canvas(), {0, 0, 200, 120});
    expectProbes(played, sceneProbes, "played back");
    // The outline of the rectangle is there too.
    EXPECT_TRUE(near(pixelAt(played, 10, 30), clBlack));
}

// --- Windows metafiles ----------------------------------------------------------

TEST(MetafileWmf, SavedPlaceableAndReadBack) {
    TMetafile m;
    {
        TMetafileCanvas rec(m, 200, 120);
        drawScene(rec);
    }
    QTemporaryDir dir;
    // The uppercase extension is still expected to select the Windows format.
    const std::string wmf = dir.filePath("page.WMF").toStdString();
    // Through the picture base class too, the extension picks the format.
    static_cast<const TGraphic&>(m).SaveToFile(wmf);
    const Bytes file = ReadFileBytes(wmf);
    ASSERT_GT(file.size(), 40u);
    // The file must start with the placeable key.
    EXPECT_EQ(u32At(file, 0), wmf::PLACEABLE_KEY);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(file[i] | file[i + 1] << 8);
    EXPECT_EQ(sum, uint16_t(file[20] | file[21] << 8)) << "checksum";
    // Units per inch sit at offset 14 and the bounds' right and bottom at 10 and 12; scaled to 96
    // dpi they must give 200 x 120 within a pixel.
    const int inch = file[14] | file[15] << 8;
    const int right = file[10] | file[11] << 8, bottom = file[12] | file[13] << 8;
    EXPECT_NEAR(right * 96.0 / inch, 200, 1);
    EXPECT_NEAR(bottom * 96.0 / inch, 120, 1);

    TMetafile back;
    back.LoadFromFile(wmf);
    EXPECT_FALSE(back.Enhanced());
    // Reading a Windows file keeps its bytes exactly as written.
    EXPECT_EQ(back.Bytes(), file);
    EXPECT_NEAR(back.Width(), 200, 1);
    EXPECT_NEAR(back.Height(), 120, 1);
    TBitmap played(200, 120);
    back.Draw(*played.Canvas(), {0, 0, 200, 120});
    expectProbes(played, sceneProbes, "WMF read back");

    // And back to an enhanced file, which our reader takes too.
    const std::string emfName = dir.filePath("page.emf").toStdString();
    // Saving with the .emf extension converts the Windows picture back into an enhanced one.
    back.SaveToFile(emfName);
    TMetafile again;
    again.LoadFromFile(emfName);
    EXPECT_TRUE(again.Enhanced());
    TBitmap replayed(200, 120);
    again.Draw(*replayed.Canvas(), {0, 0, 200, 120});
    expectProbes(replayed, sceneProbes, "WMF converted to EMF");
}

TEST(MetafileWmf, IndependentReaderDrawsIt) {
    const QString convert = "/usr/bin/convert";
    // The test is skipped, not failed, when the external converter is missing.
    if (!QFile::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed";
    TMetafile m;
    {
        TMetafileCanvas rec(m, 200, 120);
        // A page always paints its background; the reader sizes its picture
        // by what is drawn.
        rec.Brush()->SetColor(clWhite);
        rec.FillRect({0, 0, 200, 120});
        drawScene(rec);
    }
    QTemporaryDir dir;
    const QString wmf = dir.filePath("page.wmf"), png = dir.filePath("page.png");
    m.SaveToFile(wmf.toStdString());
    QProcess p;
    // The reader leaves the background transparent: flatten it on white.
    p.start(convert, {wmf, "-background", "white", "-flatten", png});
    // Sixty seconds is the limit given to the converter.
    ASSERT_TRUE(p.waitForFinished(60000));
    // A converter built without WMF support reports "no decode delegate", which also skips the
    // test.
    if (p.exitCode() != 0 && p.readAllStandardError().contains("no decode delegate"))
        GTEST_SKIP() << "ImageMagick cannot read WMF here";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QImage img(png);
    ASSERT_FALSE(img.isNull());
    // Same picture, whatever size the reader chose.
    const double kx = img.width() / 200.0, ky = img.height() / 120.0;
    for (const Probe& pr : sceneProbes) {
        const QRgb c = img.pixel(int(pr.x * kx), int(pr.y * ky));
        EXPECT_TRUE(
            near(RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))), pr.color, 40))
            << "(" << pr.x << ", " << pr.y << "): " << std::hex << c;
    }
}

} // namespace

namespace {

TEST(Metafile, PicturesTakeMetafilesByTheirBytes) {
    // Loads a real EMF resource from the source tree through the general picture class.
    const std::string file = std::string(GRIMASKA_SOURCE_DIR) + "/resources/bparlees/bulle1.emf";
    TPicture pic;
    pic.LoadFromFile(file);
    ASSERT_NE(pic.Graphic(), nullptr);
    EXPECT_STREQ(pic.Graphic()->ClassName(), "TMetafile");
    const Bytes data = pic.WriteData();
    ASSERT_GT(data.size(), 10u);
    // The data starts with the class name, prefixed by a one-byte length.
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 1 + data[0]), "TMetafile");
    TPicture back;
    back.ReadData(data);
    ASSERT_NE(dynamic_cast<TMetafile*>(back.Graphic()), nullptr);
    // After the round trip the metafile holds the same bytes as the file on disk, and writing
    // again gives identical data.
    EXPECT_EQ(static_cast<TMetafile*>(back.Graphic())->Bytes(), ReadFileBytes(file));
    EXPECT_EQ(back.WriteData(), data);
}

} // namespace

#include "platform/GdiPlus.h"

namespace {

// Colours are ARGB. The half blue has alpha 0x80 over white, which is about (127, 127, 255). The
// gradient runs black to white across x 10..160, so x 85 is mid grey and x 14 is about 6.
void drawGdiPlus(TCanvas& canvas) {
    gp::Graphics g(canvas);
    g.SetSmoothingMode(gp::SmoothingModeAntiAlias);
    g.FillRectangle(gp::SolidBrush(0xFFFF0000), 10, 10, 60, 40);  // opaque red
    g.FillRectangle(gp::SolidBrush(0x800000FF), 100, 10, 60, 40); // half blue
    gp::LinearGradientBrush grad(gp::RectF{10, 70, 150, 40}, 0xFF000000, 0xFFFFFFFF,
                                 gp::LinearGradientModeHorizontal);
    g.FillRectangle(grad, 10, 70, 150, 40);
    // A 6 px green pen on x = 170 covers about 167..173, so x 185 stays white.
    g.DrawLine(gp::Pen(0xFF008000, 6), 170, 10, 170, 110); // green bar
}

const std::vector<Probe> gdiPlusProbes = {
    {40, 30, clRed},
    {130, 30, RGB(127, 127, 255)},
    {14, 90, RGB(6, 6, 6)},
    {156, 90, RGB(250, 250, 250)},
    {85, 90, RGB(128, 128, 128)},
    {170, 60, clGreen},
    {185, 60, clWhite},
    {80, 30, clWhite},
};

TEST(MetafileCanvas, RecordsTheGdiPlusLayerToo) {
    TBitmap direct(200, 120);
    drawGdiPlus(*direct.Canvas());
    expectProbes(direct, gdiPlusProbes, "drawn directly");

    TMetafile m;
    {
        TMetafileCanvas rec(m, 200, 120);
        drawGdiPlus(rec);
    }
    // Opaque fills stay vectors; translucency and gradients travel as pictures.
    std::set<uint32_t> kinds;
    for (const RecordAt& r : records(m.Bytes()))
        kinds.insert(r.type);
    EXPECT_TRUE(kinds.count(emf::POLYPOLYGON16) || kinds.count(emf::POLYPOLYGON));
    EXPECT_TRUE(kinds.count(emf::ALPHABLEND) || kinds.count(emf::STRETCHDIBITS));

    TBitmap played(200, 120);
    m.Draw(*played.Canvas(), {0, 0, 200, 120});
    for (const Probe& p : gdiPlusProbes) {
        const TColor c = pixelAt(played, p.x, p.y);
        // A slightly wider tolerance of 12 allows for translucency and gradients carried as
        // pixels.
        EXPECT_TRUE(near(c, p.color, 12)) << "(" << p.x << ", " << p.y << "): " << std::hex << c;
    }
}

} // namespace

namespace {

// Writes the same ARGB value into every pixel, scanline by scanline.
TRasterImage filled(int w, int h, uint32_t argb) {
    TRasterImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.Scanline(y)[x] = argb;
    return img;
}

// What a page export records for a panel: a layer left fully transparent
// (blended by its alpha, so invisible) and a photograph larger than its
// panel, clipped to it. Both must look the same played directly and after
// the trip through the Windows format, which has neither alpha nor clips.
TEST(MetafileWmf, TransparentLayersStayInvisibleAndClippedPicturesStayInside) {
    const Bytes emfBytes = picture([](TEmfWriter& w) {
        w.Rectangle({0, 0, 101, 101}); // red page
        // A fully transparent 50 x 50 layer stretched over the page must leave the red showing,
        // both played directly and after conversion.
        w.AlphaBlend({0, 0, 100, 100}, filled(50, 50, 0x00000000));
        w.SaveDC();
        const TRect panel(50, 50, 80, 80);
        // The clip limits the 100 x 100 blue picture to the panel 50..80, so (20, 60) and (90, 90)
        // remain red.
        w.SelectClipRects(std::span<const TRect>(&panel, 1));
        w.StretchDIBits({0, 0, 100, 100}, filled(100, 100, 0xFF0000FF));
        w.RestoreDC(-1);
    });
    const std::vector<Probe> probes = {
        {20, 20, clRed}, {60, 60, clBlue}, {75, 75, clBlue}, {20, 60, clRed}, {90, 90, clRed}};
    TBitmap direct(100, 100);
    play(emfBytes, direct, {0, 0, 100, 100});
    expectProbes(direct, probes, "played directly");

    TMetafile m;
    m.LoadFromBytes(emfBytes);
    QTemporaryDir dir;
    const std::string wmf = dir.filePath("panel.wmf").toStdString();
    m.SaveToFile(wmf);
    TMetafile back;
    back.LoadFromFile(wmf);
    TBitmap played(100, 100);
    back.Draw(*played.Canvas(), {0, 0, 100, 100});
    // The same probes must hold after the trip through the Windows format.
    expectProbes(played, probes, "through the Windows format");
}

uint16_t u16At(const Bytes& b, size_t off) {
    // Little-endian: the low byte comes first.
    return uint16_t(b[off] | b[off + 1] << 8);
}

// The point counts of the polygons (and of each member of a polypolygon)
// and of the polylines a metafile holds, enhanced or placeable Windows.
struct Shapes {
    std::vector<uint32_t> polygons, polylines;
};
Shapes shapesOf(const Bytes& b) {
    Shapes out;
    // A placeable key at offset 0 marks a Windows file; anything else is walked as enhanced
    // records.
    if (b.size() >= 4 && u32At(b, 0) == wmf::PLACEABLE_KEY) {
        // Skips the 22-byte placeable header and the 18-byte standard header. Each record begins
        // with its size in 16-bit words, followed by a 16-bit function.
        for (size_t at = 22 + 18; at + 8 <= b.size();) {
            const uint32_t words = u32At(b, at);
            const uint16_t fn = u16At(b, at + 4);
            // Stops at the zero function that ends the file, at a size too small for a record, or
            // at a record running past the end.
            if (fn == 0 || words < 3 || at + size_t(words) * 2 > b.size()) break;
            if (fn == wmf::POLYGON) out.polygons.push_back(u16At(b, at + 6));
            if (fn == wmf::POLYLINE) out.polylines.push_back(u16At(b, at + 6));
            if (fn == wmf::POLYPOLYGON)
                for (uint16_t i = 0, n = u16At(b, at + 6); i < n; ++i)
                    out.polygons.push_back(u16At(b, at + 8 + 2 * i));
            at += size_t(words) * 2;
        }
        return out;
    }
    for (const RecordAt& r : records(b)) {
        if (r.type == emf::POLYGON || r.type == emf::POLYGON16)
            out.polygons.push_back(u32At(b, r.off + 24));
        if (r.type == emf::POLYLINE || r.type == emf::POLYLINE16)
            out.polylines.push_back(u32At(b, r.off + 24));
        if (r.type == emf::POLYPOLYGON || r.type == emf::POLYPOLYGON16)
            for (uint32_t i = 0, n = u32At(b, r.off + 24); i < n; ++i)
                out.polygons.push_back(u32At(b, r.off + 32 + 4 * i));
    }
    return out;
}

// What cannot be seen is left out, and what encloses nothing is not
// written as a polygon (other readers drop more than such a record), in the
// enhanced format and in the Windows one it is converted to; what can be
// seen of it still draws.
TEST(MetafileCanvas, LeavesOutWhatCannotBeSeen) {
    struct Case {
        const char* name;
        std::function<void(TEmfWriter&)> draw;
        bool windows;              // checked after the trip through a .wmf
        std::vector<Probe> probes; // on the picture played back
    };
    // A closed figure through the points, stroked in a black pen.
    const auto closedOutline = [](std::vector<TPoint> points) {
        // Builds the draw function by copying the points, so each case keeps its own list.
        return [points](TEmfWriter& w) {
            w.SelectObject(w.CreatePen(gdi::PS_SOLID, 3, clBlack));
            w.BeginPath();
            w.MoveTo(points[0].X, points[0].Y);
            for (size_t i = 1; i < points.size(); ++i)
                w.LineTo(points[i].X, points[i].Y);
            w.CloseFigure();
            w.EndPath();
            // Stroking a closed path adds a closing segment back to the first point.
            w.StrokePath();
        };
    };
    // The enhanced-only cases check the records of the picture itself; the Windows cases check the
    // .wmf file and play the picture read back from it.
    const std::vector<Case> cases = {
        {"two-point polygon",
         [](TEmfWriter& w) {
             const TPoint two[] = {{10, 10}, {90, 90}};
             w.Polygon(two);
         },
         false,
         {}},
        {"two-point member of a polypolygon",
         [](TEmfWriter& w) {
             // The two-point member must be dropped while the triangle still fills, so (88, 70)
             // stays red.
             w.PolyPolygon({{{10, 10}, {90, 90}}, {{60, 60}, {95, 60}, {95, 95}}});
         },
         false,
         {{88, 70, clRed}}},
        {"one-point polyline",
         [](TEmfWriter& w) {
             const TPoint one[] = {{10, 10}};
             w.Polyline(one);
         },
         false,
         {}},
        {"closed two-point outline, as Windows lines",
         closedOutline({{10, 50}, {90, 50}}),
         true,
         {{50, 50, clBlack}, {50, 20, clWhite}}},
        {"closed triangle outline, a Windows polygon",
         closedOutline({{10, 90}, {50, 10}, {90, 90}}),
         true,
         {{50, 90, clBlack}, {50, 60, clWhite}}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile m;
        m.LoadFromBytes(picture(c.draw));
        Bytes written = m.Bytes();
        if (c.windows) {
            const std::string wmf = dir.filePath("shape.wmf").toStdString();
            m.SaveToFile(wmf);
            TMemoryStream s;
            // The written .wmf bytes are read separately, while m is reloaded from the same file
            // so that playback uses it too.
            s.LoadFromFile(wmf);
            written = s.Bytes();
            m.LoadFromFile(wmf);
        }
        const Shapes shapes = shapesOf(written);
        // No polygon below three points and no polyline below two may be written.
        for (uint32_t n : shapes.polygons)
            EXPECT_GE(n, 3u) << "a polygon of " << n << " points";
        for (uint32_t n : shapes.polylines)
            EXPECT_GE(n, 2u) << "a polyline of " << n << " points";
        TBitmap played(100, 100);
        m.Draw(*played.Canvas(), {0, 0, 100, 100});
        expectProbes(played, c.probes, c.name);
    }

    TMetafile m;
    {
        TMetafileCanvas rec(m, 100, 100);
        gp::Graphics g(rec);
        // A fill with alpha 0 must record nothing at all, not even a blended or stretched picture.
        g.FillRectangle(gp::SolidBrush(0x00FF0000), 10, 10, 60, 40); // alpha 0
    }
    for (const RecordAt& r : records(m.Bytes())) {
        EXPECT_NE(r.type, emf::ALPHABLEND);
        EXPECT_NE(r.type, emf::STRETCHDIBITS);
    }
}

} // namespace
