#pragma once
// Pen, brush and font of the GDI-like canvas: plain persistent objects that
// hold settings and report changes; the canvas reads them when it draws.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/Classes.h"
#include "platform/Colors.h"

enum TPenStyle : uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};

// The sixteen ways a pen or brush pixel (P) mixes with the pixel already
// there (D), in the order of the binary raster operations 1..16.
enum TPenMode : uint8_t {
    pmBlack,       // 0
    pmWhite,       // 1
    pmNop,         // D
    pmNot,         // ~D
    pmCopy,        // P
    pmNotCopy,     // ~P
    pmMergePenNot, // P | ~D
    pmMaskPenNot,  // P & ~D
    pmMergeNotPen, // ~P | D
    pmMaskNotPen,  // ~P & D
    pmMerge,       // P | D
    pmNotMerge,    // ~(P | D)
    pmMask,        // P & D
    pmNotMask,     // ~(P & D)
    pmXor,         // P ^ D
    pmNotXor       // ~(P ^ D)
};

enum TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles, one bit per TFontStyle.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle s : styles)
            bits_ |= bit(s);
    }
    static constexpr TFontStyles FromBits(uint8_t bits) {
        TFontStyles r;
        r.bits_ = bits & 0x0F;
        return r;
    }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool Contains(TFontStyle s) const { return (bits_ & bit(s)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TFontStyles& Include(TFontStyle s) {
        bits_ |= bit(s);
        return *this;
    }
    constexpr TFontStyles& Exclude(TFontStyle s) {
        bits_ &= uint8_t(~bit(s));
        return *this;
    }
    friend constexpr TFontStyles operator+(TFontStyles a, TFontStyles b) {
        return FromBits(a.bits_ | b.bits_);
    }
    friend constexpr TFontStyles operator-(TFontStyles a, TFontStyles b) {
        return FromBits(a.bits_ & uint8_t(~b.bits_));
    }
    friend constexpr TFontStyles operator*(TFontStyles a, TFontStyles b) {
        return FromBits(a.bits_ & b.bits_);
    }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    static constexpr uint8_t bit(TFontStyle s) { return uint8_t(1u << unsigned(s)); }
    uint8_t bits_ = 0;
};

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2, MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128,
                       HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134,
                       CHINESEBIG5_CHARSET = 136, GREEK_CHARSET = 161, TURKISH_CHARSET = 162,
                       VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177, ARABIC_CHARSET = 178,
                       BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
                       EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255;

// Common part: the change notification every setter ends in.
class TGraphicsObject : public TPersistent {
    PLATFORM_CLASS(TGraphicsObject)
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

class TPen : public TGraphicsObject {
    PLATFORM_CLASS(TPen)
    void Assign(const TPersistent* source) override;

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode value);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle value);
    int Width() const { return width_; }
    void SetWidth(int value);

    friend bool operator==(const TPen& a, const TPen& b) {
        return a.color_ == b.color_ && a.mode_ == b.mode_ && a.style_ == b.style_ &&
               a.width_ == b.width_;
    }

private:
    TColor color_ = clBlack;
    TPenMode mode_ = pmCopy;
    TPenStyle style_ = psSolid;
    int width_ = 1;
};

class TBrush : public TGraphicsObject {
    PLATFORM_CLASS(TBrush)
    void Assign(const TPersistent* source) override;

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value);

    friend bool operator==(const TBrush& a, const TBrush& b) {
        return a.color_ == b.color_ && a.style_ == b.style_;
    }

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};

// Sizes: Height in pixels (negative: the character height without internal
// leading, as fonts are usually asked for; positive: the cell height), Size in
// points at 96 pixels per inch. Orientation turns the text in tenths of a
// degree, counter-clockwise on screen.
class TFont : public TGraphicsObject {
public:
    static constexpr int PixelsPerInch = 96;
    // The sans-serif family that stands in for the original's default face.
    static const char* const DefaultName;

    PLATFORM_CLASS(TFont)
    TFont();
    void Assign(const TPersistent* source) override;

    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Height() const { return height_; }
    void SetHeight(int value);
    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    int Orientation() const { return orientation_; }
    void SetOrientation(int value);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch value);
    int Size() const;
    void SetSize(int value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);

    friend bool operator==(const TFont& a, const TFont& b) {
        return a.charset_ == b.charset_ && a.color_ == b.color_ && a.height_ == b.height_ &&
               a.name_ == b.name_ && a.orientation_ == b.orientation_ && a.pitch_ == b.pitch_ &&
               a.style_ == b.style_;
    }

private:
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = 0;
    std::string name_;
    int orientation_ = 0;
    TFontPitch pitch_ = fpDefault;
    TFontStyles style_;
};
