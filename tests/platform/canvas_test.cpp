// The GDI-like canvas drawn on small bitmaps and checked pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <set>
#include <utility>

#include "platform/Graphics.h"
#include "platform/QtBridge.h"
#include "platform/SysUtils.h"

namespace {

// Reads the device directly, so that clipping does not hide pixels.
TColor pixelAt(TBitmap& bmp, int x, int y) {
    // std::as_const sends the read through a const QImage, so this helper never writes to the
    // device. Reading the image directly also returns pixels that lie outside the canvas clip,
    // where Pixels would answer CLR_INVALID.
    const QRgb c = std::as_const(TCanvasAccess::Image(bmp)).pixel(x, y);
    // Alpha is dropped and only the three colour channels are packed, so a pixel compares equal to
    // a TColor whatever its alpha byte holds.
    return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

// The rectangle holding every pixel that differs from white; all zero when
// none does.
TRect inkBounds(TBitmap& bmp, TColor background = clWhite) {
    // Starts as an inverted box so the first inked pixel sets all four sides through min and max.
    // Right and Bottom are exclusive, hence x + 1 and y + 1. A single ink pixel at (4, 7) gives
    // Rect(4, 7, 5, 8).
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    bool any = false;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (pixelAt(bmp, x, y) != background) {
                any = true;
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    // Without the flag the sentinel box would escape when nothing is inked. The empty result lets
    // callers use IsRectEmpty.
    return any ? r : TRect{};
}

// Counts exact colour matches only. The bool comparison adds 0 or 1 per pixel.
int countPixels(TBitmap& bmp, TColor c) {
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            n += pixelAt(bmp, x, y) == c;
    return n;
}

// A picture in which no two neighbouring pixels are alike.
void fillNoise(TBitmap& bmp) {
    QImage& img = TCanvasAccess::Image(bmp);
    // A fixed seed gives the same picture on every run, so before-and-after byte comparisons are
    // repeatable.
    uint32_t s = 12345;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // A linear congruential step. Unsigned arithmetic wraps modulo 2^32 by definition, so
            // the overflow is well defined.
            s = s * 1103515245u + 12345u;
            // Shifting right by 8 keeps the upper 24 bits, which vary more than the low bits of
            // such a generator. The 0xFF000000 mask forces full alpha.
            img.setPixel(x, y, 0xFF000000u | (s >> 8));
        }
}

// Compares raw bytes, alpha included, so it is stricter than pixelAt. Size and format are checked
// first so that every memcmp reads rows of the same length.
bool sameBytes(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0)
            return false;
    return true;
}

} // namespace

// Checks the values a freshly constructed pen, brush and font report before any setter runs.
TEST(GdiObjects, DefaultsMatchTheClassLibrary) {
    TPen pen;
    EXPECT_EQ(pen.Color(), clBlack);
    EXPECT_EQ(pen.Width(), 1);
    EXPECT_EQ(pen.Style(), psSolid);
    EXPECT_EQ(pen.Mode(), pmCopy);
    TBrush brush;
    EXPECT_EQ(brush.Color(), clWhite);
    EXPECT_EQ(brush.Style(), bsSolid);
    TFont font;
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Color(), clWindowText);
    EXPECT_EQ(font.Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(font.Name(), TFont::DefaultName);
    EXPECT_TRUE(font.Style().Empty());
    // Size and Height are linked: setting the size also updates the negative height the font
    // reports.
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
    EXPECT_EQ(font.Size(), 12);
}

// The expected 12 is the count of calls that really change a value. Same-value calls are silent:
// black pen colour, width 1, bsSolid, the default name, and the reordered style set. Negative
// widths are refused. Every other call notifies once.
TEST(GdiObjects, SettersNotifyOnlyOnChange) {
    TPen pen;
    TBrush brush;
    TFont font;
    int changes = 0;
    // One lambda, capturing the counter by reference, is shared by all three objects so a single
    // total covers them.
    auto count = [&](TObject*) { ++changes; };
    pen.OnChange = brush.OnChange = font.OnChange = count;

    pen.SetColor(clBlack); // same value: silent
    pen.SetColor(clRed);
    pen.SetWidth(1);
    pen.SetWidth(3);
    // A refused value must neither notify nor change the width; the check below expects width 3 to
    // survive.
    pen.SetWidth(-2); // refused
    pen.SetStyle(psDot);
    pen.SetMode(pmNot);
    brush.SetStyle(bsSolid);
    brush.SetStyle(bsClear);
    brush.SetColor(clBlue);
    font.SetName(TFont::DefaultName);
    font.SetName("Liberation Sans");
    font.SetStyle({fsBold, fsItalic});
    // The style is a set, so the same members in another order make no change and send no
    // notification.
    font.SetStyle({fsItalic, fsBold});
    font.SetOrientation(900);
    font.SetPitch(fpFixed);
    font.SetCharset(ANSI_CHARSET);
    font.SetColor(clRed);
    EXPECT_EQ(changes, 12);
    EXPECT_EQ(pen.Width(), 3);
}

TEST(GdiObjects, AssignCopiesSameClassAndRefusesOthers) {
    TPen a, b;
    a.SetColor(clRed);
    a.SetWidth(4);
    a.SetStyle(psDash);
    a.SetMode(pmXor);
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    // Four fields differ, yet the copy reports a single change.
    b.Assign(&a);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(changes, 1);
    // Assigning an identical source must stay silent, so Assign compares before it notifies.
    b.Assign(&a);
    EXPECT_EQ(changes, 1) << "nothing differs, nothing to report";

    TFont f1, f2;
    f1.SetName("Liberation Sans");
    f1.SetHeight(-20);
    f1.SetStyle({fsUnderline});
    f2.Assign(&f1);
    EXPECT_TRUE(f1 == f2);

    TBrush brush;
    // Assign between different classes throws EConvertError in both directions, whichever class is
    // the source.
    EXPECT_THROW(brush.Assign(&a), EConvertError);
    EXPECT_THROW(a.Assign(&f1), EConvertError);
    // The message text is checked word for word; it names the source class before the target
    // class.
    try {
        a.Assign(&brush);
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Impossible d'affecter TBrush à TPen");
    }
}

TEST(Bitmap, WhiteOnCreationAndResize) {
    TBitmap bmp(4, 3);
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 3);
    // A new bitmap holds opaque RGB32 pixels, the format the pixel helpers and sameBytes rely on.
    EXPECT_EQ(TCanvasAccess::Image(bmp).format(), QImage::Format_RGB32);
    // 4 by 3 gives 12 pixels, all white.
    EXPECT_EQ(countPixels(bmp, clWhite), 12);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 4, 3));
    EXPECT_EQ(countPixels(bmp, clRed), 12);

    int changes = 0;
    bmp.OnChange = [&](TObject*) { ++changes; };
    // Resizing to the current size sends no notification.
    bmp.SetSize(4, 3);
    EXPECT_EQ(changes, 0);
    bmp.SetSize(5, 6);
    EXPECT_EQ(changes, 1);
    // After the resize all 5 by 6 = 30 pixels are white again; the earlier red fill is not kept.
    EXPECT_EQ(countPixels(bmp, clWhite), 30);
    // Drawing goes on after a resize, on the new pixels.
    bmp.Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 0), clRed);

    // A default bitmap has no pixels. Drawing on it is a no-op, and reading answers CLR_INVALID.
    TBitmap empty;
    EXPECT_TRUE(empty.Empty());
    empty.Canvas()->Rectangle(0, 0, 5, 5); // no device: nothing happens
    EXPECT_EQ(empty.Canvas()->Pixels(0, 0), CLR_INVALID);

    TBitmap copy;
    // Assign copies size and pixels. The later blue fill on bmp must leave the copy red.
    copy.Assign(&bmp);
    EXPECT_EQ(copy.Width(), 5);
    EXPECT_EQ(copy.Canvas()->Pixels(0, 0), clRed);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(copy.Canvas()->Pixels(0, 0), clRed) << "copies do not share pixels";
}

// Decoders and windowed controls hand pictures over through the bridge.
TEST(Bitmap, TakesPicturesThroughTheBridge) {
    TBitmap bmp(2, 2);
    // Drawing first means the painter is open when the image is replaced, so SetImage must cope
    // with an active painter.
    bmp.Canvas()->Rectangle(0, 0, 2, 2); // the painter is now open
    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.fill(QColor(0, 0, 255));
    int changes = 0;
    bmp.OnChange = [&](TObject*) { ++changes; };
    // The ARGB32 source is converted to RGB32 and stored as its own copy. The resize triggers one
    // change.
    TCanvasAccess::SetImage(bmp, argb);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(TCanvasAccess::Image(bmp).format(), QImage::Format_RGB32);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 0), clBlue);
    bmp.Canvas()->SetPixel(2, 0, clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 0), clRed);
    // Drawing red into the bitmap leaves the caller's image blue, so the source is not shared.
    EXPECT_EQ(argb.pixelColor(2, 0), QColor(0, 0, 255)) << "the source stays untouched";

    // A canvas with no bitmap draws only once Bind hands it an external image. Bind rejects any
    // format other than RGB32 with std::invalid_argument.
    TCanvas loose;
    QImage wrong(4, 4, QImage::Format_ARGB32);
    EXPECT_THROW(TCanvasAccess::Bind(loose, &wrong), std::invalid_argument);
    QImage right(4, 4, QImage::Format_RGB32);
    right.fill(Qt::white);
    TCanvasAccess::Bind(loose, &right);
    loose.Rectangle(0, 0, 4, 4);
    // Unbinding with nullptr detaches the canvas. The black corner read afterwards shows the
    // canvas drew into the caller's image itself.
    TCanvasAccess::Bind(loose, nullptr);
    EXPECT_EQ(right.pixelColor(0, 0), QColor(0, 0, 0));
}

TEST(Canvas, PixelsOutsideTheDeviceAreInvalid) {
    TBitmap bmp(3, 3);
    TCanvas* c = bmp.Canvas();
    c->SetPixel(1, 1, clGreen);
    EXPECT_EQ(c->Pixels(1, 1), clGreen);
    // Each point lies one step past an edge: negative on the left and top, equal to the size (3)
    // on the right and bottom.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 3}})
        EXPECT_EQ(c->Pixels(x, y), CLR_INVALID) << x << "," << y;
    // A write outside the device is dropped rather than raising an error.
    c->SetPixel(7, 7, clGreen); // off the device: ignored
    c->SetPixel(1, 2, clBtnFace);
    // clBtnFace is a system colour constant. Pixels returns its resolved RGB value, not the
    // constant.
    EXPECT_EQ(c->Pixels(1, 2), ColorToRGB(clBtnFace)) << "system colours resolve";
}

// Rectangle, Ellipse and RoundRect cover x1..x2-1 and y1..y2-1, whatever the
// order of the corners.
TEST(Canvas, ShapesLeaveOutRightAndBottom) {
    struct Case {
        const char* name;
        void (*draw)(TCanvas&, int, int, int, int);
    };
    const Case cases[] = {
        {"Rectangle", [](TCanvas& c, int a, int b, int d, int e) { c.Rectangle(a, b, d, e); }},
        {"Ellipse", [](TCanvas& c, int a, int b, int d, int e) { c.Ellipse(a, b, d, e); }},
        {"RoundRect",
         [](TCanvas& c, int a, int b, int d, int e) { c.RoundRect(a, b, d, e, 6, 6); }},
    };
    for (const Case& k : cases)
        for (bool swapped : {false, true}) {
            TBitmap bmp(30, 30);
            TCanvas& c = *bmp.Canvas();
            c.Brush()->SetColor(clYellow);
            // Swapped corners (22, 19) to (3, 5) must produce the same box as (3, 5) to (22, 19),
            // so each shape normalises its corners.
            if (swapped)
                k.draw(c, 22, 19, 3, 5);
            else
                k.draw(c, 3, 5, 22, 19);
            // Ink spans x 3..21 and y 5..18: the right and bottom coordinates themselves stay
            // unpainted.
            EXPECT_EQ(inkBounds(bmp), Rect(3, 5, 22, 19)) << k.name << (swapped ? " swapped" : "");
            EXPECT_EQ(c.Pixels(12, 12), clYellow) << k.name;
        }
}

TEST(Canvas, RectangleOutlineAndFill) {
    TBitmap bmp(10, 10);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetColor(clRed);
    // Box 2..6 by 2..5. The pen ring takes the border, leaving 3..5 by 3..4 = 3 × 2 = 6 brush
    // pixels inside.
    c.Rectangle(2, 2, 7, 6);
    // Outline ring, fill inside it.
    for (int x = 2; x < 7; ++x) {
        EXPECT_EQ(c.Pixels(x, 2), clBlack);
        EXPECT_EQ(c.Pixels(x, 5), clBlack);
    }
    for (int y = 2; y < 6; ++y) {
        EXPECT_EQ(c.Pixels(2, y), clBlack);
        EXPECT_EQ(c.Pixels(6, y), clBlack);
    }
    EXPECT_EQ(countPixels(bmp, clRed), 3 * 2);

    // Without a pen the brush covers the whole rectangle.
    c.Pen()->SetStyle(psClear);
    c.Brush()->SetColor(clBlue);
    c.Rectangle(2, 2, 7, 6);
    // With psClear the brush covers all 5 × 4 = 20 pixels, including where the black outline was.
    EXPECT_EQ(countPixels(bmp, clBlue), 5 * 4);
    EXPECT_EQ(inkBounds(bmp), Rect(2, 2, 7, 6));

    // Without a brush only the outline.
    TBitmap b2(10, 10);
    b2.Canvas()->Brush()->SetStyle(bsClear);
    b2.Canvas()->Rectangle(1, 1, 9, 9);
    // An 8 by 8 outline has 8 × 4 − 4 = 28 pixels; each corner counts once.
    EXPECT_EQ(countPixels(b2, clBlack), 8 * 4 - 4);
    EXPECT_EQ(b2.Canvas()->Pixels(4, 4), clWhite);
}

TEST(Canvas, LineToLeavesOutTheEndPixel) {
    struct Case {
        TPoint from, to;
    };
    const Case cases[] = {
        {{1, 5}, {9, 5}}, {{9, 5}, {1, 5}},  {{4, 1}, {4, 8}}, {{1, 1}, {8, 8}},
        {{8, 2}, {1, 6}}, {{0, 0}, {11, 3}}, {{5, 5}, {5, 5}},
    };
    for (const Case& k : cases) {
        TBitmap bmp(12, 12);
        TCanvas& c = *bmp.Canvas();
        c.MoveTo(k.from.X, k.from.Y);
        c.LineTo(k.to.X, k.to.Y);
        // LineTo moves the pen position to its target, even though that pixel is not drawn.
        EXPECT_EQ(c.PenPos(), k.to);
        // The pixel count of a one-pixel line is its longer axis span. (0, 0) to (11, 3) gives 11
        // pixels; (5, 5) to (5, 5) gives 0.
        const int n = std::max(std::abs(k.to.X - k.from.X), std::abs(k.to.Y - k.from.Y));
        EXPECT_EQ(countPixels(bmp, clBlack), n) << k.from.X << "," << k.from.Y;
        // A zero-length line draws nothing, so the start pixel is only checked when n is positive.
        if (n > 0) {
            EXPECT_EQ(c.Pixels(k.from.X, k.from.Y), clBlack);
        }
        EXPECT_EQ(c.Pixels(k.to.X, k.to.Y), clWhite);
    }
}

TEST(Canvas, PenWidthZeroIsOnePixelAndWidePensAreThick) {
    TBitmap bmp(20, 20);
    TCanvas& c = *bmp.Canvas();
    // Width 0 draws like width 1: the line from x 2 to 12 inks the 10 pixels 2..11.
    c.Pen()->SetWidth(0);
    c.MoveTo(2, 3);
    c.LineTo(12, 3);
    EXPECT_EQ(countPixels(bmp, clBlack), 10);

    TBitmap wide(20, 20);
    TCanvas& w = *wide.Canvas();
    w.Pen()->SetWidth(3);
    w.MoveTo(5, 10);
    w.LineTo(15, 10);
    // A 3-pixel pen is centred on y 10, covering 9..11; rows 8 and 12 stay white.
    EXPECT_EQ(w.Pixels(10, 9), clBlack);
    EXPECT_EQ(w.Pixels(10, 10), clBlack);
    EXPECT_EQ(w.Pixels(10, 11), clBlack);
    EXPECT_EQ(w.Pixels(10, 8), clWhite);
    EXPECT_EQ(w.Pixels(10, 12), clWhite);
}

// A wide pen straddles the outline; psInsideFrame keeps it inside the box.
TEST(Canvas, WidePenOutlines) {
    struct Case {
        TPenStyle style;
        bool round;
        TRect ink;
    };
    const Case cases[] = {
        {psSolid, false, Rect(8, 8, 33, 23)},
        {psInsideFrame, false, Rect(10, 10, 31, 21)},
        {psSolid, true, Rect(8, 8, 33, 23)},
        {psInsideFrame, true, Rect(10, 10, 31, 21)},
    };
    for (const Case& k : cases) {
        TBitmap bmp(40, 30);
        TCanvas& c = *bmp.Canvas();
        c.Pen()->SetWidth(5);
        c.Pen()->SetStyle(k.style);
        c.Brush()->SetStyle(bsClear);
        if (k.round)
            c.Ellipse(10, 10, 31, 21);
        else
            c.Rectangle(10, 10, 31, 21);
        EXPECT_EQ(inkBounds(bmp), k.ink) << int(k.style) << (k.round ? " ellipse" : " rectangle");
    }
}

TEST(Canvas, DottedPenStylesLeaveGaps) {
    for (TPenStyle s : {psDash, psDot, psDashDot, psDashDotDot}) {
        TBitmap bmp(60, 3);
        TCanvas& c = *bmp.Canvas();
        c.Pen()->SetStyle(s);
        c.MoveTo(0, 1);
        c.LineTo(60, 1);
        // Of 60 pixels, a styled pen must leave some gaps yet ink more than 10. This bounds the
        // pattern without fixing its exact lengths.
        const int inked = countPixels(bmp, clBlack);
        EXPECT_GT(inked, 10) << int(s);
        EXPECT_LT(inked, 60) << int(s);
        EXPECT_EQ(c.Pixels(0, 1), clBlack) << "patterns start drawn";
    }
    // Wide pens draw solid whatever their style.
    TBitmap bmp(60, 5);
    bmp.Canvas()->Pen()->SetStyle(psDot);
    bmp.Canvas()->Pen()->SetWidth(2);
    bmp.Canvas()->MoveTo(0, 2);
    bmp.Canvas()->LineTo(60, 2);
    // Only x 2..56 is checked, so the line ends are left out of the claim.
    for (int x = 2; x < 57; ++x)
        EXPECT_EQ(bmp.Canvas()->Pixels(x, 2), clBlack) << x;
}

TEST(Canvas, PolylineLeavesOutOnlyTheLastPoint) {
    TBitmap bmp(12, 12);
    TCanvas& c = *bmp.Canvas();
    c.MoveTo(7, 7);
    const TPoint pts[] = {{1, 1}, {9, 1}, {9, 9}};
    // Polyline starts at its first point, not at the pen position set by MoveTo, and leaves PenPos
    // at (7, 7).
    c.Polyline(pts);
    // (1, 1)→(9, 1) inks 8 pixels and (9, 1)→(9, 9) inks 8 more: 16. The joint (9, 1) comes from
    // the second segment's start, and only the final point (9, 9) is skipped.
    EXPECT_EQ(countPixels(bmp, clBlack), 16);
    EXPECT_EQ(c.Pixels(9, 1), clBlack);
    EXPECT_EQ(c.Pixels(9, 9), clWhite);
    EXPECT_EQ(c.PenPos(), Point(7, 7));
}

TEST(Canvas, PolygonFillsAlternately) {
    // A five-pointed star drawn in one stroke: its inner pentagon is
    // enclosed twice and stays empty.
    TBitmap bmp(101, 101);
    TCanvas& c = *bmp.Canvas();
    c.Pen()->SetStyle(psClear);
    c.Brush()->SetColor(clRed);
    // The points are visited in star order, so each edge crosses two others. Under the alternate
    // rule the pentagon at the centre has even crossings and stays unfilled.
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    c.Polygon(star);
    EXPECT_EQ(c.Pixels(50, 50), clWhite) << "centre enclosed twice";
    EXPECT_EQ(c.Pixels(50, 15), clRed) << "top point";
    EXPECT_EQ(c.Pixels(15, 37), clRed) << "left point";
    EXPECT_EQ(c.Pixels(5, 80), clWhite) << "outside";

    // A square polygon fills like a rectangle: right and bottom left out.
    TBitmap sq(20, 20);
    sq.Canvas()->Pen()->SetStyle(psClear);
    sq.Canvas()->Brush()->SetColor(clRed);
    const TPoint square[] = {{2, 3}, {12, 3}, {12, 13}, {2, 13}};
    sq.Canvas()->Polygon(square);
    // The filled square spans x 2..11 and y 3..12; the right and bottom edges are left out as for
    // Rectangle.
    EXPECT_EQ(inkBounds(sq), Rect(2, 3, 12, 13));

    // With a pen the outline closes the shape, end points included.
    TBitmap out(20, 20);
    out.Canvas()->Brush()->SetStyle(bsClear);
    out.Canvas()->Polygon(square);
    // The pen outline includes its endpoints, so the ink reaches 12 and 13. It covers an 11 by 11
    // ring: 11 × 4 − 4 = 40 pixels.
    EXPECT_EQ(inkBounds(out), Rect(2, 3, 13, 14));
    EXPECT_EQ(countPixels(out, clBlack), 40);
}

// Polygons that share an edge share no pixel and leave no gap: a square
// cut along its diagonals fills every pixel of the square exactly once.
TEST(Canvas, PolygonsSharingAnEdgeTileWithoutOverlap) {
    for (const TRect& sq : {Rect(2, 3, 22, 17), Rect(1, 1, 31, 31), Rect(0, 0, 7, 29)}) {
        // The centre uses integer division. For Rect(0, 0, 7, 29) it falls on (3, 14), off the
        // true middle, so the triangles are unequal and still must tile.
        const TPoint c{(sq.Left + sq.Right) / 2, (sq.Top + sq.Bottom) / 2};
        const TPoint corners[] = {
            sq.TopLeft(), {sq.Right, sq.Top}, sq.BottomRight(), {sq.Left, sq.Bottom}};
        TBitmap bmp(40, 40);
        TCanvas& cv = *bmp.Canvas();
        cv.Pen()->SetStyle(psClear);
        // XOR makes any doubly filled pixel flip back to white, and a gap stays white. The count
        // below only matches when each pixel is filled exactly once.
        cv.Pen()->SetMode(pmXor);
        cv.Brush()->SetColor(clRed);
        for (int i = 0; i < 4; ++i) {
            const TPoint tri[] = {corners[i], corners[(i + 1) % 4], c};
            cv.Polygon(tri);
        }
        // Rect(2, 3, 22, 17) must give 20 × 14 = 280 pixels of white XOR red.
        EXPECT_EQ(countPixels(bmp, TColor(clWhite ^ clRed)), sq.Width() * sq.Height())
            << sq.Right << "x" << sq.Bottom;
        EXPECT_EQ(inkBounds(bmp), sq);
    }
}

// Every mix of pen P and destination D, channel by channel.
TEST(Canvas, PenModesMixWithTheDestination) {
    // M keeps the low 24 bits. The ~ operator sets the top byte, which must not appear in a
    // TColor.
    const uint32_t D = 0x00C3A55A, P = 0x00F00F3C, M = 0x00FFFFFF;
    struct Case {
        TPenMode mode;
        uint32_t expected;
    };
    // One case for each of the 16 mix modes, written as the bitwise formula on P and D.
    const Case cases[] = {
        {pmBlack, 0},
        {pmWhite, M},
        {pmNop, D},
        {pmNot, ~D & M},
        {pmCopy, P},
        {pmNotCopy, ~P & M},
        {pmMergePenNot, (P | ~D) & M},
        {pmMaskPenNot, P & ~D & M},
        {pmMergeNotPen, (~P | D) & M},
        {pmMaskNotPen, ~P & D & M},
        {pmMerge, P | D},
        {pmNotMerge, ~(P | D) & M},
        {pmMask, P & D},
        {pmNotMask, ~(P & D) & M},
        {pmXor, P ^ D},
        {pmNotXor, ~(P ^ D) & M},
    };
    for (const Case& k : cases) {
        TBitmap bmp(8, 3);
        TCanvas& c = *bmp.Canvas();
        c.Brush()->SetColor(TColor(D));
        c.FillRect(Rect(0, 0, 8, 3));
        c.Pen()->SetColor(TColor(P));
        c.Pen()->SetMode(k.mode);
        c.MoveTo(1, 1);
        c.LineTo(7, 1);
        EXPECT_EQ(uint32_t(c.Pixels(3, 1)), k.expected) << "mode " << int(k.mode);
        // Row 0 is off the line and must keep the background D, so the mix touches only the
        // stroke.
        EXPECT_EQ(uint32_t(c.Pixels(3, 0)), D) << "mode " << int(k.mode);
        // The device stays opaque RGB whatever the mix did to the bits.
        EXPECT_EQ(qAlpha(TCanvasAccess::Image(bmp).pixel(3, 1)), 255) << "mode " << int(k.mode);
    }
}

TEST(Canvas, BrushFollowsThePenModeInShapes) {
    TBitmap bmp(10, 10);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetColor(clBlack);
    c.FillRect(Rect(0, 0, 10, 10));
    c.Pen()->SetStyle(psClear);
    c.Pen()->SetMode(pmXor);
    c.Brush()->SetColor(clRed);
    // With pmXor, red over black gives red, and a second identical rectangle returns to black.
    c.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(c.Pixels(5, 5), clRed);
    c.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(c.Pixels(5, 5), clBlack);
    // FillRect ignores the pen mode.
    c.FillRect(Rect(0, 0, 10, 10));
    c.FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(c.Pixels(5, 5), clRed);
}

// Rubber bands and drag outlines are erased by drawing them a second time.
TEST(Canvas, InvertingDottedRectangleTwiceRestoresTheImage) {
    // The rectangles cover a normal box, a 1-wide column, a 1-tall row, swapped corners, and a box
    // whose every edge lies outside the 48 by 36 device.
    const TRect rects[] = {Rect(3, 4, 40, 30), Rect(10, 10, 11, 25), Rect(5, 5, 30, 6),
                           Rect(20, 20, 2, 2), Rect(-5, -5, 60, 60)};
    for (const TRect& r : rects) {
        TBitmap bmp(48, 36);
        fillNoise(bmp);
        const QImage before = TCanvasAccess::Image(bmp).copy();
        TCanvas& c = *bmp.Canvas();
        c.Brush()->SetStyle(bsClear);
        c.Pen()->SetMode(pmNot);
        c.Pen()->SetStyle(psDot);
        c.Rectangle(r);
        // For Rect(−5, −5, 60, 60) no outline pixel is on the device, so the first pass may change
        // nothing. The r.Left >= 0 term excuses that case.
        EXPECT_FALSE(sameBytes(before, TCanvasAccess::Image(bmp)) && r.Left >= 0)
            << "the first pass shows";
        c.Rectangle(r);
        // Drawing the same outline again must restore the exact bytes, so every pixel is inverted
        // an even number of times over both passes.
        EXPECT_TRUE(sameBytes(before, TCanvasAccess::Image(bmp))) << r.Left << "," << r.Top;
    }
}

// Drag outlines of every shape erase themselves the same way.
TEST(Canvas, InvertingOutlinesOfEveryShapeEraseThemselves) {
    struct Case {
        const char* name;
        void (*draw)(TCanvas&);
    };
    // Static storage lets the capture-free lambdas below use the array and still convert to plain
    // function pointers.
    static const TPoint star[] = {{25, 2}, {39, 33}, {3, 13}, {46, 13}, {10, 33}};
    const Case cases[] = {
        {"Ellipse", [](TCanvas& c) { c.Ellipse(4, 3, 41, 30); }},
        {"small Ellipse", [](TCanvas& c) { c.Ellipse(10, 10, 15, 15); }},
        {"RoundRect", [](TCanvas& c) { c.RoundRect(2, 2, 44, 33, 12, 9); }},
        {"Polygon", [](TCanvas& c) { c.Polygon(star); }},
        {"Polyline", [](TCanvas& c) { c.Polyline(star); }},
        {"LineTo",
         [](TCanvas& c) {
             c.MoveTo(40, 1);
             c.LineTo(3, 30);
         }},
    };
    for (const Case& k : cases)
        for (TPenStyle style : {psSolid, psDot}) {
            TBitmap bmp(48, 36);
            fillNoise(bmp);
            const QImage before = TCanvasAccess::Image(bmp).copy();
            TCanvas& c = *bmp.Canvas();
            c.Brush()->SetStyle(bsClear);
            c.Pen()->SetMode(pmNot);
            c.Pen()->SetStyle(style);
            k.draw(c);
            // Each shape is drawn with both a solid and a dotted pen. The first pass must change
            // bytes, and the second must restore them.
            EXPECT_FALSE(sameBytes(before, TCanvasAccess::Image(bmp))) << k.name;
            k.draw(c);
            EXPECT_TRUE(sameBytes(before, TCanvasAccess::Image(bmp))) << k.name;
        }
}

TEST(Canvas, EllipsesAreRoundAndSymmetric) {
    TBitmap bmp(5, 5);
    bmp.Canvas()->Brush()->SetColor(clRed);
    // A 5 by 5 ellipse has its corners cut and a 3 by 3 brush interior, checked as an exact
    // picture.
    bmp.Canvas()->Ellipse(0, 0, 5, 5);
    std::string picture;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const TColor c = pixelAt(bmp, x, y);
            picture += c == clBlack ? '#' : c == clRed ? 'o' : '.';
        }
        picture += '\n';
    }
    EXPECT_EQ(picture, ".###.\n"
                       "#ooo#\n"
                       "#ooo#\n"
                       "#ooo#\n"
                       ".###.\n");

    // The boxes mix even and odd sizes and a narrow 2 by 9 box, so both mirror checks cover odd
    // and even midlines.
    const TRect boxes[] = {Rect(0, 0, 10, 8), Rect(0, 0, 31, 17), Rect(0, 0, 2, 9),
                           Rect(0, 0, 40, 40)};
    for (const TRect& r : boxes)
        for (bool round : {false, true}) {
            TBitmap b(r.Right, r.Bottom);
            TCanvas& c = *b.Canvas();
            c.Brush()->SetColor(clRed);
            if (round)
                c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 7, 5);
            else
                c.Ellipse(r);
            EXPECT_EQ(inkBounds(b), r);
            for (int y = 0; y < r.Bottom; ++y)
                for (int x = 0; x < r.Right; ++x) {
                    // ASSERT stops the test at the first mismatch, so one asymmetry does not flood
                    // the log for every pixel.
                    ASSERT_EQ(pixelAt(b, x, y), pixelAt(b, r.Right - 1 - x, y))
                        << r.Right << "x" << r.Bottom << " at " << x << "," << y;
                    ASSERT_EQ(pixelAt(b, x, y), pixelAt(b, x, r.Bottom - 1 - y))
                        << r.Right << "x" << r.Bottom << " at " << x << "," << y;
                }
        }
}

TEST(Canvas, InvertingPenTogglesEachBorderPixelOnce) {
    TBitmap bmp(12, 12);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetStyle(bsClear);
    c.Pen()->SetMode(pmNot);
    // A 10 by 10 outline has 36 pixels. With pmNot each goes white to black once; a corner
    // inverted twice would turn white again and give fewer.
    c.Rectangle(1, 1, 11, 11);
    EXPECT_EQ(countPixels(bmp, clBlack), 36) << "corners inverted once, not twice";
    TBitmap line(12, 3);
    line.Canvas()->Pen()->SetMode(pmNot);
    line.Canvas()->Pen()->SetStyle(psDot);
    line.Canvas()->MoveTo(0, 1);
    line.Canvas()->LineTo(12, 1);
    // 3 on, 3 off.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(line.Canvas()->Pixels(x, 1), (x % 6) < 3 ? clBlack : clWhite) << x;
}

TEST(Canvas, HatchedBrushes) {
    struct Case {
        TBrushStyle style;
        TPoint on, off;
    };
    const Case cases[] = {
        {bsHorizontal, {3, 8}, {3, 5}}, {bsVertical, {8, 3}, {5, 3}}, {bsFDiagonal, {3, 3}, {3, 4}},
        {bsBDiagonal, {2, 5}, {2, 2}},  {bsCross, {5, 0}, {5, 5}},    {bsDiagCross, {6, 1}, {6, 5}},
    };
    for (const Case& k : cases)
        for (TBkMode mode : {bkOpaque, bkTransparent}) {
            TBitmap bmp(16, 16);
            TCanvas& c = *bmp.Canvas();
            c.Brush()->SetColor(clBlue);
            c.FillRect(Rect(0, 0, 16, 16));
            c.Brush()->SetColor(clRed);
            c.Brush()->SetStyle(k.style);
            // bkOpaque paints the hatch gaps with the background colour (yellow). bkTransparent
            // leaves the earlier blue fill in them.
            c.SetBkMode(mode);
            c.SetBkColor(clYellow);
            c.FillRect(Rect(0, 0, 16, 16));
            // The on point lies on a hatch line for that style and the off point lies between
            // lines.
            EXPECT_EQ(c.Pixels(k.on.X, k.on.Y), clRed) << int(k.style);
            EXPECT_EQ(c.Pixels(k.off.X, k.off.Y), mode == bkOpaque ? clYellow : clBlue)
                << int(k.style) << " mode " << int(mode);
        }
}

TEST(Canvas, FrameRectDrawsABorderWithTheBrush) {
    TBitmap bmp(10, 10);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetColor(clGreen);
    c.FrameRect(Rect(1, 2, 8, 9));
    // Rect(1, 2, 8, 9) is 7 by 7. The top and bottom rows give 7 each and the side columns 5 each
    // without corners: 24 pixels.
    EXPECT_EQ(countPixels(bmp, clGreen), 7 * 2 + 5 * 2);
    EXPECT_EQ(inkBounds(bmp), Rect(1, 2, 8, 9));
    EXPECT_EQ(c.Pixels(4, 5), clWhite);
}

TEST(Canvas, TextIsMeasuredAndDrawn) {
    TBitmap bmp(200, 60);
    TCanvas& c = *bmp.Canvas();
    c.Font()->SetColor(clBlack);
    c.Font()->SetSize(12);
    const TSize ext = c.TextExtent("Bonjour à tous");
    EXPECT_GT(ext.cx, 40);
    EXPECT_GT(ext.cy, 10);
    // TextWidth and TextHeight equal the two parts of TextExtent for the same string.
    EXPECT_EQ(c.TextWidth("Bonjour à tous"), ext.cx);
    EXPECT_EQ(c.TextHeight("Bonjour à tous"), ext.cy);
    EXPECT_GT(c.TextWidth("WWW"), c.TextWidth("W"));
    // An empty string measures zero width.
    EXPECT_EQ(c.TextWidth(""), 0);
    const TTextMetric tm = c.TextMetrics();
    EXPECT_EQ(tm.tmHeight, ext.cy);
    // The cell height is ascent plus descent; TextExtent reports the same height as tmHeight.
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);

    // Transparent: only glyph pixels, all inside the text cell.
    c.Brush()->SetStyle(bsClear);
    c.TextOut(10, 5, "Bonjour à tous");
    const TRect ink = inkBounds(bmp);
    EXPECT_FALSE(IsRectEmpty(ink));
    EXPECT_GE(ink.Left, 10);
    EXPECT_GE(ink.Top, 5);
    // One pixel past the measured width is allowed for glyphs that overhang their advance.
    EXPECT_LE(ink.Right, 10 + ext.cx + 1);
    EXPECT_LE(ink.Bottom, 5 + ext.cy);
    // TextOut leaves the pen position at the end of the text cell, keeping y.
    EXPECT_EQ(c.PenPos(), Point(10 + ext.cx, 5));

    // A solid brush fills the whole cell with its colour.
    TBitmap opaque(200, 60);
    TCanvas& o = *opaque.Canvas();
    o.Font()->SetSize(12);
    o.Brush()->SetColor(clYellow);
    o.TextOut(10, 5, "Bonjour à tous");
    // With a solid brush the whole cell, from (10, 5) to (10 + cx − 1, 5 + cy − 1), is yellow; the
    // pixel just right of it stays white.
    EXPECT_EQ(o.Pixels(10, 5), clYellow);
    EXPECT_EQ(o.Pixels(10 + ext.cx - 1, 5 + ext.cy - 1), clYellow);
    EXPECT_EQ(o.Pixels(10 + ext.cx, 5), clWhite);
    EXPECT_GT(countPixels(opaque, clBlack), 20);
}

// Negative heights ask for the character size, positive ones for the cell.
TEST(Canvas, FontHeightsGiveTheirSizes) {
    TCanvas c;
    for (int h : {12, 20, 33, 60}) {
        c.Font()->SetHeight(h);
        // A positive height is matched by the whole cell height, within one pixel.
        EXPECT_NEAR(c.TextHeight("Hg"), h, 1) << h;
        c.Font()->SetHeight(-h);
        const TTextMetric tm = c.TextMetrics();
        EXPECT_GT(tm.tmHeight, h) << "the cell adds the internal leading";
        // A negative height asks for the character height: tmHeight minus the internal leading
        // comes within one pixel of h.
        EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, h, 1) << h;
    }
    c.Font()->SetSize(10);
    const int w10 = c.TextWidth("Onomatopée");
    c.Font()->SetSize(20); // glyph advances are whole pixels: about twice
    const int w20 = c.TextWidth("Onomatopée");
    // The 1.8 to 2.2 window allows for whole-pixel rounding of each glyph advance.
    EXPECT_GT(w20, 1.8 * w10);
    EXPECT_LT(w20, 2.2 * w10);
    c.Font()->SetStyle({fsBold});
    EXPECT_GT(c.TextWidth("Onomatopée"), w20);
}

TEST(Canvas, TurnedTextRunsUpwards) {
    TBitmap bmp(60, 200);
    TCanvas& c = *bmp.Canvas();
    c.Font()->SetColor(clBlack);
    // An orientation of 900 is 90 degrees in tenths of a degree, so the text turns and runs up the
    // bitmap.
    c.Font()->SetOrientation(900);
    c.Brush()->SetStyle(bsClear);
    c.TextOut(10, 150, "Graduation");
    const TRect ink = inkBounds(bmp);
    EXPECT_FALSE(IsRectEmpty(ink));
    // Drawn from (10, 150), ink stays at or above row 150 and reaches above row 110.
    EXPECT_LE(ink.Bottom, 151);
    EXPECT_LT(ink.Top, 150 - 40) << "the text runs up from its origin";
    EXPECT_GE(ink.Left, 10 - 1);
}

TEST(Canvas, BitmapFacesAreNeverTurned) {
    TBitmap bmp(200, 200);
    TCanvas& c = *bmp.Canvas();
    c.Font()->SetName("MS Sans Serif");
    c.Font()->SetOrientation(900);
    c.Brush()->SetStyle(bsClear);
    // This face reports no TrueType flag, and its text is drawn upright despite the orientation.
    EXPECT_FALSE(c.TextMetrics().tmPitchAndFamily & TMPF_TRUETYPE);
    c.TextOut(10, 150, "Graduation");
    const TRect ink = inkBounds(bmp);
    EXPECT_GE(ink.Top, 150) << "drawn upright from its origin";
    EXPECT_GT(ink.Right, 10 + 40);
}

TEST(Canvas, ClipConfinesDrawingAndSaveDcRestoresIt) {
    TBitmap bmp(20, 20);
    TCanvas& c = *bmp.Canvas();
    // With no clip set, the clip is the whole device.
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 20, 20));
    c.SetClipRect(Rect(2, 2, 15, 15));
    const int first = c.SaveDC();
    // Intersecting the saved 2..15 clip with 5..30 gives 5..15.
    c.IntersectClipRect(Rect(5, 5, 30, 30));
    EXPECT_EQ(c.ClipRect(), Rect(5, 5, 15, 15));
    c.Brush()->SetColor(clRed);
    c.FillRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(inkBounds(bmp), Rect(5, 5, 15, 15));

    const int second = c.SaveDC();
    EXPECT_EQ(second, first + 1);
    // A null region removes clipping entirely.
    c.SelectClipRegion(nullptr);
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 20, 20));
    // RestoreDC(−1) pops the most recent save, bringing back the 5..15 clip.
    EXPECT_TRUE(c.RestoreDC(-1));
    EXPECT_EQ(c.ClipRect(), Rect(5, 5, 15, 15));
    // Restoring the first save also discards everything saved after it and brings back the 2..15
    // clip.
    EXPECT_TRUE(c.RestoreDC(first));
    EXPECT_EQ(c.ClipRect(), Rect(2, 2, 15, 15));
    // Once the stack is empty, the same index, index 0 and −1 all fail.
    EXPECT_FALSE(c.RestoreDC(first)) << "already restored";
    EXPECT_FALSE(c.RestoreDC(0));
    EXPECT_FALSE(c.RestoreDC(-1));

    // Pixels outside the clip read as invalid, as GDI answers them.
    EXPECT_EQ(c.Pixels(1, 1), CLR_INVALID);
    c.SelectClipRegion(nullptr);
    EXPECT_EQ(c.Pixels(1, 1), clWhite);
}

TEST(Region, PixelsByTheirCentres) {
    // A region holds a pixel when its centre is inside, so Rect(2, 3, 6, 8) contains columns 2..5
    // and rows 3..7.
    const TRegion rect(Rect(2, 3, 6, 8));
    EXPECT_EQ(rect.Bounds(), Rect(2, 3, 6, 8));
    EXPECT_TRUE(rect.Contains({2, 3}));
    EXPECT_TRUE(rect.Contains({5, 7}));
    EXPECT_FALSE(rect.Contains({6, 7}));
    EXPECT_FALSE(rect.Contains({5, 8}));
    // Zero width makes the region empty even though its height is 5.
    EXPECT_TRUE(TRegion(Rect(4, 4, 4, 9)).IsEmpty());
    EXPECT_TRUE(TRegion().IsEmpty());

    // A star's middle is enclosed twice: outside under the alternate rule.
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const TRegion s(star);
    EXPECT_FALSE(s.Contains({50, 50}));
    EXPECT_TRUE(s.Contains({50, 15}));

    TRegion moved = rect;
    // Offset moves only the copy; rect keeps its bounds, so copies are independent.
    moved.Offset(10, -3);
    EXPECT_EQ(moved.Bounds(), Rect(12, 0, 16, 5));
    EXPECT_EQ(rect.Bounds(), Rect(2, 3, 6, 8)) << "copies are independent";
    EXPECT_EQ(rect.Intersected(Rect(4, 0, 20, 5)).Bounds(), Rect(4, 3, 6, 5));
    EXPECT_TRUE(rect.Intersected(moved).IsEmpty());
    EXPECT_EQ(rect.United(moved).Bounds(), Rect(2, 0, 16, 8));

    // Far larger than any device: answered from the corners, not by rows.
    const TPoint huge[] = {{-1000000000, -1000000000}, {1000000000, -1000000000}, {0, 1000000000}};
    // The corners span about 2e9, larger than any device; Contains must still answer for points
    // inside and outside.
    const TRegion h(huge);
    EXPECT_TRUE(h.Contains({5, 5}));
    EXPECT_FALSE(h.Contains({-900000000, 900000000}));
    TBitmap bmp(8, 8);
    bmp.Canvas()->SelectClipRegion(&h);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 8, 8));
    // Used as a clip, the huge triangle covers the whole 8 by 8 bitmap: 64 pixels.
    EXPECT_EQ(countPixels(bmp, clRed), 64);
}

// A region's pixels, its hit test and the polygon fill agree pixel for pixel.
TEST(Region, AgreesWithThePolygonFill) {
    const TPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    // A self-crossing bow tie, as well as the star and an irregular shape, so the alternate rule
    // is compared on more than one crossing pattern.
    const TPoint bow[] = {{3, 3}, {60, 80}, {60, 3}, {3, 80}};
    const TPoint slant[] = {{10, 1}, {97, 17}, {71, 88}, {4, 63}, {30, 40}};
    for (std::span<const TPoint> poly :
         {std::span<const TPoint>(star), std::span<const TPoint>(bow),
          std::span<const TPoint>(slant)}) {
        TBitmap filled(100, 100), clipped(100, 100);
        filled.Canvas()->Pen()->SetStyle(psClear);
        filled.Canvas()->Brush()->SetColor(clRed);
        filled.Canvas()->Polygon(poly);
        const TRegion region(poly);
        // The same polygon is used two ways: filled directly, and as a clip for a full-bitmap
        // FillRect. Their pixels and Contains must agree everywhere.
        clipped.Canvas()->SelectClipRegion(&region);
        clipped.Canvas()->Brush()->SetColor(clRed);
        clipped.Canvas()->FillRect(Rect(0, 0, 100, 100));
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool in = pixelAt(filled, x, y) == clRed;
                ASSERT_EQ(pixelAt(clipped, x, y) == clRed, in) << x << "," << y;
                ASSERT_EQ(region.Contains({x, y}), in) << x << "," << y;
            }
    }
}

TEST(Canvas, PolygonClipRegion) {
    TBitmap bmp(40, 40);
    TCanvas& c = *bmp.Canvas();
    const TPoint tri[] = {{0, 0}, {40, 0}, {0, 40}};
    const TRegion region(tri);
    EXPECT_TRUE(region.Contains({5, 5}));
    EXPECT_FALSE(region.Contains({35, 35}));
    c.SelectClipRegion(&region);
    c.Brush()->SetColor(clRed);
    c.FillRect(Rect(0, 0, 40, 40));
    EXPECT_EQ(c.Pixels(5, 5), clRed);
    // The clip is cleared before reading (35, 35), since Pixels outside the clip answers
    // CLR_INVALID.
    c.SelectClipRegion(nullptr);
    EXPECT_EQ(c.Pixels(35, 35), clWhite);
}

TEST(Canvas, DrawCopiesAndStretchesBitmaps) {
    TBitmap src(2, 2);
    src.Canvas()->SetPixel(0, 0, clRed);
    src.Canvas()->SetPixel(1, 1, clBlue);
    TBitmap dst(10, 10);
    // Draw copies pixels 1:1 with the source origin at (3, 4), so source (1, 1) lands on (4, 5).
    dst.Canvas()->Draw(3, 4, src);
    EXPECT_EQ(dst.Canvas()->Pixels(3, 4), clRed);
    EXPECT_EQ(dst.Canvas()->Pixels(4, 5), clBlue);
    EXPECT_EQ(dst.Canvas()->Pixels(4, 4), clWhite);
    // Stretching 2 by 2 into 8 by 8 makes each source pixel a 4 by 4 block: (3, 3) is red, while
    // (4, 4) and (7, 7) fall in the blue block.
    dst.Canvas()->StretchDraw(Rect(0, 0, 8, 8), src);
    EXPECT_EQ(dst.Canvas()->Pixels(3, 3), clRed);
    EXPECT_EQ(dst.Canvas()->Pixels(4, 4), clBlue);
    EXPECT_EQ(dst.Canvas()->Pixels(7, 7), clBlue);
}

// Another painter user (the GDI+-like layer) shares the painter; the canvas
// neither sees its transform nor leaves its own state behind.
TEST(Canvas, SharesItsPainterWithoutLeakingState) {
    TBitmap bmp(20, 20);
    TCanvas& c = *bmp.Canvas();
    // The painter is reached through the access class, which lets the test set state the canvas
    // must neither use nor undo.
    QPainter* p = TCanvasAccess::Painter(c);
    ASSERT_NE(p, nullptr);
    p->translate(5, 5);
    p->setRenderHint(QPainter::Antialiasing, true);
    c.Rectangle(0, 0, 3, 3);
    // The black corner at (0, 0) shows the rectangle ignored the 5, 5 translation.
    EXPECT_EQ(c.Pixels(0, 0), clBlack);
    // The translation and antialiasing set by the other user are still in place after the canvas
    // drew.
    EXPECT_EQ(p->transform().dx(), 5);
    EXPECT_TRUE(p->testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(TCanvasAccess::Painter(c), p) << "one painter per device";
}

// Lines and outlines that reach far outside the device are cut to it: the
// visible pixels (and the dots of a styled pen) are those of the whole line.
TEST(Canvas, LinesLeavingTheDeviceKeepTheirPixels) {
    struct Case {
        TPoint a, b;
        TPenStyle style;
    };
    const Case cases[] = {
        {{-20, 3}, {30, 17}, psSolid},    {{-20, 3}, {30, 17}, psDot},
        {{15, -40}, {2, 25}, psDashDot},  {{40, 40}, {-7, -1}, psDash},
        {{-3, 5}, {12, 5}, psDashDotDot},
    };
    // The big bitmap offsets every point by 50. Most of each line then lies on the device, while
    // in the small one it is clipped. Equal pixels prove clipping keeps the dash phase.
    const int off = 50;
    for (const Case& k : cases) {
        TBitmap small(10, 10), big(110, 110);
        for (auto [bmp, d] : {std::pair{&small, 0}, std::pair{&big, off}}) {
            TCanvas& c = *bmp->Canvas();
            c.Pen()->SetStyle(k.style);
            // A third point (5, 9) adds a second segment that starts exactly where the first one
            // ended.
            const TPoint pts[] = {{k.a.X + d, k.a.Y + d}, {k.b.X + d, k.b.Y + d}, {d + 5, d + 9}};
            c.Polyline(pts);
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(pixelAt(small, x, y), pixelAt(big, x + off, y + off))
                    << k.a.X << "," << k.a.Y << " at " << x << "," << y;
        // And the outline of a rectangle larger than the device.
        TBitmap rs(10, 10), rb(110, 110);
        for (auto [bmp, d] : {std::pair{&rs, 0}, std::pair{&rb, off}}) {
            TCanvas& c = *bmp->Canvas();
            c.Pen()->SetStyle(k.style);
            c.Brush()->SetStyle(bsClear);
            // The right and bottom stay at 8 and 7 while the left and top come from the case,
            // which can lie far off the small device.
            c.Rectangle(k.a.X + d, k.a.Y + d, 8 + d, 7 + d);
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(pixelAt(rs, x, y), pixelAt(rb, x + off, y + off)) << x << "," << y;
    }
}

TEST(Canvas, ExtremeCoordinatesDrawWithoutWalkingThem) {
    const int M = INT32_MAX, m = INT32_MIN;
    TBitmap bmp(16, 16);
    TCanvas& c = *bmp.Canvas();
    c.Pen()->SetStyle(psDot);
    c.Pen()->SetMode(pmNot);
    c.Brush()->SetStyle(bsClear);
    fillNoise(bmp);
    const QImage before = TCanvasAccess::Image(bmp).copy();
    // Everything is drawn twice with pmNot on noise, so matching bytes afterwards means each pixel
    // was inverted an even number of times even at the int limits.
    for (int pass = 0; pass < 2; ++pass) {
        c.MoveTo(m, m);
        c.LineTo(M, M);
        c.MoveTo(m, 8);
        c.LineTo(M, 8);
        c.Rectangle(m, m, M, M);
        c.Rectangle(-100000, 3, 100000, 12);
        const TPoint pts[] = {{m, 0}, {M, 15}, {0, M}, {5, m}};
        c.Polygon(pts);
    }
    EXPECT_TRUE(sameBytes(before, TCanvasAccess::Image(bmp)));
    c.Pen()->SetMode(pmCopy);
    c.Pen()->SetStyle(psSolid);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clRed);
    c.FillRect(Rect(m, m, M, M));
    // A FillRect over the full int range covers all 16 × 16 = 256 pixels.
    EXPECT_EQ(countPixels(bmp, clRed), 256);
    TBitmap tri(16, 16);
    tri.Canvas()->Brush()->SetColor(clRed);
    const TPoint huge[] = {{-1000000000, -1000000000}, {1000000000, -1000000000}, {0, M}};
    tri.Canvas()->Polygon(huge);
    // A triangle reaching INT32_MAX still fills the whole bitmap.
    EXPECT_EQ(countPixels(tri, clRed), 256);
    c.Brush()->SetColor(clBlue);
    c.Ellipse(m, m, M, M);
    EXPECT_EQ(c.Pixels(8, 8), clBlue);
    // The calls from here on have no expectation; they pass by returning with such extreme radii,
    // rectangles and pen widths.
    c.RoundRect(m, m, M, M, M, m);
    c.FrameRect(Rect(m, m, M, M));
    c.Pen()->SetWidth(5);
    c.Rectangle(m, m, M, M);
    c.MoveTo(m, m);
    c.LineTo(M, M);
}

TEST(CanvasInvert, DottedFrameInvertsEveryOtherBorderPixelInsideTheClipOnly) {
    TBitmap bmp(30, 30);
    TCanvas& c = *bmp.Canvas();
    c.Brush()->SetColor(TColor(0x102030));
    c.FillRect(Rect(0, 0, 30, 30));
    c.Pen()->SetMode(pmNot);
    c.Pen()->SetStyle(psDot);
    c.Brush()->SetStyle(bsClear);
    // Clearing any clip before selecting the new one starts from a known state.
    c.SelectClipRegion(nullptr);
    const TRegion clip(Rect(0, 0, 15, 30));
    // The clip keeps only columns 0..14, so the right half of the outline must not appear.
    c.SelectClipRegion(&clip);
    c.Rectangle(2, 2, 28, 28);
    // The 24-bit mask drops the top byte that ~ sets.
    const TColor inverted = TColor(~0x102030u & 0xFFFFFF);
    // The clip is removed before reading so that Pixels does not answer CLR_INVALID for pixels
    // outside it.
    c.SelectClipRegion(nullptr);
    int shown = 0, gaps = 0;
    // Along the top edge inside the clip, each pixel counts as either inverted or a gap, expecting
    // a dotted pattern that starts inverted at x 2.
    for (int x = 2; x < 15; ++x)
        (c.Pixels(x, 2) == inverted ? shown : gaps) += 1;
    EXPECT_EQ(c.Pixels(2, 2), inverted);
    EXPECT_GT(shown, 1);
    EXPECT_GT(gaps, 0); // dotted
    for (int x = 15; x < 30; ++x)
        EXPECT_EQ(c.Pixels(x, 2), TColor(0x102030)) << x; // outside the clip
    // The brush is clear, so the interior keeps its colour.
    EXPECT_EQ(c.Pixels(10, 10), TColor(0x102030));
    c.SelectClipRegion(&clip);
    // The same outline under the same clip inverts the same pixels again, restoring the whole top
    // row.
    c.Rectangle(2, 2, 28, 28);
    c.SelectClipRegion(nullptr);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(c.Pixels(x, 2), TColor(0x102030)) << x;
}
