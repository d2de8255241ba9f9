// The code points 128..159 that no Windows-1252 byte stands for: written in a
// form the reader takes back as the same code point, while a decimal code
// below 256 keeps standing for the Windows-1252 byte.
#include <gtest/gtest.h>

#include "platform/ComponentStreams.h"

namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string written(const std::string& text) {
    TStreamObject tree{"", "T", {{"A", {}}}, {}};
    tree.Props[0].Value.Kind = TStreamValue::String;
    tree.Props[0].Value.Text = text;
    return TreeToText(tree);
}

std::string read(const std::string& value) {
    return TextToTree("object T\r\n  A = " + value + "\r\nend\r\n").Props[0].Value.Text;
}

} // namespace

TEST(StringCodes, EveryCodePointFrom128To159ComesBackAsItWent) {
    for (char32_t c = 0x80; c < 0xA0; ++c) {
        SCOPED_TRACE(int(c));
        const std::string text = "a" + utf8(c) + "b";
        const std::string doc = written(text);
        EXPECT_EQ(TextToTree(doc).Props[0].Value.Text, text) << doc;
    }
}

TEST(StringCodes, TheirWrittenFormAndTheOldCodesReadAsBefore) {
    struct Case {
        std::string text;
        const char* value;
    } cases[] = {
        {utf8(0x96), "#$0096"},
        {"x" + utf8(0x80) + "y", "'x'#$0080'y'"},
        // The five bytes Windows-1252 leaves undefined stand for themselves.
        {utf8(0x81), "'\x81'"},
        {"\xE2\x80\x93", "'\x96'"}, // the en dash is its byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written(c.text), std::string("object T\r\n  A = ") + c.value + "\r\nend\r\n");
        EXPECT_EQ(read(c.value), c.text);
    }
    // Decimal codes below 256 keep naming the Windows-1252 byte.
    EXPECT_EQ(read("#150#128"), "\xE2\x80\x93\xE2\x82\xAC");
    EXPECT_EQ(read("#$20AC#$e9"), "\xE2\x82\xAC\xC3\xA9");
    for (const char* bad : {"#$", "#$G", "#$110000", "#$D800", "#$0000041"})
        EXPECT_THROW(read(bad), std::exception) << bad;
}
