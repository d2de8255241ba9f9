// Component streams: the text form byte for byte, the reader, the binary form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ComponentStreams.h"
#include "platform/Streams.h"
#include "sample_classes.h"

namespace {

// A root that streams the sample controls it owns as its children, and
// counts the Loaded calls of its stream.
class TSampleRoot : public TSampleControl {
    // Children are handed to the stream in ownership order, which is why Box1 comes before Box2 in
    // the text; owned components that are not TSampleControl are skipped and never written.
    PLATFORM_CLASS(TSampleRoot)
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i)
            if (dynamic_cast<TSampleControl*>(Components(i))) proc(Components(i));
    }
    // The base's Loaded runs first, then the count goes up; a finished read must leave it at 1,
    // and a read that fails part way must leave it at 0.
    void Loaded() override {
        TSampleControl::Loaded();
        ++loadedCount;
    }
    // Counts Loaded calls on this root only; the children's calls are not counted here.
    int loadedCount = 0;
};

// Adds no properties to those of TSampleControl; the name given here is the one the reader matches
// against "object TSampleRoot" and "Object b: TSAMPLEBLOCK".
const TClass& TSampleRoot::StaticClass() {
    static const TClass c =
        DescribeClass<TSampleRoot>("TSampleRoot", &TSampleControl::StaticClass(), [](auto&) {});
    return c;
}

// The reader creates children by class name, so these classes must be registered before any text
// or tree is read; SampleDocument calls this as well, so one test can register the same classes
// more than once.
void RegisterSamples() {
    RegisterClass(TSampleControl::StaticClass());
    RegisterClass(TSampleBlock::StaticClass());
    RegisterClass(TSampleRoot::StaticClass());
}

// The reference rendering: it builds the tree first and then prints it, so the direct writers are
// compared with this.
std::string Text(TComponent& root) {
    return TreeToText(ComponentToTree(root));
}

// Reads text into root; returns the error message, empty on success.
std::string ReadText(const std::string& text, TComponent& root) {
    // Only Exception is caught, and its Message is returned; the root keeps whatever the read had
    // already put into it, so the caller can inspect that.
    try {
        TreeToComponent(TextToTree(text), root);
    } catch (const Exception& e) {
        return e.Message;
    }
    return {};
}

// A root with two children that between them set every property kind.
struct SampleDocument {
    // Owns box1 and box2 through CreateComponent; both pointers stay valid only as long as root
    // does.
    TSampleRoot root;
    TSampleControl* box1;
    TSampleBlock* box2;

    SampleDocument() {
        RegisterSamples();
        // The root's only change from its defaults, which shows up as "Visible = False" while its
        // other properties are written at their defaults.
        root.SetVisible(false);
        // The two children are created in this order, and that order is what GetChildren follows
        // when writing.
        box1 = root.CreateComponent<TSampleControl>();
        box1->SetName("Box1");
        box1->SetLeft(-5);
        // The text has offsetX for the root and Box1 but OffsetX for Box2; the byte-exact test
        // fixes these spellings, and the reader ignores case.
        box1->SetOffset(3);
        // 200 is accepted, while 256 for Level is rejected by the object-error test, so Level
        // holds a value below 256.
        box1->SetLevel(200);
        box1->SetSmall(-7);
        // The value does not fit in 32 bits and must be written as 5000000000 with every digit.
        box1->SetBig(5000000000);
        // Known colours are written by name (clRed), but 0x123456 on Box2 has no name and is
        // written in decimal: 1*1048576 + 2*65536 + 3*4096 + 4*256 + 5*16 + 6 = 1193046.
        box1->SetColor(clRed);
        box1->SetCursor(crHandPoint);
        // Charset 0 is written as ANSI_CHARSET, while the root's default is written as
        // DEFAULT_CHARSET.
        box1->SetCharset(0);
        // The root's text has no Ratio, Angle, Caption, Anchor, Data, Ident or Blob line, so those
        // properties are left out at their unset values, unlike Left = 0 and others.
        box1->SetRatio(0.5f);
        // 96 / 5 / 2.54 writes to this same fifteen-digit text in the float cases, so a round trip
        // must give back exactly this double.
        box1->SetAngle(7.55905511811024);
        box1->SetShape(shEllipse);
        box1->SetOptions({soMove, soTurn});
        // The quote is written #39, each é is written as the single Windows-1252 byte E9, and CR
        // LF becomes #13#10, giving 'L'#39'\xE9t\xE9'#13#10.
        box1->SetCaption("L'été\r\n");
        // Properties of a sub-object are written as a dotted path, Frame.Color.
        box1->Frame()->SetColor(clBlue);
        // A collection with one item comes out as Points = < item X = 10 Y = -20 end>, with the
        // item's properties indented one more level.
        box1->Points()->Add();
        box1->Points()->ItemAs<TSamplePoint>(0)->SetX(10);
        box1->Points()->ItemAs<TSamplePoint>(0)->SetY(-20);
        // The three bytes come out as {00AB7F}; the expected text shows them twice, as Data and as
        // Blob.
        box1->SetData({0x00, 0xAB, 0x7F});
        // Ident and Collapsed are set as plain members rather than through setters, and the text
        // still writes them.
        box1->Ident = "Special";
        box1->Collapsed = true;
        box2 = root.CreateComponent<TSampleBlock>();
        box2->SetName("Box2");
        box2->SetExtent(4);
        box2->SetColor(0x123456);
        // Set only after Box2 exists and is named, because the reference is written by name as
        // "Anchor = Box2" and read back to the copy's own second child.
        box1->SetAnchor(box2);
    }
};

// Lines end in CR LF, each level of nesting adds two spaces, the root has no name, children are
// written as "Name: Class", and all of an object's properties come before its children.
const char* const kSampleText = "object TSampleRoot\r\n"
                                "  Left = 0\r\n"
                                "  offsetX = 0\r\n"
                                "  Level = 0\r\n"
                                "  Small = 0\r\n"
                                "  Big = 0\r\n"
                                "  Color = clWhite\r\n"
                                "  Cursor = crDefault\r\n"
                                "  Charset = DEFAULT_CHARSET\r\n"
                                "  Visible = False\r\n"
                                "  Shape = shRect\r\n"
                                "  Options = []\r\n"
                                "  Points = <>\r\n"
                                "  Collapsed = False\r\n"
                                "  Extra = <>\r\n"
                                "  object Box1: TSampleControl\r\n"
                                "    Left = -5\r\n"
                                "    offsetX = 3\r\n"
                                "    Level = 200\r\n"
                                "    Small = -7\r\n"
                                "    Big = 5000000000\r\n"
                                "    Color = clRed\r\n"
                                "    Cursor = crHandPoint\r\n"
                                "    Charset = ANSI_CHARSET\r\n"
                                "    Ratio = 0.5\r\n"
                                "    Angle = 7.55905511811024\r\n"
                                "    Visible = True\r\n"
                                "    Shape = shEllipse\r\n"
                                "    Options = [soMove, soTurn]\r\n"
                                "    Caption = 'L'#39'\xE9t\xE9'#13#10\r\n"
                                "    Frame.Color = clBlue\r\n"
                                "    Points = <\r\n"
                                "      item\r\n"
                                "        X = 10\r\n"
                                "        Y = -20\r\n"
                                "      end>\r\n"
                                "    Anchor = Box2\r\n"
                                "    Data = {00AB7F}\r\n"
                                "    Ident = 'Special'\r\n"
                                "    Collapsed = True\r\n"
                                "    Extra = <>\r\n"
                                "    Blob = {00AB7F}\r\n"
                                "  end\r\n"
                                "  object Box2: TSampleBlock\r\n"
                                "    Left = 0\r\n"
                                "    OffsetX = 0\r\n"
                                "    Level = 0\r\n"
                                "    Small = 0\r\n"
                                "    Big = 0\r\n"
                                "    Color = 1193046\r\n"
                                "    Cursor = crDefault\r\n"
                                "    Charset = DEFAULT_CHARSET\r\n"
                                "    Visible = True\r\n"
                                "    Shape = shRect\r\n"
                                "    Options = []\r\n"
                                "    Points = <>\r\n"
                                "    Extent = 4\r\n"
                                "    Collapsed = False\r\n"
                                "    Extra = <>\r\n"
                                "  end\r\n"
                                "end\r\n";

} // namespace

// Box1 and Box2 between them cover every property kind, so a change in any kind's spelling, order
// or escaping breaks this comparison.
TEST(ComponentStreams, WritesEveryPropertyKindByteExact) {
    SampleDocument doc;
    EXPECT_EQ(Text(doc.root), kSampleText);
}

TEST(ComponentStreams, TextAndBinaryFormsRoundTrip) {
    SampleDocument doc;
    // Each pass writes the same document, reads it into a fresh root, and expects the reference
    // text again.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        TMemoryStream stream;
        if (binary)
            WriteComponentBinary(stream, doc.root);
        else
            WriteComponentText(stream, doc.root);
        // Writing leaves the position at the end, so the stream is rewound first; without that the
        // reader would start at the end and see no object.
        stream.SetPosition(0);
        // A fresh root for each pass, so the second read cannot find the children the first one
        // created.
        TSampleRoot copy;
        if (binary)
            ReadComponentBinary(stream, copy);
        else
            ReadComponentText(stream, copy);
        EXPECT_EQ(Text(copy), kSampleText);
        ASSERT_EQ(copy.ComponentCount(), 2);
        auto* box1 = dynamic_cast<TSampleControl*>(copy.Components(0));
        ASSERT_NE(box1, nullptr);
        // The Anchor must point to the copy's own Box2, not to the original's.
        EXPECT_EQ(box1->Anchor(), copy.Components(1));
        EXPECT_EQ(box1->Ratio(), 0.5f);
        EXPECT_EQ(box1->Angle(), 7.55905511811024);
        EXPECT_EQ(box1->Caption(), "L'été\r\n");
        // A finished read calls Loaded once and clears csLoading on the root and on each child.
        EXPECT_EQ(copy.loadedCount, 1);
        EXPECT_FALSE(copy.ComponentState().Contains(csLoading));
        EXPECT_FALSE(box1->ComponentState().Contains(csLoading));
    }
    // The two conversions agree with each other.
    TMemoryStream text, binary, back;
    WriteComponentText(text, doc.root);
    text.SetPosition(0);
    ObjectTextToBinary(text, binary);
    binary.SetPosition(0);
    ObjectBinaryToText(binary, back);
    EXPECT_EQ(std::string(back.Bytes().begin(), back.Bytes().end()), kSampleText);
}

// The binary form is written straight from the objects for the undo
// history; it must be exactly the bytes of the tree the text comes from.
TEST(ComponentStreams, BinaryWrittenStraightIsTheBinaryOfTheTree) {
    SampleDocument doc;
    TSampleRoot bare;
    // Also covers a root with no children, so an object with an empty list of children is checked
    // too.
    for (TComponent* root :
         {static_cast<TComponent*>(&doc.root), static_cast<TComponent*>(&bare)}) {
        SCOPED_TRACE(root == &bare ? "no children" : "every kind");
        const TBytes fromTree = TreeToBinary(ComponentToTree(*root));
        // Whatever the hint, zero, smaller than the result, or twice its size, the bytes must be
        // the same as those of the tree.
        for (size_t hint : {size_t(0), size_t(7), fromTree.size() * 2})
            EXPECT_TRUE(ComponentToBinary(*root, hint) == fromTree) << "hint " << hint;
    }
    // Rewound before converting, for the same reason as in the round-trip test.
    TMemoryStream stream;
    WriteComponentBinary(stream, doc.root);
    stream.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(stream, text);
    EXPECT_EQ(std::string(text.Bytes().begin(), text.Bytes().end()), kSampleText);
}

// The text form too is written straight from the objects, for pages of
// many controls; it must be exactly the text of the tree.
TEST(ComponentStreams, TextWrittenStraightIsTheTextOfTheTree) {
    SampleDocument doc;
    TSampleRoot bare;
    // Long texts split over lines, pictures split into runs, lists of
    // lines and empty ones, inside an item of a collection too.
    auto* box3 = doc.root.CreateComponent<TSampleBlock>();
    box3->SetName("box3");
    box3->SetCaption(std::string(150, 'a') + "\xE2\x82\xAC'\r\n" + std::string(70, 'z'));
    box3->SetData(TBytes(70, 0xC3));
    box3->Points()->Add();
    box3->Points()->Add();
    box3->Points()->ItemAs<TSamplePoint>(1)->SetX(-3);
    for (TComponent* root :
         {static_cast<TComponent*>(&doc.root), static_cast<TComponent*>(&bare)}) {
        SCOPED_TRACE(root == &bare ? "no children" : "every kind");
        // The text written straight from the objects and the text printed from the tree must be
        // equal, for a root with no children as well.
        EXPECT_EQ(ComponentToText(*root), TreeToText(ComponentToTree(*root)));
    }
    TMemoryStream stream;
    WriteComponentText(stream, doc.root);
    // The stream writer must produce the same bytes as the tree printer; this covers box3 too.
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()),
              TreeToText(ComponentToTree(doc.root)));
}

TEST(ComponentStreams, ReaderIgnoresCaseOfKeywordsAndNames) {
    RegisterSamples();
    TSampleRoot root;
    // Keywords, property names, dotted paths, enum and set names, class names and the closing end
    // are written here in mixed case.
    const std::string text = "OBJECT tsampleroot\r\n"
                             "  LEFT = 12\r\n"
                             "  frame.WIDTH = 3\r\n"
                             "  SHAPE = SHELLIPSE\r\n"
                             "  Options = [SOEDIT]\r\n"
                             "  POINTS = <\r\n"
                             "    ITEM\r\n"
                             "      x = 1\r\n"
                             "    END>\r\n"
                             "  collapsed = TRUE\r\n"
                             "  Object b: TSAMPLEBLOCK\r\n"
                             "    OFFSETX = 9\r\n"
                             "  End\r\n"
                             "eNd\r\n";
    // Compared with the empty string, which ReadText returns on success.
    ASSERT_EQ(ReadText(text, root), "");
    EXPECT_EQ(root.Left(), 12);
    EXPECT_EQ(root.Frame()->Width(), 3);
    EXPECT_EQ(root.Shape(), shEllipse);
    EXPECT_TRUE(root.Options().Contains(soEdit));
    EXPECT_EQ(root.Points()->ItemAs<TSamplePoint>(0)->X(), 1);
    EXPECT_TRUE(root.Collapsed);
    ASSERT_EQ(root.ComponentCount(), 1);
    // The created child reports the registered spelling, even though the text spelled it
    // TSAMPLEBLOCK.
    EXPECT_EQ(root.Components(0)->ClassName(), std::string("TSampleBlock"));
    // The static_cast relies on the class name checked on the line before.
    EXPECT_EQ(static_cast<TSampleBlock*>(root.Components(0))->Offset(), 9);
}

TEST(ComponentStreams, StringsAreWindows1252WithCodesForTheRest) {
    struct Case {
        const char* utf8;
        const char* written;
    };
    const Case cases[] = {
        {"", "''"},           {"abc", "'abc'"}, {"é€", "'\xE9\x80'"}, {"Ж", "#1046"},
        {"a\tb", "'a'#9'b'"}, {"'", "#39"},     {"x😀", "'x'#128512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // The tree is built by hand with one Caption property, so only string escaping is being
        // tested.
        TStreamObject tree{"", "TSampleRoot", {{"Caption", {}}}, {}};
        tree.Props[0].Value.Kind = TStreamValue::String;
        tree.Props[0].Value.Text = c.utf8;
        const std::string text = TreeToText(tree);
        EXPECT_EQ(text,
                  std::string("object TSampleRoot\r\n  Caption = ") + c.written + "\r\nend\r\n");
        // Reading the written text back must give the same UTF-8 bytes.
        EXPECT_EQ(TextToTree(text).Props[0].Value.Text, c.utf8);
    }
    // Codes below 256 stand for the Windows-1252 byte; the quote may be doubled.
    const TStreamObject read = TextToTree("object T\r\n  A = #233#128'''x'#8364\r\nend\r\n");
    EXPECT_EQ(read.Props[0].Value.Text, "é€'x€");
}

TEST(ComponentStreams, LongStringsAndBinaryDataAreSplit) {
    struct Case {
        TStreamValue value;
        std::string written;
    };
    // Builds a string value; bin builds n bytes counting up from 0, which hex then spells out with
    // two digits per byte.
    auto str = [](std::string s) {
        TStreamValue v;
        v.Kind = TStreamValue::String;
        v.Text = std::move(s);
        return v;
    };
    auto bin = [](size_t n) {
        TStreamValue v;
        v.Kind = TStreamValue::Binary;
        for (size_t i = 0; i < n; ++i)
            v.Bytes.push_back(uint8_t(i));
        return v;
    };
    auto hex = [](size_t from, size_t to) {
        std::string s;
        for (size_t i = from; i < to; ++i)
            s += Format("%02X", unsigned(i));
        return s;
    };
    const std::string a64(64, 'a'), b6(6, 'b');
    // A piece holds at most 64 characters. At 65 the value moves to the next line, indented four
    // spaces, and pieces are joined by " +". 64 + 64 + 6 gives three pieces. Up to 31 bytes stay
    // on one line inside the braces; 32 or more start on a new line, 32 bytes (64 hex digits) per
    // line, so 70 bytes make 32, 32 and 6.
    const Case cases[] = {
        {str(a64), "'" + a64 + "'"},
        {str(a64 + "b"), "\r\n    '" + a64 + "' +\r\n    'b'"},
        {str(a64 + a64 + b6), "\r\n    '" + a64 + "' +\r\n    '" + a64 + "' +\r\n    '" + b6 + "'"},
        // A code counts as one character of its piece.
        {str(std::string(63, 'a') + "\n" + "z"),
         "\r\n    '" + std::string(63, 'a') + "'#10 +\r\n    'z'"},
        {bin(0), "{}"},
        {bin(31), "{" + hex(0, 31) + "}"},
        {bin(32), "{\r\n    " + hex(0, 32) + "}"},
        {bin(70),
         "{\r\n    " + hex(0, 32) + "\r\n    " + hex(32, 64) + "\r\n    " + hex(64, 70) + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TStreamObject tree{"", "T", {{"V", c.value}}, {}};
        const std::string text = TreeToText(tree);
        EXPECT_EQ(text, "object T\r\n  V = " + c.written + "\r\nend\r\n");
        // Both fields are compared, so a value read back with the wrong kind fails as well.
        const TStreamValue back = TextToTree(text).Props[0].Value;
        EXPECT_EQ(back.Text, c.value.Text);
        EXPECT_EQ(back.Bytes, c.value.Bytes);
    }
}

TEST(ComponentStreams, TextWrittenToAStreamIsTheSameTextAfterWhatItHeld) {
    // A picture large enough to go out in several pieces, and an odd length.
    TStreamValue picture;
    picture.Kind = TStreamValue::Binary;
    // 300001 bytes, an odd count, with values that vary from one byte to the next, so the output
    // takes several pieces and a misplaced piece would change the result.
    for (size_t i = 0; i < 300001; ++i)
        picture.Bytes.push_back(uint8_t(i * 7 + i / 256));
    TStreamObject child{"Panel", "TPanel", {{"Picture.Data", picture}}, {}};
    // The child sits under the root, so the picture is written at nested indentation.
    const TStreamObject tree{"", "T", {{"Tag", {}}}, {child}};
    const std::string text = TreeToText(tree);
    TMemoryStream stream;
    // Bytes written before the tree must stay untouched; WriteTreeText adds after them and must
    // not rewrite or rewind.
    stream.WriteBuffer("head", 4);
    WriteTreeText(stream, tree);
    EXPECT_TRUE(std::string(stream.Bytes().begin(), stream.Bytes().end()) == "head" + text);
    EXPECT_EQ(TextToTree(text).Children[0].Props[0].Value.Bytes, picture.Bytes);
}

TEST(ComponentStreams, ListsAndFloatsAsWritten) {
    TStreamValue list;
    list.Kind = TStreamValue::List;
    for (const char* s : {"un", "deux"}) {
        TStreamValue item;
        item.Kind = TStreamValue::String;
        item.Text = s;
        list.Items.push_back(item);
    }
    TStreamObject tree{"", "T", {{"Strings", list}}, {}};
    const std::string text = TreeToText(tree);
    // A list opens with "(", puts each item on its own line indented one level more than the
    // property, and closes with ")" right after the last item.
    EXPECT_EQ(text, "object T\r\n  Strings = (\r\n    'un'\r\n    'deux')\r\nend\r\n");
    EXPECT_EQ(TextToTree(text).Props[0].Value.Items.size(), 2u);

    // Fifteen significant digits, the nearest such number being what reads
    // back; 16 or 17 only for the doubles whose 15 digits round past the
    // largest one, which the reader refuses.
    const double largest = std::numeric_limits<double>::max();
    // Two steps below the largest double: its 15-digit form rounds past the largest and is
    // refused, so 16 digits are needed.
    const double belowLargest = std::nextafter(std::nextafter(largest, 0.0), 0.0);
    struct FloatCase {
        double value;
        const char* written;
        double read; // what the written text reads back as
        // What that is written as, when not the same text: a double just
        // below the largest needs 16 digits, the number they read back as
        // only 15.
        const char* again = nullptr;
    };
    // Worked cases: 96/5/2.54 gives the same text as 7.55905511811024; -0.0 is written "0"; 1e20
    // becomes "1E20", with a capital E and no plus sign; 0.1 + 0.2 rounds to "0.3"; a float 0.24
    // widens to 0.239999994635582; the largest double needs 17 digits; min is written with its
    // trailing zero dropped, 2.2250738585072E-308.
    const FloatCase floats[] = {
        {7.55905511811024, "7.55905511811024", 7.55905511811024},
        {96.0 / 5 / 2.54, "7.55905511811024", 7.55905511811024},
        {30, "30", 30},
        {-0.25, "-0.25", -0.25},
        {1.0 / 3, "0.333333333333333", 0.333333333333333},
        {-0.0, "0", 0},
        {1e20, "1E20", 1e20},
        {1.5e-7, "1.5E-7", 1.5e-7},
        {double(0.24f), "0.239999994635582", 0.239999994635582},
        {0.1 + 0.2, "0.3", 0.3},
        {largest, "1.7976931348623157E308", largest},
        {-largest, "-1.7976931348623157E308", -largest},
        {belowLargest, "1.797693134862315E308", 1.797693134862315E308, "1.79769313486231E308"},
        {1.79769313486231E308, "1.79769313486231E308", 1.79769313486231E308},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324",
         std::numeric_limits<double>::denorm_min()},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308", 2.2250738585072E-308},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(StreamFloatText(c.value), c.written);
        TStreamObject t{"", "T", {{"F", {}}}, {}};
        t.Props[0].Value.Kind = TStreamValue::Float;
        t.Props[0].Value.Real = c.value;
        const std::string text = TreeToText(t);
        TStreamObject back;
        ASSERT_NO_THROW(back = TextToTree(text));
        const TStreamValue& v = back.Props[0].Value;
        // Texts such as "30" or "0" may read back as an integer, so the value is taken from Int
        // when the kind is not Float.
        const double read = v.Kind == TStreamValue::Float ? v.Real : double(v.Int);
        EXPECT_EQ(read, c.read);
        // Writing the value read back gives the same text, except for belowLargest: it reads back
        // as 1.797693134862315E308, and that number writes with 15 digits.
        const std::string again = TreeToText(back);
        EXPECT_EQ(again,
                  c.again ? "object T\r\n  F = " + std::string(c.again) + "\r\nend\r\n" : text);
        // From then on the text stays.
        EXPECT_EQ(TreeToText(TextToTree(again)), again);
    }
}

TEST(ComponentStreams, MalformedTextRaisesWithLineAndChangesNothing) {
    RegisterSamples();
    struct Case {
        std::string text;
        std::string message;
    };
    // The message counts lines from 1, and an error at the end of the input is reported on the
    // line after the last CR LF. #1114112 is one past the largest Unicode code point. 300 nested
    // brackets go beyond the reader's nesting limit. A second end is reported as end-of-file
    // expected.
    const Case cases[] = {
        {"", "'object' attendu à la ligne 1"},
        {"TPF0\x01\x02", "'object' attendu à la ligne 1"},
        {"object TSampleRoot\r\n  Left 3\r\nend\r\n", "'=' attendu à la ligne 2"},
        {"object TSampleRoot\r\n  Left = \r\n",
         "Valeur de propriété incorrecte : Left à la ligne 3"},
        {"object TSampleRoot\r\n  Caption = 'abc\r\nend\r\n", "Chaîne non terminée à la ligne 2"},
        {"object TSampleRoot\r\n  Caption = 'a' +\r\n  3\r\nend\r\n",
         "Chaîne attendue à la ligne 3"},
        {"object TSampleRoot\r\n  Data = {0A1}\r\nend\r\n",
         "Valeur binaire incorrecte à la ligne 2"},
        {"object TSampleRoot\r\n  Data = {0G}\r\nend\r\n",
         "Valeur binaire incorrecte à la ligne 2"},
        {"object TSampleRoot\r\n  Left = -x\r\nend\r\n", "Nombre attendu à la ligne 2"},
        {"object TSampleRoot\r\n  Left = 99999999999999999999x\r\nend\r\n",
         "Nombre attendu à la ligne 2"},
        {"object TSampleRoot\r\n  Options = [a b]\r\nend\r\n", "',' attendu à la ligne 2"},
        {"object TSampleRoot\r\n  = 1\r\nend\r\n", "Identificateur attendu à la ligne 2"},
        {"object TSampleRoot\r\n  Points = <\r\n  X = 1>\r\nend\r\n",
         "'item' attendu à la ligne 3"},
        {"object TSampleRoot\r\n  Caption = #1114112\r\nend\r\n",
         "Valeur de caractère incorrecte à la ligne 2"},
        {"object TSampleRoot\r\n  object A: TSampleControl\r\n  end\r\n",
         "'object' attendu à la ligne 4"},
        {"object TSampleRoot\r\nend\r\nend\r\n", "Fin de fichier attendue à la ligne 3"},
        {std::string(300, '(') + "", "'object' attendu à la ligne 1"},
        {"object T\r\n  V = " + std::string(300, '(') + "\r\nend\r\n",
         "Imbrication trop profonde à la ligne 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh document for each case, checked again afterwards, so a failed read must leave
        // the root's whole text unchanged.
        SampleDocument doc;
        try {
            TreeToComponent(TextToTree(c.text), doc.root);
            ADD_FAILURE() << "accepted";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(Text(doc.root), kSampleText);
    }
}

TEST(ComponentStreams, ObjectErrorsKeepWhatWasReadAndFreeTheFailingChild) {
    RegisterSamples();
    // The head sets Left and reads the child Good; each tail then fails while reading a second
    // child.
    const std::string head = "object TSampleRoot\r\n  Left = 7\r\n"
                             "  object Good: TSampleControl\r\n  end\r\n";
    struct Case {
        std::string tail;
        std::string message;
    };
    // Class-not-found and duplicate-name errors carry no line. Property errors name the line of
    // the failing property within the whole text, which is the sixth or seventh line. 256 is
    // refused for Level, and Collapsed fails after Anchor = Good has already been read.
    const Case cases[] = {
        {"  object Bad: TNope\r\n  end\r\n", "Classe TNope non trouvée"},
        {"  object Good: TSampleControl\r\n  end\r\n", "Un composant nommé Good existe déjà"},
        {"  object Bad: TSampleControl\r\n    Nope = 1\r\n  end\r\n",
         "La propriété Nope n'existe pas à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Frame.Nope = 1\r\n  end\r\n",
         "La propriété Frame.Nope n'existe pas à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Left = 'x'\r\n  end\r\n",
         "Valeur de propriété incorrecte : Left à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Visible = 1\r\n  end\r\n",
         "Valeur de propriété incorrecte : Visible à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Shape = shStar\r\n  end\r\n",
         "Valeur de propriété incorrecte : Shape à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Level = 256\r\n  end\r\n",
         "Valeur de propriété incorrecte : Level à la ligne 6"},
        {"  object Bad: TSampleControl\r\n    Anchor = Good\r\n    Collapsed = 3\r\n  end\r\n",
         "Valeur de propriété incorrecte : Collapsed à la ligne 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TSampleRoot root;
        EXPECT_EQ(ReadText(head + c.tail + "end\r\n", root), c.message);
        // What was read before the error stays: Left, and Good as the only child, so the failing
        // child is not left among the components.
        EXPECT_EQ(root.Left(), 7);
        ASSERT_EQ(root.ComponentCount(), 1);
        EXPECT_EQ(root.Components(0)->Name(), "Good");
        // Loaded never ran: the stream did not finish.
        EXPECT_EQ(root.loadedCount, 0);
        // Good keeps csLoading, because the state is cleared only when a read finishes.
        EXPECT_TRUE(root.Components(0)->ComponentState().Contains(csLoading));
    }
}

// A root whose loading frees the child named in freeOnLoad, and children
// that note in the root that they were loaded, freeing the one they name.
class TFreeingRoot : public TComponent {
    PLATFORM_CLASS(TFreeingRoot)
    void Loaded() override;
    // Name of the child to free once this root's own Loaded has run.
    std::string freeOnLoad;
    // Names of the children whose Loaded ran, in the order it ran.
    std::vector<std::string> loaded;
};

class TFreeingChild : public TComponent {
    PLATFORM_CLASS(TFreeingChild)
    void Loaded() override;
    const std::string& FreeOnLoad() const { return freeOnLoad_; }
    void SetFreeOnLoad(const std::string& v) { freeOnLoad_ = v; }
    // Told its buddy, it frees the child named by FreeOnBuddy, as a handler
    // told of a reference may.
    TFreeingChild* Buddy() const { return buddy_; }
    // Setting a non-null buddy frees the child named by FreeOnBuddy, provided this child has an
    // owner and that name is not empty.
    void SetBuddy(TFreeingChild* v);
    const std::string& FreeOnBuddy() const { return freeOnBuddy_; }
    void SetFreeOnBuddy(const std::string& v) { freeOnBuddy_ = v; }

private:
    std::string freeOnLoad_, freeOnBuddy_;
    TFreeingChild* buddy_ = nullptr;
};

// Does nothing when no child has that name; otherwise the owner returned by RemoveComponent is
// reset, which destroys the child at once.
void freeChild(TComponent& root, const std::string& name) {
    if (TComponent* c = root.FindComponent(name)) root.RemoveComponent(c).reset();
}

// The base runs first; freeing a sibling here tests whether a staged read still calls Loaded on,
// or sets anything in, a child destroyed meanwhile.
void TFreeingRoot::Loaded() {
    TComponent::Loaded();
    freeChild(*this, freeOnLoad);
}

void TFreeingChild::SetBuddy(TFreeingChild* v) {
    buddy_ = v;
    if (v && Owner() && !freeOnBuddy_.empty()) freeChild(*Owner(), freeOnBuddy_);
}

// The static_cast assumes the owner is a TFreeingRoot, which holds for every read in these tests.
void TFreeingChild::Loaded() {
    TComponent::Loaded();
    auto* root = static_cast<TFreeingRoot*>(Owner());
    root->loaded.push_back(Name());
    freeChild(*root, freeOnLoad_);
}

const TClass& TFreeingRoot::StaticClass() {
    static const TClass c =
        DescribeClass<TFreeingRoot>("TFreeingRoot", &TComponent::StaticClass(), [](auto&) {});
    return c;
}

// Buddy is a component reference, given by name in the text and resolved when the read commits.
const TClass& TFreeingChild::StaticClass() {
    using T = TFreeingChild;
    static const TClass c =
        DescribeClass<T>("TFreeingChild", &TComponent::StaticClass(), [](auto& p) {
            p.String("FreeOnLoad", &T::FreeOnLoad, &T::SetFreeOnLoad);
            p.String("FreeOnBuddy", &T::FreeOnBuddy, &T::SetFreeOnBuddy);
            p.Component("Buddy", &T::Buddy, &T::SetBuddy);
        });
    return c;
}

TEST(ComponentStreams, AStagedReadTellsNoFreedChildThatItIsLoaded) {
    RegisterClass(TFreeingChild::StaticClass());
    TFreeingRoot root;
    // The root frees B as it is loaded, A frees D (read after it).
    root.freeOnLoad = "B";
    const TStreamObject tree = TextToTree("object TFreeingRoot\r\n"
                                          "  object A: TFreeingChild\r\n"
                                          "    FreeOnLoad = 'D'\r\n"
                                          "  end\r\n"
                                          "  object B: TFreeingChild\r\n  end\r\n"
                                          "  object C: TFreeingChild\r\n  end\r\n"
                                          "  object D: TFreeingChild\r\n  end\r\n"
                                          "  object E: TFreeingChild\r\n  end\r\n"
                                          "end\r\n");
    // Build and then Commit, in that order; Loaded calls and freeing happen during Commit.
    TStagedTreeRead read(tree, root);
    read.Build({});
    read.Commit();
    // The root's Loaded frees B, and A's Loaded frees D before D's turn, so only A, C and E are
    // told, and those three remain.
    EXPECT_EQ(root.loaded, (std::vector<std::string>{"A", "C", "E"}));
    EXPECT_EQ(root.ComponentCount(), 3);
}

// A reference set as a staged read commits frees a child read after it:
// nothing is set in the freed child, which is not told it is loaded, and the
// references of the others are all set.
TEST(ComponentStreams, AStagedReadSetsNoReferenceInAChildFreedMeanwhile) {
    RegisterClass(TFreeingChild::StaticClass());
    TFreeingRoot root;
    // When A's Buddy is set to C, A frees B, so B's Buddy = A must not be set, and C must still
    // get its Buddy.
    const TStreamObject tree = TextToTree("object TFreeingRoot\r\n"
                                          "  object A: TFreeingChild\r\n"
                                          "    FreeOnBuddy = 'B'\r\n"
                                          "    Buddy = C\r\n"
                                          "  end\r\n"
                                          "  object B: TFreeingChild\r\n"
                                          "    Buddy = A\r\n"
                                          "  end\r\n"
                                          "  object C: TFreeingChild\r\n"
                                          "    Buddy = A\r\n"
                                          "  end\r\n"
                                          "end\r\n");
    TStagedTreeRead read(tree, root);
    read.Build({});
    read.Commit();
    EXPECT_EQ(root.loaded, (std::vector<std::string>{"A", "C"}));
    auto* a = static_cast<TFreeingChild*>(root.FindComponent("A"));
    auto* c = static_cast<TFreeingChild*>(root.FindComponent("C"));
    ASSERT_TRUE(a && c);
    // B is gone, and A and C each point to the other.
    EXPECT_EQ(root.FindComponent("B"), nullptr);
    EXPECT_EQ(a->Buddy(), c);
    EXPECT_EQ(c->Buddy(), a);
}

TEST(ComponentStreams, BinaryReaderRejectsAnythingElse) {
    SampleDocument doc;
    const TBytes good = TreeToBinary(ComponentToTree(doc.root));
    // Rejected inputs: empty, the start of the text form, the bare four-byte signature, the valid
    // bytes cut at 5, 20 and 100, the valid bytes plus one trailing zero, and the valid bytes with
    // 0xFF written over bytes 4 to 7.
    std::vector<TBytes> bad = {{}, TBytes(kSampleText, kSampleText + 40), {'T', 'P', 'F', '0'}};
    for (size_t cut : {5, 20, 100})
        bad.emplace_back(good.begin(), good.begin() + long(cut));
    TBytes trailing = good;
    trailing.push_back(0);
    bad.push_back(trailing);
    TBytes hugeCount = good;
    hugeCount[4] = hugeCount[5] = hugeCount[6] = hugeCount[7] = 0xFF;
    bad.push_back(hugeCount);
    for (const TBytes& b : bad) {
        TSampleRoot root;
        try {
            TreeToComponent(BinaryToTree(b), root);
            ADD_FAILURE() << "accepted " << b.size() << " bytes";
        } catch (const EReadError& e) {
            // Every bad input raises EReadError with the same message.
            EXPECT_EQ(e.Message, "Format de flux incorrect");
        }
        // The root must have no child afterwards, so a rejected input must not leave a partly
        // built component in it.
        EXPECT_EQ(root.ComponentCount(), 0);
    }
}
