/*
 * Tests the core helpers: integer rounding and MulDiv, colour packing, names and string forms,
 * rectangle intersection, union and membership, the string list's text and change events, and the
 * errors raised by Assign and list indexing, whose messages are checked in French.
 */
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

#include <gtest/gtest.h>

// Round sends exact halves to the even neighbour (2.5 to 2, 1.5 to 2) and other values to the
// nearest; 1e12 + 0.5 checks a result beyond 32 bits.
TEST(Round, HalvesGoToTheEvenNeighbour) {
    struct {
        long double in;
        int64_t out;
    } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {10.49L, 10},
                 {-2.51L, -3}, {1e12L + 0.5L, 1000000000000}};
    for (auto c : cases)
        EXPECT_EQ(Round(c.in), c.out) << static_cast<double>(c.in);
}

TEST(Trunc, CutsTowardZero) {
    EXPECT_EQ(Trunc(2.9L), 2);
    EXPECT_EQ(Trunc(-2.9L), -2);
}

// MulDiv computes a * b / c through a 64-bit product, rounding halves away from zero, unlike
// Round; a zero divisor or a result beyond int, as 0x7FFFFFFF * 4, gives -1.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne) {
    EXPECT_EQ(MulDiv(10, 10, 4), 25);
    EXPECT_EQ(MulDiv(5, 1, 2), 3);    // 2.5 -> 3
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);  // -2.5 -> -3
    EXPECT_EQ(MulDiv(7, 1, -2), -4);  // -3.5 -> -4
    EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000); // 64-bit intermediate
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}

TEST(Colors, ComponentsAndSystemColours) {
    // Red sits in the low byte: RGB(1, 2, 3) is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201);
    EXPECT_EQ(GetRValue(clRed), 255);
    EXPECT_EQ(GetBValue(clBlue), 255);
    EXPECT_EQ(ColorToRGB(clWhite), 0xFFFFFF);
    // System colours resolve to fixed values: clWindow to white, clWindowText to black.
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clWindowText), 0);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
}

TEST(Colors, IdentifiersRoundTripAndIgnoreCase) {
    std::string s;
    ASSERT_TRUE(ColorToIdent(clBtnFace, s));
    EXPECT_EQ(s, "clBtnFace");
    ASSERT_TRUE(ColorToIdent(clSilver, s));
    EXPECT_EQ(s, "clSilver"); // the first name of a shared value wins
    // A value with no name gives false.
    EXPECT_FALSE(ColorToIdent(0x123456, s));
    TColor c = 0;
    // Names are matched ignoring case.
    ASSERT_TRUE(IdentToColor("CLWHITE", c));
    EXPECT_EQ(c, clWhite);
    // Unnamed colours are written in decimal: 0x123456 is 1193046.
    EXPECT_EQ(ColorToString(0x123456), "1193046");
    // A leading $ reads the rest as hexadecimal.
    EXPECT_EQ(StringToColor("$00FF00"), clLime);
    EXPECT_EQ(StringToColor("clNone"), clNone);
    // A system colour can be given as its negative decimal value.
    EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);
    // An unknown identifier raises EConvertError rather than returning a value.
    EXPECT_THROW(StringToColor("clPink"), EConvertError);
}

TEST(Rects, IntersectUnionAndMembership) {
    TRect r;
    EXPECT_TRUE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)));
    EXPECT_EQ(r, Rect(5, 5, 10, 10));
    // Rectangles that only touch do not intersect, since right and bottom are exclusive, and r is
    // zeroed on failure.
    EXPECT_FALSE(IntersectRect(r, Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_EQ(r, TRect{});
    // An empty rectangle adds nothing to the union.
    EXPECT_TRUE(UnionRect(r, Rect(0, 0, 0, 0), Rect(1, 1, 2, 2)));
    EXPECT_EQ(r, Rect(1, 1, 2, 2));
    EXPECT_TRUE(PtInRect(Rect(0, 0, 10, 10), Point(9, 9)));
    // The right edge, x = 10, lies outside.
    EXPECT_FALSE(PtInRect(Rect(0, 0, 10, 10), Point(10, 5)));
}

TEST(StringList, TextJoinsWithCrLfAndSplitsAnyBreak) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.Add("un");
    list.Add("deux");
    // Every line ends with CRLF, the last one too.
    EXPECT_EQ(list.Text(), "un\r\ndeux\r\n");
    // CRLF, LF and CR each end a line.
    list.SetText("a\r\nb\nc\rd");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "d");
    // A final break adds no empty last line, so this gives 2 lines.
    list.SetText("x\r\n\r\n");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1], "");
    // IndexOf ignores case.
    EXPECT_EQ(list.IndexOf("X"), 0);
    // Two Adds and two SetText calls: each fires OnChange once.
    EXPECT_EQ(changes, 4);
    EXPECT_THROW(list[5], EListError);
    try {
        list.Delete(-1);
    } catch (const EListError& e) {
        // The message includes the bad index.
        EXPECT_EQ(e.Message, "Indice de liste hors limites (-1)");
    }
}

TEST(Persistent, AssignBetweenUnrelatedClassesRaisesTheFrenchError) {
    TPersistent a, b;
    try {
        a.Assign(&b);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Impossible d'affecter TPersistent à TPersistent");
    }
    // A null source raises the same error.
    EXPECT_THROW(a.Assign(nullptr), EConvertError);
}
