// The recording canvas writes down each drawing call with the state in force.
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/RecordingCanvas.h"

// Each recorded call carries the pen, brush and font state in force when it was made, so the later
// SetMode(pmCopy) leaves the Rectangle entry at pmNot; the eight entries are Rectangle, MoveTo,
// LineTo, Polygon, TextOut, SaveDC, IntersectClipRect and RestoreDC.
TEST(RecordingCanvas, RecordsCallsWithArgumentsAndState) {
    TRecordingCanvas c;
    c.Pen()->SetColor(clRed);
    c.Pen()->SetMode(pmNot);
    c.Pen()->SetStyle(psDot);
    c.Brush()->SetStyle(bsClear);
    c.Rectangle(1, 2, 30, 40);
    c.Pen()->SetMode(pmCopy);
    c.MoveTo(5, 6);
    c.LineTo(7, 8);
    const TPoint tri[] = {{0, 0}, {10, 0}, {5, 9}};
    c.Polygon(tri);
    c.Font()->SetName("Liberation Sans");
    c.Font()->SetHeight(-13);
    c.TextOut(3, 4, "Bulle");
    const int id = c.SaveDC();
    c.IntersectClipRect(Rect(0, 0, 50, 60));
    c.RestoreDC(id);

    const auto& calls = c.Calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].Op, "Rectangle");
    EXPECT_EQ(calls[0].Args, (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(calls[0].PenMode, pmNot);
    EXPECT_EQ(calls[0].PenStyle, psDot);
    EXPECT_EQ(calls[0].BrushStyle, bsClear);
    EXPECT_EQ(calls[2].Op, "LineTo");
    EXPECT_EQ(calls[2].PenPos, Point(5, 6)) << "position before the call";
    EXPECT_EQ(calls[2].PenMode, pmCopy);
    // Polygon comes after LineTo, so its recorded pen position is the LineTo end point (7, 8).
    EXPECT_EQ(calls[3].PenPos, Point(7, 8));
    EXPECT_EQ(c.PenPos(), Point(3 + c.TextWidth("Bulle"), 4)) << "text moves the pen";
    EXPECT_EQ(calls[3].Points.size(), 3u);
    EXPECT_EQ(calls[4].Text, "Bulle");
    EXPECT_EQ(calls[4].FontName, "Liberation Sans");
    EXPECT_EQ(calls[4].FontHeight, -13);
    EXPECT_EQ(c.CallsOf("RestoreDC").size(), 1u);
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 0, 0)) << "restored: no clip, no device";

    const std::vector<std::string> dump = c.Dump();
    ASSERT_EQ(dump.size(), calls.size());
    // Pen state is written as colour/width/style/mode and brush state as colour/style; the width 1
    // and brush colour clWhite are defaults, since the test never sets them, and a Polygon has
    // empty argument brackets with its points listed after them.
    EXPECT_EQ(dump[0], "Rectangle(1,2,30,40) pen=clRed/1/psDot/pmNot brush=clWhite/bsClear");
    EXPECT_EQ(dump[3],
              "Polygon() [(0,0),(10,0),(5,9)] pen=clRed/1/psDot/pmCopy brush=clWhite/bsClear");
    EXPECT_EQ(dump[4], "TextOut(3,4) \"Bulle\" pen=clRed/1/psDot/pmCopy brush=clWhite/bsClear "
                       "font=Liberation Sans/-13/clWindowText/0/0");
    c.ClearCalls();
    EXPECT_TRUE(c.Calls().empty());
}

// A canvas given a size reports that size as its clip: intersecting with (600,-10,700,20) keeps x
// 600..640 and y 0..20, and a null clip region brings back the full 640 by 480.
TEST(RecordingCanvas, ReportsItsNominalAreaAsClip) {
    TRecordingCanvas c(640, 480);
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 640, 480));
    c.IntersectClipRect(Rect(600, -10, 700, 20));
    EXPECT_EQ(c.ClipRect(), Rect(600, 0, 640, 20));
    c.SelectClipRegion(nullptr);
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 640, 480));
    // Nothing is stored as pixels, so reading one gives CLR_INVALID.
    EXPECT_EQ(c.Pixels(1, 1), CLR_INVALID);
}

// Code written against TCanvas reaches the recorder through the virtual calls.
TEST(RecordingCanvas, ReceivesCallsMadeThroughTheBaseClass) {
    TRecordingCanvas rec;
    TCanvas& c = rec;
    TBitmap bmp(3, 2);
    c.Ellipse(Rect(0, 0, 4, 4));
    c.RoundRect(0, 0, 9, 9, 3, 3);
    c.FillRect(Rect(1, 1, 2, 2));
    c.FrameRect(Rect(1, 1, 5, 5));
    c.SetPixel(1, 1, clBlue);
    c.Draw(0, 0, bmp);
    c.StretchDraw(Rect(0, 0, 6, 4), bmp);
    const TPoint pts[] = {{0, 0}, {1, 1}};
    c.Polyline(pts);
    std::vector<std::string> ops;
    for (const TCanvasCall& call : rec.Calls())
        ops.push_back(call.Op);
    EXPECT_EQ(ops, (std::vector<std::string>{"Ellipse", "RoundRect", "FillRect", "FrameRect",
                                             "SetPixel", "Draw", "StretchDraw", "Polyline"}));
    // Draw is recorded with the origin and the 3 by 2 bitmap's extent: {0, 0, 3, 2}.
    EXPECT_EQ(rec.Calls()[5].Args, (std::vector<int>{0, 0, 3, 2}));
}
