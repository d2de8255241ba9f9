/*
 * Tests how a custom control shows, lays out, colours and reports its scroll bars through the Qt
 * widget behind it. TBarControl records each bar notification and each Resize call without acting
 * on them, so a test can compare what a bar sent with where the bar stayed. windowBar finds a bar
 * among the widget's QScrollBar children by orientation. Tests set bounds first, then scroll info
 * and the shown state, and show the window only when real mouse input or painting is needed;
 * showWithVerticalBar does that in this order. Geometry checks are written in terms of
 * SystemScrollBarThickness so they hold whatever the thickness is.
 */
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/CustomControl.h"
#include "platform/QtControl.h"

namespace {
// Records what its bars report and moves nothing by itself.
struct TBarControl : TCustomControl {
    // One recorded bar notification; messages keeps them in arrival order.
    struct Message {
        TScrollBarKind kind;
        TScrollCode code;
        int pos;
    };
    std::vector<Message> messages;
    int resizes = 0;
    // Only records: it never calls SetScrollPos, so the tests can check that a click or drag
    // leaves the position where it was.
    void ScrollBarMessage(TScrollBarKind kind, TScrollCode code, int pos) override {
        messages.push_back({kind, code, pos});
    }
    // Lets a test check that showing a bar reports exactly one resize.
    void Resize() override { ++resizes; }
};

// Returns the first QScrollBar below the control's widget with the given orientation, or nullptr
// when there is none; findChildren searches recursively.
QScrollBar* windowBar(TCustomControl& c, Qt::Orientation o) {
    for (QScrollBar* b : TControlAccess::Widget(c)->findChildren<QScrollBar*>())
        if (b->orientation() == o) return b;
    return nullptr;
}

// A 200 x 150 control shown with a vertical bar over 0..600 at 100; false
// when its window never came up.
bool showWithVerticalBar(TBarControl& c) {
    c.SetBounds(0, 0, 200, 150);
    // By the last-page rule tested below (max - page + 1), positions run 0..450, so 100 is kept as
    // given.
    c.SetScrollInfo(sbVertical, 0, 600, 151, 100);
    c.SetScrollBarShown(sbVertical, true);
    QWidget* w = TControlAccess::Widget(c);
    w->show();
    // False if the window is not exposed in time, so the caller can stop before sending input to a
    // window that is not on screen.
    return QTest::qWaitForWindowExposed(w);
}
} // namespace

TEST(ControlScrollBars, ShownBarsNarrowTheClientAreaAndSitAlongTheEdges) {
    TBarControl c;
    c.SetBounds(0, 0, 200, 150);
    // Every expected rectangle below is built from t rather than a fixed pixel count.
    const int t = TCustomControl::SystemScrollBarThickness();
    ASSERT_GT(t, 0);
    EXPECT_EQ(c.ClientWidth(), 200);
    // Zeroed here so the count covers only the SetScrollBarShown call, not the earlier SetBounds.
    c.resizes = 0;
    c.SetScrollBarShown(sbVertical, true);
    EXPECT_EQ(c.ClientWidth(), 200 - t);
    EXPECT_EQ(c.ClientHeight(), 150);
    EXPECT_EQ(c.resizes, 1);
    c.SetScrollBarShown(sbHorizontal, true);
    // Each shown bar takes a strip t wide; with t = 17 the client rect would be (0, 0, 183, 133).
    EXPECT_EQ(c.ClientRect(), Rect(0, 0, 200 - t, 150 - t));
    // The canvas clip follows the client rect, so painting never lands on the bars.
    EXPECT_EQ(c.Canvas()->ClipRect(), Rect(0, 0, 200 - t, 150 - t));
    QScrollBar* v = windowBar(c, Qt::Vertical);
    ASSERT_NE(v, nullptr);
    // The vertical bar sits on the right edge and stops t short of the bottom, leaving the corner
    // square to neither bar.
    EXPECT_EQ(v->geometry(), QRect(200 - t, 0, t, 150 - t));
    c.SetScrollBarShown(sbVertical, false);
    c.SetScrollBarShown(sbHorizontal, false);
    // Hiding both bars gives the whole 200 x 150 back to the client area.
    EXPECT_EQ(c.ClientRect(), Rect(0, 0, 200, 150));
}

TEST(ControlScrollBars, InfoClampsThePositionToTheLastPage) {
    TBarControl c;
    c.SetBounds(0, 0, 200, 150);
    // 0..500 with a page of 101: the last position is 400.
    c.SetScrollInfo(sbHorizontal, 0, 500, 101, 999);
    // 999 is clamped to 500 - 101 + 1 = 400, the first position of the last full page.
    EXPECT_EQ(c.ScrollPos(sbHorizontal), 400);
    // A negative position is clamped to the minimum, 0.
    c.SetScrollPos(sbHorizontal, -5);
    EXPECT_EQ(c.ScrollPos(sbHorizontal), 0);
    c.SetScrollPos(sbHorizontal, 120);
    // A position set on the control is copied to the Qt bar's value even though the window was
    // never shown.
    EXPECT_EQ(windowBar(c, Qt::Horizontal)->value(), 120);
}

TEST(ControlScrollBars, ClicksOnABarReachTheControlAsScrollCodes) {
    TBarControl c;
    ASSERT_TRUE(showWithVerticalBar(c));
    QScrollBar* v = windowBar(c, Qt::Vertical);
    // The vertical bar's width is the bar thickness, used to aim at its middle column.
    const int t = v->width();
    // Points near the bottom and top ends of the bar fall on its arrow buttons, which give
    // line-down and line-up.
    struct {
        QPoint at;
        TScrollCode code;
    } cases[] = {
        {QPoint(t / 2, v->height() - 3), scLineDown},
        {QPoint(t / 2, 2), scLineUp},
    };
    for (auto k : cases) {
        c.messages.clear();
        QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, k.at);
        // The expected code is printed so a failure names its case.
        ASSERT_GE(c.messages.size(), 1u) << int(k.code);
        EXPECT_EQ(c.messages.front().kind, sbVertical);
        EXPECT_EQ(c.messages.front().code, k.code);
        // Each click closes with scEndScroll after the scroll code itself.
        EXPECT_EQ(c.messages.back().code, scEndScroll);
        // The control did not move the bar: neither did the click.
        EXPECT_EQ(c.ScrollPos(sbVertical), 100);
        // The Qt widget's own value must also still be 100, not only the control's record of it.
        EXPECT_EQ(v->value(), 100);
    }
}

TEST(ControlScrollBars, DraggingTheThumbTracksThenSetsThePosition) {
    TBarControl c;
    // 150 wide, so the horizontal bar is the length the thumb coordinates below assume.
    c.SetBounds(0, 0, 150, 200);
    // Positions run 0..450; at 0 the thumb starts right after the left arrow.
    c.SetScrollInfo(sbHorizontal, 0, 600, 151, 0);
    c.SetScrollBarShown(sbHorizontal, true);
    QWidget* w = TControlAccess::Widget(c);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QScrollBar* h = windowBar(c, Qt::Horizontal);
    const int y = h->height() / 2;
    // Takes the left arrow to be as wide as the bar is high, so x = arrow + 4 falls on the thumb
    // at position 0.
    const int arrow = h->height();
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(arrow + 4, y));
    // The press must take hold of the thumb; otherwise the move below would not be a drag.
    ASSERT_TRUE(h->isSliderDown());
    QTest::mouseMove(h, QPoint(arrow + 40, y));
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(arrow + 40, y));
    // At least one scTrack while dragging, then scPosition on release, then scEndScroll.
    ASSERT_GE(c.messages.size(), 3u);
    EXPECT_EQ(c.messages.front().code, scTrack);
    EXPECT_GT(c.messages.front().pos, 0);
    // The message just before scEndScroll.
    const auto& last = c.messages[c.messages.size() - 2];
    EXPECT_EQ(last.code, scPosition);
    // With a single move, the released position equals the one tracked.
    EXPECT_EQ(last.pos, c.messages.front().pos);
    EXPECT_EQ(c.messages.back().code, scEndScroll);
    // Nobody took the position: the thumb goes home.
    EXPECT_EQ(h->value(), 0);
}

TEST(ControlScrollBars, LookSetsThicknessTrackColourAndThumbLength) {
    TBarControl c;
    c.SetBounds(0, 0, 200, 150);
    c.SetScrollBarShown(sbVertical, true);
    c.SetScrollBarShown(sbHorizontal, true);
    // Arguments are thickness, track colour and least thumb length; thickness 0 means the system
    // thickness, as the next checks show.
    c.SetScrollBarLook(sbVertical, 30, clRed, 0);
    c.SetScrollBarLook(sbHorizontal, 0, clLime, 40);
    const int t = TCustomControl::SystemScrollBarThickness();
    EXPECT_EQ(c.ScrollBarThickness(sbVertical), 30);
    EXPECT_EQ(c.ScrollBarThickness(sbHorizontal), t);
    // 200 - 30 = 170 wide; the horizontal bar still takes t from the height.
    EXPECT_EQ(c.ClientRect(), Rect(0, 0, 170, 150 - t));
    QScrollBar* v = windowBar(c, Qt::Vertical);
    QScrollBar* h = windowBar(c, Qt::Horizontal);
    EXPECT_EQ(v->geometry(), QRect(170, 0, 30, 150 - t));
    // The track colour goes into the palette's Window role: clRed as 255, 0, 0.
    EXPECT_EQ(v->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(h->palette().color(QPalette::Window), QColor(0, 255, 0));
    // No least thumb length leaves the style sheet empty; 40 puts a min-width rule into the
    // horizontal bar's sheet.
    EXPECT_TRUE(v->styleSheet().isEmpty());
    EXPECT_TRUE(h->styleSheet().contains("min-width: 40px"));
    // Back to the system's thickness.
    c.SetScrollBarLook(sbVertical, 0, clRed, 0);
    // With thickness 0 the client width follows the system thickness again.
    EXPECT_EQ(c.ClientWidth(), 200 - t);
}

TEST(ControlScrollBars, WindowFrameIsDrawnOverTheOuterPixels) {
    struct TFilled : TCustomControl {
        // A white background makes any frame pixel stand out.
        TFilled() { SetColor(clWhite); }
    } c;
    c.SetBounds(0, 0, 60, 40);
    QWidget* w = TControlAccess::Widget(c);
    // grab renders the widget anew on each call, so no window needs to be shown.
    const auto pixel = [&](int x, int y) { return w->grab().toImage().pixelColor(x, y); };
    const QColor white(255, 255, 255);
    EXPECT_EQ(pixel(0, 0), white);

    // wfSingle draws a one-pixel border in the given colour along all four edges; on 60 x 40 the
    // far corner is (59, 39).
    c.SetWindowFrame(TCustomControl::wfSingle, clBlue);
    const QColor blue(0, 0, 255);
    for (QPoint p : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39), QPoint(30, 39)})
        EXPECT_EQ(pixel(p.x(), p.y()), blue) << p.x() << "," << p.y();
    // The pixel just inside stays white, so the border is one pixel wide.
    EXPECT_EQ(pixel(1, 1), white);

    // wfSunken draws a two-pixel bevel in system colours: shadows on the top rows, highlight and
    // light on the bottom rows, highlight on the right edge.
    c.SetWindowFrame(TCustomControl::wfSunken, clBlue);
    // Resolves a colour, system ones included, through ColorToRGB into a QColor to compare with
    // grabbed pixels.
    const auto rgb = [](TColor col) {
        const TColor v = ColorToRGB(col);
        return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
    };
    EXPECT_EQ(pixel(10, 0), rgb(clBtnShadow));
    EXPECT_EQ(pixel(10, 1), rgb(cl3DDkShadow));
    EXPECT_EQ(pixel(10, 39), rgb(clBtnHighlight));
    EXPECT_EQ(pixel(10, 38), rgb(cl3DLight));
    EXPECT_EQ(pixel(59, 10), rgb(clBtnHighlight));
    // (2, 2) lies just inside the two-pixel bevel.
    EXPECT_EQ(pixel(2, 2), white);

    c.SetWindowFrame(TCustomControl::wfNone, clBlue);
    // wfNone takes the frame away and the white shows again.
    EXPECT_EQ(pixel(0, 0), white);
}

namespace {
// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets each event go on to the bar, so counting does not change what the
        // bar draws.
        return false;
    }
};
} // namespace

// A new frame of the client area is presented alone: the bars beside it are
// not painted again with every frame (a drag step presents one), yet a bar
// whose position changes still shows it.
TEST(ControlScrollBars, ANewFrameLeavesTheBarsUnpaintedUntilTheyChange) {
    TBarControl c;
    ASSERT_TRUE(showWithVerticalBar(c));
    // Pending paints from showing are flushed first, so the count starts from a quiet window.
    QApplication::processEvents();
    QScrollBar* v = windowBar(c, Qt::Vertical);
    PaintCounter counter;
    v->installEventFilter(&counter);
    // Invalidate, canvas drawing, Update and Repaint each present a new client frame; none of them
    // may repaint the bar.
    c.Invalidate();
    QApplication::processEvents();
    c.Canvas()->FillRect(Rect(0, 0, 10, 10)); // feedback drawn on the window
    QApplication::processEvents();
    c.Update();
    c.Repaint();
    EXPECT_EQ(counter.paints, 0);
    // 300 lies within 0..450, so the bar's thumb really moves and must be repainted.
    c.SetScrollPos(sbVertical, 300);
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    // Detached before counter, declared after c, is destroyed.
    v->removeEventFilter(&counter);
}

// A canvas's bars repaint at every zoom step; however they are drawn, they
// look as the application's style draws any bar of their size, range and
// colour, with or without a least thumb length (drawn in pieces, a
// translucent outline may cover a corner pixel twice: a few at most).
TEST(ControlScrollBars, BarsLookAsTheApplicationStyleDrawsThem) {
    TBarControl c;
    // Large bounds give bars long enough for the thumb length and colour to show.
    c.SetBounds(0, 0, 900, 700); // bars of several hundred pixels
    c.SetScrollInfo(sbVertical, 0, 3000, 600, 700);
    c.SetScrollInfo(sbHorizontal, 0, 2000, 800, 150);
    c.SetScrollBarShown(sbVertical, true);
    c.SetScrollBarShown(sbHorizontal, true);
    c.SetScrollBarLook(sbVertical, 0, clRed, 0);
    c.SetScrollBarLook(sbHorizontal, 0, clLime, 40);
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar* bar = windowBar(c, o);
        ASSERT_NE(bar, nullptr);
        // A standalone bar given the same palette, sheet, range, page step, value and size shows
        // how the application style draws an ordinary bar.
        QScrollBar plain(o);
        plain.setPalette(bar->palette());
        plain.setStyleSheet(bar->styleSheet());
        // Copying the Qt bar's own range and value keeps the comparison apart from how the control
        // maps its scroll info.
        plain.setRange(bar->minimum(), bar->maximum());
        plain.setPageStep(bar->pageStep());
        plain.setValue(bar->value());
        plain.resize(bar->size());
        const auto image = [](QWidget& w) {
            // Both grabs are converted to one format so pixel compares like with like.
            return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        const QImage drawn = image(*bar), expected = image(plain);
        ASSERT_EQ(drawn.size(), expected.size()) << o;
        int differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differ += drawn.pixel(x, y) != expected.pixel(x, y);
        // Up to 8 pixels may differ, allowing for corner pixels an outline covers twice.
        EXPECT_LE(differ, 8) << o;
    }
}
