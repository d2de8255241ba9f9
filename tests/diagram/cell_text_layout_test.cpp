/*
 * Tests the pure helpers behind drawing and editing diagram cell text: splitting text at line
 * breaks, word wrap with a width callback, aligning the wrapped lines inside a cell, rotated and
 * GDI+ font construction, text alpha from a transparency percentage, and placing and sizing the
 * in-place memo editor. Each check uses the fixed-width measure below, so every expected
 * coordinate can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagram/ElementDrawing.h"

namespace {

// Every character is 10 pixels wide: layouts can be worked out by hand.
int fixedWidth(const std::string& s) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so each code point
    // counts once: "é" (two bytes) measures 10.
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n * 10;
}

// Splits first, then wraps each piece, so a width of 70 holds exactly seven characters.
std::vector<std::string> wrap(const std::string& text, int width) {
    return WrapCellLines(SplitCellLines(text), width, fixedWidth);
}

} // namespace

// A trailing CRLF adds no empty last line, but two breaks in a row keep the empty line between
// them; empty text gives no lines at all.
TEST(CellText, SplitsAtCrLfAndLoneBreaks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitCellLines(""), V{});
    EXPECT_EQ(SplitCellLines("ab\r\nc"), (V{"ab", "c"}));
    EXPECT_EQ(SplitCellLines("ab\r\n"), (V{"ab"}));
    EXPECT_EQ(SplitCellLines("a\r\n\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCellLines("a\nb\rc"), (V{"a", "b", "c"}));
}

TEST(CellText, WordWrapCases) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        int width;
        V lines;
    } cases[] = {
        {"aaa bbb ccc", 70, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 30, {"aaa", "bbb", "ccc"}},
        // a word wider than the cell is broken between characters
        {"abcdefgh", 30, {"abc", "def", "gh"}},
        // an empty line stays one empty line
        {"ab\r\n\r\ncd", 100, {"ab", "", "cd"}},
        // narrower than one character: the text stays unwrapped
        {"abc def", 5, {"abc def"}},
        // characters, not bytes: é is one character
        {"ééééé", 20, {"éé", "éé", "é"}},
    };
    // "aaa bbb" is seven characters, 70 pixels, so it just fits in 70; a width of 5 is below the
    // 10 of one character.
    for (const Case& c : cases)
        EXPECT_EQ(wrap(c.text, c.width), c.lines) << c.text;
}

// The vertical cases follow from two lines of height 16 (32 in all) in a 100-pixel cell: bottom
// gives 100 - 32 = 68, center (100 - 32) div 2 = 34.
TEST(CellText, LayoutAlignsLinesAndReportsTheirBounds) {
    const TRect r = Rect(0, 0, 100, 100);
    struct Case {
        TAlignment align;
        TVertAlign valign;
        int firstX, firstY;
    } cases[] = {
        {taLeftJustify, vaTop, 0, 0},     {taCenter, vaTop, 35, 0}, // (100 - 30) div 2
        {taRightJustify, vaTop, 71, 0},                             // 100 - 30 + 1
        {taLeftJustify, vaBottom, 0, 68}, {taLeftJustify, vaCenter, 0, 34},
    };
    for (const Case& c : cases) {
        const TCellTextLayout l =
            LayoutCellText(r, "abc\r\nab", c.align, c.valign, true, 16, fixedWidth);
        ASSERT_EQ(l.Lines.size(), 2u);
        EXPECT_EQ(l.Lines[0].X, c.firstX);
        EXPECT_EQ(l.Lines[0].Y, c.firstY);
        EXPECT_EQ(l.Lines[1].Y, c.firstY + 16);
        EXPECT_EQ(l.Bounds.Top, c.firstY);
        EXPECT_EQ(l.Bounds.Bottom, c.firstY + 32);
    }
    // Reversed corners are put in order; an empty text measures as the cell.
    const TCellTextLayout empty =
        LayoutCellText(Rect(50, 60, 10, 20), "", taCenter, vaTop, true, 16, fixedWidth);
    EXPECT_TRUE(empty.Lines.empty());
    // The corners (50,60) and (10,20) come back ordered as left 10, top 20, right 50, bottom 60.
    EXPECT_EQ(empty.Bounds, Rect(10, 20, 50, 60));
}

TEST(CellText, RotatedFontEscapement) {
    struct Case {
        double angle;
        int tenths;
    } cases[] = {{0, 0}, {30, 3300}, {-30, 300}, {360, 0}, {90, 2700}, {720.5, 3595}};
    for (const Case& c : cases)
        EXPECT_EQ(RotatedFontEscapement(c.angle), c.tenths) << c.angle;
    // Non-finite or huge angles end at once.
    EXPECT_EQ(RotatedFontEscapement(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(RotatedFontEscapement(std::nan("")), 0);
    EXPECT_GE(RotatedFontEscapement(1e300), 0);

    TFont f;
    f.SetName("Arial");
    f.SetSize(12);
    auto r = MakeRotatedFont(f, 30);
    EXPECT_EQ(r->Orientation(), 3300);
    EXPECT_EQ(r->Name(), "Arial");
    EXPECT_EQ(r->Size(), 12);
}

TEST(CellText, GPFontTakesThePixelHeightWhateverItsSign) {
    TFont f;
    f.SetName("Arial");
    f.SetStyle({fsBold, fsUnderline});
    // A negative height and a positive one of the same magnitude must both give size 16.
    f.SetHeight(-16);
    gp::Font a = MakeGPFont(f);
    EXPECT_EQ(a.GetFamily(), "Arial");
    EXPECT_FLOAT_EQ(a.GetSize(), 16);
    EXPECT_EQ(a.GetStyle(), gp::FontStyleBold | gp::FontStyleUnderline);
    f.SetHeight(16);
    EXPECT_FLOAT_EQ(MakeGPFont(f).GetSize(), 16);
}

TEST(CellText, TextAlphaFollowsTransparency) {
    EXPECT_EQ(CellTextAlpha(0), 255);
    // 255 scaled by (100 - 50)/100 is 127.5, expected as 128; 10 percent gives 229.5, expected as
    // 230, so halves round up.
    EXPECT_EQ(CellTextAlpha(50), 128);
    EXPECT_EQ(CellTextAlpha(10), 230);
    EXPECT_EQ(CellTextAlpha(100), 0);
}

TEST(EditorPlacement, GrowsFromTheAlignedEdge) {
    const TRect cell = Rect(100, 100, 300, 200);
    // The expected box is 34 tall (32 plus 2), so bottom alignment puts its top at 200 - 34 = 166
    // and centering at 100 + (100 - 34) div 2 = 133.
    EXPECT_EQ(MemoBoundsFor(cell, 2, 32, taLeftJustify, vaTop), Rect(98, 100, 303, 134));
    EXPECT_EQ(MemoBoundsFor(cell, 2, 32, taLeftJustify, vaBottom).Top, 166);
    EXPECT_EQ(MemoBoundsFor(cell, 2, 32, taCenter, vaCenter).Top, 133);
    EXPECT_EQ(MemoBoundsFor(cell, 2, 32, taRightJustify, vaTop).Left, 102);
}

TEST(EditorPlacement, EmptyLastLineCountsOnlyUnderTheCaret) {
    // The third argument is the caret's line; a trailing empty line counts only when the caret
    // sits on it, and empty text still counts one line.
    EXPECT_EQ(MemoLineCount("ab", 1, 0), 1);
    EXPECT_EQ(MemoLineCount("ab\r\n", 2, 1), 2); // caret on the new line
    EXPECT_EQ(MemoLineCount("ab\r\n", 2, 0), 1);
    EXPECT_EQ(MemoLineCount("un deux trois", 3, 0), 3); // wrapped lines count
    EXPECT_EQ(MemoLineCount("", 1, 0), 1);
}
