// Identifier tables of the integer types whose values documents write by name.
#include "platform/Colors.h"
#include "platform/Controls.h"
#include "platform/Properties.h"

namespace {

// One row of a name table: the stored integer and the name written in its place.
struct IdentEntry {
    int64_t value;
    const char* name;
};

// The order decides which name a shared value is written with.
constexpr IdentEntry kCursors[] = {
    {crDefault, "crDefault"},
    {crArrow, "crArrow"},
    {crCross, "crCross"},
    {crIBeam, "crIBeam"},
    {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},
    {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},
    {crHourGlass, "crHourGlass"},
    {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"},
    {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"},
    {crNo, "crNo"},
    {crAppStart, "crAppStart"},
    {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
    {crNone, "crNone"},
};

// Each value here appears once, so lookups either way are unambiguous.
constexpr IdentEntry kCharsets[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

// A linear scan where the first row holding the value wins, which is why row order in kCursors
// decides the written name. On no match it returns false and leaves ident as it was.
template <size_t N> bool toIdent(const IdentEntry (&table)[N], int64_t v, std::string& ident) {
    for (const auto& e : table)
        if (e.value == v) {
            ident = e.name;
            return true;
        }
    return false;
}

// Names are compared with SameText, so "crarrow" reads as crArrow; each row compared builds a
// temporary std::string from ident.
template <size_t N>
bool fromIdent(const IdentEntry (&table)[N], std::string_view ident, int64_t& v) {
    for (const auto& e : table)
        if (SameText(e.name, std::string(ident))) {
            v = e.value;
            return true;
        }
    return false;
}

// A value outside the 32-bit range is refused instead of being narrowed to TColor, where it could
// wrap onto some other, named color.
bool colorToIdent(int64_t v, std::string& ident) {
    return v >= INT32_MIN && v <= INT32_MAX && ColorToIdent(static_cast<TColor>(v), ident);
}
// v is written only when the name is known; a failed lookup leaves it untouched.
bool identToColor(std::string_view ident, int64_t& v) {
    TColor c = 0;
    if (!IdentToColor(std::string(ident), c)) return false;
    v = c;
    return true;
}
bool cursorToIdent(int64_t v, std::string& ident) {
    return toIdent(kCursors, v, ident);
}
bool identToCursor(std::string_view ident, int64_t& v) {
    return fromIdent(kCursors, ident, v);
}
bool charsetToIdent(int64_t v, std::string& ident) {
    return toIdent(kCharsets, v, ident);
}
bool identToCharset(std::string_view ident, int64_t& v) {
    return fromIdent(kCharsets, ident, v);
}

} // namespace

// Each map pairs the type name with its two converters; the color and charset maps back the Color
// and Charset properties of the pen, brush and font.
const TIdentMap ColorIdents{"TColor", colorToIdent, identToColor};
const TIdentMap CursorIdents{"TCursor", cursorToIdent, identToCursor};
const TIdentMap CharsetIdents{"TFontCharset", charsetToIdent, identToCharset};

// Public entry points over the same cursor table; the std::string passed to IdentToCursor converts
// to the std::string_view that identToCursor takes.
bool CursorToIdent(int64_t cursor, std::string& ident) {
    return cursorToIdent(cursor, ident);
}
bool IdentToCursor(const std::string& ident, int64_t& cursor) {
    return identToCursor(ident, cursor);
}
