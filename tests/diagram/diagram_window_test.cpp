#include "diagram/Diagram.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "platform/QtControl.h"
#include "platform/RecordingCanvas.h"

namespace {
// Counts the paints its window asks for.
struct TCountingDiagram : TDiagram {
    int paints = 0;
    void Paint() override { ++paints; }
};
} // namespace

TEST(DiagramWindow, RedrawRepaintsTheWindowUnlessLocked) {
    TCountingDiagram d;
    QWidget* w = TControlAccess::Widget(d);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    d.paints = 0;

    d.SetZoom(150);
    QApplication::processEvents();
    EXPECT_GE(d.paints, 1);

    d.paints = 0;
    d.LockRedraw();
    d.SetZoom(200);
    d.SetShowLinkPoints(false);
    QApplication::processEvents();
    EXPECT_EQ(d.paints, 0);
    d.UnlockRedraw();
    QApplication::processEvents();
    EXPECT_GE(d.paints, 1);
}

TEST(DiagramWindow, ClickAtTheTopLeftPixelFindsTheControlThere) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 40, 40));
    b->hit = [](TPoint) { return true; };
    TDiagram& d = *f.diagram;
    TDiagramControl* found = nullptr;
    d.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        found = d.FindDControlAt(d.ClientToCanvas(Point(x, y)));
    };
    QWidget* w = TControlAccess::Widget(d);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // (QTest reads the point (0, 0) as "the centre".)
    for (QPoint p : {QPoint(0, 10), QPoint(10, 0)}) {
        found = nullptr;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(found, b) << p.x() << "," << p.y();
    }
    d.SetZoom(200);
    found = nullptr;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(79, 0));
    EXPECT_EQ(found, b); // 79 / 2 rounds to 40: inside the 5-unit margin
    found = b;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(95, 95));
    EXPECT_EQ(found, nullptr);
}

TEST(DiagramWindow, ClipRegionConfinesDrawing) {
    TDiagram d;
    TRecordingCanvas canvas(50, 50);
    d.SetClipRegion(canvas, TRegion(Rect(5, 5, 20, 20)));
    ASSERT_TRUE(canvas.HasClipRegion());
    EXPECT_EQ(canvas.ClipRect(), Rect(5, 5, 20, 20));
    d.SetClipRegion(canvas, TRegion(Rect(30, 30, 40, 40)));
    EXPECT_EQ(canvas.ClipRect(), Rect(30, 30, 40, 40)); // replaced, not intersected
    d.ResetClipRegion(canvas);
    EXPECT_FALSE(canvas.HasClipRegion());
}
