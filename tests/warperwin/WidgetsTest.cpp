// The platform widgets the window is built from: the image view, the gauge
// bar and the dialog filters.
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/GaugeBar.h"
#include "platform/widgets/ImgView32.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {
struct ShownView {
    ShownView() {
        view.resize(200, 150);
        view.show();
        QApplication::processEvents();
    }
    TImgView32 view;
};
} // namespace

// Checks the painting order on a 200 x 150 viewport at scale 1. Opaque red at (1,1) shows as it
// is. Transparent (5,5) shows the green stage. Half-alpha blue at (6,5) is blended over that
// stage. (50,50) lies outside the 40 x 30 bitmap, so only the stage shows there. The layer's white
// square, drawn last, covers (20,21).
TEST(ImgView32, PaintsStageThenBlendsThePictureThenLayers) {
    ShownView v;
    TBitmap32& b = v.view.Bitmap();
    b.SetSize(40, 30);
    b.Clear(Color32(200, 0, 0));
    b.SetPixel(5, 5, 0);                       // transparent: the stage shows
    b.SetPixel(6, 5, Color32(0, 0, 255, 128)); // half: blended over the stage
    // The bitmap was resized and filled before this call, so the view is told of its new size
    // before the first paint.
    v.view.BitmapResized();
    v.view.OnPaintStage = [](TBitmap32& buffer, const TRect&) {
        buffer.FillRectS(buffer.ClipRect(), Color32(0, 255, 0));
    };
    TPositionedLayer layer(v.view);
    layer.OnPaint = [](QPainter& p) { p.fillRect(QRect(20, 20, 2, 2), Qt::white); };
    v.view.viewport()->repaint();
    const TBitmap32& shown = v.view.Buffer();
    EXPECT_EQ(shown.Pixel(1, 1), Color32(200, 0, 0));
    EXPECT_EQ(shown.Pixel(5, 5), Color32(0, 255, 0));
    EXPECT_EQ(shown.Pixel(6, 5), BlendReg(Color32(0, 0, 255, 128), Color32(0, 255, 0)));
    EXPECT_EQ(shown.Pixel(50, 50), Color32(0, 255, 0)); // beside the picture
    EXPECT_EQ(shown.Pixel(20, 21), Color32(255, 255, 255));
}

TEST(ImgView32, RepaintsOnlyTheAreaTheBitmapReports) {
    ShownView v;
    TBitmap32& b = v.view.Bitmap();
    b.SetSize(100, 100);
    b.Clear(Color32(10, 20, 30));
    v.view.BitmapResized();
    v.view.SetScale(2.0);
    std::vector<TRect> stages;
    v.view.OnPaintStage = [&](TBitmap32& buffer, const TRect&) {
        stages.push_back(buffer.ClipRect());
    };
    // A full first paint, then the stages it recorded are dropped, so only the area changed after
    // this counts.
    v.view.viewport()->repaint();
    stages.clear();
    b.FillRectS({10, 10, 15, 12}, Color32(1, 2, 3));
    v.view.Repaint();
    ASSERT_EQ(stages.size(), 1u);
    // At scale 2 the filled bitmap rectangle (10,10)-(15,12) becomes (20,20)-(30,24) in the
    // buffer. (29,23) is its last pixel inside.
    EXPECT_EQ(stages[0], TRect(20, 20, 30, 24));
    EXPECT_EQ(v.view.Buffer().Pixel(29, 23), Color32(1, 2, 3));
    // The changed area was already painted, so this second call must not paint the stage again.
    v.view.Repaint(); // nothing left to paint
    EXPECT_EQ(stages.size(), 1u);
}

// The scroll offset is added to the control point before dividing by the scale, and fractions
// truncate towards zero. At scale 2, 201 gives 100.5 and so 100. With scroll 9, control 1 gives
// (1+9)/2 = 5. At scale 3, -2 gives -0.67 and so 0.
TEST(ImgView32, MapsControlToBitmapByTruncationWithScrollAndZoom) {
    ShownView v;
    v.view.Bitmap().SetSize(1000, 1000);
    v.view.BitmapResized();
    struct Case {
        double scale;
        int scrollX;
        TPoint control, bitmap;
    } cases[] = {
        {1.0, 0, {37, 12}, {37, 12}},    {2.0, 0, {201, 101}, {100, 50}},
        {0.5, 0, {33, 7}, {66, 14}},     {3.0, 0, {-2, 4}, {0, 1}}, // towards zero
        {1.0, 250, {10, 10}, {260, 10}}, {2.0, 9, {1, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        v.view.SetScale(c.scale);
        v.view.horizontalScrollBar()->setValue(c.scrollX);
        EXPECT_EQ(v.view.ControlToBitmap(c.control), c.bitmap) << c.scale << " " << c.scrollX;
    }
    // A scale of zero is raised to the minimum rather than kept.
    v.view.SetScale(0);
    EXPECT_DOUBLE_EQ(v.view.Scale(), TImgView32::MinScale);
}

// The right key moves the position by one (100 to 101), and the wheel moves it further up. Neither
// sets Dragging. A press at x = 1 jumps to the minimum, 5, while dragging. The release fires
// OnMouseUp once and ends the drag.
TEST(GaugeBar, KeysAndWheelChangeWithoutDragAndMouseDragsReportRelease) {
    TGaugeBar g;
    g.setRange(5, 500);
    g.setValue(100);
    g.resize(120, 16);
    g.show();
    std::vector<std::pair<int, bool>> changes;
    int releases = 0;
    g.OnChange = [&] { changes.push_back({g.Position(), g.Dragging()}); };
    g.OnMouseUp = [&] { ++releases; };
    QTest::keyClick(&g, Qt::Key_Right);
    QWheelEvent wheel(QPointF(50, 8), g.mapToGlobal(QPointF(50, 8)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&g, &wheel);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], std::make_pair(101, false));
    EXPECT_FALSE(changes[1].second);
    EXPECT_GT(changes[1].first, 101);

    changes.clear();
    QTest::mousePress(&g, Qt::LeftButton, {}, QPoint(1, 8));
    QTest::mouseMove(&g, QPoint(60, 8));
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(60, 8));
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[0], std::make_pair(5, true));
    EXPECT_TRUE(changes.back().second);
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(g.Dragging());
}

// Label and pattern pairs split by '|' become entries joined by ";;". A label without its pattern,
// such as Jpeg, gets " (*.jpg)" appended. The first entry of the graphic filter must list every
// common picture extension.
TEST(Dialogs, FiltersBecomeQtFilters) {
    EXPECT_EQ(ToQtFilter(QStringLiteral("BMP (*.bmp)|*.bmp|Jpeg|*.jpg|PNG|*.png")),
              QStringLiteral("BMP (*.bmp);;Jpeg (*.jpg);;PNG (*.png)"));
    const QString all = ToQtFilter(GraphicFileFilter());
    for (const char* ext : {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif"})
        EXPECT_TRUE(all.section(QStringLiteral(";;"), 0, 0).contains(QString::fromUtf8(ext)))
            << ext;
}
