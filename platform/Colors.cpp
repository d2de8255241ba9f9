#include "platform/Colors.h"

#include "platform/SysUtils.h"

#include <cstdlib>
#include <iterator>

namespace {

struct ColorIdent {
    TColor value;
    const char* name;
};

// In the order the identifiers are looked up: the first name of a value wins
// (clSilver before clLtGray, clGray before clDkGray).
constexpr ColorIdent kColorIdents[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};

// The classic light desktop scheme; drawings must not depend on the user's
// theme, so the system colours are fixed.
constexpr TColor kSystemColors[31] = {
    RGB(200, 200, 200), // scroll bar
    RGB(0, 0, 0),       // background
    RGB(153, 180, 209), // active caption
    RGB(191, 205, 219), // inactive caption
    RGB(240, 240, 240), // menu
    RGB(255, 255, 255), // window
    RGB(100, 100, 100), // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(0, 0, 0),       // caption text
    RGB(180, 180, 180), // active border
    RGB(244, 247, 252), // inactive border
    RGB(171, 171, 171), // app workspace
    RGB(51, 153, 255),  // highlight
    RGB(255, 255, 255), // highlight text
    RGB(240, 240, 240), // button face
    RGB(160, 160, 160), // button shadow
    RGB(109, 109, 109), // gray text
    RGB(0, 0, 0),       // button text
    RGB(67, 78, 84),    // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(105, 105, 105), // 3D dark shadow
    RGB(227, 227, 227), // 3D light
    RGB(0, 0, 0),       // info text
    RGB(255, 255, 225), // info background
    RGB(0, 0, 0),       // (unused index)
    RGB(0, 102, 204),   // hot light
    RGB(185, 209, 234), // gradient active caption
    RGB(215, 228, 242), // gradient inactive caption
    RGB(51, 153, 255),  // menu highlight
    RGB(240, 240, 240), // menu bar
};

} // namespace

TColor ColorToRGB(TColor c) {
    if (c < 0) {
        unsigned index = uint32_t(c) & 0xFF;
        return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
    }
    return c & 0x00FFFFFF;
}

bool ColorToIdent(TColor c, std::string& ident) {
    for (const auto& e : kColorIdents)
        if (e.value == c) {
            ident = e.name;
            return true;
        }
    return false;
}

bool IdentToColor(const std::string& ident, TColor& c) {
    for (const auto& e : kColorIdents)
        if (SameText(ident, e.name)) {
            c = e.value;
            return true;
        }
    return false;
}

std::string ColorToString(TColor c) {
    std::string s;
    if (ColorToIdent(c, s))
        return s;
    return IntToStr(c);
}

TColor StringToColor(const std::string& s) {
    TColor c;
    if (IdentToColor(s, c))
        return c;
    const char* p = s.c_str();
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    int base = 10;
    if (*p == '$') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0')
        throw EConvertError(Format("'%s' n'est pas une valeur entière correcte", s.c_str()));
    char* end = nullptr;
    unsigned long long v = std::strtoull(p, &end, base);
    if (*end != '\0' || v > 0xFFFFFFFFull)
        throw EConvertError(Format("'%s' n'est pas une valeur entière correcte", s.c_str()));
    int64_t r = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return static_cast<TColor>(static_cast<uint32_t>(r));
}
