// Export of the page into bitmaps and metafiles: sizes and offsets of the
// three modes, refusals, the window left as it was, and files that an
// independent reader accepts.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "DiagramFixtures.h"
#include "TestSupport.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"
#include "platform/Bitmap.h"
#include "platform/Codecs.h"
#include "platform/Metafile.h"
#include "platform/Printers.h"
#include "platform/Streams.h"

namespace {

// A block that fills what it covers.
struct TFillBlock : TTestBlock {
    TColor color = clBlue;
    void Paint(TCanvas& c, const TRect& r) override {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(color);
        c.FillRect(r);
    }
};

struct Export : ::testing::Test {
    TComponent owner; // a canvas never shown, in no window
    TDiagram* d = owner.CreateComponent<TDiagram>();
    QTemporaryDir dir;
    ~Export() override { owner.DestroyComponents(); }
    void SetUp() override {
        SetPrinterQuery([] { return std::optional<TPrinterPage>(); });
    }
    void TearDown() override { SetPrinterQuery(nullptr); }

    TFillBlock* fill(TRect r) {
        auto* b = owner.CreateComponent<TFillBlock>();
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(d);
        return b;
    }
    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    // What ImageMagick's identify says of a file ("" when it cannot read it).
    static QString identify(const std::string& file, const char* format) {
        QProcess p;
        p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QString::fromLatin1(format),
                                             QString::fromStdString(file)});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

} // namespace

TEST_F(Export, ModesSizeAndPlaceTheContent) {
    fill(Rect(10, 20, 110, 70));
    struct Case {
        int mode, zoom;
        TSize size;
        TRect block; // where the block lands in the image
    } cases[] = {
        {1, 100, {120, 90}, Rect(10, 20, 110, 70)},
        {2, 100, {106, 56}, Rect(3, 3, 103, 53)},
        {1, 200, {240, 180}, Rect(20, 40, 220, 140)},
        {2, 200, {212, 112}, Rect(6, 6, 206, 106)},
        // Below 100 % the image shrinks with the drawing.
        {1, 50, {60, 45}, Rect(5, 10, 55, 35)},
    };
    for (const Case& c : cases) {
        d->SetZoom(c.zoom);
        const std::unique_ptr<TBitmap> bmp = d->RenderBitmap(c.mode);
        const std::string what =
            "mode " + std::to_string(c.mode) + " zoom " + std::to_string(c.zoom);
        ASSERT_EQ(bmp->Width(), c.size.cx) << what;
        ASSERT_EQ(bmp->Height(), c.size.cy) << what;
        const TCanvas& px = *bmp->Canvas();
        EXPECT_EQ(px.Pixels(c.block.Left, c.block.Top), clBlue) << what;
        EXPECT_EQ(px.Pixels(c.block.Right - 1, c.block.Bottom - 1), clBlue) << what;
        EXPECT_EQ(px.Pixels(c.block.Left - 1, c.block.Top), clWhite) << what;
        EXPECT_EQ(px.Pixels(c.block.Right, c.block.Bottom), clWhite) << what;
        EXPECT_EQ(d->PaintTarget(), ptScreen);
    }
}

TEST_F(Export, ModeZeroCoversTheContentOfACanvasWithoutAWindow) {
    // No window: no scroll range and no client area to cull against.
    d->SetAutoScroll(false);
    fill(Rect(500, 400, 600, 460));
    const std::unique_ptr<TBitmap> bmp = d->RenderBitmap(0);
    EXPECT_EQ(bmp->Width(), 600);
    EXPECT_EQ(bmp->Height(), 460);
    EXPECT_EQ(bmp->Canvas()->Pixels(550, 430), clBlue);
}

TEST_F(Export, ModeZeroOfAWindowIsThePageZoomedOnce) {
    // The scroll range is already zoomed and reaches to the window's edge;
    // the image is the page alone, zoomed once, at every zoom.
    TTestForm form;
    TDiagram& w = *form.diagram;
    w.SetBounds(0, 0, 300, 200);
    auto* b = form.CreateComponent<TFillBlock>();
    b->SetBounds(10, 10, 400, 50);
    b->SetDiagram(&w);
    for (int zoom : {30, 50, 100, 200, 500}) {
        w.SetZoom(zoom);
        w.UpdateScrollRange();
        const std::unique_ptr<TBitmap> bmp = w.RenderBitmap(0);
        EXPECT_EQ(bmp->Width(), 410 * zoom / 100) << zoom;
        EXPECT_EQ(bmp->Height(), 60 * zoom / 100) << zoom;
        EXPECT_EQ(bmp->Canvas()->Pixels(bmp->Width() - 1, bmp->Height() - 1), clBlue) << zoom;
        EXPECT_EQ(bmp->Canvas()->Pixels(10 * zoom / 100 - 1, 10 * zoom / 100 - 1), clWhite) << zoom;
    }
}

namespace {
// The size a placeable metafile gives its picture, in 96 dpi pixels.
TSize placeableSize(const std::string& file) {
    TMemoryStream s;
    s.LoadFromFile(file);
    const TBytes& w = s.Bytes();
    if (w.size() < 22) return {};
    auto i16 = [&](size_t at) { return int16_t(w[at] | w[at + 1] << 8); };
    const int inch = uint16_t(i16(14));
    if (inch == 0) return {};
    return {int(std::lround((i16(10) - i16(6)) * 96.0 / inch)),
            int(std::lround((i16(12) - i16(8)) * 96.0 / inch))};
}
bool reddish(TColor c) {
    return GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120;
}
bool dark(TColor c) {
    return GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
}
} // namespace

// Two framed blocks with shadows, one touching the top of the page: at every
// zoom, in every mode, the image is what is drawn times the zoom, and its
// edges hold the outer half of the borders and the whole shadows.
TEST_F(Export, EveryZoomAndModeHoldsBordersAndShadowsWhole) {
    auto framed = [&](TRect r, int pen, int right, int down) {
        auto* b = static_cast<TDiagramBlock*>(d->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(d);
        b->SetColor(clWhite);
        b->Pen()->SetColor(clRed);
        b->Pen()->SetWidth(pen);
        b->Shadow()->SetVisible(true);
        b->Shadow()->SetColor(clBlack);
        b->Shadow()->SetTransparency(0);
        b->Shadow()->SetHOffset(right);
        b->Shadow()->SetVOffset(down);
    };
    framed(Rect(20, 0, 140, 80), 5, 11, 8);    // its border reaches 3 above the page
    framed(Rect(170, 40, 280, 140), 3, 6, 10); // its shadow to 286 and 150
    // What is drawn: from (17, -3) to (286, 150).
    const long double L = 17, T = -3, R = 286, B = 150;
    struct Mode {
        int mode;
        long double ox, oy;        // where the page's origin lands, unzoomed
        long double right, bottom; // the margins after the drawing
    } modes[] = {{0, 0, 3, 0, 0}, {1, 0, 3, 17, 0}, {2, 3 - L, 3 - T, 3, 3}};
    for (const Mode& m : modes)
        for (int zoom : {50, 100, 200, 500}) {
            const std::string what =
                "mode " + std::to_string(m.mode) + " zoom " + std::to_string(zoom);
            d->SetZoom(zoom);
            const long double z = zoom / 100.0L;
            const std::unique_ptr<TBitmap> bmp = d->RenderBitmap(m.mode);
            const TCanvas& px = *bmp->Canvas();
            ASSERT_EQ(bmp->Width(), int(std::ceil((R + m.ox + m.right) * z))) << what;
            ASSERT_EQ(bmp->Height(), int(std::ceil((B + m.oy + m.bottom) * z))) << what;
            auto at = [&](long double x, long double y) {
                return px.Pixels(int(std::floor((x + m.ox) * z)), int(std::floor((y + m.oy) * z)));
            };
            // Just inside each outer edge: the first block's border above
            // and at the left, the second block's shadow right and below.
            EXPECT_TRUE(reddish(at(80, T + 1.5L))) << what;
            EXPECT_TRUE(reddish(at(L + 1.5L, 40))) << what;
            EXPECT_TRUE(dark(at(R - 1.5L, 100))) << what;
            EXPECT_TRUE(dark(at(230, B - 1.5L))) << what;
            // The first block's shadow below and right of it, whole.
            EXPECT_TRUE(dark(at(80, 86))) << what;
            EXPECT_TRUE(dark(at(146, 40))) << what;
            // Beyond the drawing only the margins the mode adds.
            if (m.right > 0) {
                EXPECT_EQ(at(R + 0.5L, 100), clWhite) << what;
            }
            if (m.bottom > 0) {
                EXPECT_EQ(at(230, B + 0.5L), clWhite) << what;
            }

            // The metafile has the bitmap's size, at 500 % too.
            const std::string wmf = path("page.wmf");
            d->ExportAsWMF(wmf, m.mode);
            const TSize size = placeableSize(wmf);
            EXPECT_NEAR(size.cx, bmp->Width(), 1) << what;
            EXPECT_NEAR(size.cy, bmp->Height(), 1) << what;
        }
}

// A page too large for a bitmap at 500 % still exports as a metafile.
TEST_F(Export, AMetafileIsWrittenWhereABitmapWouldBeTooLarge) {
    fill(Rect(0, 0, 2000, 1500));
    d->SetZoom(500);
    EXPECT_EQ(MessageOf([&] { d->RenderBitmap(0); }),
              "Impossible d'exporter une image de 10000 × 7500 pixels");
    for (int mode : {0, 1, 2}) {
        const std::string wmf = path("page.wmf");
        ASSERT_NO_THROW(d->ExportAsWMF(wmf, mode)) << mode;
        const TSize size = placeableSize(wmf);
        EXPECT_NEAR(size.cx, mode == 2 ? 10030 : 10000, 1) << mode;
        EXPECT_NEAR(size.cy, mode == 2 ? 7530 : 7500, 1) << mode;
    }
}

TEST_F(Export, RefusesEmptyPagesAndImagesTooLarge) {
    for (int mode : {1, 2})
        EXPECT_EQ(MessageOf([&] { d->RenderBitmap(mode); }), "La page est vide : rien à exporter");
    EXPECT_NO_THROW(d->RenderBitmap(0));

    TFillBlock* b = fill(Rect(0, 0, 4000, 5000));
    d->SetZoom(500);
    EXPECT_EQ(MessageOf([&] { d->RenderBitmap(0); }),
              "Impossible d'exporter une image de 20000 × 25000 pixels");
    // A metafile holds no pixels: only its coordinates bound it.
    EXPECT_NO_THROW(d->ExportAsWMF(path("large.wmf"), 1));
    b->SetBounds(0, 0, 7000, 100);
    EXPECT_EQ(MessageOf([&] { d->ExportAsWMF(path("big.wmf"), 1); }),
              "Impossible d'exporter une image de 35000 × 500 pixels");
    d->SetZoom(100);
    b->SetBounds(2147480000, 2147480000, 100, 100);
    for (int mode : {1, 2})
        EXPECT_NE(MessageOf([&] { d->RenderBitmap(mode); }), "(no exception)");
    EXPECT_EQ(d->PaintTarget(), ptScreen);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("big.wmf"))));
}

TEST_F(Export, AnExportShowsThePageNotTheMoveSnapshot) {
    TTestForm form;
    TDiagram& w = *form.diagram;
    w.SetBounds(0, 0, 200, 200);
    auto* b = form.CreateComponent<TFillBlock>();
    b->SetBounds(10, 10, 50, 50);
    b->SetDiagram(&w);
    w.TakeMoveSnapshot();
    b->color = clRed;
    const std::unique_ptr<TBitmap> bmp = w.RenderBitmap(1);
    EXPECT_EQ(bmp->Canvas()->Pixels(20, 20), clRed);
    EXPECT_TRUE(w.UsingSnapshot());
    TBitmap screen(200, 200);
    w.PaintTo(*screen.Canvas(), ptScreen);
    const TPoint p = w.CanvasToClient(Point(20, 20));
    EXPECT_EQ(screen.Canvas()->Pixels(p.X, p.Y), clBlue); // still the snapshot
    w.ReleaseMoveSnapshot();
}

TEST_F(Export, BitmapFilesAndStreamsAreReadElsewhere) {
    fill(Rect(10, 20, 110, 70));
    TMemoryStream s;
    d->ExportAsBMPStream(s, 1);
    const TBytes& bytes = s.Bytes();
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(bytes[28], 24); // no screen: 24 bits per pixel

    d->ExportAsBMP(path("page.bmp"), 2);
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    EXPECT_EQ(identify(path("page.bmp"), "%m %w %h"), "BMP3 106 56");
}

TEST_F(Export, AWmfExportKeepsClipArtAsVectors) {
    d->SetZoom(200);
    auto* b = static_cast<TDiagramBlock*>(d->CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetShape(bsNoShape);
    b->SetTransparent(true);
    b->SetBounds(10, 10, 240, 160);
    b->Metafile()->LoadFromFile(std::string(GRIMASKA_SOURCE_DIR) +
                                "/resources/bparlees/bulle1.emf");
    b->SetDiagram(d);
    const std::string file = path("page.WMF");
    // At its own proportions, and stretched wide and flat.
    for (TSize size : {TSize{240, 160}, TSize{330, 90}}) {
        SCOPED_TRACE(size.cx);
        b->SetBounds(10, 10, size.cx, size.cy);
        d->ExportAsWMF(file, 2);

        TMemoryStream s;
        s.LoadFromFile(file);
        const TBytes& w = s.Bytes();
        ASSERT_GT(w.size(), 40u);
        auto u16 = [&](size_t at) { return uint16_t(w[at] | w[at + 1] << 8); };
        auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
        ASSERT_EQ(u32(0), 0x9AC6CDD7u); // placeable
        size_t shapeWords = 0;
        int pictures = 0;
        for (size_t at = 22 + 18; at + 6 <= w.size();) {
            const uint32_t words = u32(at);
            const uint16_t fn = u16(at + 4);
            if (fn == 0x0324 || fn == 0x0538 || fn == 0x0325)
                shapeWords += words; // polygon, polypolygon, polyline
            if (fn == 0x0F43 || fn == 0x0B41 || fn == 0x0940) ++pictures; // DIB records
            if (fn == 0 || words < 3) break;
            at += size_t(words) * 2;
        }
        EXPECT_GT(shapeWords, 2000u); // the outline of the clip art, point by point
        EXPECT_EQ(pictures, 0);
    }

    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    EXPECT_TRUE(identify(file, "%m").startsWith("WMF")) << identify(file, "%m %w %h").toStdString();
}

TEST_F(Export, PageGeometryComesFromThePrinterOrItsDefaults) {
    EXPECT_EQ(d->PageWidth(), 1024);
    EXPECT_EQ(d->PageHeight(), 768);
    EXPECT_EQ(d->CalcPrinterScale().X, 1.0);
    EXPECT_EQ(d->CalcPrinterScale().Y, 1.0);
    SetPrinterQuery([] { return std::optional<TPrinterPage>(TPrinterPage{4800, 6600, 600, 300}); });
    d->SetIgnoreScreenDPI(true);
    EXPECT_EQ(d->GetScreenDPI(), 96);
    EXPECT_DOUBLE_EQ(d->CalcPrinterScale().X, 6.25);
    EXPECT_DOUBLE_EQ(d->CalcPrinterScale().Y, 3.125);
    EXPECT_EQ(d->PageWidth(), 4700);
    EXPECT_EQ(d->PageHeight(), 6500);
    d->SetIgnoreScreenDPI(false);
    EXPECT_EQ(d->GetScreenDPI(), 96); // the offscreen platform stands for no screen
}

namespace {
// What is drawn on an export: the image cut down to its pixels that are not
// the page's white, and whether they reach the image's edge.
struct Ink {
    int width = 0, height = 0;
    std::vector<TColor> pixels;
};
// The same drawing: the same size, and the pixels alike but for the
// rounding of curves computed anew at another place (a few pixels of the
// edge a little lighter or darker).
bool sameInk(const Ink& a, const Ink& b) {
    if (a.width != b.width || a.height != b.height) return false;
    size_t differ = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const TColor p = a.pixels[i], q = b.pixels[i];
        const int d = std::max({std::abs(int(GetRValue(p)) - int(GetRValue(q))),
                                std::abs(int(GetGValue(p)) - int(GetGValue(q))),
                                std::abs(int(GetBValue(p)) - int(GetBValue(q)))});
        differ += d > 40;
    }
    return differ * 100 <= a.pixels.size();
}
Ink inkOf(const TBitmap& bmp) {
    const TCanvas& c = *bmp.Canvas();
    int l = bmp.Width(), t = bmp.Height(), r = -1, b = -1;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            if (c.Pixels(x, y) != clWhite) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    Ink ink;
    if (r < 0) return ink;
    ink.width = r - l + 1;
    ink.height = b - t + 1;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            ink.pixels.push_back(c.Pixels(x, y));
    return ink;
}

// Thick pens, a shadow with unequal offsets and arrow heads, for every kind.
void dressBlock(TCustomDiagramBlock& b) {
    b.SetColor(clWhite);
    b.SetSelColor(clWhite);
    b.Pen()->SetColor(clRed);
    b.Pen()->SetWidth(9);
    b.Shadow()->SetVisible(true);
    b.Shadow()->SetColor(clBlack);
    b.Shadow()->SetTransparency(0);
    b.Shadow()->SetHOffset(14);
    b.Shadow()->SetVOffset(6);
}

struct Kind {
    const char* name;
    // Builds the kind on the canvas, its extent starting at (0, 0).
    std::function<TDiagramControl*(TDiagram&)> make;
};

template <class T> T* placeBlock(TDiagram& d, TRect r) {
    auto* b = static_cast<T*>(d.CreateDControl(T::StaticClass(), ""));
    b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    b->SetDiagram(&d);
    dressBlock(*b);
    return b;
}
template <class T> Kind blockKind(const char* name, TRect r = Rect(0, 0, 100, 60)) {
    return {name, [r](TDiagram& d) -> TDiagramControl* { return placeBlock<T>(d, r); }};
}
Kind shapeKind(const char* name, TBlockShape shape, double angle = 0) {
    return {name, [=](TDiagram& d) -> TDiagramControl* {
                auto* b = placeBlock<TDiagramBlock>(d, Rect(0, 0, 100, 60));
                b->SetShape(shape);
                b->SetAngle(angle);
                return b;
            }};
}
template <class T>
Kind lineKind(const char* name, TArrowShape source, TArrowShape target,
              std::vector<TPoint> points = {Point(0, 0), Point(120, 70)}) {
    return {name, [=](TDiagram& d) -> TDiagramControl* {
                auto* l = static_cast<T*>(d.CreateDControl(T::StaticClass(), ""));
                TLineEnds ends;
                ends.SourcePoint = points.front();
                ends.TargetPoint = points.back();
                l->BuildHandles(l->Handles(), ends);
                // Inner points, for the lines that keep them.
                for (size_t i = 1; i + 1 < points.size() && i < size_t(l->Handles()->Count()); ++i)
                    l->Handles()->Items(int(i))->SetOrPoint(PointToFloatPoint(points[i]));
                l->SetDiagram(&d);
                l->Pen()->SetColor(clRed);
                l->Pen()->SetWidth(9);
                l->SourceArrow()->SetShape(source);
                l->TargetArrow()->SetShape(target);
                l->SourceArrow()->SetWidth(16);
                l->TargetArrow()->SetHeight(20);
                return l;
            }};
}
} // namespace

// Every kind of block and line, alone on the page: exported in every mode at
// the page's corner and again moved away from it, at 50, 100 and 200 %, it
// draws the same pixels, only shifted, with nothing cut at the image's edge.
TEST_F(Export, EveryKindIsDrawnWholeAtThePageCorner) {
    const std::vector<Kind> kinds = {
        shapeKind("rectangle", bsRectangle),
        shapeKind("ellipse", bsEllipse),
        shapeKind("round rectangle", bsRoundRect),
        shapeKind("diamond", bsDiamond),
        shapeKind("square round", bsSquareRound),
        shapeKind("turned rectangle", bsRectangle, 30),
        {"text",
         [](TDiagram& d) -> TDiagramControl* {
             auto* b = placeBlock<TTextBlock>(d, Rect(0, 0, 100, 60));
             b->SetShape(bsRectangle);
             b->Strings()->SetText("Bonjour");
             return b;
         }},
        {"triangle",
         [](TDiagram& d) -> TDiagramControl* {
             auto* p = placeBlock<TPolygonBlock>(d, Rect(0, 0, 100, 80));
             for (TPoint q : {Point(0, 80), Point(50, 0), Point(100, 80)})
                 p->Polygon()->AddPoint(q.X, q.Y);
             p->UpdatePolygon();
             return p;
         }},
        blockKind<TFlowDecisionBlock>("decision"),
        blockKind<TFlowActionBlock>("action"),
        blockKind<TFlowTerminalBlock>("terminal"),
        blockKind<TFlowDataBlock>("data"),
        blockKind<TFlowDocumentBlock>("document"),
        blockKind<TFlowInputBlock>("input"),
        blockKind<TFlowCommentBlock>("comment"),
        blockKind<TFlowListBlock>("list", Rect(0, 0, 100, 120)),
        blockKind<TDatabaseBlock>("database"),
        blockKind<TResistorBlock>("resistor"),
        blockKind<TCapacitorBlock>("capacitor"),
        blockKind<TDiodeBlock>("diode"),
        blockKind<TLampBlock>("lamp"),
        blockKind<TBulle1>("speech bubble", Rect(0, 0, 160, 120)),
        {"group",
         [](TDiagram& d) -> TDiagramControl* {
             auto* member = placeBlock<TDiagramBlock>(d, Rect(0, 0, 100, 60));
             member->SetShape(bsEllipse);
             auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
             g->SetDiagram(&d);
             g->Members()->AddDControl(member);
             return g;
         }},
        lineKind<TDiagramLine>("line", asSolidArrow, asDiamond),
        lineKind<TDiagramSideLine>("side line", asRectangle, asEllipse),
        lineKind<TDiagramArc>("arc", asLineArrow, asHalfLine),
        lineKind<TDiagramBezier>("bezier", asAngledDiamond, asSolidArrow),
        lineKind<TDiagramPolyLine>("poly line", asDiamond, asLineArrow,
                                   {Point(0, 70), Point(60, 0), Point(120, 70)}),
        // A line with an odd pen along the page's top edge.
        {"flat line",
         [](TDiagram& d) -> TDiagramControl* {
             TDiagramControl* l =
                 lineKind<TDiagramLine>("", asNone, asNone, {Point(0, 0), Point(120, 0)}).make(d);
             static_cast<TDiagramLine*>(l)->Pen()->SetWidth(3);
             return l;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        owner.DestroyComponents();
        d = owner.CreateComponent<TDiagram>();
        // A group moves its member with it.
        TDiagramControl* c = kind.make(*d);
        d->UnselectAll();
        auto moveTo = [&, at = Point(0, 0)](TPoint p) mutable {
            c->MoveBy(p.X - at.X, p.Y - at.Y);
            at = p;
        };
        for (int zoom : {50, 100, 200}) {
            d->SetZoom(zoom);
            // Far from the page's edges (farther than the longest miter
            // reaches), with the margin mode 1 adds on the far side too:
            // drawn whole. At 50 % a unit is half a pixel, so
            // the four ways the drawing can fall on the pixels are kept.
            std::vector<Ink> whole;
            for (int dx : {200, 201})
                for (int dy : {200, 201}) {
                    if (zoom != 50 && (dx != 200 || dy != 200)) continue;
                    moveTo(Point(dx, dy));
                    whole.push_back(inkOf(*d->RenderBitmap(1)));
                }
            ASSERT_GT(whole[0].width, 0) << zoom;
            for (TPoint at : {Point(0, 0), Point(40, 40)}) {
                moveTo(at);
                for (int mode : {0, 1, 2}) {
                    const Ink ink = inkOf(*d->RenderBitmap(mode));
                    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(),
                                            [&](const Ink& w) { return sameInk(ink, w); }))
                        << "zoom " << zoom << " mode " << mode << " at " << at.X << ": drawn "
                        << ink.width << "×" << ink.height << ", whole " << whole[0].width << "×"
                        << whole[0].height;
                }
            }
            moveTo(Point(0, 0));
        }
    }
}

// A line whose handles a page gave as ±1E300 opens with them at the edge of
// the range. An export that cannot be made is refused with the size the
// image would have: none at all for a line of no length at the low edge,
// which the page brings to its corner.
TEST_F(Export, ARefusalGivesTheSizeOfAPageAtTheEdgeOfTheRange) {
    struct Case {
        const char* from;
        const char* to;
        int zoom;
        int mode;
        const char* size;
    };
    const Case cases[] = {
        {"-1E300", "-1E300", 100, 0, "0 × 0"},
        {"-1E300", "-1E300", 100, 1, "0 × 0"},
        {"-1E300", "-1E300", 1, 0, "0 × 0"},
        {"-1E300", "0", 100, 0, "65538 × 65538"},
        {"1E300", "-1E300", 100, 2, "131080 × 131080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + ", zoom " + std::to_string(c.zoom) +
                     ", mode " + std::to_string(c.mode));
        const std::string page = std::string("object TDiagram\r\n"
                                             "  object DiagramLine1: TDiagramLine\r\n"
                                             "    Handles = <\r\n      item\r\n        OrX = ") +
                                 c.from + "\r\n        OrY = " + c.from +
                                 "\r\n      end\r\n      item\r\n        OrX = " + c.to +
                                 "\r\n        OrY = " + c.to + "\r\n      end>\r\n  end\r\nend\r\n";
        TTestForm f;
        ASSERT_NO_THROW(LoadText(*f.diagram, page));
        f.diagram->SetZoom(c.zoom);
        EXPECT_EQ(MessageOf([&] { f.diagram->RenderBitmap(c.mode); }),
                  std::string("Impossible d'exporter une image de ") + c.size + " pixels");
        EXPECT_EQ(MessageOf([&] { f.diagram->ExportAsWMF(path("edge.wmf"), c.mode); }),
                  std::string("Impossible d'exporter une image de ") + c.size + " pixels");
    }
}
