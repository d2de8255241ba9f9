/*
 * Connects a Qt widget to a VCL-style control. TCustomControl owns a private Window widget that
 * turns Qt's events into the control's calls (MouseDown, KeyDown, ScrollBarMessage and the rest),
 * each run through guarded so that an exception goes to a settable handler or to stderr. Drawing
 * goes to an offscreen TBitmap: Invalidate and InvalidateRect record whole or partial damage,
 * paintEvent renders what is due through PaintWindow and copies the client area to the screen,
 * then adds the corner square and the frame. Size changes flow from SetBounds or resizeEvent
 * through sizeChanged to layoutClient, which subtracts the shown bars, places them, resizes the
 * buffer and calls Resize. Each scroll bar keeps the position the control last set, and its thumb
 * returns there after Qt moves it.
 */
#include "platform/CustomControl.h"
#include "platform/QtInput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>

#include "platform/PaintPieces.h"
#include "platform/QtBridge.h"
#include "platform/QtControl.h"
#include "platform/ScopeExit.h"
#include "platform/Screen.h"

namespace {

// A function-local static, so it exists on first use whatever the order of static initialisation;
// it stays empty until SetControlExceptionHandler stores one.
std::function<void(std::exception_ptr)>& exceptionHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

// With a handler set, the exception goes to it alone. Without one, a std::exception's message, or
// a fixed text for any other type, is printed to stderr, and the exception stops here.
void reportException(std::exception_ptr e) {
    if (exceptionHandler()) {
        exceptionHandler()(e);
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "Exception inconnue\n");
    }
}

// Runs a handler; what it throws is reported, never left to unwind through
// the event loop.
template <class F> void guarded(F&& f) {
    try {
        f();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// The application's own style, drawing a scroll bar piece by piece: the
// bars of a canvas repaint at every zoom step and every scroll.
class PiecewiseScrollBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only scroll bars that have both a painter and an option take the piecewise path; any other
    // control, or a call missing either, goes to the base style unchanged.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control != CC_ScrollBar || !painter || !option) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Its outlines are translucent lines, a span per pixel, and it sets
        // clips of its own: drawn in pieces, each over the bar's background
        // (a bar that filled its background first would look the same).
        const QBrush ground =
            widget ? widget->palette().brush(widget->backgroundRole()) : option->palette.window();
        // PaintInPieces is given the bar's rectangle and the ground brush; the lambda replays the
        // whole base drawing into each piece painter it provides. Without a widget, the ground is
        // the option's window brush.
        PaintInPieces(*painter, option->rect, ground, [&](QPainter& piece) {
            QProxyStyle::drawComplexControl(control, option, &piece, widget);
        });
    }
};

// One for every bar; it goes with the application.
QStyle* scrollBarStyle() {
    // A QPointer becomes null if the application deletes the style as its parent, so a later call
    // builds a new style instead of returning a dangling pointer.
    static QPointer<QStyle> style;
    if (!style) {
        // The application's own style underneath, made anew: a proxy owns
        // its base.
        style = new PiecewiseScrollBarStyle(QApplication::style()->name());
        // Parenting the style to the application object ties its lifetime to the application
        // rather than to any one bar.
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Maps a Qt key to a virtual key code, or 0 for a key without one. The keypad modifier separates
// the numeric pad from the main keys. For example, Key_7 with the keypad modifier gives VK_NUMPAD0
// + 7 = 0x67, and without it gives '7'. Key_F5 gives VK_F1 + 4 = 0x74. The range arithmetic relies
// on Qt's letters, digits and F1–F12 being contiguous.
uint16_t virtualKey(const QKeyEvent* e) {
    const int k = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return uint16_t('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return uint16_t(keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return uint16_t(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab and is reported as VK_TAB; the shift key shows in the shift
    // state instead.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    case Qt::Key_Asterisk:
        // An asterisk off the keypad has no code here, so it yields 0, KeyDown is skipped, and
        // only KeyPress sees its character.
        return keypad ? uint16_t(VK_MULTIPLY) : uint16_t(0);
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma:
        return VK_OEM_COMMA;
    case Qt::Key_Semicolon:
        return VK_OEM_1;
    default:
        return 0;
    }
}

// Several cursors share one Qt shape (crHourGlass and crSQLWait, for instance). crSize has the
// same value as crSizeAll and so lands on SizeAllCursor. crDefault, crArrow and any unlisted value
// fall back to the arrow.
Qt::CursorShape cursorShape(TCursor c) {
    switch (c) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// Replaces any earlier handler; an empty function brings back printing to stderr.
void SetControlExceptionHandler(std::function<void(std::exception_ptr)> handler) {
    exceptionHandler() = std::move(handler);
}

// The private window: forwards what Qt reports to the control.
struct TCustomControl::Window : QWidget {
    // A form that reparented the window may delete it with itself; the
    // control then lives on without one.
    ~Window() override { control.window_.release(); }
    // Opaque painting with no system background means Qt does not clear the widget before
    // paintEvent, which covers the client from the buffer. Mouse tracking sends MouseMove even
    // with no button held. ClickFocus holds until SetTabStop switches to StrongFocus.
    explicit Window(TCustomControl& c) : control(c) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
        for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
            Bar& b = bars[kind];
            // Each bar is a child of the window and is deleted with it. It starts with range 0..0
            // and hidden, until SetScrollInfo and SetScrollBarShown change that. Using the bar as
            // the connection context ends both lambdas when the bar goes.
            b.bar = new QScrollBar(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, this);
            b.bar->setStyle(scrollBarStyle());
            b.bar->setFocusPolicy(Qt::NoFocus);
            b.bar->setRange(0, 0);
            b.bar->hide();
            QObject::connect(b.bar, &QAbstractSlider::actionTriggered, b.bar,
                             [this, kind](int action) { barAction(kind, action); });
            QObject::connect(b.bar, &QAbstractSlider::sliderReleased, b.bar,
                             [this, kind] { barReleased(kind); });
        }
    }
    // The control that owns this window; the control's destructor deletes the window first, so no
    // event reaches a destroyed control.
    TCustomControl& control;
    QTimer* rest = nullptr; // see RestartRestTimer; a child of the window

    // A bar of the window and the position the control last gave it.
    struct Bar {
        QScrollBar* bar = nullptr; // owned by the window as its child
        // What the control asked for; placeBars makes the bar's visibility follow it.
        bool shown = false;
        // Already clamped to the bar's range; the thumb is put back here after each action except
        // a drag.
        int position = 0;
        int thickness = 0; // 0: the system's
    };
    Bar bars[2];
    // True while ScrollBarMessage runs. A nested delivery restores the outer value instead of
    // clearing it.
    bool delivering = false;

    void deliver(TScrollBarKind kind, TScrollCode code, int pos) {
        const bool nested = delivering;
        delivering = true;
        guarded([&] { control.ScrollBarMessage(kind, code, pos); });
        delivering = nested;
    }
    // Qt moves the thumb itself before it reports the action; the thumb goes
    // back to where the control puts it, except while it is dragged.
    void barAction(TScrollBarKind kind, int action) {
        Bar& b = bars[kind];
        const int thumb = b.bar->sliderPosition();
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            deliver(kind, scLineUp, b.position);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            deliver(kind, scLineDown, b.position);
            break;
        case QAbstractSlider::SliderPageStepSub:
            deliver(kind, scPageUp, b.position);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            deliver(kind, scPageDown, b.position);
            break;
        case QAbstractSlider::SliderToMinimum:
            deliver(kind, scTop, b.position);
            break;
        case QAbstractSlider::SliderToMaximum:
            deliver(kind, scBottom, b.position);
            break;
        case QAbstractSlider::SliderMove:
            if (b.bar->isSliderDown()) {
                deliver(kind, scTrack, thumb);
                return;
            }
            // A wheel turned over the bar puts the thumb at once.
            deliver(kind, scPosition, thumb);
            break;
        default:
            return;
        }
        // Only discrete actions end with scEndScroll. Every path that reaches this point then
        // resets the thumb to b.position, which the handler may have just changed through
        // SetScrollPos.
        if (action != QAbstractSlider::SliderMove) deliver(kind, scEndScroll, b.position);
        b.bar->setSliderPosition(b.position);
    }
    // The end of a drag: scPosition carries the thumb's final value, scEndScroll carries whatever
    // position the control settled on, and the thumb is moved there.
    void barReleased(TScrollBarKind kind) {
        Bar& b = bars[kind];
        deliver(kind, scPosition, b.bar->sliderPosition());
        deliver(kind, scEndScroll, b.position);
        b.bar->setValue(b.position);
    }
    // The horizontal bar fills the strip below the client and the vertical bar the strip to its
    // right. Example: a 200×100 window with both bars 16 thick gives a 184×84 client, the
    // horizontal bar at (0,84,184,16), the vertical at (184,0,16,84), and a 16×16 corner that
    // paintEvent fills.
    void placeBars(int clientWidth, int clientHeight) {
        const Bar& h = bars[sbHorizontal];
        const Bar& v = bars[sbVertical];
        const int w = control.width_, ht = control.height_;
        if (h.shown) h.bar->setGeometry(0, clientHeight, clientWidth, ht - clientHeight);
        if (v.shown) v.bar->setGeometry(clientWidth, 0, w - clientWidth, clientHeight);
        for (const Bar* b : {&h, &v})
            b->bar->setVisible(b->shown);
    }

    // The area the buffer shows. A new frame asks for this alone: the scroll
    // bars beside it keep their pixels (they repaint themselves when they
    // change), so presenting a frame does not draw them again.
    QRect client() const { return QRect(0, 0, control.clientWidth_, control.clientHeight_); }
    void updateClient() { update(client()); }

    void paintEvent(QPaintEvent* e) override {
        guarded([&] {
            // Pending partial damage is rendered when there is some; otherwise a full render
            // happens only when one is due. A frame requested by Canvas() after direct drawing
            // therefore shows the drawing instead of repainting over it. A throwing Paint is
            // reported, and the buffer is still presented.
            if (!control.renderDamage() && control.wholePaintDue()) control.renderBuffer();
        });
        TCanvasAccess::EndPainting(*control.buffer_->Canvas());
        QPainter p(this);
        const QRect client(0, 0, control.clientWidth_, control.clientHeight_);
        // Only the part of the requested rectangle inside the client is copied, from the same
        // coordinates in the buffer.
        const QRect r = e->rect() & client;
        if (!r.isEmpty()) p.drawImage(r, TCanvasAccess::Image(*control.buffer_), r);
        // The square between two bars.
        if (bars[sbHorizontal].shown && bars[sbVertical].shown)
            p.fillRect(QRect(client.width(), client.height(), control.width_ - client.width(),
                             control.height_ - client.height()),
                       palette().color(QPalette::Window));
        paintFrame(p);
    }
    // Drawn last, along the widget's outer edge. layoutClient makes no room for it, so it covers
    // the outermost pixels of the client and the bars. wfSingle draws a one-pixel cosmetic
    // rectangle in frameColor_; any other frame value draws the two-pixel sunken edge.
    void paintFrame(QPainter& p) {
        const int w = width(), h = height();
        if (control.frame_ == wfNone || w <= 0 || h <= 0) return;
        p.setBrush(Qt::NoBrush);
        if (control.frame_ == wfSingle) {
            p.setPen(QPen(ToQColor(control.frameColor_), 0));
            p.drawRect(0, 0, w - 1, h - 1);
            return;
        }
        // Sunken: shadow above and left, light below and right, two deep.
        const auto edge = [&](int inset, TColor topLeft, TColor bottomRight) {
            // With w = h = 10 and inset 0, the top and left lines stop at 8, and the bottom and
            // right lines run to 9. The bottom-right colour therefore owns the corners (9,0) and
            // (0,9).
            const int r = w - 1 - inset, b = h - 1 - inset;
            p.setPen(QPen(ToQColor(topLeft), 0));
            p.drawLine(inset, inset, r - 1, inset);
            p.drawLine(inset, inset, inset, b - 1);
            p.setPen(QPen(ToQColor(bottomRight), 0));
            p.drawLine(inset, b, r, b);
            p.drawLine(r, inset, r, b);
        };
        edge(0, clBtnShadow, clBtnHighlight);
        edge(1, cl3DDkShadow, cl3DLight);
    }
    // Sizes set by Qt (layouts, a parent form) reach the control here. SetBounds also calls
    // sizeChanged directly, so one size may arrive twice; layoutClient then skips Resize because
    // the client size is unchanged.
    void resizeEvent(QResizeEvent*) override {
        guarded([&] { control.sizeChanged(width(), height()); });
    }
    // Only records the position; no handler of the control hears of a move.
    void moveEvent(QMoveEvent*) override {
        control.left_ = x();
        control.top_ = y();
    }
    // A press is the second of a double click when it follows a press of
    // the same button soon enough and near enough. Qt may report that press
    // as a press, as a double click, or as both; the control hears of it
    // once, as VCL-like code expects: DblClick, then MouseDown with ssDouble.
    void mousePressEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!ToMouseButton(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        const bool isDouble =
            !lastWasDouble && lastButton == e->button() &&
            e->timestamp() - lastTime <=
                ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
            (p - lastPos).manhattanLength() <=
                QGuiApplication::styleHints()->mouseDoubleClickDistance();
        remember(e, isDouble);
        press(b, e, isDouble);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!ToMouseButton(e->button(), b)) return;
        // Qt's double-click event carries the timestamp of the press it follows. If that press was
        // already handled, it is skipped; only a double click with no matching press counts here.
        if (e->timestamp() == lastTime && e->button() == lastButton)
            return; // the press itself was reported already
        remember(e, true);
        press(b, e, true);
    }
    void remember(QMouseEvent* e, bool isDouble) {
        lastButton = e->button();
        lastTime = e->timestamp();
        lastPos = e->position().toPoint();
        lastWasDouble = isDouble;
    }
    // clicked_ is armed only by a left press that is not the second of a double click, and the
    // matching release uses it up. DblClick fires only for the left button, but ssDouble is added
    // for any button.
    void press(TMouseButton b, QMouseEvent* e, bool isDouble) {
        const QPoint p = e->position().toPoint();
        guarded([&] {
            TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
            // The second press of a double click is no click of its own.
            control.clicked_ = b == mbLeft && !isDouble;
            if (isDouble) {
                if (b == mbLeft) control.DblClick();
                shift.Include(ssDouble);
            }
            control.MouseDown(b, shift, p.x(), p.y());
        });
    }
    Qt::MouseButton lastButton = Qt::NoButton;
    ulong lastTime = 0;
    QPoint lastPos;
    bool lastWasDouble = false;

    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        guarded(
            [&] { control.MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y()); });
    }
    // clicked_ is cleared before the point test, so a release outside the client disarms the click
    // too. Click comes before MouseUp, and only for a release inside the client rectangle.
    void mouseReleaseEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (!ToMouseButton(e->button(), b)) return;
        const QPoint p = e->position().toPoint();
        guarded([&] {
            if (b == mbLeft && control.clicked_) {
                control.clicked_ = false;
                if (PtInRect(control.ClientRect(), Point(p.x(), p.y()))) control.Click();
            }
            control.MouseUp(b, ShiftStateOf(e->modifiers(), e->buttons()), p.x(), p.y());
        });
    }
    // Only the vertical angle counts: a purely horizontal turn is dropped. Splitting the delta
    // into whole notches is left to DoMouseWheel.
    void wheelEvent(QWheelEvent* e) override {
        const QPoint p = e->position().toPoint();
        const int delta = e->angleDelta().y();
        if (delta == 0) return;
        guarded([&] {
            control.DoMouseWheel(ShiftStateOf(e->modifiers(), e->buttons()), delta,
                                 Point(p.x(), p.y()));
        });
    }
    // KeyDown runs only for keys that have a code; the text's characters then go to KeyPress one
    // UCS-4 code point at a time, even when the key had none. Whatever KeyDown or KeyPress writes
    // back through their reference parameters is discarded here.
    void keyPressEvent(QKeyEvent* e) override {
        guarded([&] {
            uint16_t key = virtualKey(e);
            if (key) control.KeyDown(key, ShiftStateOf(e->modifiers()));
            for (char32_t ch : e->text().toUcs4()) {
                char32_t k = ch;
                control.KeyPress(k);
            }
        });
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        guarded([&] {
            uint16_t key = virtualKey(e);
            if (key) control.KeyUp(key, ShiftStateOf(e->modifiers()));
        });
    }
    // Every tooltip event is consumed. The control's HintShow decides the text and the area, which
    // starts as the whole client. If HintShow throws, show stays false and any tooltip is hidden.
    // Qt hides a shown tip once the cursor leaves that area.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return QWidget::event(e);
        auto* help = static_cast<QHelpEvent*>(e);
        std::string hint;
        TRect area = control.ClientRect();
        bool show = false;
        guarded([&] { show = control.HintShow(Point(help->x(), help->y()), hint, area); });
        if (show && !hint.empty())
            QToolTip::showText(help->globalPos(), QString::fromStdString(hint), this,
                               QRect(area.Left, area.Top, area.Width(), area.Height()));
        else
            QToolTip::hideText();
        return true;
    }
    void leaveEvent(QEvent*) override {
        guarded([&] { control.MouseLeave(); });
    }
    // Focus arriving by click, by Tab or through SetFocus becomes DoEnter, and losing it becomes
    // DoExit.
    void focusInEvent(QFocusEvent*) override {
        guarded([&] { control.DoEnter(); });
    }
    void focusOutEvent(QFocusEvent*) override {
        guarded([&] { control.DoExit(); });
    }
};

// Null once a parent form has deleted the window.
QWidget* TControlAccess::Widget(TCustomControl& control) {
    return control.window_.get();
}

// Built once on first call, with TComponent as its parent description. The designing helper stores
// a property only while the component is being designed, so forms at run time don't write layout.
// Left and Top are bounded in magnitude, and Width and Height lie in 0..MaxStoredMagnitude. Color,
// Ctl3D and Font have stored tests of their own; the rest carry a default.
const TClass& TCustomControl::StaticClass() {
    using T = TCustomControl;
    static const TClass c =
        DescribeClass<T>("TCustomControl", &TComponent::StaticClass(), [](auto& p) {
            // Position, size, visibility and tab order belong to the form's
            // layout: written only while designing.
            auto designing = [](auto& prop) {
                prop.StoredRule = [](const TPersistent& o) {
                    return static_cast<const T&>(o).ComponentState().Contains(csDesigning);
                };
            };
            designing(p.Integer("Left", &T::Left, &T::SetLeft).Magnitude(MaxStoredMagnitude));
            designing(p.Integer("Top", &T::Top, &T::SetTop).Magnitude(MaxStoredMagnitude));
            designing(p.Integer("Width", &T::Width, &T::SetWidth).Limits(0, MaxStoredMagnitude));
            designing(p.Integer("Height", &T::Height, &T::SetHeight).Limits(0, MaxStoredMagnitude));
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor).Stored(&T::colorStored);
            p.Boolean("Ctl3D", &T::Ctl3D, &T::SetCtl3D).Stored(&T::ctl3DStored);
            p.Mapped("Cursor", CursorIdents, &T::Cursor, &T::SetCursor).Default(crDefault);
            p.Object("Font", &T::Font).Stored(&T::fontStored);
            p.String("Hint", &T::Hint, &T::SetHint);
            p.Boolean("ParentColor", &T::ParentColor, &T::SetParentColor).Default(true);
            p.Boolean("ParentCtl3D", &T::ParentCtl3D, &T::SetParentCtl3D).Default(true);
            p.Boolean("ParentFont", &T::ParentFont, &T::SetParentFont).Default(true);
            p.Boolean("ShowHint", &T::ShowHint, &T::SetShowHint).Default(false);
            designing(p.Integer("TabOrder", &T::TabOrder, &T::SetTabOrder).Default(-1));
            p.Boolean("TabStop", &T::TabStop, &T::SetTabStop).Default(false);
            designing(p.Boolean("Visible", &T::Visible, &T::SetVisible).Default(true));
        });
    return c;
}

TCustomControl::TCustomControl()
    : window_(std::make_unique<Window>(*this)), buffer_(std::make_unique<TBitmap>()),
      font_(std::make_unique<TFont>()) {
    // Any change to the control's font clears ParentFont, and through FontChanged the base class
    // repaints the whole client.
    font_->OnChange = [this](TObject*) {
        parentFont_ = false;
        FontChanged();
    };
}

// The window goes first while the buffer and font still exist; its destructor's release of window_
// then runs on an already emptied pointer.
TCustomControl::~TCustomControl() {
    // The window must not call back into a control that is going away.
    window_.reset();
}

// Negative sizes become 0. The position is recorded at once, since moveEvent may not follow until
// the window is shown.
void TCustomControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    left_ = left;
    top_ = top;
    if (window_) window_->setGeometry(left, top, width, height);
    // A hidden window hears of its new size only when shown; the control
    // reacts now.
    sizeChanged(width, height);
}

void TCustomControl::sizeChanged(int width, int height) {
    width_ = width;
    height_ = height;
    layoutClient();
}

// The client is the window minus each shown bar's thickness, never below 0. The buffer is resized,
// a whole paint is queued and Resize fires only when the client size changes. Showing a bar in a
// window of unchanged size therefore does fire Resize.
void TCustomControl::layoutClient() {
    int cw = width_, ch = height_;
    if (window_) {
        if (window_->bars[sbVertical].shown) cw = std::max(0, cw - ScrollBarThickness(sbVertical));
        if (window_->bars[sbHorizontal].shown)
            ch = std::max(0, ch - ScrollBarThickness(sbHorizontal));
        window_->placeBars(cw, ch);
    }
    if (cw == clientWidth_ && ch == clientHeight_) return;
    clientWidth_ = cw;
    clientHeight_ = ch;
    buffer_->SetSize(cw, ch);
    dirty_ = true;
    if (window_) window_->update();
    Resize();
}

// Falls back to 16 pixels when there is no style or it reports no positive extent.
int TCustomControl::SystemScrollBarThickness() {
    QStyle* style = QApplication::style();
    const int t = style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    return t > 0 ? t : 16;
}

int TCustomControl::ScrollBarThickness(TScrollBarKind kind) const {
    const int t = window_ ? window_->bars[kind].thickness : 0;
    return t > 0 ? t : SystemScrollBarThickness();
}

// The colour goes to the Window, Base and Button roles. A thumb length of 0 or less leaves an
// empty sheet, which removes an earlier one; the sheet is compared before setting to avoid
// restyling the bar for nothing. A negative thickness counts as 0, the system's, and only a real
// change lays the client out again.
void TCustomControl::SetScrollBarLook(TScrollBarKind kind, int thickness, TColor color,
                                      int thumbLength) {
    if (!window_) return;
    Window::Bar& b = window_->bars[kind];
    QPalette pal = b.bar->palette();
    const QColor c = ToQColor(color);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, c);
    b.bar->setPalette(pal);
    // Only a style sheet reaches the thumb's length; it stays off otherwise
    // so that the bar keeps the style's own drawing.
    QString sheet;
    if (thumbLength > 0)
        sheet = QStringLiteral("QScrollBar::handle { %1: %2px; }")
                    .arg(kind == sbHorizontal ? "min-width" : "min-height")
                    .arg(thumbLength);
    if (b.bar->styleSheet() != sheet) b.bar->setStyleSheet(sheet);
    const int t = std::max(thickness, 0);
    if (t == b.thickness) return;
    b.thickness = t;
    layoutClient();
}

void TCustomControl::SetWindowFrame(TWindowFrame frame, TColor color) {
    if (frame == frame_ && color == frameColor_) return;
    frame_ = frame;
    frameColor_ = color;
    if (window_) window_->update();
}

void TCustomControl::SetScrollBarShown(TScrollBarKind kind, bool shown) {
    if (!window_ || window_->bars[kind].shown == shown) return;
    window_->bars[kind].shown = shown;
    layoutClient();
}

bool TCustomControl::ScrollBarShown(TScrollBarKind kind) const {
    return window_ && window_->bars[kind].shown;
}

// Example: min 0, max 99, page 10 gives last = max(0, 99 − 9) = 90. Position 95 clamps to 90, the
// page step is 10 and the line step 1. A page of 0 leaves last at max with both steps 1. A page of
// 50 gives a line step of 5. While the thumb is being dragged, only the stored position changes.
void TCustomControl::SetScrollInfo(TScrollBarKind kind, int min, int max, int page, int position) {
    if (!window_) return;
    Window::Bar& b = window_->bars[kind];
    page = std::max(page, 0);
    const int last = std::max(min, max - std::max(page - 1, 0));
    b.position = std::clamp(position, min, last);
    const QSignalBlocker block(b.bar);
    b.bar->setRange(min, last);
    b.bar->setPageStep(std::max(page, 1));
    b.bar->setSingleStep(std::max(1, page / 10));
    if (!b.bar->isSliderDown()) b.bar->setValue(b.position);
}

// Clamped to the range set by the last SetScrollInfo. The blocker stops the bar's signals while it
// moves.
void TCustomControl::SetScrollPos(TScrollBarKind kind, int position) {
    if (!window_) return;
    Window::Bar& b = window_->bars[kind];
    b.position = std::clamp(position, b.bar->minimum(), b.bar->maximum());
    const QSignalBlocker block(b.bar);
    if (!b.bar->isSliderDown()) b.bar->setValue(b.position);
}

int TCustomControl::ScrollPos(TScrollBarKind kind) const {
    return window_ ? window_->bars[kind].position : 0;
}

// Differs from ScrollPos during a drag: this is the thumb, and ScrollPos is the value the control
// last accepted.
int TCustomControl::ScrollTrackPos(TScrollBarKind kind) const {
    return window_ ? window_->bars[kind].bar->sliderPosition() : 0;
}

// The base class ignores scroll bar actions; the thumb still returns to the stored position
// afterwards.
void TCustomControl::ScrollBarMessage(TScrollBarKind, TScrollCode, int) {}

// visible_ always records the request, but the window itself is shown only when it has a parent
// widget.
void TCustomControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    if (!window_) return;
    if (!v)
        window_->hide();
    else if (window_->parentWidget())
        window_->show();
}

// An explicit colour ends following the parent's and queues a whole repaint.
void TCustomControl::SetColor(TColor v) {
    if (v == color_) return;
    color_ = v;
    parentColor_ = false;
    Invalidate();
}

// StrongFocus adds focus by Tab to focus by click.
void TCustomControl::SetTabStop(bool v) {
    tabStop_ = v;
    if (window_) window_->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

// crDefault removes the widget's own cursor, so Qt uses the parent's.
void TCustomControl::SetCursor(TCursor v) {
    if (v == cursor_) return;
    cursor_ = v;
    if (!window_) return;
    if (v == crDefault)
        window_->unsetCursor();
    else
        window_->setCursor(QCursor(cursorShape(v)));
}

// True once the window sits in a parent widget or is shown as a top-level window.
bool TCustomControl::HasParentWindow() const {
    return window_ && (window_->parentWidget() || window_->isVisible());
}

// Qt is left alone when no GUI application exists; the value is still recorded. Setting a cursor
// removes the previous override before pushing the new one.
void TScreen::SetCursor(TCursor value) {
    if (value == cursor_) return;
    cursor_ = value;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    // One override at most: replaced while set, taken away for crDefault.
    if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (value != crDefault) QGuiApplication::setOverrideCursor(QCursor(cursorShape(value)));
}

// One instance, made on the first call.
TScreen* Screen() {
    static TScreen screen;
    return &screen;
}

// Drawing outside a paint marks the buffer as altered, so PaintedBuffer refuses it, and asks for
// the client to be presented. During a paint, neither is needed.
TCanvas* TCustomControl::Canvas() {
    if (!painting_) {
        bufferAltered_ = true;
        if (window_) window_->updateClient(); // present what is about to be drawn
    }
    return buffer_->Canvas();
}

// The single-shot timer is made on first use as the window's child. Each call restarts it, so
// Rested fires once, the given number of milliseconds after the last call.
void TCustomControl::RestartRestTimer(int milliseconds) {
    if (!window_) return;
    Window& w = *window_;
    if (!w.rest) {
        w.rest = new QTimer(&w);
        w.rest->setSingleShot(true);
        QObject::connect(w.rest, &QTimer::timeout, &w,
                         [&w] { guarded([&] { w.control.Rested(); }); });
    }
    w.rest->start(milliseconds);
}

// Null unless the buffer holds exactly one finished full paint at the current client size: no
// pending whole or partial paint, no direct drawing, no paint under way, and a non-empty buffer.
const TBitmap* TCustomControl::PaintedBuffer() const {
    if (dirty_ || bufferAltered_ || painting_ || buffer_->Empty() || !IsRectEmpty(damage_) ||
        buffer_->Width() != clientWidth_ || buffer_->Height() != clientHeight_)
        return nullptr;
    return buffer_.get();
}

bool TCustomControl::SharePaintedBuffer(TBitmap& into) {
    if (!PaintedBuffer()) return false;
    into.AssignShared(*buffer_);
    return true;
}

// A whole paint supersedes any partial damage. Rendering waits for the next paintEvent, Update or
// Repaint.
void TCustomControl::Invalidate() {
    dirty_ = true;
    damage_ = {};
    if (window_) window_->updateClient();
}

// The rectangle is clipped to the client, and damage grows to a bounding rectangle. For example,
// (0,0,10,10) added after (50,50,60,60) gives (0,0,60,60).
void TCustomControl::InvalidateRect(const TRect& r) {
    if (dirty_) return; // the whole paint pending covers it
    TRect area;
    if (!IntersectRect(area, r, ClientRect())) return;
    UnionRect(damage_, damage_, area);
    if (window_) window_->update(QRect(area.Left, area.Top, area.Width(), area.Height()));
}

// Renders everything and presents it at once, whether or not anything was due.
void TCustomControl::Repaint() {
    renderBuffer();
    if (window_) window_->repaint(window_->client());
}

// The damage is copied first because renderDamage clears it. A partial render presents only that
// area. Otherwise a full render runs only if due, and the whole client is presented either way.
void TCustomControl::Update() {
    const TRect area = damage_;
    if (renderDamage()) {
        if (window_) window_->repaint(QRect(area.Left, area.Top, area.Width(), area.Height()));
        return;
    }
    if (wholePaintDue()) renderBuffer();
    if (window_) window_->repaint(window_->client());
}

bool TCustomControl::wholePaintDue() const {
    return dirty_ || buffer_->Width() != clientWidth_ || buffer_->Height() != clientHeight_;
}

// Returns false when there is no damage, when a whole paint is due (it covers the damage) or when
// the buffer is empty. PaintWindow runs in full, but the clip limits its effect to the damaged
// area. ScopeExit clears the flag and the clip even when Paint throws.
bool TCustomControl::renderDamage() {
    if (IsRectEmpty(damage_) || wholePaintDue() || buffer_->Empty()) return false;
    const TRect area = damage_;
    damage_ = {};
    TCanvas& canvas = *buffer_->Canvas();
    canvas.SetClipRect(area);
    painting_ = true;
    ScopeExit done([&] {
        painting_ = false;
        canvas.SelectClipRegion(nullptr);
    });
    try {
        PaintWindow();
    } catch (...) {
        dirty_ = true; // a paint cut short: the next one paints everything
        throw;
    }
    return true;
}

// The flags are cleared before painting, so an Invalidate made from inside Paint survives for the
// next paint. A zero-sized buffer skips painting. A throw leaves bufferAltered_ set, so the
// partial result is never shared.
void TCustomControl::renderBuffer() {
    if (buffer_->Width() != clientWidth_ || buffer_->Height() != clientHeight_)
        buffer_->SetSize(clientWidth_, clientHeight_);
    dirty_ = false;
    bufferAltered_ = false;
    damage_ = {};
    if (buffer_->Empty()) return;
    painting_ = true;
    try {
        PaintWindow();
    } catch (...) {
        painting_ = false;
        bufferAltered_ = true; // a paint cut short
        throw;
    }
    painting_ = false;
}

void TCustomControl::PaintWindow() {
    EraseBackground(*buffer_->Canvas());
    Paint();
}

// Fills the whole client with the control's colour; during a partial render the canvas clip limits
// the fill.
void TCustomControl::EraseBackground(TCanvas& canvas) {
    canvas.Brush()->SetColor(color_);
    canvas.Brush()->SetStyle(bsSolid);
    canvas.FillRect(ClientRect());
}

bool TCustomControl::Focused() const {
    return window_ && window_->hasFocus();
}

// Uses the requested visibility, visible_, not whether Qt shows the window.
bool TCustomControl::CanFocus() const {
    return window_ && visible_ && window_->isEnabled();
}

void TCustomControl::SetFocus() {
    if (window_) window_->setFocus(Qt::OtherFocusReason);
}

bool TCustomControl::MouseCapture() const {
    return window_ && QWidget::mouseGrabber() == window_.get();
}

// Releases only a grab this window holds, so another widget's grab is left alone.
void TCustomControl::SetMouseCapture(bool v) {
    if (!window_) return;
    if (v)
        window_->grabMouse();
    else if (MouseCapture())
        window_->releaseMouse();
}

// Without a window, the point comes back unchanged, and ScreenToClient behaves the same way.
TPoint TCustomControl::ClientToScreen(TPoint p) const {
    if (!window_) return p;
    QPoint q = window_->mapToGlobal(QPoint(p.X, p.Y));
    return Point(q.x(), q.y());
}

TPoint TCustomControl::ScreenToClient(TPoint p) const {
    if (!window_) return p;
    QPoint q = window_->mapFromGlobal(QPoint(p.X, p.Y));
    return Point(q.x(), q.y());
}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TCustomControl::Click() {
    if (OnClick) OnClick(this);
}

void TCustomControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TCustomControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TCustomControl::KeyUp(uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TCustomControl::KeyPress(char32_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// A handler that sets handled ends the call, and nothing is accumulated. Otherwise the delta is
// added to a remainder that persists between calls, and each whole WHEEL_DELTA fires one up or
// down call. Two halves of WHEEL_DELTA fire one DoMouseWheelUp on the second call, and turning
// back the other way first cancels the stored remainder.
bool TCustomControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled) return true;
    // Whole notches only; a fine-grained wheel adds up to one first.
    wheelAccumulator_ += wheelDelta;
    while (wheelAccumulator_ <= -WHEEL_DELTA || wheelAccumulator_ >= WHEEL_DELTA) {
        if (wheelAccumulator_ < 0) {
            wheelAccumulator_ += WHEEL_DELTA;
            handled = DoMouseWheelDown(shift, mousePos) || handled;
        } else {
            wheelAccumulator_ -= WHEEL_DELTA;
            handled = DoMouseWheelUp(shift, mousePos) || handled;
        }
    }
    return handled;
}

// handled starts false, so without a handler the notch counts as unhandled.
bool TCustomControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TCustomControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

void TCustomControl::Resize() {
    if (OnResize) OnResize(this);
}

// The base class repaints the whole client; overrides that skip this call keep the old text on
// screen.
void TCustomControl::FontChanged() {
    Invalidate();
}

// ShowHintChanged fires only on an actual change.
void TCustomControl::SetShowHint(bool v) {
    if (v == showHint_) return;
    showHint_ = v;
    ShowHintChanged();
}

// The base class ignores the point and shows Hint over the whole client; with ShowHint off or an
// empty Hint, no tip appears.
bool TCustomControl::HintShow(TPoint, std::string& hint, TRect& cursorRect) {
    if (!showHint_ || hint_.empty()) return false;
    hint = hint_;
    cursorRect = ClientRect();
    return true;
}

void TCustomControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TCustomControl::DoExit() {
    if (OnExit) OnExit(this);
}
