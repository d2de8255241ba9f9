// The diagram's GDI+-like wrappers: colours and alpha, cached pens and
// brushes, the source-to-destination mapping, and what they paint.
#include <gtest/gtest.h>

#include <cmath>

#include "diagram/GdipClasses.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"

using namespace gp;

namespace {

// An RGB triple, so that failures print readable channel values and pixels compare as one value.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
        return os << "(" << c.r << "," << c.g << "," << c.b << ")";
    }
};

// True when every channel differs by at most tol, allowing for anti-aliasing and blend rounding.
bool nearRgb(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// A 100x100 white bitmap and a drawing canvas over it.
class Paint : public ::testing::Test {
protected:
    TBitmap bmp{100, 100};
    // The canvas wraps the bitmap's own canvas, so whatever TGPCanvas paints is read back through
    // at().
    TGPCanvas canvas{bmp.Canvas()};

    Rgb at(int x, int y) {
        const TColor c = bmp.Canvas()->Pixels(x, y);
        return {GetRValue(c), GetGValue(c), GetBValue(c)};
    }
    // Fills the whole bitmap with one colour before a test paints over it.
    void clear(TColor c) {
        bmp.Canvas()->Brush()->SetColor(c);
        bmp.Canvas()->FillRect(Rect(0, 0, 100, 100));
    }
};

} // namespace

TEST(GdipColours, AlphaOfTransparencyRoundsHalvesToEvenAndClamps) {
    // Alpha is 255 x (100 - t) / 100, rounded half to even: t = 10 gives 229.5 → 230, t = 30 gives
    // 178.5 → 178 and t = 50 gives 127.5 → 128. Values below 0 give 255 and values above 100 give
    // 0.
    const std::pair<int, int> table[] = {{0, 255},   {10, 230}, {30, 178},  {50, 128},
                                         {70, 76},   {90, 26},  {100, 0},   {1, 252},
                                         {-20, 255}, {150, 0},  {100000, 0}};
    for (auto [t, alpha] : table)
        EXPECT_EQ(TransparencyToAlpha(t), alpha) << t;
    // Alpha goes in the top byte, followed by red, green and blue.
    EXPECT_EQ(ColorToARGB(RGB(0x12, 0x34, 0x56), 0x80), 0x80123456u);
    EXPECT_EQ(ColorToARGB(RGB(0x12, 0x34, 0x56), 0x1FF), 0xFF123456u); // low 8 bits
    const TColor face = ColorToRGB(clBtnFace);
    // System colours such as clBtnFace are resolved to RGB before packing.
    EXPECT_EQ(ColorToARGB(clBtnFace, 255),
              MakeARGB(255, GetRValue(face), GetGValue(face), GetBValue(face)));
    // A document's out-of-range transparency is kept, and draws clamped.
    TDgrPen pen;
    pen.SetTransparency(-30);
    EXPECT_EQ(pen.Transparency(), -30);
    EXPECT_EQ(AlphaOf(pen.GPPen().GetColor()), 255);
    TDgrBrush brush;
    brush.SetTransparency(250);
    EXPECT_EQ(brush.Transparency(), 250);
    EXPECT_EQ(AlphaOf(static_cast<const SolidBrush&>(brush.GPBrush()).GetColor()), 0);
}

TEST(GdipColours, RectangleConversions) {
    const TRectX r{10, 20, 110, 70};
    // TRectX holds left, top, right, bottom, while RectF holds x, y, width, height, so
    // (10,20,110,70) becomes (10,20,100,50); converting back restores it.
    EXPECT_EQ(FloatRectToXYWH(r), (RectF{10, 20, 100, 50}));
    EXPECT_EQ(XYWHToFloatRect(FloatRectToXYWH(r)), r);
    TPointX p;
    SetFloatPoint(p, 1.5f, -2);
    EXPECT_EQ(p, (TPointX{1.5f, -2}));
}

TEST(GdipPen, DefaultsCacheAndAssignment) {
    TDgrPen pen;
    EXPECT_EQ(pen.Color(), clBlack);
    EXPECT_FLOAT_EQ(pen.Width(), 0.24f);
    EXPECT_EQ(pen.Transparency(), 0);
    EXPECT_EQ(pen.DashStyle(), DashStyleSolid);
    int changes = 0;
    pen.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &pen);
        ++changes;
    };
    // GPPen builds the underlying pen on demand and returns the same object until a property
    // changes.
    const Pen* first = &pen.GPPen();
    EXPECT_EQ(&pen.GPPen(), first); // kept between uses
    pen.SetWidth(0.24f);            // same value: no change
    EXPECT_EQ(changes, 0);
    // Each setter that changes a value raises OnChange once, with the pen as sender.
    pen.SetColor(clRed);
    pen.SetDashStyle(DashStyleDot);
    EXPECT_EQ(changes, 2);
    // clRed at transparency 0 packs to full alpha with red FF.
    EXPECT_EQ(pen.GPPen().GetColor(), 0xFFFF0000u);
    EXPECT_EQ(pen.GPPen().GetDashStyle(), DashStyleDot);

    struct Case {
        TPenStyle style;
        DashStyle dash;
    };
    for (const Case& c :
         {Case{psDash, DashStyleDash}, Case{psDot, DashStyleDot}, Case{psDashDot, DashStyleDashDot},
          Case{psDashDotDot, DashStyleDashDotDot}, Case{psInsideFrame, DashStyleSolid}}) {
        TPen src;
        src.SetStyle(c.style);
        src.SetWidth(3);
        src.SetColor(clBlue);
        TDgrPen p;
        p.Assign(&src);
        EXPECT_EQ(p.DashStyle(), c.dash) << c.style;
        EXPECT_FLOAT_EQ(p.Width(), 3);
        EXPECT_EQ(p.Color(), clBlue);
        EXPECT_EQ(p.Transparency(), 0);
    }
    // An invisible pen stays invisible until its transparency is set.
    TPen clear;
    clear.SetStyle(psClear);
    TDgrPen p;
    p.SetDashStyle(DashStyleDot);
    // A clear pen is copied as transparency 100 and leaves the current dash style untouched.
    p.Assign(&clear);
    EXPECT_EQ(p.Transparency(), 100);
    EXPECT_EQ(p.DashStyle(), DashStyleDot);
    TPen solid;
    // A later visible pen sets the dash style but does not bring the transparency back down from
    // 100.
    p.Assign(&solid);
    EXPECT_EQ(p.Transparency(), 100);
    EXPECT_EQ(p.DashStyle(), DashStyleSolid);
    TDgrPen copy;
    copy.Assign(&p);
    EXPECT_EQ(copy.Transparency(), 100);
    TBrush wrong;
    // Assign accepts only pens; a brush raises EConvertError.
    EXPECT_THROW(copy.Assign(&wrong), EConvertError);
}

TEST(GdipBrush, CachesItsBrushUntilAChange) {
    TDgrBrush b;
    EXPECT_EQ(b.BrushMode(), bmSolid);
    EXPECT_EQ(b.Color(), clWhite);
    EXPECT_EQ(b.Color2(), clBlack);
    EXPECT_EQ(b.HatchStyle(), HatchStyleHorizontal);
    EXPECT_EQ(b.GradientMode(), gmTopBottom);
    EXPECT_TRUE(b.BrushMatrix().IsIdentity());
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    // Like the pen, the brush is built once and reused while nothing changes.
    const Brush* first = &b.GPBrush();
    EXPECT_EQ(&b.GPBrush(), first);
    b.SetStartTransparency(50); // overrides alone keep the built brush
    EXPECT_EQ(&b.GPBrush(), first);
    EXPECT_EQ(changes, 0);
    b.SetBrushMode(bmHatch);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypeHatchFill);
    b.SetGradientRect({0, 0, 10, 10}, {5, 5}, 0); // every new mapping drops it too
    EXPECT_EQ(changes, 2);
    b.SetBrushMode(bmGradient);
    // The built brush type follows the mode: a linear gradient for directional modes, a path
    // gradient for gmOutIn.
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypeLinearGradient);
    b.SetGradientMode(gmOutIn);
    EXPECT_EQ(b.GPBrush().GetType(), BrushTypePathGradient);
    b.SetBrushMode(bmClear);
    // bmClear builds a solid brush of colour 0, whose alpha of 0 paints nothing.
    EXPECT_EQ(static_cast<const SolidBrush&>(b.GPBrush()).GetColor(), 0u);
}

TEST(GdipBrush, TransparencyOverrides) {
    TDgrBrush src;
    src.SetTransparency(50);
    TDgrBrush fresh;
    // Assign copies the transparency, but the start and end overrides are not taken from src.
    fresh.Assign(&src);
    EXPECT_EQ(fresh.Transparency(), 50);
    EXPECT_EQ(fresh.StartAlpha(), 255); // overrides start at 0: opaque
    EXPECT_EQ(fresh.EndAlpha(), 255);
    fresh.SetTransparency(50); // same value still resets the overrides
    // SetTransparency(50) sets both overrides to 50 again, giving alpha 128 at each end, as in the
    // table above.
    EXPECT_EQ(fresh.StartAlpha(), 128);
    EXPECT_EQ(fresh.EndAlpha(), 128);
    fresh.SetStartTransparency(0);
    fresh.SetColor(fresh.Color());
    EXPECT_EQ(fresh.StartAlpha(), 128);

    struct Case {
        TBrushStyle style;
        TDgrBrushMode mode;
        HatchStyle hatch;
    };
    // Each canvas brush style picks the mode and hatch; bsSolid and bsClear leave the hatch at its
    // default, horizontal.
    const Case cases[] = {{bsSolid, bmSolid, HatchStyleHorizontal},
                          {bsClear, bmClear, HatchStyleHorizontal},
                          {bsHorizontal, bmHatch, HatchStyleHorizontal},
                          {bsVertical, bmHatch, HatchStyleVertical},
                          {bsFDiagonal, bmHatch, HatchStyleForwardDiagonal},
                          {bsBDiagonal, bmHatch, HatchStyleBackwardDiagonal},
                          {bsCross, bmHatch, HatchStyleCross},
                          {bsDiagCross, bmHatch, HatchStyleDiagonalCross}};
    for (const Case& c : cases) {
        TBrush canvasBrush;
        canvasBrush.SetColor(clRed);
        canvasBrush.SetStyle(c.style);
        TDgrBrush b;
        b.SetColor2(clBlue);
        b.Assign(&canvasBrush);
        EXPECT_EQ(b.BrushMode(), c.mode) << c.style;
        EXPECT_EQ(b.HatchStyle(), c.hatch) << c.style;
        EXPECT_EQ(b.Color(), clRed);
        // Color2 keeps its value from before Assign, since a canvas brush has no second colour.
        EXPECT_EQ(b.Color2(), clBlue);
        EXPECT_EQ(b.EndAlpha(), 0); // hatch gaps show through
    }
    TPen wrong;
    TDgrBrush b;
    // Assign accepts only brushes.
    EXPECT_THROW(b.Assign(&wrong), EConvertError);
}

TEST(GdipCanvas, MapsSourceOntoDestination) {
    TGPBlockDrawer d;
    TGPCanvas& c = *d.Canvas();
    // Until both rectangles are set there is no mapping, and the matrix is the identity.
    EXPECT_FALSE(c.MappingValid());
    EXPECT_TRUE(c.MappingMatrix().IsIdentity());
    d.SetSourceRect({0, 0, 100, 100});
    d.SetDestRect({10, 20, 210, 120});
    ASSERT_TRUE(c.MappingValid());
    // A 100 x 100 source onto a 200 x 100 destination scales by 2 across and 1 down, so (50,50)
    // maps to (10 + 100, 20 + 50) = (110,70).
    EXPECT_FLOAT_EQ(c.ScaleX(), 2);
    EXPECT_FLOAT_EQ(c.ScaleY(), 1);
    PointF p = c.MappingMatrix().TransformPoint({50, 50});
    EXPECT_FLOAT_EQ(p.X, 110);
    EXPECT_FLOAT_EQ(p.Y, 70);
    // The brush's gradient rectangle follows the destination, in x, y, width, height form.
    EXPECT_EQ(c.Brush()->GradientRect(), (RectF{10, 20, 200, 100}));
    // An empty rectangle keeps the last valid mapping.
    d.SetDestRect({10, 20, 10, 120});
    EXPECT_FALSE(c.MappingValid());
    p = c.MappingMatrix().TransformPoint({50, 50});
    EXPECT_FLOAT_EQ(p.X, 110);

    // Turned a quarter about the pivot after mapping.
    d.SetDestRect({0, 0, 200, 100});
    d.SetPivot({100, 50});
    d.SetAngle(90);
    GraphicsPath path;
    path.AddLine(100, 0, 100, 100);
    d.TransformPath(path);
    const auto pts = path.GetPathPoints();
    ASSERT_EQ(pts.size(), 2u);
    // The mapping doubles x, so the line (100,0)-(100,100) becomes (200,0)-(200,100). Turning 90
    // degrees about (100,50) moves (200,0), at offset (100,-50), to offset (50,100), which is
    // (150,150); (200,100) goes to (50,150).
    EXPECT_NEAR(pts[0].X, 150, 1e-3);
    EXPECT_NEAR(pts[0].Y, 150, 1e-3);
    EXPECT_NEAR(pts[1].X, 50, 1e-3);
    EXPECT_NEAR(pts[1].Y, 150, 1e-3);
    EXPECT_FALSE(c.Brush()->BrushMatrix().IsIdentity());
    // The brush matrix turns with the shape: (200,50), at offset (100,0) from the pivot, goes to
    // (100,150).
    const PointF q = c.Brush()->BrushMatrix().TransformPoint({200, 50});
    EXPECT_NEAR(q.X, 100, 1e-3);
    EXPECT_NEAR(q.Y, 150, 1e-3);
    d.SetAngle(0);
    // An angle of zero gives the brush back the identity matrix.
    EXPECT_TRUE(c.Brush()->BrushMatrix().IsIdentity());
}

TEST(GdipCanvas, RoundRectWithFullCornersIsTheInscribedEllipse) {
    TGPCanvas c;
    GraphicsPath round;
    // Corners 80 wide and 40 high equal the 80 x 40 rectangle itself, so the rounded rectangle
    // should cover exactly the ellipse inscribed in (10,20,90,60).
    c.RoundRectPath(round, 10, 20, 90, 60, 80, 40);
    GraphicsPath ellipse;
    ellipse.AddEllipse(10, 20, 80, 40);
    int inside = 0;
    for (float y = 15; y < 65; y += 1.3f)
        for (float x = 5; x < 95; x += 1.3f) {
            const float u = (x - 50) / 40, v = (y - 40) / 20;
            // Points within 2% of the rim are skipped, since the two paths may flatten the curve
            // differently there.
            if (std::fabs(std::sqrt(u * u + v * v) - 1) < 0.02f) continue; // on the rim
            EXPECT_EQ(round.IsVisible(x, y), ellipse.IsVisible(x, y)) << x << "," << y;
            inside += ellipse.IsVisible(x, y);
        }
    // Guards against a sample grid that misses the shape and so proves nothing.
    EXPECT_GT(inside, 500);
    // Smaller corners keep the straight edges between them.
    GraphicsPath r2;
    c.RoundRectPath(r2, 0, 0, 100, 50, 20, 20);
    EXPECT_TRUE(r2.IsVisible(50, 0.5f));
    EXPECT_TRUE(r2.IsVisible(0.5f, 25));
    // (1,1) lies in the corner cut away by the 20 x 20 arc, while the two points above sit on
    // straight edges.
    EXPECT_FALSE(r2.IsVisible(1, 1));
}

TEST_F(Paint, GradientModesPaintTheirBands) {
    struct Case {
        TDgrGradientMode mode;
        std::pair<int, int> color, color2; // where Color and Color2 show
    };
    // For each mode, the first point is where Color (red) shows and the second where Color2 (blue)
    // shows; in-out modes put Color in the middle.
    const Case cases[] = {
        {gmTopBottom, {50, 0}, {50, 99}}, {gmBottomTop, {50, 99}, {50, 0}},
        {gmLeftRight, {0, 50}, {99, 50}}, {gmRightLeft, {99, 50}, {0, 50}},
        {gmLeftTop, {0, 0}, {99, 99}},    {gmRightTop, {99, 0}, {0, 99}},
        {gmLeftBottom, {0, 99}, {99, 0}}, {gmRightBottom, {99, 99}, {0, 0}},
        {gmInOut, {50, 50}, {0, 50}},     {gmOutIn, {0, 50}, {50, 50}},
        {gmHorzInOut, {50, 50}, {50, 0}}, {gmHorzOutIn, {50, 0}, {50, 50}},
        {gmVertInOut, {50, 50}, {0, 50}}, {gmVertOutIn, {0, 50}, {50, 50}},
    };
    canvas.SetDestRect({0, 0, 100, 100});
    // A fully transparent pen keeps the outline from covering the edge pixels being sampled.
    canvas.Pen()->SetTransparency(100);
    TDgrBrush& b = *canvas.Brush();
    b.SetBrushMode(bmGradient);
    b.SetColor(clRed);
    b.SetColor2(clBlue);
    for (const Case& c : cases) {
        b.SetGradientMode(c.mode);
        canvas.Rectangle(0, 0, 100, 100);
        EXPECT_PRED3(nearRgb, at(c.color.first, c.color.second), (Rgb{255, 0, 0}), 14)
            << int(c.mode);
        EXPECT_PRED3(nearRgb, at(c.color2.first, c.color2.second), (Rgb{0, 0, 255}), 14)
            << int(c.mode);
    }
    // gmHorzInOut: both edges Color2, the whole middle line Color.
    b.SetGradientMode(gmHorzInOut);
    canvas.Rectangle(0, 0, 100, 100);
    for (int x : {0, 30, 99}) {
        EXPECT_PRED3(nearRgb, at(x, 99), (Rgb{0, 0, 255}), 14);
        EXPECT_PRED3(nearRgb, at(x, 50), (Rgb{255, 0, 0}), 14);
    }
    // A quarter turn about the centre makes the vertical gradient horizontal.
    canvas.SetPivot({50, 50});
    canvas.SetAngle(90);
    b.SetGradientMode(gmTopBottom);
    canvas.Rectangle(0, 0, 100, 100);
    // Rotating 90 degrees about (50,50) carries the top edge, where red starts, to the right edge,
    // and the bottom edge to the left.
    EXPECT_PRED3(nearRgb, at(99, 50), (Rgb{255, 0, 0}), 14);
    EXPECT_PRED3(nearRgb, at(0, 50), (Rgb{0, 0, 255}), 14);
}

TEST_F(Paint, FillsOutlinesAndTranslucentWhite) {
    clear(clBlack);
    TDgrPen& pen = *canvas.Pen();
    pen.SetColor(clRed);
    pen.SetWidth(4);
    GraphicsPath p;
    p.AddRectangle({20, 20, 60, 60});
    canvas.OutlinePath(p);
    EXPECT_PRED3(nearRgb, at(50, 50), (Rgb{120, 120, 120}), 2); // white at alpha 120 over black
    EXPECT_EQ(at(19, 50), (Rgb{255, 0, 0})); // outer half of the pen; the fill covers the inner
    EXPECT_EQ(at(10, 10), (Rgb{0, 0, 0}));
    canvas.Brush()->SetColor(clLime);
    canvas.Brush()->SetTransparency(50);
    canvas.Ellipse(0, 0, 20, 20);
    // Lime at transparency 50 has alpha 128, so over black the centre becomes green 128.
    EXPECT_PRED3(nearRgb, at(10, 10), (Rgb{0, 128, 0}), 2);
    TGPCanvas bare; // no graphics: draws nothing, raises nothing
    bare.Rectangle(0, 0, 10, 10);
    // Once given the bitmap's graphics, the canvas draws with its default white brush.
    bare.SetGraphics(canvas.GetGraphics());
    bare.Rectangle(80, 80, 90, 90);
    EXPECT_EQ(at(85, 85), (Rgb{255, 255, 255}));
}

TEST_F(Paint, ImagesFadeAndLoseTheirKeyColour) {
    Bitmap img(2, 2);
    img.SetPixel(0, 0, 0xFF0000FF);
    img.SetPixel(1, 0, 0xFFFFFFFF);
    img.SetPixel(0, 1, 0xFFFFFFFF); // bottom-left: the key
    img.SetPixel(1, 1, 0xFF0000FF);
    clear(clBlack);
    int hooks = 0;
    struct Counting : TGPCanvas {
        int* n;
        Counting(TCanvas* c, int* n) : TGPCanvas(c), n(n) {}
        void BeforeDraw() override { ++*n; }
        void AfterDraw() override { ++*n; }
    } c(bmp.Canvas(), &hooks);
    // The last argument turns on the colour key, taken from the bottom-left pixel, so the white
    // pixels are dropped.
    c.DrawImage({0, 0, 40, 40}, &img, 0, true);
    // BeforeDraw and AfterDraw run once each around a drawn image.
    EXPECT_EQ(hooks, 2);
    // Smoothing blurs the stretched pixels a little.
    EXPECT_PRED3(nearRgb, at(30, 10), (Rgb{0, 0, 0}), 16); // white gone
    EXPECT_PRED3(nearRgb, at(10, 10), (Rgb{0, 0, 255}), 16);
    c.DrawImage({50, 0, 90, 40}, &img, 50, false);
    // At transparency 50 without the key, the white pixel under (80,10) is half blended with
    // black, giving about 128 grey.
    EXPECT_PRED3(nearRgb, at(80, 10), (Rgb{128, 128, 128}), 8);
    c.DrawImage({0, 50, 40, 90}, nullptr, 0, false);
    EXPECT_EQ(hooks, 4); // no image: no hooks either
}

TEST(GdipClasses, PublishedPropertiesInOrder) {
    auto names = [](const TClass& c) {
        std::vector<std::string> r;
        for (const TPropInfo* p : c.Properties())
            r.push_back(p->Name);
        return r;
    };
    // Names and their order are compared exactly, for both classes.
    EXPECT_EQ(names(TDgrPen::StaticClass()),
              (std::vector<std::string>{"Color", "Transparency", "Width", "DashStyle"}));
    EXPECT_EQ(names(TDgrBrush::StaticClass()),
              (std::vector<std::string>{"Color", "Color2", "Transparency", "HatchStyle",
                                        "BrushMode", "GradientMode", "Texture"}));
    TDgrPen pen;
    const TPropInfo& width = GetPropInfo(pen, "Width");
    // Width is written even at its constructed value of 0.24, while Color at its default black is
    // not; likewise the brush skips Transparency at 0 but writes HatchStyle at its default.
    EXPECT_TRUE(ShouldWriteProp(pen, width));
    EXPECT_FALSE(ShouldWriteProp(pen, GetPropInfo(pen, "Color")));
    // Enum properties convert to and from their identifier names.
    EXPECT_EQ(OrdToText(GetPropInfo(pen, "DashStyle"), DashStyleDashDot), "DashStyleDashDot");
    TDgrBrush brush;
    EXPECT_FALSE(ShouldWriteProp(brush, GetPropInfo(brush, "Transparency")));
    EXPECT_TRUE(ShouldWriteProp(brush, GetPropInfo(brush, "HatchStyle")));
    EXPECT_EQ(TextToOrd(GetPropInfo(brush, "HatchStyle"), "HatchStyleSolidDiamond"),
              HatchStyleSolidDiamond);
}
