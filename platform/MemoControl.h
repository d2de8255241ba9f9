#pragma once
// A multi-line text editor that lives inside a windowed control's window: no
// frame, no background of its own (what the host paints shows behind the
// text), word wrap, alignment and font. The host places it in client pixels.
// Keys reach OnKeyDown before the editor acts on them; a handler that sets
// the key to 0 keeps it from the editor, which is how Tab, Shift+Tab,
// Ctrl+Enter and Escape are taken over.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Classes.h"
#include "platform/CustomControl.h"
#include "platform/GdiObjects.h"
#include "platform/Types.h"

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TMemoControl : public TObject {
public:
    const char* ClassName() const override { return "TMemoControl"; }
    // The editor is a child of host's window; the host must outlive it.
    explicit TMemoControl(TCustomControl& host);
    ~TMemoControl() override;
    TMemoControl(const TMemoControl&) = delete;
    TMemoControl& operator=(const TMemoControl&) = delete;

    // Line breaks are CR LF both ways; a lone LF or CR read in also breaks.
    std::string Text() const;
    void SetText(const std::string& text);

    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    // The font is copied; later changes of the source do not follow.
    const TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* value);

    // Outer bounds in the host's client pixels; the editor has no frame, so
    // the client area is the whole editor.
    TRect BoundsRect() const;
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const;
    void Show();
    void Hide();
    // Repaints the editor at the next refresh.
    void Invalidate();
    void SetFocus();
    bool Focused() const;

    // Caret and selection in characters of Text() with CR LF counted as one.
    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int value);
    void SelectAll();

    // Space between the left edge and the text, in pixels.
    int LeftMargin() const;
    // Lines as displayed, wrapped ones counted; at least 1.
    int LineCount() const;
    // The displayed line the caret stands on, from 0.
    int CaretLine() const;
    // The height in pixels of the first count displayed lines as the editor
    // lays them out: a line's font spacing, its leading and any taller face
    // a character of it falls back to all count.
    int LinesHeight(int count) const;

    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    // Fired after the text changed, and after the caret or selection moved.
    TNotifyEvent OnChange, OnCaretChange;
    TKeyEvent OnKeyDown;

    struct Editor;

protected:
    // After the editor's own handling of a key is decided against: the
    // default fires OnKeyDown; setting key to 0 keeps it from the editor.
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    // Fire OnChange and OnCaretChange.
    virtual void Change();
    virtual void CaretChanged();

private:
    friend struct TMemoAccess;
    void applyFont();
    std::unique_ptr<Editor> editor_;
    std::unique_ptr<TFont> font_;
    bool wordWrap_ = true;
    TAlignment alignment_ = taLeftJustify;
};
