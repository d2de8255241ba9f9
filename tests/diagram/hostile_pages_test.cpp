// Hostile pages: every value the reader takes leaves room for the sums and
// products the canvas makes with it later. A page holding a value at its
// limit loads, paints at the smallest and the largest zoom and saves; one
// past the limit opens as the page with the value at the limit, nothing else
// changed; a value its property cannot hold at all is refused with the
// property and its line named, and the open page stays as it was. Run under
// the sanitizers, these pages must give no finding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiagramFixtures.h"
#include "TestSupport.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Document(const std::string& name) {
    return ReadAll(fs::path(GRIMASKA_SOURCE_DIR) / "tests" / "documents" / (name + ".dgr"));
}

// One property line of a sample page: the first line reading `line` after
// the header of `object` (the whole text when empty). With `insert`, a line
// `line` stands for is added after it instead of replacing it.
struct TLimitCase {
    const char* document;
    const char* object;
    const char* line;
    const char* property;
    int64_t lo, hi;
    const char* inserted = nullptr; // "  Name = " put after line, when set
};

// The page with the property set to value, and the line it stands on.
std::pair<std::string, int> WithValue(const TLimitCase& c, const std::string& value) {
    std::string text = Document(c.document);
    size_t from = 0;
    if (*c.object) from = text.find(std::string("object ") + c.object + ":");
    EXPECT_NE(from, std::string::npos) << c.object;
    const size_t at = text.find(std::string("\r\n") + c.line + "\r\n", from);
    EXPECT_NE(at, std::string::npos) << c.line;
    if (at == std::string::npos) return {text, 0};
    const size_t start = at + 2, end = start + std::strlen(c.line);
    int line = int(std::count(text.begin(), text.begin() + long(start), '\n')) + 1;
    if (c.inserted) {
        text.insert(end, std::string("\r\n") + c.inserted + value);
        ++line;
    } else {
        const size_t eq = text.find(" = ", start);
        text.replace(eq + 3, end - eq - 3, value);
    }
    return {text, line};
}

constexpr int64_t M = MaxStoredMagnitude;

const TLimitCase kCases[] = {
    // Canvas settings.
    {"pagefolio_two_panels", "", "  NettoExportOffset = 3", "NettoExportOffset", -M, M},
    {"pagefolio_two_panels", "", "  SnapGrid.SizeX = 7.55905511811024", "SnapGrid.SizeX", 0, M},
    {"pagefolio_two_panels", "", "  LeftRuler.Divisions = 5", "LeftRuler.Divisions", 1, 100},
    {"pagefolio_two_panels", "", "  LeftRuler.Font.Height = -9", "LeftRuler.Font.Height", -M, M},
    {"pagefolio_two_panels", "", "  LeftRuler.MinorTickLength = 4", "LeftRuler.MinorTickLength", 0,
     1000},
    {"pagefolio_two_panels", "", "  TopRuler.MajorTickLength = 6", "TopRuler.MajorTickLength", 0,
     1000},
    {"pagefolio_two_panels", "", "  LeftRuler.Size = 16", "LeftRuler.Size", 0, 1000},
    {"pagefolio_two_panels", "", "  Zoom = 100", "Zoom", 1, 1000},
    {"pagefolio_two_panels", "", "  BorderColor = clGray", "VertScrollBar.Position", 0, 64 * M,
     "  VertScrollBar.Position = "},
    {"pagefolio_two_panels", "", "  BorderColor = clGray", "HorzScrollBar.Increment", 1, 32767,
     "  HorzScrollBar.Increment = "},
    {"pagefolio_two_panels", "", "  BorderColor = clGray", "HorzScrollBar.Size", 0, 1000,
     "  HorzScrollBar.Size = "},
    // Block geometry, picture pan and zoom, pen, shadow.
    {"pagefolio_two_panels", "DiagramBlock1", "    Left = 20", "Left", -M, M},
    {"pagefolio_two_panels", "DiagramBlock2", "    Top = 20", "Top", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    Width = 380", "Width", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    Height = 260", "Height", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    OffsetX = 0", "OffsetX", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    scale = 100", "scale", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    Pen.Width = 3", "Pen.Width", 0, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    MinWidth = 40", "MinWidth", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    Shadow.HOffset = 2", "Shadow.HOffset", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "    Shadow.VOffset = 2", "Shadow.VOffset", -M, M},
    {"bubble_clipart_text", "", "    Font.Height = -15", "Font.Height", -M, M},
    // Text cells, link points, line handles and arrows, polygon points.
    {"pagefolio_two_panels", "DiagramBlock1", "        Left = 0", "TextCells.Left", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "        Width = 100", "TextCells.Width", -M, M},
    {"pagefolio_two_panels", "DiagramBlock1", "        CellFrame.AutoFrameMargin = 0",
     "TextCells.CellFrame.AutoFrameMargin", -M, M},
    {"anchored_lines", "DiagramLine1", "        Top = 102", "TextCells.Top", -M, M},
    {"anchored_lines", "DiagramBlock1", "        OrX = 100", "LinkPoints.OrX", -M, M},
    {"anchored_lines", "DiagramLine1", "    TargetArrow.Width = 10", "TargetArrow.Width", -M, M},
    {"poly_line", "DiagramPolyLine1", "        OrX = 40", "Handles.OrX", -M, M},
    {"poly_line", "DiagramPolyLine1", "        OrY = 40", "Handles.OrY", -M, M},
    {"polygons", "PolygonBlock2", "        X = 320", "Polygon.X", -M, M},
    {"polygons", "PolygonBlock2", "        Y = 230", "Polygon.Y", -M, M},
};

// Everything the window does with a page: scroll range, painting with the
// rulers and the selection's handles at the smallest and largest zoom, a hit
// test, saving.
void Exercise(TTestForm& f) {
    TDiagram& d = *f.diagram;
    d.LeftRuler()->SetVisible(true);
    d.TopRuler()->SetVisible(true);
    d.SelectAll();
    TBitmap bmp(320, 240);
    for (int zoom : {1000, 1, 100}) {
        d.SetZoom(zoom);
        d.UpdateScrollRange();
        d.PaintTo(*bmp.Canvas(), ptScreen);
        d.FindDControlAt(Point(50, 50));
    }
    SaveText(d);
}

} // namespace

TEST(HostilePages, ValuesAtEachLimitLoadPaintAndSave) {
    for (const TLimitCase& c : kCases) {
        for (int64_t value : {c.lo, c.hi}) {
            SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(value));
            TTestForm f;
            const auto [text, line] = WithValue(c, std::to_string(value));
            ASSERT_NO_THROW(LoadText(*f.diagram, text));
            Exercise(f);
        }
    }
}

TEST(HostilePages, ValuesPastEachLimitOpenAtTheLimit) {
    for (const TLimitCase& c : kCases) {
        const auto [atLo, lineLo] = WithValue(c, std::to_string(c.lo));
        const auto [atHi, lineHi] = WithValue(c, std::to_string(c.hi));
        TTestForm lo, hi;
        LoadText(*lo.diagram, atLo);
        LoadText(*hi.diagram, atHi);
        const std::string savedLo = SaveText(*lo.diagram), savedHi = SaveText(*hi.diagram);
        // Just past the limit, and far past it while the field still holds
        // the value (a 16-bit scroll step holds nothing past its limit).
        const bool sixteenBits = c.hi == 32767;
        std::vector<std::pair<int64_t, const std::string*>> past = {{c.lo - 1, &savedLo}};
        if (!sixteenBits) {
            past.push_back({c.lo - 1000000, &savedLo});
            past.push_back({c.hi + 1, &savedHi});
            past.push_back({c.hi + 1000000, &savedHi});
        }
        for (auto [value, expected] : past) {
            SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(value));
            TTestForm f;
            const auto [text, line] = WithValue(c, std::to_string(value));
            ASSERT_NO_THROW(LoadText(*f.diagram, text));
            EXPECT_EQ(SaveText(*f.diagram), *expected);
        }
    }
}

// Values the code gives a page past its properties' limits are saved at
// them, as the reader would bring them there: the page is saved as the one
// holding the limits, and opens as saved.
TEST(HostilePages, ValuesSetPastTheLimitsAreSavedAtThem) {
    struct TSet {
        int32_t offsetX, offsetY;
        double sizeX;
    };
    auto saved = [](const TSet& v) {
        TTestForm f;
        auto* b = static_cast<TDiagramBlock*>(
            f.diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(10, 10, 50, 50);
        b->SetDiagram(f.diagram);
        b->SetOffsetX(v.offsetX);
        b->SetOffsetY(v.offsetY);
        f.diagram->SnapGrid()->SetSizeX(v.sizeX);
        return SaveText(*f.diagram);
    };
    const std::string past = saved({int32_t(M) + 100, -int32_t(M) - 7, 1e9});
    const std::string atLimits = saved({int32_t(M), -int32_t(M), double(M)});
    EXPECT_EQ(past, atLimits);
    EXPECT_NE(past.find("    OffsetX = 65536\r\n"), std::string::npos);
    TTestForm again;
    ASSERT_NO_THROW(LoadText(*again.diagram, past));
    EXPECT_EQ(SaveText(*again.diagram), past);
}

// A value its property's type cannot hold is still refused, and the open
// page stays as it was.
TEST(HostilePages, ValuesPastTheTypeAreRefusedByName) {
    const TLimitCase& left = kCases[11];
    const TLimitCase& increment = kCases[9];
    ASSERT_STREQ(left.property, "Left");
    ASSERT_STREQ(increment.property, "HorzScrollBar.Increment");
    const std::pair<const TLimitCase*, int64_t> cases[] = {
        {&left, int64_t(INT32_MAX) + 1}, {&left, int64_t(INT32_MIN) - 1}, {&increment, 32768}};
    for (auto [c, value] : cases) {
        SCOPED_TRACE(std::string(c->property) + " = " + std::to_string(value));
        TTestForm f;
        f.block(Rect(1, 2, 30, 40))->SetName("Kept");
        f.diagram->SetZoom(200);
        const std::string before = SaveText(*f.diagram);
        const auto [text, line] = WithValue(*c, std::to_string(value));
        EXPECT_EQ(MessageOf([&] { LoadText(*f.diagram, text); }),
                  Format("Valeur de propriété incorrecte : %s à la ligne %d", c->property, line));
        EXPECT_EQ(SaveText(*f.diagram), before);
        EXPECT_EQ(f.diagram->Zoom(), 200);
    }
}

// A 2 KB page that once froze the program: a ruler of the most negative
// size with the largest tick length. It opens with the ruler at its limits.
TEST(HostilePages, TheRulerPageOpensWithTheRulerAtItsLimits) {
    TTestForm f;
    const std::string file = std::string(GRIMASKA_SAMPLE_DIR) + "/hostile/ruler.pgo";
    ASSERT_NO_THROW(f.diagram->LoadFromFile(file));
    EXPECT_EQ(f.diagram->LeftRuler()->MinorTickLength(), 1000);
    // Read as 0, then grown to hold its ticks, as the ruler does.
    EXPECT_GE(f.diagram->LeftRuler()->Size(), 1000);
    Exercise(f);
}

// Values the 32-bit fields cannot hold at all, and the words the reader
// uses when a value is of the wrong kind.
TEST(HostilePages, MessagesNameThePropertyAndTheLine) {
    const std::string good = Document("pagefolio_two_panels");
    struct Case {
        const char* line;
        const char* with;
        std::string message;
    };
    const Case cases[] = {
        {"    Left = 20", "    Left = 2147483648",
         "Valeur de propriété incorrecte : Left à la ligne 75"},
        {"    Left = 20", "    Left = clRed",
         "Valeur de propriété incorrecte : Left à la ligne 75"},
        {"  BorderStyle = bsSingle", "  BorderStyle = bsDouble",
         "Valeur de propriété incorrecte : BorderStyle à la ligne 70"},
        {"        Width = 100", "        Width = 'wide'",
         "Valeur de propriété incorrecte : TextCells.Width à la ligne 98"},
        {"    Collapsed = False", "    Nowhere = 1",
         "La propriété Nowhere n'existe pas à la ligne 148"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        std::string text = good;
        const size_t at = text.find(std::string("\r\n") + c.line + "\r\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 2, std::strlen(c.line), c.with);
        TTestForm f;
        EXPECT_EQ(MessageOf([&] { LoadText(*f.diagram, text); }), c.message);
        EXPECT_EQ(f.diagram->DControlCount(), 0);
    }
}

// Every value at its limit at once, on a polygon whose points span a single
// unit: its text cell and link point, in design units, are multiplied by the
// block's size when mapped.
TEST(HostilePages, ExtremesTogetherOnATinyDesignRectangle) {
    std::string text = Document("polygons");
    size_t at = text.find("object PolygonBlock1:");
    auto set = [&](const std::string& line, const std::string& with) {
        at = text.find("\r\n" + line + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << line;
        text.replace(at + 2, line.size(), with);
    };
    const std::string m = std::to_string(M), minusM = std::to_string(-M);
    set("    Left = 10", "    Left = " + minusM);
    set("    Top = 10", "    Top = " + m);
    set("    Width = 100", "    Width = " + m);
    set("    Height = 80", "    Height = " + minusM);
    set("    LinkPoints = <>", "    LinkPoints = <\r\n      item\r\n        OrX = " + m +
                                   "\r\n        OrY = " + minusM + "\r\n      end>");
    set("        Left = 0", "        Left = " + minusM);
    set("        Top = 0", "        Top = " + m);
    set("        Width = 100", "        Width = " + m);
    set("        Height = 100", "        Height = " + minusM + "\r\n        Text = 'Bonjour'");
    set("        CellFrame.AutoFrame = False", "        CellFrame.AutoFrame = True");
    set("        CellFrame.AutoFrameMargin = 0", "        CellFrame.AutoFrameMargin = " + m);
    set("        X = 110", "        X = 11");
    set("        X = 60", "        X = 10");
    set("        Y = 90", "        Y = 11");
    TTestForm f;
    ASSERT_NO_THROW(LoadText(*f.diagram, text));
    Exercise(f);
}

// A page's zoom and scroll step out of their ranges open at the nearest
// allowed ones, as setting them in code gives.
TEST(HostilePages, ZoomAndScrollStepOpenAtTheNearestAllowed) {
    struct Case {
        const char* line;
        const char* with;
        double factor;
        int zoom;
        int increment;
    };
    const Case cases[] = {
        {"  Zoom = 100", "  Zoom = 0", 0.01, 1, 8},
        {"  Zoom = 100", "  Zoom = -7", 0.01, 1, 8},
        {"  Zoom = 100", "  Zoom = 5000", 10, 1000, 8},
        {"  BorderColor = clGray", "  BorderColor = clGray\r\n  HorzScrollBar.Increment = 0", 1,
         100, 1},
        {"  BorderColor = clGray", "  BorderColor = clGray\r\n  HorzScrollBar.Increment = -40", 1,
         100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        std::string text = Document("pagefolio_two_panels");
        const size_t at = text.find(std::string("\r\n") + c.line + "\r\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 2, std::strlen(c.line), c.with);
        TTestForm f;
        ASSERT_NO_THROW(LoadText(*f.diagram, text));
        EXPECT_EQ(f.diagram->GetZoomFactor(), c.factor);
        EXPECT_EQ(f.diagram->Zoom(), c.zoom);
        EXPECT_EQ(f.diagram->HorzScrollBar()->Increment(), c.increment);
        EXPECT_EQ(f.diagram->LeftRuler()->Zoom(), c.zoom);
    }
    // The setter clamps alike.
    TTestForm f;
    f.diagram->SetZoom(0);
    EXPECT_EQ(f.diagram->GetZoomFactor(), 0.01);
    f.diagram->SetZoom(5000);
    EXPECT_EQ(f.diagram->GetZoomFactor(), 10);
    f.diagram->HorzScrollBar()->SetIncrement(0);
    EXPECT_EQ(f.diagram->HorzScrollBar()->Increment(), 1);
}

// Any number a page holds is written back with fifteen significant digits,
// more where fifteen would read back past the largest double: a third as a
// grid step is written as 0.333333333333333, the largest double as a text
// cell's angle as itself. Either page saves the same once it is opened
// again.
TEST(HostilePages, NumbersAreWrittenSoTheyReadBackTheSame) {
    struct Case {
        const char* line;
        const char* with;
        const char* written;
    };
    const Case cases[] = {
        {"        DControlAngle = True",
         "        DControlAngle = False\r\n        Angle = 1.7976931348623157E308",
         "        Angle = 1.7976931348623157E308\r\n"},
        {"  SnapGrid.SizeX = 7.55905511811024", "  SnapGrid.SizeX = 0.3333333333333333",
         "  SnapGrid.SizeX = 0.333333333333333\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with);
        std::string text = Document("pagefolio_two_panels");
        const size_t at = text.find(std::string("\r\n") + c.line + "\r\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 2, std::strlen(c.line), c.with);
        TTestForm f;
        ASSERT_NO_THROW(LoadText(*f.diagram, text));
        const std::string saved = SaveText(*f.diagram);
        EXPECT_NE(saved.find(c.written), std::string::npos);
        TTestForm again;
        ASSERT_NO_THROW(LoadText(*again.diagram, saved));
        EXPECT_EQ(SaveText(*again.diagram), saved);
    }
}

namespace {

// A page with lines of one control changed: each line found after the
// control's header (and after the line before it), its text replaced, "%s"
// standing for the number under test.
struct TExtremeCase {
    const char* name;
    const char* document;
    const char* object;
    std::vector<std::pair<const char*, const char*>> lines;
    // A line brought to the low edge moves when the page opens (the page is
    // shifted into the range it shows): such a page is not compared with
    // what it opens as again.
    bool movesAtTheLowEdge = false;
};

std::string WithExtreme(const TExtremeCase& c, const std::string& value) {
    std::string text = Document(c.document);
    size_t at = *c.object ? text.find(std::string("object ") + c.object + ":") : 0;
    EXPECT_NE(at, std::string::npos) << c.object;
    for (auto [line, with] : c.lines) {
        at = text.find(std::string("\r\n") + line + "\r\n", at);
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos) return text;
        std::string replaced = with;
        if (const size_t v = replaced.find("%s"); v != std::string::npos)
            replaced.replace(v, 2, value);
        text.replace(at + 2, std::strlen(line), replaced);
        at += 2 + replaced.size();
    }
    return text;
}

} // namespace

// Numbers at the ends of what a double holds, and the smallest ones, in
// every floating-point value a page keeps: the page opens, paints by both
// drawing layers with its grid, its selection and its rulers, is hit-tested
// across its area and exports or refuses with its size; what it saves once
// opened opens again the same. Under the sanitizers nothing computes with a number that
// is not finite.
TEST(HostilePages, ExtremeNumbersOpenPaintExportAndHitTest) {
    const TExtremeCase cases[] = {
        {"block angle",
         "anchored_lines",
         "DiagramBlock1",
         {{"    isLocked = False", "    isLocked = False\r\n    Angle = %s"}}},
        {"clipped, framed cell angle",
         "anchored_lines",
         "DiagramBlock1",
         {{"        DControlAngle = True", "        DControlAngle = False\r\n        Angle = %s"},
          {"        Clip = False", "        Clip = True"},
          {"        CellFrame.AutoFrame = False", "        CellFrame.AutoFrame = True"},
          {"        CellFrame.Visible = False", "        CellFrame.Visible = True"}}},
        {"upright line cell angle",
         "anchored_lines",
         "DiagramLine1",
         {{"        DControlAngle = True", "        DControlAngle = False\r\n        Angle = %s"},
          {"        RotateFont = True", "        RotateFont = False"}}},
        {"group angle", "groups", "GroupBlock2", {{"    Angle = 30", "    Angle = %s"}}},
        {"polygon angle", "polygons", "PolygonBlock2", {{"    Angle = 20", "    Angle = %s"}}},
        {"line handle",
         "poly_line",
         "DiagramPolyLine1",
         {{"        OrX = 40", "        OrX = %s"}, {"        OrY = 40", "        OrY = %s"}},
         true},
        {"link point",
         "anchored_lines",
         "DiagramBlock1",
         {{"        OrX = 100", "        OrX = %s"}}},
        {"grid step",
         "pagefolio_two_panels",
         "",
         {{"  SnapGrid.Active = False", "  SnapGrid.Active = True"},
          {"  SnapGrid.Visible = False", "  SnapGrid.Visible = True"},
          {"  SnapGrid.SizeX = 7.55905511811024", "  SnapGrid.SizeX = %s"},
          {"  SnapGrid.SizeY = 7.55905511811024", "  SnapGrid.SizeY = %s"}}},
    };
    const char* values[] = {"1E300",
                            "-1E300",
                            "1.7976931348623157E308",
                            "-1.7976931348623157E308",
                            "4.9406564584124654E-324",
                            "-4.9406564584124654E-324",
                            "2.2250738585072014E-308",
                            "-0"};
    for (const TExtremeCase& c : cases) {
        for (const char* value : values) {
            SCOPED_TRACE(std::string(c.name) + " = " + value);
            TTestForm f;
            TDiagram& d = *f.diagram;
            ASSERT_NO_THROW(LoadText(d, WithExtreme(c, value)));
            const std::string saved = SaveText(d);
            if (!(c.movesAtTheLowEdge && std::strtod(value, nullptr) < -1)) {
                TTestForm again;
                ASSERT_NO_THROW(LoadText(*again.diagram, saved));
                EXPECT_EQ(SaveText(*again.diagram), saved);
            }
            for (bool gdiPlus : {true, false}) {
                for (int i = 0; i < d.DControlCount(); ++i)
                    d.GetDControl(i)->SetGdiPlusEnabled(gdiPlus);
                Exercise(f);
            }
            for (int x = -100; x <= 600; x += 25)
                for (int y = -100; y <= 600; y += 25)
                    d.FindDControlAt(Point(x, y));
            for (int mode : {0, 1, 2}) {
                TMemoryStream image;
                try {
                    d.ExportAsBMPStream(image, mode);
                } catch (const Exception& e) {
                    const std::string m = e.what();
                    EXPECT_TRUE(m.starts_with("Impossible d'exporter une image de ")) << m;
                    EXPECT_EQ(m.find("-0"), std::string::npos) << m;
                }
            }
        }
    }
}

// A text cell keeps the angle its page gives, past a turn too, and saves it
// as it was read; its text is drawn at the same direction within a turn,
// the sign kept: 450 as 90, -3690 as -90, -1E300 as -0, the largest
// negative double as -128. Drawn by either layer, clipped to its turned
// cell and framed around its text, turned or upright; the cell is the
// block's left half, so that an upright text moves with the angle.
TEST(HostilePages, ACellAnglePastATurnIsKeptAndDrawnWithinOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"450", "90"},
        {"-3690", "-90"},
        {"1E300", "0"},
        {"-1E300", "-0"},
        {"1.7976931348623157E308", "128"},
        {"-1.7976931348623157E308", "-128"},
    };
    const auto page = [](const char* angle, bool rotateFont) {
        const TExtremeCase c{
            "cell angle",
            "anchored_lines",
            "DiagramBlock1",
            {{"        DControlAngle = True",
              "        DControlAngle = False\r\n        Angle = %s"},
             {"        Width = 100", "        Width = 50"},
             {"        Clip = False", "        Clip = True"},
             {"        RotateFont = True",
              rotateFont ? "        RotateFont = True" : "        RotateFont = False"},
             {"        CellFrame.AutoFrame = False", "        CellFrame.AutoFrame = True"},
             {"        CellFrame.Visible = False", "        CellFrame.Visible = True"}}};
        return WithExtreme(c, angle);
    };
    const auto drawn = [](const std::string& text, bool gdiPlus) {
        TTestForm f;
        LoadText(*f.diagram, text);
        for (int i = 0; i < f.diagram->DControlCount(); ++i)
            f.diagram->GetDControl(i)->SetGdiPlusEnabled(gdiPlus);
        TBitmap bmp(240, 200);
        f.diagram->PaintTo(*bmp.Canvas(), ptScreen);
        return bmp.ToRaster();
    };
    for (const bool rotateFont : {true, false}) {
        for (const auto& [angle, within] : cases) {
            SCOPED_TRACE(std::string(angle) + (rotateFont ? " turned" : " upright"));
            const std::string text = page(angle, rotateFont);
            TTestForm f;
            ASSERT_NO_THROW(LoadText(*f.diagram, text));
            EXPECT_EQ(SaveText(*f.diagram), text);
            for (const bool gdiPlus : {true, false}) {
                SCOPED_TRACE(gdiPlus ? "GDI+" : "GDI");
                const TRasterImage pixels = drawn(text, gdiPlus);
                EXPECT_TRUE(pixels == drawn(page(within, rotateFont), gdiPlus));
                if (std::strtod(within, nullptr) != 0)
                    EXPECT_FALSE(pixels == drawn(page("0", rotateFont), gdiPlus));
            }
        }
    }
}
