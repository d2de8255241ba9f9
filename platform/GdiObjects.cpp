/*
 * Pen, brush and font setters store a value through store and call Changed only when it differs.
 * Changed forwards to OnChange when a handler is set. Assign copies every field from an object of
 * the same class as a single change, and hands any other source to TPersistent::Assign.
 */
#include "platform/GdiObjects.h"

#include "platform/SysUtils.h"

const char* const TFont::DefaultName = "DejaVu Sans";

// With no handler set, changes go unreported.
void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

namespace {
// Stores value into field when it differs; true when it changed.
template <typename T> bool store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

void TPen::Assign(const TPersistent* source) {
    auto* pen = dynamic_cast<const TPen*>(source);
    if (!pen) {
        TPersistent::Assign(source);
        return;
    }
    // Equal settings copy nothing and raise no change event; the brush and font do the same.
    if (*pen == *this) return;
    color_ = pen->color_;
    mode_ = pen->mode_;
    style_ = pen->style_;
    width_ = pen->width_;
    Changed();
}

void TPen::SetColor(TColor value) {
    if (store(color_, value)) Changed();
}
void TPen::SetMode(TPenMode value) {
    if (store(mode_, value)) Changed();
}
void TPen::SetStyle(TPenStyle value) {
    if (store(style_, value)) Changed();
}
void TPen::SetWidth(int value) {
    // A negative width is refused; the pen keeps the width it had.
    if (value >= 0 && store(width_, value)) Changed();
}

void TBrush::Assign(const TPersistent* source) {
    auto* brush = dynamic_cast<const TBrush*>(source);
    if (!brush) {
        TPersistent::Assign(source);
        return;
    }
    if (*brush == *this) return;
    color_ = brush->color_;
    style_ = brush->style_;
    Changed();
}

void TBrush::SetColor(TColor value) {
    if (store(color_, value)) Changed();
}
void TBrush::SetStyle(TBrushStyle value) {
    if (store(style_, value)) Changed();
}

// Starts at 8 points: 8 × 96 / 72 is about 10.7 pixels, stored negative to ask for the character
// height.
TFont::TFont() : height_(-MulDiv(8, PixelsPerInch, 72)), name_(DefaultName) {}

void TFont::Assign(const TPersistent* source) {
    auto* font = dynamic_cast<const TFont*>(source);
    if (!font) {
        TPersistent::Assign(source);
        return;
    }
    if (*font == *this) return;
    charset_ = font->charset_;
    color_ = font->color_;
    height_ = font->height_;
    name_ = font->name_;
    orientation_ = font->orientation_;
    pitch_ = font->pitch_;
    style_ = font->style_;
    Changed();
}

void TFont::SetCharset(TFontCharset value) {
    if (store(charset_, value)) Changed();
}
void TFont::SetColor(TColor value) {
    if (store(color_, value)) Changed();
}
void TFont::SetHeight(int value) {
    if (store(height_, value)) Changed();
}
void TFont::SetName(const std::string& value) {
    if (store(name_, value)) Changed();
}
void TFont::SetOrientation(int value) {
    if (store(orientation_, value)) Changed();
}
void TFont::SetPitch(TFontPitch value) {
    if (store(pitch_, value)) Changed();
}
// Inverse of SetSize: a height of -16 gives 16 × 72 / 96 = 12 points, while a positive cell height
// gives a negative size.
int TFont::Size() const {
    return -MulDiv(height_, 72, PixelsPerInch);
}
// SetSize(12) stores a height of -16 and notifies through SetHeight only if that differs.
void TFont::SetSize(int value) {
    SetHeight(-MulDiv(value, PixelsPerInch, 72));
}
void TFont::SetStyle(TFontStyles value) {
    if (store(style_, value)) Changed();
}
