/*
 * Tests the diagram ruler: its defaults and its divisions per unit, the text and place of its
 * labels as units, zoom and scroll change, its ticks and grid on a bitmap, the turned labels of a
 * left ruler, and how being shown sizes it and tells its view. Labels are read from a recording
 * canvas that logs each TextOut call with its text and arguments, while ticks and grid are checked
 * pixel by pixel.
 */
#include "diagram/DiagramRulers.h"

#include "FakeDiagramView.h"
#include "platform/Bitmap.h"
#include "platform/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {
// One drawn label, its text and x; the defaulted == lets whole vectors of labels be compared.
struct Label {
    std::string text;
    int x;
    friend bool operator==(const Label&, const Label&) = default;
};
// Lets gtest print a label as text@x when a check fails.
void PrintTo(const Label& l, std::ostream* os) {
    *os << l.text << "@" << l.x;
}

// Paints the ruler into a strip 20 high and turns each TextOut call into a label, taking its first
// argument as x.
std::vector<Label> topLabels(TDiagramRuler& r, int width, int scroll = 0) {
    TRecordingCanvas c(width, 100);
    r.Paint(c, Rect(0, 0, width, 20), false, 100, scroll);
    std::vector<Label> out;
    for (auto& call : c.CallsOf("TextOut"))
        out.push_back({call.Text, call.Args[0]});
    return out;
}
} // namespace

TEST(DiagramRuler, StartsInCentimetresFiveDivisionsHidden) {
    TDiagramRuler r;
    EXPECT_EQ(r.Units(), unCenti);
    EXPECT_EQ(r.Divisions(), 5);
    EXPECT_EQ(r.Font()->Name(), "Arial");
    EXPECT_EQ(r.Font()->Size(), 7);
    // The colour is compared as a raw TColor value.
    EXPECT_EQ(r.GridColor(), TColor(12632256));
    EXPECT_FALSE(r.Visible());
    EXPECT_EQ(r.VisibleSize(), 0);
    struct {
        TRulerUnits units;
        int divisions;
    } cases[] = {{unInch, 8}, {unPixel, 10}, {unMili, 5}};
    // Changing units resets the divisions to that unit's own count.
    for (auto c : cases) {
        r.SetUnits(c.units);
        EXPECT_EQ(r.Divisions(), c.divisions) << int(c.units);
    }
}

TEST(DiagramRuler, LabelsFollowUnitsAndZoomWithADecimalComma) {
    struct {
        TRulerUnits units;
        int zoom;
        double step;
        std::vector<Label> labels;
    } cases[] = {
        {unCenti, 100, 96 / 5.0 / 2.54, {{"0", 2}, {"1", 40}, {"2", 78}}},
        {unCenti, 25, 96 / 5.0 / 2.54 * 0.25 * 5, {{"0", 2}, {"5", 49}, {"10", 96}}},
        {unCenti, 200, 96 / 5.0 / 2.54, {{"0", 2}, {"0,5", 40}, {"1", 78}}},
        {unMili, 100, 96 / 5.0 / 2.54, {{"0", 2}, {"10", 40}, {"20", 78}}},
        {unPixel, 100, 5, {{"0", 2}, {"50", 52}}},
    };
    for (auto& c : cases) {
        TDiagramRuler r;
        r.SetUnits(c.units);
        r.SetZoom(c.zoom);
        EXPECT_NEAR(r.PixelsPerTick(), c.step, 1e-9) << c.units << " " << c.zoom;
        EXPECT_EQ(topLabels(r, 100), c.labels) << c.units << " " << c.zoom;
    }
}

// Scrolled by 1000, the first label reads 1000 but still sits at x 2.
TEST(DiagramRuler, ScrolledLabelsKeepCounting) {
    TDiagramRuler r;
    r.SetUnits(unPixel); // a label every 50 pixels
    EXPECT_EQ(topLabels(r, 60, 1000), (std::vector<Label>{{"1000", 2}, {"1050", 52}}));
}

// A count of 0 or -3 gives one tick per label, so ticks land 50 px apart like the labels.
TEST(DiagramRuler, DivisionsOfZeroOrLessCountAsOne) {
    for (int d : {0, -3}) {
        TDiagramRuler r;
        r.SetUnits(unPixel);
        r.SetDivisions(d);
        EXPECT_DOUBLE_EQ(r.PixelsPerTick(), 50);
        EXPECT_EQ(topLabels(r, 120), (std::vector<Label>{{"0", 2}, {"50", 52}, {"100", 102}}));
    }
}

TEST(DiagramRuler, TicksGrowFromTheInnerEdgeAndGridLinesCrossThePage) {
    TDiagramRuler r;
    r.SetUnits(unPixel); // 10 divisions, ticks 5 px apart, every other a grid line
    r.SetGridColor(clRed);
    TBitmap bmp(60, 80);
    bmp.Canvas()->Brush()->SetColor(clLime);
    bmp.Canvas()->FillRect(Rect(0, 0, 60, 80));
    r.Paint(*bmp.Canvas(), Rect(0, 0, 60, 20), true, 80, 0);
    auto px = [&](int x, int y) { return bmp.Canvas()->Pixels(x, y); };
    // Minor tick of 5 pixels at x = 5, middle tick of 7 at x = 25, full line at 50.
    EXPECT_EQ(px(5, 19), clBlack);
    EXPECT_EQ(px(5, 15), clBlack);
    // The ruler's own background above the tick is white, not the lime page.
    EXPECT_EQ(px(5, 14), clWhite);
    EXPECT_EQ(px(25, 13), clBlack);
    EXPECT_EQ(px(25, 12), clWhite);
    EXPECT_EQ(px(50, 0), clBlack);
    // Grid: dotted red at every labelled tick and every second tick below.
    int redAt10 = 0, redAt5 = 0;
    // The scan starts at y 21, below the ruler strip.
    for (int y = 21; y < 80; ++y) {
        redAt10 += px(10, y) == clRed;
        redAt5 += px(5, y) == clRed;
    }
    EXPECT_GT(redAt10, 20);
    EXPECT_LT(redAt10, 40);
    // The tick at x 5 is an odd one, so it draws no grid line.
    EXPECT_EQ(redAt5, 0);
    EXPECT_EQ(px(10, 20), clLime); // starts one pixel past the ruler
}

TEST(DiagramRuler, LeftRulerTurnsItsLabels) {
    TDiagramRuler r(nullptr, rpLeft);
    TRecordingCanvas c(20, 100);
    r.Paint(c, Rect(0, 0, 20, 100), false, 100, 0);
    const auto labels = c.CallsOf("TextOut");
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1].Text, "1");
    // 900 is in tenths of a degree, so the label is turned 90 degrees.
    EXPECT_EQ(labels[1].FontOrientation, 900);
    EXPECT_EQ(labels[1].Args[0], 0);
    // y is the tick at 38, plus the offset of 2, plus the text's width.
    EXPECT_EQ(labels[1].Args[1], 38 + 2 + c.TextWidth("1"));
}

TEST(DiagramRuler, ChangesGrowTheSizeToTheTextAndTellTheCanvas) {
    FakeDiagramView v;
    TDiagramRuler r(&v, rpTop);
    r.SetVisible(true);
    EXPECT_GT(r.Size(), r.MinorTickLength());
    EXPECT_EQ(r.VisibleSize(), r.Size());
    // One visibility change gives one ruler change and one redraw.
    EXPECT_EQ(v.rulerChanges, 1);
    EXPECT_EQ(v.redraws, 1);
    // Setting the same value again causes no further redraw.
    r.SetVisible(true);
    EXPECT_EQ(v.redraws, 1);
}
