/*
 * Checks that pen, brush and font settings pass through a property registry the way a saved
 * document would read them. The helper walks the class's property list in order and keeps only
 * what ShouldWriteProp accepts. It formats each kept property as a name = value line, quoting
 * strings and turning ordinals into identifiers or set lists. Setting a property by name through
 * the registry must fire OnChange just as a direct setter does. AssignProperties must give an
 * object that compares equal to its source.
 */
#include "platform/GraphicsProperties.h"

#include <gtest/gtest.h>

namespace {

// The property lines a document would hold for the object: name = value,
// ordinals by their identifiers.
std::vector<std::string> written(TPersistent& o) {
    std::vector<std::string> out;
    for (const TPropInfo* p : o.ClassType()->Properties()) {
        if (!ShouldWriteProp(o, *p)) continue;
        // Only string properties are quoted, as in Name = 'Arial'; enums, sets and integers all go
        // through OrdToText, which gives text such as clRed, [fsBold, fsUnderline] or -11.
        std::string v = p->Kind == TPropKind::String ? "'" + GetStrProp(o, *p) + "'"
                                                     : OrdToText(*p, GetOrdProp(o, *p));
        out.push_back(p->Name + " = " + v);
    }
    return out;
}

} // namespace

TEST(GraphicsProperties, PenAndBrushWriteOnlyWhatDiffersFromANewOne) {
    TPen pen;
    TBrush brush;
    EXPECT_TRUE(written(pen).empty());
    EXPECT_TRUE(written(brush).empty());
    pen.SetColor(clRed);
    pen.SetMode(pmNotXor);
    pen.SetWidth(3);
    brush.SetStyle(bsClear);
    // The lines follow the order of the property list, not the order of the setter calls.
    EXPECT_EQ(written(pen),
              (std::vector<std::string>{"Color = clRed", "Mode = pmNotXor", "Width = 3"}));
    EXPECT_EQ(written(brush), (std::vector<std::string>{"Style = bsClear"}));
}

TEST(GraphicsProperties, FontWritesItsFiveSettingsAndPitchOnlyWhenSet) {
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-11);
    font.SetColor(clWindowText);
    font.SetStyle({fsBold, fsUnderline});
    // Charset is written here although the test never set it.
    EXPECT_EQ(written(font),
              (std::vector<std::string>{"Charset = DEFAULT_CHARSET", "Color = clWindowText",
                                        "Height = -11", "Name = 'Arial'",
                                        "Style = [fsBold, fsUnderline]"}));
    // Pitch is inserted between Name and Style, and an empty style set is still written as []
    // rather than being dropped.
    font.SetPitch(fpFixed);
    font.SetStyle({});
    auto lines = written(font);
    EXPECT_EQ(lines[4], "Pitch = fpFixed");
    EXPECT_EQ(lines[5], "Style = []");
    EXPECT_EQ(font.ClassType()->Properties().size(), 7u); // Size is known but never written
}

TEST(GraphicsProperties, SettingThroughTheRegistryFiresOnChange) {
    TFont font;
    int changes = 0;
    font.OnChange = [&](TObject*) { ++changes; };
    const TPropInfo& style = GetPropInfo(font, "style");
    // Property names and identifiers match regardless of case: style, CHARSET and symbol_charset
    // all resolve.
    SetOrdProp(font, style, TextToOrd(style, "[fsItalic]"));
    const TPropInfo& charset = GetPropInfo(font, "CHARSET");
    SetOrdProp(font, charset, TextToOrd(charset, "symbol_charset"));
    EXPECT_TRUE(font.Style().Contains(fsItalic));
    EXPECT_EQ(font.Charset(), SYMBOL_CHARSET);
    EXPECT_EQ(changes, 2);
    // 256, one past the byte range, throws EPropertyError instead of being stored.
    EXPECT_THROW(SetOrdProp(font, charset, 256), EPropertyError);

    // The generic copy agrees with the class's own Assign.
    TFont copy;
    AssignProperties(copy, font);
    EXPECT_TRUE(copy == font);
}
