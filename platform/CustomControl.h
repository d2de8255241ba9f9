#pragma once
// A windowed control: a component with a window of its own that paints on a
// canvas and receives mouse, keyboard, wheel and size changes as virtual
// calls. The window is presented from a back-buffer bitmap, so what is drawn
// on Canvas() outside Paint (drag feedback with an inverting pen) shows at
// once and is erased by drawing it again; Paint runs only when the control
// was invalidated. Forms reach the window through platform/widgets.
#include <exception>
#include <functional>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Components.h"
#include "platform/Controls.h"
#include "platform/GdiObjects.h"
#include "platform/Types.h"

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char32_t& key)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            TPoint mousePos, bool& handled)>;
using TMouseWheelUpDownEvent =
    std::function<void(TObject* sender, TShiftState shift, TPoint mousePos, bool& handled)>;

// One notch of a mouse wheel.
constexpr int WHEEL_DELTA = 120;

// Receives an exception that leaves a handler of a control: it cannot travel
// through the window system's event loop. The application installs one that
// shows the message; until then it is written to the error output.
void SetControlExceptionHandler(std::function<void(std::exception_ptr)> handler);

class TCustomControl : public TComponent {
    PLATFORM_CLASS(TCustomControl)
    TCustomControl();
    ~TCustomControl() override;

    // Position in the parent window and outer size, in pixels.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    // The client area leaves out the window scroll bars that show.
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    TRect ClientRect() const { return Rect(0, 0, clientWidth_, clientHeight_); }

    // The window's own scroll bars, along the bottom and the right edge.
    // A bar spans min..max with a thumb of page units; its position runs
    // from min to max - page + 1. The bar moves only when told to: what the
    // user does with it reaches ScrollBarMessage.
    void SetScrollBarShown(TScrollBarKind kind, bool shown);
    bool ScrollBarShown(TScrollBarKind kind) const;
    void SetScrollInfo(TScrollBarKind kind, int min, int max, int page, int position);
    void SetScrollPos(TScrollBarKind kind, int position);
    int ScrollPos(TScrollBarKind kind) const;
    // Where the thumb is while it is dragged.
    int ScrollTrackPos(TScrollBarKind kind) const;
    // The thickness of the system's scroll bars in pixels.
    static int SystemScrollBarThickness();
    // The look of one bar: thickness in pixels (0 = the system's), the
    // colour of its track, and the least length of its thumb (0 = the
    // style's). A thicker or thinner bar changes the client area.
    void SetScrollBarLook(TScrollBarKind kind, int thickness, TColor color, int thumbLength);
    int ScrollBarThickness(TScrollBarKind kind) const;

    // A frame over the outermost pixels of the window, drawn after the
    // client area: none, a one-pixel line in a colour, or a sunken 3-D edge
    // two pixels wide.
    enum TWindowFrame { wfNone, wfSingle, wfSunken };
    void SetWindowFrame(TWindowFrame frame, TColor color);
    TWindowFrame WindowFrame() const { return frame_; }
    TColor WindowFrameColor() const { return frameColor_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v) { parentColor_ = v; }
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* v) { font_->Assign(v); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool v) { parentFont_ = v; }
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v) {
        if (v == ctl3D_) return;
        ctl3D_ = v;
        Ctl3DChanged();
    }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
    // The window is always presented from its back buffer; kept for documents.
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v) { tabOrder_ = v; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v);

    // The canvas of the back buffer, sized to the client area. Drawing on
    // it outside Paint is presented on the window at the next refresh.
    TCanvas* Canvas();
    // Paint runs at the next refresh (Invalidate) or now (Repaint).
    void Invalidate();
    void Repaint();
    // Only the client rectangle r is painted again at the next refresh,
    // with the buffer's canvas clipped to it: the rest of the buffer keeps
    // what the last paint drew. A whole paint pending takes it in.
    void InvalidateRect(const TRect& r);
    // Runs a pending Paint (the whole one, or the rectangles invalidated)
    // and presents the window now.
    void Update();
    bool Painting() const { return painting_; }
    // The back buffer while it still holds exactly what the last whole
    // paint drew: null once a paint is pending, the client size changed or
    // anything was drawn on Canvas() outside a paint.
    const TBitmap* PaintedBuffer() const;
    // Gives into the pixels of PaintedBuffer, shared until either is drawn
    // on; false, with into unchanged, when PaintedBuffer is null.
    bool SharePaintedBuffer(TBitmap& into);
    // Calls Rested once, milliseconds after the last call: a burst of
    // changes (zoom steps) is followed by one step when it has ended.
    void RestartRestTimer(int milliseconds);

    // The window sits in a form, or is shown as a window of its own; a
    // control that was never placed has no window to scroll or keep in.
    bool HasParentWindow() const;
    bool Focused() const;
    bool CanFocus() const;
    void SetFocus();
    bool MouseCapture() const;
    void SetMouseCapture(bool v);
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick, OnDblClick, OnResize, OnEnter, OnExit;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;

    struct Window;

protected:
    // Draws the client area on Canvas(). Nothing by default.
    virtual void Paint() {}
    // The window's paint step: erase, then Paint. Later layers hook here.
    virtual void PaintWindow();
    // Fills the client area with Color before painting; a control that
    // paints every pixel itself overrides it with nothing.
    virtual void EraseBackground(TCanvas& canvas);

    // Coordinates are client pixels; the shift state holds the modifier
    // keys and the buttons held (ssDouble on the press of a double click).
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    // Virtual key codes (VK_*); setting key to 0 marks it handled.
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    virtual void KeyPress(char32_t& key);
    // The mouse left the window.
    virtual void MouseLeave() {}
    // wheelDelta is +WHEEL_DELTA per notch away from the user; the position
    // is in client pixels. When OnMouseWheel leaves it unhandled, each whole
    // notch goes to DoMouseWheelDown or DoMouseWheelUp.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    // After the client size changed.
    virtual void Resize();
    // After Font or ShowHint changed.
    virtual void FontChanged();
    virtual void ShowHintChanged() {}
    // After Ctl3D changed.
    virtual void Ctl3DChanged() {}
    // The wait started by RestartRestTimer has passed.
    virtual void Rested() {}
    // The mouse rests at pos (client pixels): true shows hint, which stays
    // while the mouse is inside cursorRect (client pixels). By default the
    // control's own Hint over the whole client area, when ShowHint is set.
    virtual bool HintShow(TPoint pos, std::string& hint, TRect& cursorRect);
    virtual void DoEnter();
    virtual void DoExit();
    // The user worked a window scroll bar; pos is the thumb position for
    // scTrack and scPosition, else the bar's position.
    virtual void ScrollBarMessage(TScrollBarKind kind, TScrollCode code, int pos);

private:
    friend struct TControlAccess;
    bool colorStored() const { return !parentColor_; }
    bool ctl3DStored() const { return !parentCtl3D_; }
    bool fontStored() const { return !parentFont_; }
    void renderBuffer();
    // Paints damage_ alone, clipped to it; false when a whole paint is due.
    bool renderDamage();
    bool wholePaintDue() const;
    void sizeChanged(int width, int height);
    void layoutClient();
    std::unique_ptr<Window> window_;
    std::unique_ptr<TBitmap> buffer_;
    std::unique_ptr<TFont> font_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool visible_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = true, parentFont_ = true, ctl3D_ = true, parentCtl3D_ = true;
    bool doubleBuffered_ = false, tabStop_ = false, showHint_ = false;
    int tabOrder_ = -1;
    std::string hint_;
    TCursor cursor_ = crDefault;
    TWindowFrame frame_ = wfNone;
    TColor frameColor_ = clBlack;
    bool dirty_ = true, painting_ = false, clicked_ = false;
    // Drawn on outside a paint, or a paint cut short: the buffer is not
    // what a whole paint would give.
    bool bufferAltered_ = false;
    // Invalidated by InvalidateRect while no whole paint is pending.
    TRect damage_{};
    int wheelAccumulator_ = 0;
};
