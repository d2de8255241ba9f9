/*
 * Tests how TCustomControl turns Qt input, painting, resizing, cursor, focus, hint and exception
 * events into its own virtual calls. TProbe overrides each handler to append one text line to log
 * and paints a blue square, so a test compares the log with an expected sequence. ControlFixture
 * shows a 100 x 60 white probe through ControlWidget and clears the log after setup, so only the
 * test's own input is recorded. pixel grabs the widget's current image and returns a TColor to
 * compare against colours such as clBlue and clWhite.
 */
#include "platform/CustomControl.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "platform/QtBridge.h"
#include "platform/widgets/ControlWidget.h"

namespace {

// Writes a state as "[Shift,Left]", listing members in order 0..ssDouble; names must follow that
// enum order.
std::string shiftText(TShiftState s) {
    static const char* names[] = {"Shift", "Alt", "Ctrl", "Left", "Right", "Middle", "Double"};
    std::string out = "[";
    for (int i = 0; i <= ssDouble; ++i)
        if (s.Contains(TShiftStateItem(i)))
            out += std::string(out.size() > 1 ? "," : "") + names[i];
    return out + "]";
}

const char* buttonText(TMouseButton b) {
    // Any button other than left or right is written as M.
    return b == mbLeft ? "L" : b == mbRight ? "R" : "M";
}

// Logs every call it receives; paints a blue square at (10, 10)-(30, 30).
class TProbe : public TCustomControl {
public:
    std::vector<std::string> log;
    int paints = 0;
    bool throwOnDown = false;
    TColor square = clBlue;
    // Lets tests see which region a partial repaint covered.
    TRect paintedClip{}; // the canvas's clip at the last paint

protected:
    void Paint() override {
        ++paints;
        TCanvas* c = Canvas();
        paintedClip = c->ClipRect();
        c->Brush()->SetColor(square);
        c->FillRect(Rect(10, 10, 30, 30));
    }
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        // Raises before logging, for the exception-reporting test.
        if (throwOnDown) throw Exception("Échec voulu");
        add("down", buttonText(b), s, x, y);
    }
    void MouseMove(TShiftState s, int x, int y) override { add("move", "", s, x, y); }
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
        add("up", buttonText(b), s, x, y);
    }
    void Click() override { log.push_back("click"); }
    void DblClick() override { log.push_back("dblclick"); }
    void KeyDown(uint16_t& key, TShiftState s) override {
        log.push_back("keydown " + std::to_string(key) + " " + shiftText(s));
    }
    void KeyUp(uint16_t& key, TShiftState s) override {
        log.push_back("keyup " + std::to_string(key) + " " + shiftText(s));
    }
    void KeyPress(char32_t& key) override {
        // Narrowing to char is enough for the keys these tests press.
        log.push_back("keypress " + std::string(1, char(key)));
    }
    bool DoMouseWheelDown(TShiftState s, TPoint p) override {
        add("wheeldown", "", s, p.X, p.Y);
        // Returning true marks the wheel step handled.
        return true;
    }
    bool DoMouseWheelUp(TShiftState s, TPoint p) override {
        add("wheelup", "", s, p.X, p.Y);
        return true;
    }
    void Resize() override {
        log.push_back("resize " + std::to_string(ClientWidth()) + "x" +
                      std::to_string(ClientHeight()));
        // Logs first, then lets the base class run its own Resize.
        TCustomControl::Resize();
    }
    void DoEnter() override { log.push_back("enter"); }

public:
    // Makes the protected HintShow callable from tests.
    bool HintShowForTest(TPoint p, std::string& hint, TRect& area) {
        return TCustomControl::HintShow(p, hint, area);
    }

private:
    void add(const char* what, const char* button, TShiftState s, int x, int y) {
        std::string e = what;
        // An empty button adds no extra space, giving lines such as "move [Shift] 30,40".
        if (*button) e += std::string(" ") + button;
        log.push_back(e + " " + shiftText(s) + " " + std::to_string(x) + "," + std::to_string(y));
    }
};

// A shown control of 100 x 60 with white background.
class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        probe.SetColor(clWhite);
        probe.SetBounds(0, 0, 100, 60);
        // ControlWidget gives the QWidget behind the control.
        w = ControlWidget(probe);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        // Setup's resize and enter lines are dropped so each test sees only its own events.
        probe.log.clear();
    }
    TColor pixel(int x, int y) {
        QImage img = w->grab().toImage();
        QRgb c = img.pixel(x, y);
        // Rebuilt with RGB so the result compares directly with colour constants.
        return RGB(qRed(c), qGreen(c), qBlue(c));
    }
    TProbe probe;
    QWidget* w = nullptr;
};

} // namespace

TEST_F(ControlFixture, MouseReachesTheControlInClientPixelsWithShiftState) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseMove(w, QPoint(30, 40));
    QTest::mousePress(w, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, QPoint(5, 6));
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, QPoint(7, 8));
    // Click comes between down and up; the down state includes the pressed button and the up state
    // no longer does.
    std::vector<std::string> expected = {"down L [Shift,Left] 10,20",   "click",
                                         "up L [Shift] 10,20",          "move [Shift] 30,40",
                                         "down R [Alt,Ctrl,Right] 5,6", "up R [] 7,8"};
    EXPECT_EQ(probe.log, expected);
}

TEST_F(ControlFixture, DoubleClickIsOnePressWithDoubleAfterDblClick) {
    // Qt reports the second press as a double-click event alone.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(12, 13));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(12, 13));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(12, 13));
    // DblClick comes before the second down, which carries Double in its state.
    std::vector<std::string> expected = {
        "down L [Left] 12,13",        "click",        "up L [] 12,13", "dblclick",
        "down L [Left,Double] 12,13", "up L [] 12,13"};
    EXPECT_EQ(probe.log, expected);

    // Or as a press followed by a double-click event of the same moment.
    probe.log.clear();
    // Explicit timestamps put the second press and the double-click event at the same moment.
    ulong t = 1000000;
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(20, 21), w->mapToGlobal(QPointF(20, 21)), Qt::LeftButton, held,
                      Qt::NoModifier);
        e.setTimestamp(t);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    t += 50;
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    t += 50;
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    // The press and the double-click event together still log a single down.
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    t += 50;
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    expected = {"down L [Left] 20,21",        "click",        "up L [] 20,21", "dblclick",
                "down L [Left,Double] 20,21", "up L [] 20,21"};
    EXPECT_EQ(probe.log, expected);
}

TEST_F(ControlFixture, KeysArriveAsVirtualKeyCodes) {
    probe.SetFocus();
    // The logged codes pair each key with its virtual-key number: Ctrl 17, Left 37, A 65, Escape
    // 27, Shift 16, PageDown 34.
    QTest::keyClick(w, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(w, Qt::Key_PageDown, Qt::ShiftModifier);
    std::vector<std::string> keys;
    // The enter line from SetFocus is not part of the key sequence.
    for (const auto& e : probe.log)
        if (e != "enter") keys.push_back(e);
    // Modifier keys come and go as keys of their own.
    std::vector<std::string> expected = {
        "keydown 17 [Ctrl]", "keydown 37 [Ctrl]", "keyup 37 [Ctrl]",    "keyup 17 []",
        "keydown 65 []",     "keypress a",        "keyup 65 []",        "keydown 27 []",
        "keypress \x1b",     "keyup 27 []",       "keydown 16 [Shift]", "keydown 34 [Shift]",
        "keyup 34 [Shift]",  "keyup 16 []"};
    EXPECT_EQ(keys, expected);
}

TEST_F(ControlFixture, WheelGoesNotchByNotchUnlessHandledFirst) {
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        // Delta is in Qt's units, 120 per notch, so -240 is two notches down.
        QWheelEvent e(QPointF(15, 25), w->mapToGlobal(QPointF(15, 25)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    wheel(-240, Qt::ControlModifier);
    wheel(60, Qt::NoModifier); // half a notch: nothing yet
    // The second half notch completes one, giving a single wheelup.
    wheel(60, Qt::NoModifier);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"wheeldown [Ctrl] 15,25",
                                                   "wheeldown [Ctrl] 15,25", "wheelup [] 15,25"}));
    probe.log.clear();
    int seen = 0;
    // OnMouseWheel gets the raw delta first; setting handled skips the notch handlers.
    probe.OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool& handled) {
        seen = delta;
        handled = true;
    };
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(seen, 120);
    EXPECT_TRUE(probe.log.empty());
}

TEST_F(ControlFixture, PaintRunsOnlyWhenInvalidated) {
    EXPECT_EQ(pixel(20, 20), clBlue);
    EXPECT_EQ(pixel(50, 20), clWhite);
    int before = probe.paints;
    // A plain Qt update presents the existing buffer without calling Paint.
    w->update();
    pixel(0, 0);
    EXPECT_EQ(probe.paints, before); // a plain refresh presents the buffer
    probe.Invalidate();
    pixel(0, 0);
    EXPECT_EQ(probe.paints, before + 1);
    // Repaint paints at once; no grab is needed to trigger it.
    probe.Repaint();
    EXPECT_EQ(probe.paints, before + 2);
}

TEST_F(ControlFixture, AnInvalidatedRectangleAloneIsPaintedAgain) {
    pixel(0, 0);
    const int before = probe.paints;
    probe.square = clRed;
    probe.InvalidateRect(Rect(5, 5, 20, 40));
    // The clip becomes the bounding box of both: (5, 5, 20, 40) with (15, 12, 22, 18) gives (5, 5,
    // 22, 40).
    probe.InvalidateRect(Rect(15, 12, 22, 18)); // rectangles add up
    probe.Update();
    EXPECT_EQ(probe.paints, before + 1);
    EXPECT_EQ(probe.paintedClip, Rect(5, 5, 22, 40));
    EXPECT_EQ(pixel(15, 20), clRed);
    EXPECT_EQ(pixel(21, 15), clRed);
    // (25, 25) lies outside the clip, so the buffer keeps the blue from the earlier paint.
    EXPECT_EQ(pixel(25, 25), clBlue); // outside: what the last paint drew
    ASSERT_NE(probe.PaintedBuffer(), nullptr);

    // A whole paint pending takes the rectangle in.
    probe.square = clGreen;
    probe.Invalidate();
    // Added while a whole paint is pending, the rectangle does not narrow the clip.
    probe.InvalidateRect(Rect(0, 0, 5, 5));
    probe.Update();
    EXPECT_EQ(probe.paints, before + 2);
    EXPECT_EQ(probe.paintedClip, probe.ClientRect());
    EXPECT_EQ(pixel(25, 25), clGreen);

    // Outside the client area there is nothing to paint.
    probe.InvalidateRect(Rect(200, 200, 300, 300));
    probe.Update();
    EXPECT_EQ(probe.paints, before + 2);
}

TEST_F(ControlFixture, InvertedFeedbackShowsAndIsErasedByDrawingItAgain) {
    pixel(0, 0);
    int paints = probe.paints;
    auto feedback = [&] {
        TCanvas* c = probe.Canvas();
        // pmNot inverts the pixels under the pen, so drawing the same outline twice restores them.
        c->Pen()->SetMode(pmNot);
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(5, 5, 40, 40);
    };
    feedback();
    EXPECT_EQ(pixel(5, 20), clBlack);  // white turned black
    EXPECT_EQ(pixel(20, 20), clBlue);  // inside untouched
    // Column 39 is the right edge, since Rectangle's right bound of 40 is exclusive.
    EXPECT_EQ(pixel(39, 15), clBlack); // the rectangle's right column
    feedback();
    EXPECT_EQ(pixel(5, 20), clWhite);
    EXPECT_EQ(pixel(39, 15), clWhite);
    EXPECT_EQ(probe.paints, paints); // feedback never repaints the page
}

TEST_F(ControlFixture, ResizeKeepsClientSizeAndBufferInStep) {
    probe.SetBounds(0, 0, 120, 80);
    // A resize coming from the Qt side also reaches Resize.
    w->resize(90, 50); // the form's layout resizes the window
    QApplication::processEvents();
    probe.SetBounds(0, 0, 90, 50); // same size: no second report
    EXPECT_EQ(probe.log, (std::vector<std::string>{"resize 120x80", "resize 90x50"}));
    EXPECT_EQ(probe.ClientRect(), Rect(0, 0, 90, 50));
    // The paint buffer follows the new size.
    EXPECT_EQ(w->grab().size(), QSize(90, 50));
    EXPECT_EQ(pixel(85, 45), clWhite);
}

TEST_F(ControlFixture, CursorFocusAndCapture) {
    struct {
        TCursor cursor;
        Qt::CursorShape shape;
    } cases[] = {{crHandPoint, Qt::PointingHandCursor},
                 {crCross, Qt::CrossCursor},
                 {crSizeNWSE, Qt::SizeFDiagCursor},
                 {crSizeAll, Qt::SizeAllCursor},
                 {crNone, Qt::BlankCursor},
                 {crIBeam, Qt::IBeamCursor}};
    for (auto c : cases) {
        probe.SetCursor(c.cursor);
        // The cursor value is printed so a failure names its case.
        EXPECT_EQ(w->cursor().shape(), c.shape) << c.cursor;
    }
    probe.SetCursor(crDefault);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);

    w->activateWindow();
    // Focus checks need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->clearFocus();
    EXPECT_FALSE(probe.Focused());
    probe.log.clear();
    probe.SetFocus();
    EXPECT_TRUE(probe.Focused());
    // SetFocus calls DoEnter exactly once.
    EXPECT_EQ(std::count(probe.log.begin(), probe.log.end(), "enter"), 1);

    probe.SetMouseCapture(true);
    EXPECT_TRUE(probe.MouseCapture());
    probe.SetMouseCapture(false);
    EXPECT_FALSE(probe.MouseCapture());
}

TEST_F(ControlFixture, AnExceptionInAHandlerIsReportedNotThrownThroughQt) {
    std::string reported;
    // The handler gets an exception_ptr; rethrowing it is how the message is read.
    SetControlExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& ex) {
            reported = ex.Message;
        }
    });
    probe.throwOnDown = true;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // Cleared so later tests do not report through this lambda.
    SetControlExceptionHandler(nullptr);
    EXPECT_EQ(reported, "Échec voulu");
    // The failing down is not logged, yet Click and MouseUp still run.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"click", "up L [] 3,3"}));
}

TEST_F(ControlFixture, HintsComeFromTheControlAtTheMousePosition) {
    struct THinted : TProbe {
        TPoint asked{-1, -1};
        bool HintShow(TPoint pos, std::string& hint, TRect& area) override {
            asked = pos;
            hint = "Bulle " + std::to_string(pos.X);
            area = Rect(pos.X - 2, pos.Y - 2, pos.X + 2, pos.Y + 2);
            // A hint is given only left of x = 50.
            return pos.X < 50;
        }
    } hinted;
    hinted.SetBounds(0, 0, 100, 60);
    QWidget* hw = ControlWidget(hinted);
    hw->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hw));
    auto ask = [&](int x, int y) {
        QHelpEvent e(QEvent::ToolTip, QPoint(x, y), hw->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(hw, &e);
    };
    ask(20, 30);
    EXPECT_EQ(hinted.asked, Point(20, 30));
    EXPECT_EQ(QToolTip::text(), "Bulle 20");
    ask(70, 30);
    EXPECT_EQ(hinted.asked, Point(70, 30));
    // When HintShow returns false, the shown tooltip must go away within 2 seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));

    // The plain control shows its own Hint only when ShowHint is set.
    std::string hint;
    TRect area;
    probe.SetHint("Aide");
    // A Hint alone is not shown; with ShowHint set it is, over the whole client rect.
    EXPECT_FALSE(probe.HintShowForTest(Point(1, 1), hint, area));
    probe.SetShowHint(true);
    EXPECT_TRUE(probe.HintShowForTest(Point(1, 1), hint, area));
    EXPECT_EQ(hint, "Aide");
    EXPECT_EQ(area, probe.ClientRect());
}

TEST(CustomControl, SurvivesAFormThatDeletesItsWindow) {
    TProbe probe;
    auto* form = new QWidget;
    ControlWidget(probe)->setParent(form);
    // Deleting the form destroys the control's widget while the control lives on.
    delete form;
    // Each call below must still work with the widget gone; the client width still comes back as
    // 10.
    probe.SetBounds(0, 0, 10, 10);
    probe.Invalidate();
    probe.SetCursor(crCross);
    EXPECT_FALSE(probe.Focused());
    EXPECT_EQ(probe.ClientWidth(), 10);
}

TEST(CustomControl, PublishesTheWindowSettingsWithTheirStoredRules) {
    TProbe probe;
    auto written = [&](const char* name) {
        // ShouldWriteProp decides whether streaming stores the property.
        return ShouldWriteProp(probe, GetPropInfo(probe, name));
    };
    probe.SetBounds(1, 2, 30, 40);
    for (const char* name : {"Left", "Top", "Width", "Height", "Visible", "Color", "Font",
                             "ParentColor", "ParentFont", "Cursor", "TabOrder", "Ctl3D"})
        EXPECT_FALSE(written(name)) << name;
    probe.SetColor(clRed);
    probe.Font()->SetHeight(-20);
    probe.SetCursor(crHandPoint);
    probe.SetDesigning(true);
    for (const char* name :
         {"Left", "Top", "Width", "Height", "Color", "Font", "ParentColor", "ParentFont", "Cursor"})
        EXPECT_TRUE(written(name)) << name;
    // The cursor is written as its identifier.
    EXPECT_EQ(OrdToText(GetPropInfo(probe, "Cursor"), probe.Cursor()), "crHandPoint");
    // Property lookup ignores the case of the name.
    EXPECT_EQ(GetOrdProp(probe, GetPropInfo(probe, "width")), 30);
}
