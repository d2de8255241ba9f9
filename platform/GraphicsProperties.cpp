/*
 * Builds the name tables of the pen, brush and font enumerations and the property descriptions of
 * TGraphicsObject, TPen, TBrush, TFont and TBitmap. Each function keeps its result in a
 * function-local static, so the first call constructs it and every later call returns the same
 * object. Class descriptions chain upward: the pen, brush and font ones to TGraphicsObject, which
 * chains to TPersistent, and TBitmap's to TGraphic. Each property pairs a getter with a setter,
 * and the pen, brush and font descriptions look up the enum tables and identifier maps while they
 * are being built.
 */
#include "platform/GraphicsProperties.h"

#include "platform/Bitmap.h"

const TEnumInfo& PenStyleInfo() {
    static const TEnumInfo info("TPenStyle", {"psSolid", "psDash", "psDot", "psDashDot",
                                              "psDashDotDot", "psClear", "psInsideFrame"});
    return info;
}

const TEnumInfo& PenModeInfo() {
    static const TEnumInfo info(
        "TPenMode", {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                     "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
                     "pmMask", "pmNotMask", "pmXor", "pmNotXor"});
    return info;
}

const TEnumInfo& BrushStyleInfo() {
    static const TEnumInfo info("TBrushStyle",
                                {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                 "bsBDiagonal", "bsCross", "bsDiagCross"});
    return info;
}

const TEnumInfo& FontStyleInfo() {
    // These names are used for a set (see the font's Style), so a font may carry any combination
    // of them.
    static const TEnumInfo info("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    return info;
}

const TEnumInfo& FontPitchInfo() {
    static const TEnumInfo info("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
    return info;
}

const TClass& TGraphicsObject::StaticClass() {
    // No properties of its own; it only sits between TPersistent and the pen, brush and font
    // descriptions.
    static const TClass c("TGraphicsObject", &TPersistent::StaticClass(), nullptr, nullptr);
    return c;
}

// Each setting is written only when it differs from a new object's.
const TClass& TPen::StaticClass() {
    static const TClass c =
        DescribeClass<TPen>("TPen", &TGraphicsObject::StaticClass(), [](auto& p) {
            // Colors go through ColorIdents, whose converters live with the other identifier
            // tables.
            p.Mapped("Color", ColorIdents, &TPen::Color, &TPen::SetColor).Default(clBlack);
            p.Enum("Mode", PenModeInfo(), &TPen::Mode, &TPen::SetMode).Default(pmCopy);
            p.Enum("Style", PenStyleInfo(), &TPen::Style, &TPen::SetStyle).Default(psSolid);
            // A width read or set is held between 0 and MaxStoredMagnitude.
            p.Integer("Width", &TPen::Width, &TPen::SetWidth)
                .Default(1)
                .Limits(0, MaxStoredMagnitude);
        });
    return c;
}

const TClass& TBrush::StaticClass() {
    static const TClass c =
        DescribeClass<TBrush>("TBrush", &TGraphicsObject::StaticClass(), [](auto& p) {
            p.Mapped("Color", ColorIdents, &TBrush::Color, &TBrush::SetColor).Default(clWhite);
            p.Enum("Style", BrushStyleInfo(), &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
        });
    return c;
}

// Charset, Color, Height, Name and Style are always written; Size is another
// view of Height and never is.
const TClass& TFont::StaticClass() {
    // The Size bound is computed in 64 bits so that multiplying by 72 cannot overflow an int;
    // dividing by PixelsPerInch turns the height bound into points.
    static const TClass c =
        DescribeClass<TFont>("TFont", &TGraphicsObject::StaticClass(), [](auto& p) {
            p.Mapped("Charset", CharsetIdents, &TFont::Charset, &TFont::SetCharset);
            p.Mapped("Color", ColorIdents, &TFont::Color, &TFont::SetColor);
            p.Integer("Height", &TFont::Height, &TFont::SetHeight).Magnitude(MaxStoredMagnitude);
            p.String("Name", &TFont::Name, &TFont::SetName);
            p.Enum("Pitch", FontPitchInfo(), &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
            // A size past this bound would give a height past it.
            p.Integer("Size", &TFont::Size, &TFont::SetSize)
                .Stored(false)
                .Magnitude(int64_t(MaxStoredMagnitude) * 72 / TFont::PixelsPerInch);
            // A set property: any of the four styles may be on at once, including none.
            p.Set("Style", FontStyleInfo(), &TFont::Style, &TFont::SetStyle);
        });
    return c;
}

const TClass& TBitmap::StaticClass() {
    // TBitmap publishes nothing beyond what TGraphic's description gives it.
    static const TClass c =
        DescribeClass<TBitmap>("TBitmap", &TGraphic::StaticClass(), [](auto&) {});
    return c;
}
