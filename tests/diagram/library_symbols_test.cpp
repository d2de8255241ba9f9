// The library symbols as painted: pixels that tell the symbols apart, and
// each symbol at 0 and 90 degrees compared with a reference picture kept
// beside the tests (reference/<class>.png: 0 degrees left, 90 right).
// GRIMASKA_UPDATE_REFERENCES=1 writes the pictures anew into the source tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "diagram/Diagram.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"
#include "diagram/GdipClasses.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiPlus.h"
#include "platform/QtBridge.h"

namespace {
constexpr TColor kGrey = TColor(0xC0C0C0);

// A page of w by h pixels at zoom 100; blocks paint onto it the way the
// canvas's paint pass lends them its graphics.
struct Page {
    TDiagram d;
    TBitmap bmp;
    Page(int w, int h, TColor background = kGrey) : bmp(w, h) {
        bmp.Canvas()->Brush()->SetColor(background);
        bmp.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    void paint(TCustomDiagramBlock& b) {
        b.SetDiagram(&d);
        {
            gp::Graphics g(*bmp.Canvas());
            const TPoint o = d.GetCanvasOrigin();
            g.TranslateTransform(float(o.X), float(o.Y));
            b.PaintControl(*bmp.Canvas(), Rect(0, 0, bmp.Width(), bmp.Height()), &g);
        }
        b.SetDiagram(nullptr);
    }
    TColor at(int x, int y) const { return bmp.Canvas()->Pixels(x, y); }
};

int channel(TColor c, int shift) {
    return int((c >> shift) & 0xFF);
}

struct Symbol {
    const char* name;
    std::function<std::unique_ptr<TCustomDiagramBlock>()> make;
    int width, height;
};

template <class T> std::function<std::unique_ptr<TCustomDiagramBlock>()> maker() {
    return [] { return std::make_unique<T>(); };
}

const Symbol kSymbols[] = {
    {"TResistorBlock", maker<TResistorBlock>(), 150, 100},
    {"TCapacitorBlock", maker<TCapacitorBlock>(), 150, 100},
    {"TDiodeBlock", maker<TDiodeBlock>(), 150, 100},
    {"TLampBlock", maker<TLampBlock>(), 120, 120},
    {"TBulle1", maker<TBulle1>(), 160, 160},
    {"TFlowDecisionBlock", maker<TFlowDecisionBlock>(), 160, 80},
    {"TFlowActionBlock", maker<TFlowActionBlock>(), 160, 80},
    {"TFlowTerminalBlock", maker<TFlowTerminalBlock>(), 160, 80},
    {"TFlowDataBlock", maker<TFlowDataBlock>(), 160, 80},
    {"TFlowDocumentBlock", maker<TFlowDocumentBlock>(), 160, 80},
    {"TFlowInputBlock", maker<TFlowInputBlock>(), 160, 80},
    {"TFlowCommentBlock", maker<TFlowCommentBlock>(), 160, 80},
    {"TFlowListBlock", maker<TFlowListBlock>(), 80, 160},
    {"TDatabaseBlock", maker<TDatabaseBlock>(), 120, 100},
};

// The symbol centred in the left 200 by 200 square unturned, and in the
// right one turned by 90 degrees, with a pen 2 units wide.
QImage renderSymbol(const Symbol& s) {
    Page page(400, 200, TColor(0xFFFFFF));
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TCustomDiagramBlock> b = s.make();
        b->Pen()->SetWidth(2);
        b->SetBounds(100 + 200 * i - s.width / 2, 100 - s.height / 2, s.width, s.height);
        b->SetAngle(90 * i);
        page.paint(*b);
    }
    return TCanvasAccess::Image(page.bmp).copy().convertToFormat(QImage::Format_RGB32);
}

std::string referencePath(const char* name) {
    return std::string(GRIMASKA_SOURCE_DIR) + "/tests/diagram/reference/" + name + ".png";
}

// Pixels whose channels differ by more than a quarter of the range; a few
// anti-aliased edge pixels may move between builds of the drawing library.
int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++n;
        }
    return n;
}
} // namespace

TEST(LibrarySymbols, MatchTheirReferencePicturesAtZeroAndNinetyDegrees) {
    const bool update = std::getenv("GRIMASKA_UPDATE_REFERENCES") != nullptr;
    QTemporaryDir failures;
    failures.setAutoRemove(false);
    bool failed = false;
    for (const Symbol& s : kSymbols) {
        const QImage actual = renderSymbol(s);
        const std::string path = referencePath(s.name);
        if (update) {
            ASSERT_TRUE(actual.save(QString::fromStdString(path))) << path;
            continue;
        }
        const QImage expected =
            QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull()) << "missing " << path;
        ASSERT_EQ(expected.size(), actual.size()) << s.name;
        const int diff = differingPixels(expected, actual);
        if (diff > 80) {
            failed = true;
            const QString out = failures.filePath(QString(s.name) + ".png");
            actual.save(out);
            ADD_FAILURE() << s.name << ": " << diff << " pixels differ; painted "
                          << out.toStdString();
        }
    }
    if (!failed) failures.remove();
}

TEST(LibrarySymbols, DiodeIsFilledWithItsPenColourAtTheBlockTransparency) {
    // A diode 100 by 100 at the origin: its triangle spans x 35..55 and
    // y 0..40 of the source square.
    Page page(200, 200);
    TDiodeBlock d;
    d.SetBounds(0, 0, 100, 100);
    d.Pen()->SetColor(clRed);
    page.paint(d);
    EXPECT_EQ(page.at(42, 12), clRed);

    Page faded(200, 200, clWhite);
    d.SetTransparency(50);
    faded.paint(d);
    const TColor c = faded.at(42, 12);
    EXPECT_EQ(channel(c, 0), 255);
    EXPECT_NEAR(channel(c, 8), 127, 3);
    EXPECT_NEAR(channel(c, 16), 127, 3);
}

TEST(LibrarySymbols, OtherSymbolsAreOutlinedAndLightenedNotFilled) {
    // The resistor's first rising edge and the closing line enclose
    // (15, 10); translucent white lightens what is inside.
    Page page(200, 200);
    TResistorBlock r;
    r.SetBounds(0, 0, 100, 100);
    r.Pen()->SetColor(clRed);
    r.Pen()->SetWidth(3);
    page.paint(r);
    const TColor inside = page.at(15, 10);
    EXPECT_GT(channel(inside, 8), channel(kGrey, 8));
    EXPECT_LT(channel(inside, 8), 255);
    EXPECT_EQ(page.at(90, 90), kGrey); // no fill, shadow or text around it
    EXPECT_EQ(page.at(0, 20), clRed);

    Page bulb(200, 200);
    TLampBlock l;
    l.SetBounds(0, 0, 40, 40);
    l.Pen()->SetColor(clRed);
    l.Pen()->SetWidth(3);
    bulb.paint(l);
    // The circle and its diagonals: the centre is crossed by both.
    EXPECT_EQ(bulb.at(20, 20), clRed);
    EXPECT_EQ(bulb.at(2, 20), clRed);
}

TEST(LibrarySymbols, BubbleScalesAndTurnsWithItsBlock) {
    // The bubble spans x 25..103 and y 0..58 of the source square. Its red
    // outline is told apart from the link point marks by its colour.
    auto inkBounds = [](int angle) {
        Page page(400, 400, clWhite);
        TBulle1 b;
        b.SetBounds(100, 100, 200, 200);
        b.SetAngle(angle);
        b.Pen()->SetColor(clRed);
        page.paint(b);
        const QImage& image = TCanvasAccess::Image(page.bmp);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 160)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    auto near = [](QRect a, QRect b) {
        return std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 &&
               std::abs(a.right() - b.right()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2;
    };
    // 200 by 200 at (100, 100): (150, 100)-(306, 216), the tail lowest.
    const QRect flat = inkBounds(0);
    EXPECT_TRUE(near(flat, QRect(QPoint(150, 100), QPoint(305, 215))))
        << flat.left() << "," << flat.top() << " " << flat.right() << "," << flat.bottom();
    // Turned by 90 degrees clockwise about (200, 200): (184, 150)-(300, 306).
    const QRect turned = inkBounds(90);
    EXPECT_TRUE(near(turned, QRect(QPoint(184, 150), QPoint(299, 305))))
        << turned.left() << "," << turned.top() << " " << turned.right() << "," << turned.bottom();
}

TEST(LibrarySymbols, ListBandKeepsItsColourOnATransparentList) {
    Page page(300, 300);
    TFlowListBlock l;
    l.SetBounds(0, 0, 100, 200);
    l.Shadow()->SetVisible(false);
    page.paint(l);
    EXPECT_EQ(page.at(50, 10), TColor(0x800000));
    EXPECT_EQ(page.at(50, 100), TColor(0xFFFF));

    Page clear(300, 300);
    l.SetTransparent(true);
    clear.paint(l);
    EXPECT_EQ(clear.at(50, 10), TColor(0x800000));
    EXPECT_EQ(clear.at(50, 100), kGrey);
}

TEST(LibrarySymbols, DatabaseShowsItsWholeTopEllipse) {
    // 100 by 100: the top ellipse spans y 0..20; its lower edge at (50, 20)
    // is drawn, the lower half of the bottom ellipse too, not its upper half.
    Page page(200, 200, clWhite);
    TDatabaseBlock db;
    db.SetBounds(0, 0, 100, 100);
    db.Pen()->SetColor(clRed);
    db.Pen()->SetWidth(3);
    page.paint(db);
    EXPECT_EQ(page.at(50, 20), clRed);
    EXPECT_EQ(page.at(50, 99), clRed);
    EXPECT_EQ(page.at(50, 80), clWhite);
}
