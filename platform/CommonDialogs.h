// The system's colour and font choosers, run modally for one question.
#pragma once

#include <memory>

#include "platform/GdiObjects.h"

class TColorDialog {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor v) { color_ = v; }
    // True when the user confirms; Color then holds the choice.
    bool Execute();

private:
    TColor color_ = clBlack;
};

// Offers the face, size, style, underline, strikeout and colour.
class TFontDialog {
public:
    TFontDialog();
    ~TFontDialog();
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* v) { font_->Assign(v); }
    bool Execute();

private:
    std::unique_ptr<TFont> font_;
};
