#pragma once
// What every element draws for itself: handle marks, link points, and the
// layout of cell text on the GDI-like canvas and on the GDI+-like graphics.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagram/TextCells.h"
#include "platform/GdiObjects.h"
#include "platform/GdiPlus.h"
#include "platform/Types.h"

// Lines of a cell text: CR LF separates them (a lone LF or CR too).
std::vector<std::string> SplitCellLines(const std::string& text);

// Wraps lines to width pixels as measured by textWidth: at the last space
// that fits, else between characters; a width narrower than one character
// leaves the rest of the text unwrapped.
std::vector<std::string> WrapCellLines(const std::vector<std::string>& lines, int width,
                                       const std::function<int(const std::string&)>& textWidth);

struct TCellTextLine {
    int X = 0, Y = 0; // top-left of the line, unrotated
    std::string Text;
};
struct TCellTextLayout {
    std::vector<TCellTextLine> Lines;
    TRect Bounds; // the area the text covers, unrotated; the cell itself when empty
};

// The GDI layout of a cell's text inside rect.
TCellTextLayout LayoutCellText(const TRect& rect, const std::string& text, TAlignment alignment,
                               TVertAlign vertAlign, bool wordWrap, int lineHeight,
                               const std::function<int(const std::string&)>& textWidth);

// Escapement and orientation, in tenths of a degree counter-clockwise, of a
// font turned clockwise by angle degrees on the page.
int RotatedFontEscapement(double angle);
// A copy of font turned by angle degrees.
std::unique_ptr<TFont> MakeRotatedFont(const TFont& font, double angle);
// The GDI+-like font for a canvas font: the family, the pixel height, the style.
gp::Font MakeGPFont(const TFont& font);
// Opacity of a transparency percentage (0 opaque .. 100 invisible).
int CellTextAlpha(int transparency);

// Lays out, measures and draws a cell text on graphics; what the GDI+ way of
// cell drawing does after its frame is set up. bounds receives the text's box;
// drawFrame, when given, draws the final layout rectangle under the text,
// its pen reaching frameReach outside it.
// Answers the device pixels the text and frame may cover; text wholly
// outside the device's clip is laid out but not drawn.
TRect DrawCellTextOn(gp::Graphics& graphics, const TFont& font, TRect& bounds, int transparency,
                     bool drawText, bool clip, TPoint centre, double angle, bool wordWrap,
                     TVertAlign vertAlign, TAlignment alignment, const std::string& text,
                     const TRect& layoutRect,
                     const std::function<void(const gp::RectF&)>& drawFrame = nullptr,
                     float frameReach = 0);

// Where the editor goes over its cell, in canvas (diagram) units: the cell's
// width plus the margins, the text's height, anchored at the cell's top,
// bottom or middle. r is the cell's draw rectangle, margin the editor's left
// margin, textHeight the text's height already in diagram units.
TRect MemoBoundsFor(const TRect& r, int margin, int textHeight, TAlignment alignment,
                    TVertAlign vertAlign);

// Lines the editor's text needs: the displayed lines, one more when the
// caret stands on a new empty last line. text uses CR LF between lines.
int MemoLineCount(const std::string& text, int displayedLines, int caretLine);
