/*
 * Drives a real Qt window around TDiagram to check how repaint requests, mouse clicks, wheel and
 * scroll-bar input, clip regions, in-place text editing and border styles reach the canvas. Most
 * tests show the host window and wait until it is exposed before sending input with QTest. Others
 * record drawing calls on a TRecordingCanvas or read pixels grabbed from the widget.
 * TControlAccess::Widget yields the QWidget behind a diagram, and canvasBar finds its QScrollBar
 * children, so the Qt bar values can be compared with the diagram's own scroll-bar positions.
 */
#include "diagram/Diagram.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "platform/QtControl.h"
#include "platform/RecordingCanvas.h"

namespace {
// Counts the paints its window asks for.
struct TCountingDiagram : TDiagram {
    // Number of Paint calls. Tests zero it once the window has settled, so only paints caused by
    // the step under test are counted.
    int paints = 0;
    void Paint() override { ++paints; }
};
} // namespace

// SetZoom asks for a repaint. Between LockRedraw and UnlockRedraw, neither the zoom nor the
// link-point change asks for one, and unlocking then produces at least one paint.
TEST(DiagramWindow, RedrawRepaintsTheWindowUnlessLocked) {
    TCountingDiagram d;
    QWidget* w = TControlAccess::Widget(d);
    w->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Lets the paints from showing the window go through before the counter is zeroed.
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

// A click on the first pixel row or column must map to canvas coordinate 0 and hit the block at
// its corner. This must hold both at zoom 100 and after zooming to 200.
TEST(DiagramWindow, ClickAtTheTopLeftPixelFindsTheControlThere) {
    TTestForm f;
    TTestBlock* b = f.block(Rect(0, 0, 40, 40));
    // The hit test accepts every point, so the outcome depends only on the coordinate mapping and
    // FindDControlAt's bounds check.
    b->hit = [](TPoint) { return true; };
    TDiagram& d = *f.diagram;
    TDiagramControl* found = nullptr;
    d.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        // Runs in the mouse-down handler, so the test sees the coordinates the window actually
        // delivered, converted to canvas units.
        found = d.FindDControlAt(d.ClientToCanvas(Point(x, y)));
    };
    QWidget* w = TControlAccess::Widget(d);
    w->window()->show();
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
    // Preset to b so the check passes only if the handler runs and writes nullptr. (95, 95) at
    // zoom 200 is about (48, 48) on the canvas, beyond the 40-unit block plus its 5-unit margin.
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
    // Resetting removes the clip altogether instead of widening it to the whole canvas.
    d.ResetClipRegion(canvas);
    EXPECT_FALSE(canvas.HasClipRegion());
}

namespace {
// Returns the first scroll-bar child of the diagram's widget with the given orientation, or
// nullptr when there is none.
QScrollBar* canvasBar(TDiagram& d, Qt::Orientation o) {
    for (QScrollBar* b : TControlAccess::Widget(d)->findChildren<QScrollBar*>())
        if (b->orientation() == o) return b;
    return nullptr;
}
} // namespace

// A 600×400 block in a 200×150 window needs both bars, and each bar takes its system thickness t
// off the client area.
TEST(DiagramWindow, ContentWiderThanTheWindowScrollsFromTheBarsArrows) {
    TTestForm f;
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 200, 150);
    f.block(Rect(0, 0, 600, 400));
    const int t = TCustomControl::SystemScrollBarThickness();
    ASSERT_TRUE(d.ScrollBarShown(sbHorizontal));
    ASSERT_TRUE(d.ScrollBarShown(sbVertical));
    EXPECT_EQ(d.ClientWidth(), 200 - t);
    EXPECT_EQ(d.ClientHeight(), 150 - t);
    QWidget* w = TControlAccess::Widget(d);
    w->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    QScrollBar* v = canvasBar(d, Qt::Vertical);
    ASSERT_NE(v, nullptr);
    // Three pixels above the bar's bottom end lands on the down arrow, which scrolls by one
    // Increment.
    QTest::mouseClick(v, Qt::LeftButton, Qt::NoModifier, QPoint(v->width() / 2, v->height() - 3));
    EXPECT_EQ(d.VertScrollBar()->Position(), d.VertScrollBar()->Increment());
    EXPECT_EQ(v->value(), d.VertScrollBar()->Position());
    // The canvas point shown at the client origin moves down by that same step.
    EXPECT_EQ(d.ClientToCanvas(Point(0, 0)).Y, d.VertScrollBar()->Increment());

    // A click in the trough past the thumb pages by the visible height.
    QScrollBar* h = canvasBar(d, Qt::Horizontal);
    // t + 4 pixels in from the right end lies in the trough just before the right arrow, far past
    // the thumb sitting at position 0.
    QTest::mouseClick(h, Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->width() - t - 4, h->height() / 2));
    EXPECT_EQ(d.HorzScrollBar()->Position(), d.ClientWidth());
    EXPECT_EQ(h->value(), d.ClientWidth());
}

// Each case names a mode and the expected bar positions. Two notches down and one up leave a net
// one notch, which moves the named bar 8 units and the other bar not at all.
TEST(DiagramWindow, WheelScrollsTheBarItsModeNames) {
    struct {
        TMouseWheelMode mode;
        int horz, vert;
    } cases[] = {{mwOff, 0, 0}, {mwVertical, 0, 8}, {mwHorizontal, 8, 0}};
    for (auto c : cases) {
        TTestForm f;
        TDiagram& d = *f.diagram;
        d.SetBounds(0, 0, 200, 150);
        f.block(Rect(0, 0, 600, 400));
        d.SetMouseWheelMode(c.mode);
        QWidget* w = TControlAccess::Widget(d);
        w->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const QPointF at(20, 20);
        // Two notches down, one up.
        for (int delta : {-120, -120, 120}) {
            // Only a vertical angle delta is sent, so in mwHorizontal the vertical wheel turns the
            // horizontal bar.
            QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
        }
        EXPECT_EQ(d.HorzScrollBar()->Position(), c.horz) << int(c.mode);
        EXPECT_EQ(d.VertScrollBar()->Position(), c.vert) << int(c.mode);
        // The Qt bar must follow the diagram's vertical position too, including staying at 0.
        EXPECT_EQ(canvasBar(d, Qt::Vertical)->value(), c.vert);
    }
}

// An in-place editor opens on a block's text cell, then the view scrolls 30 units without telling
// the editor. A single Invalidate must cause exactly one Paint and move the editor up by 30 with
// its left edge unchanged.
TEST(DiagramWindow, APaintPutsTheEditorBackOverItsCellAndPaintsOnce) {
    TComponent owner;
    auto* d = owner.CreateComponent<TCountingDiagram>();
    THostWindow window(*d);
    d->SetBounds(0, 0, 300, 200);
    auto block = [&](TRect r) {
        auto* b = static_cast<TTestBlock*>(d->CreateDControl(TTestBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(d);
        return b;
    };
    // This block makes the content taller than the 200-pixel window, so a vertical position of 30
    // is reachable.
    block(Rect(0, 0, 600, 800));
    TTestBlock* b = block(Rect(10, 60, 210, 160));
    TTextCell* cell = b->TextCells()->Add();
    cell->SetBounds(0, 0, 100, 50);
    QWidget* w = TControlAccess::Widget(*d);
    w->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    d->EditTextCell(cell);
    ASSERT_TRUE(d->IsEditing());
    QApplication::processEvents();
    const TRect before = d->Editor()->BoundsRect();

    // The scene moves under the editor without telling it.
    d->VertScrollBar()->SetPosition(30);
    ASSERT_EQ(d->VertScrollBar()->Position(), 30);
    d->paints = 0;
    d->Invalidate();
    // Pumps events several times over about 50 ms, so any extra paint triggered by moving the
    // editor would also be counted.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    EXPECT_EQ(d->paints, 1);
    const TRect after = d->Editor()->BoundsRect();
    EXPECT_EQ(after.Top, before.Top - 30);
    EXPECT_EQ(after.Left, before.Left);
    owner.DestroyComponents();
}

// Without Ctl3D, a single border is drawn in BorderColor. With Ctl3D it becomes a sunken frame
// whose corner is the button-shadow colour. bsNone leaves the background colour at the corner
// either way.
TEST(DiagramWindow, BorderFollowsCtl3DBorderStyleAndColour) {
    TTestForm f;
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 120, 90);
    d.SetColor(clWhite);
    d.SetBorderColor(clRed);
    QWidget* w = TControlAccess::Widget(d);
    const auto pixel = [&](int x, int y) { return w->grab().toImage().pixelColor(x, y); };
    const auto rgb = [](TColor col) {
        const TColor v = ColorToRGB(col);
        return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
    };
    struct Case {
        bool ctl3D;
        TBorderStyle style;
        TCustomControl::TWindowFrame frame;
        TColor corner; // colour of the top-left pixel
    };
    for (const Case& c : {Case{false, bsSingle, TCustomControl::wfSingle, clRed},
                          Case{true, bsSingle, TCustomControl::wfSunken, clBtnShadow},
                          Case{true, bsNone, TCustomControl::wfNone, clWhite},
                          Case{false, bsNone, TCustomControl::wfNone, clWhite}}) {
        d.SetCtl3D(c.ctl3D);
        d.SetBorderStyle(c.style);
        EXPECT_EQ(d.WindowFrame(), c.frame) << c.ctl3D << c.style;
        EXPECT_EQ(pixel(0, 0), rgb(c.corner)) << c.ctl3D << c.style;
        // The centre pixel shows the canvas colour in every case.
        EXPECT_EQ(pixel(60, 45), rgb(clWhite));
    }
    d.SetCtl3D(false);
    d.SetBorderStyle(bsSingle);
    d.SetBorderColor(clBlue);
    // (119, 89) is the last pixel of the 120×90 window, so the single border reaches the
    // bottom-right edge and follows the colour change.
    EXPECT_EQ(pixel(119, 89), rgb(clBlue));

    // The canvas that holds settings while pasting has no window frame.
    TStreamDiagram s;
    s.SetBounds(0, 0, 50, 50);
    EXPECT_EQ(s.WindowFrame(), TCustomControl::wfNone);
}

// A 30-pixel vertical bar narrows the client width to 170, while the horizontal bar keeps the
// system thickness.
TEST(DiagramWindow, ScrollBarSettingsShapeTheWindowBars) {
    TTestForm f;
    TDiagram& d = *f.diagram;
    d.SetBounds(0, 0, 200, 150);
    d.VertScrollBar()->SetSize(30);
    d.VertScrollBar()->SetColor(clYellow);
    d.HorzScrollBar()->SetThumbSize(25);
    f.block(Rect(0, 0, 600, 400));
    const int t = TCustomControl::SystemScrollBarThickness();
    ASSERT_TRUE(d.ScrollBarShown(sbVertical));
    ASSERT_TRUE(d.ScrollBarShown(sbHorizontal));
    EXPECT_EQ(d.ClientWidth(), 200 - 30);
    EXPECT_EQ(d.ClientHeight(), 150 - t);
    QScrollBar* v = canvasBar(d, Qt::Vertical);
    QScrollBar* h = canvasBar(d, Qt::Horizontal);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width(), 30);
    EXPECT_EQ(v->palette().color(QPalette::Window), QColor(255, 255, 0));
    // The thumb size reaches Qt as a minimum width in the bar's style sheet.
    EXPECT_TRUE(h->styleSheet().contains("min-width: 25px"));
    // The horizontal bar's page is the client width left by the thick bar.
    EXPECT_EQ(h->pageStep(), d.ClientWidth() + 1);
}
