// Diagram documents: written and read back through the component streams.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "DiagramFixtures.h"
#include "TestSupport.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"

namespace {

// A form holding a named canvas with two blocks, one with its own ID.
struct DocumentForm : TTestForm {
    DocumentForm() {
        RegisterClass(TTestBlock::StaticClass());
        diagram->SetName("Diagram1");
        diagram->SetZoom(50);
        diagram->SetAutoPage(true);
        diagram->SetPaintLinesFirst(true);
        block(Rect(10, 20, 110, 70));
        block(Rect(5, 6, 7, 8))->SetDControlID("Panel");
    }
};

// A file in the test's own temporary folder, gone with the test program.
std::string TempFile(const char* name) {
    static QTemporaryDir dir;
    return (std::filesystem::path(dir.path().toStdString()) / name).string();
}

} // namespace

TEST(DiagramDocument, WritesSettingsThenControlsWithoutTheCanvasName) {
    DocumentForm f;
    const std::string text = SaveText(*f.diagram);
    EXPECT_EQ(f.diagram->Name(), "Diagram1");
    EXPECT_EQ(text.rfind("object TDiagram\r\n", 0), 0u) << text;
    for (const char* line :
         {"\r\n  PaintLinesFirst = True\r\n  NettoExportOffset = 3\r\n",
          "\r\n  AutoPage = True\r\n  Background.Scroll = True\r\n",
          "\r\n  Zoom = 50\r\n  BorderColor = clGray\r\n",
          "\r\n  object TestBlock1: TTestBlock\r\n    Left = 10\r\n    Top = 20\r\n"
          "    Width = 100\r\n    Height = 50\r\n",
          "    Collapsed = False\r\n  end\r\n  object TestBlock2: TTestBlock\r\n",
          "    DControlID = 'Panel'\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // The block whose ID is its class name writes none; the layout of the
    // form is no part of a document.
    EXPECT_EQ(text.find("DControlID = 'TTestBlock'"), std::string::npos);
    EXPECT_EQ(text.find("\r\n  Left ="), std::string::npos);
    EXPECT_TRUE(text.ends_with("  end\r\nend\r\n"));

    // Without controls: the root and its settings alone.
    TTestForm empty;
    const std::string bare = SaveText(*empty.diagram);
    EXPECT_EQ(bare.find("object ", 1), std::string::npos) << bare;
    // Written by anyone else, the canvas hands out no controls.
    EXPECT_EQ(TreeToText(ComponentToTree(*f.diagram)).find("TestBlock"), std::string::npos);
}

TEST(DiagramDocument, FileRoundTripRebuildsTheControlsOnTheForm) {
    DocumentForm f;
    const std::string file = TempFile("round.pgo");
    f.diagram->SaveToFile(file);
    const std::string saved = SaveText(*f.diagram);

    TTestForm g;
    g.diagram->SetName("Canvas");
    g.block(Rect(0, 0, 1, 1))->SetName("Old");
    g.watch();
    g.diagram->LoadFromFile(file);
    EXPECT_EQ(g.diagram->Name(), "Canvas");
    EXPECT_EQ(g.diagram->StreamingCount(), 0);
    EXPECT_EQ(g.diagram->Zoom(), 50);
    EXPECT_TRUE(g.diagram->AutoPage());
    ASSERT_EQ(g.diagram->DControlCount(), 2);
    TDiagramControl* second = g.diagram->GetDControl(1);
    EXPECT_EQ(second->Owner(), &g);
    EXPECT_EQ(second->Name(), "TestBlock2");
    EXPECT_EQ(second->DControlID(), "Panel");
    EXPECT_FALSE(second->ComponentState().Contains(csLoading));
    EXPECT_EQ(g.FindComponent("Old"), nullptr);
    // The old control's removal is reported; reading inserts silently.
    for (const std::string& entry : g.log)
        EXPECT_EQ(entry.find("Insert"), std::string::npos) << entry;
    EXPECT_EQ(std::count(g.log.begin(), g.log.end(), "RemoveDControl Old"), 1);
    g.diagram->SetName("");
    EXPECT_EQ(SaveText(*g.diagram), saved);

    // The binary form round-trips the same canvas.
    TMemoryStream binary;
    f.diagram->SaveToStream(binary, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.Memory()), 4), "TPF0");
    binary.SetPosition(0);
    TTestForm h;
    h.diagram->LoadFromStream(binary, false);
    EXPECT_EQ(SaveText(*h.diagram), saved);
}

TEST(DiagramDocument, BrokenFilesLeaveTheCanvasAsItWas) {
    DocumentForm f;
    const std::string before = SaveText(*f.diagram);
    TMemoryStream binary;
    f.diagram->SaveToStream(binary, false);
    const std::string binaryFile = TempFile("binary.pgo");
    binary.SaveToFile(binaryFile);
    const std::string cutFile = TempFile("cut.pgo");
    const std::string cut = before.substr(0, before.size() / 2);
    WriteFileAtomic(cutFile, cut.data(), cut.size());

    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {binaryFile, "'object' attendu à la ligne 1"},
        {TempFile("missing.pgo"), "Impossible d'ouvrir le fichier " + TempFile("missing.pgo")},
    };
    for (const Case& c : cases) {
        try {
            f.diagram->LoadFromFile(c.file);
            ADD_FAILURE() << c.file;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(SaveText(*f.diagram), before);
        EXPECT_EQ(f.diagram->Name(), "Diagram1");
        EXPECT_EQ(f.diagram->StreamingCount(), 0);
    }
    EXPECT_THROW(f.diagram->LoadFromFile(cutFile), EParserError);
    EXPECT_EQ(SaveText(*f.diagram), before);
}

TEST(DiagramDocument, ANameTheFormHoldsElsewhereLeavesThePageAsItWas) {
    DocumentForm f;
    const std::string file = TempFile("names.pgo");
    f.diagram->SaveToFile(file);
    TTestForm g;
    g.block(Rect(1, 2, 3, 4))->SetName("Kept");
    g.diagram->SetZoom(200);
    const std::string before = SaveText(*g.diagram);
    TDiagram* other = g.CreateComponent<TDiagram>();
    other->SetName("TestBlock2"); // a name the document uses, on another canvas
    EXPECT_EQ(MessageOf([&] { g.diagram->LoadFromFile(file); }),
              "Un composant nommé TestBlock2 existe déjà");
    EXPECT_EQ(SaveText(*g.diagram), before);
    EXPECT_EQ(g.diagram->StreamingCount(), 0);
    EXPECT_FALSE(g.diagram->ComponentState().Contains(csLoading));
    EXPECT_EQ(g.ComponentCount(), 3); // the canvas, Kept and the other canvas

    // The page's own controls give their names up: the open file reopens.
    f.diagram->LoadFromFile(file);
    EXPECT_EQ(f.diagram->DControlCount(), 2);
    EXPECT_EQ(f.diagram->GetDControl(1)->Name(), "TestBlock2");
}

namespace {

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.rfind(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

} // namespace

TEST(DiagramDocument, ADocumentThatCannotBeBuiltLeavesThePageAsItWas) {
    DocumentForm source;
    const std::string good = SaveText(*source.diagram);
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"unknown property", Replaced(good, "    Collapsed = False\r\n", "    Nowhere = 1\r\n"),
         "La propriété Nowhere n'existe pas à la ligne 92"},
        {"unknown class", Replaced(good, ": TTestBlock", ": TNoSuchBlock"),
         "Classe TNoSuchBlock non trouvée"},
        {"nested object",
         Replaced(good, "    Collapsed = False\r\n",
                  "    Collapsed = False\r\n    object Inner: TTestBlock\r\n    end\r\n"),
         "L'objet TestBlock2 ne peut pas contenir d'autres objets"},
        {"edge past 32 bits", Replaced(good, "    Left = 10\r\n", "    Left = 2147483648\r\n"),
         "Valeur de propriété incorrecte : Left à la ligne 72"},
        {"size past 32 bits", Replaced(good, "    Width = 100\r\n", "    Width = -2147483649\r\n"),
         "Valeur de propriété incorrecte : Width à la ligne 74"},
        {"bad setting of the canvas",
         Replaced(good, "  BorderStyle = bsSingle\r\n", "  BorderStyle = bsDouble\r\n"),
         "Valeur de propriété incorrecte : BorderStyle à la ligne 70"},
        {"duplicate name", Replaced(good, "TestBlock2: TTestBlock", "TestBlock1: TTestBlock"),
         "Un composant nommé TestBlock1 existe déjà"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestForm page;
        page.block(Rect(1, 2, 3, 4))->SetName("Kept");
        page.diagram->SetZoom(200);
        page.diagram->SetHandlesStyle(hsVisio);
        const std::string before = SaveText(*page.diagram);
        page.watch();
        TMemoryStream doc;
        doc.WriteBuffer(c.text.data(), int64_t(c.text.size()));
        doc.SetPosition(0);
        EXPECT_EQ(MessageOf([&] { page.diagram->LoadFromStream(doc, true); }), c.message);
        EXPECT_EQ(SaveText(*page.diagram), before);
        EXPECT_EQ(page.ComponentCount(), 2); // the canvas and Kept: nothing left over
        EXPECT_TRUE(page.log.empty()) << page.log.front();
        EXPECT_FALSE(page.diagram->ComponentState().Contains(csLoading));
        EXPECT_EQ(page.diagram->StreamingCount(), 0);
        // The page goes on: a good document loads.
        doc.Clear();
        doc.WriteBuffer(good.data(), int64_t(good.size()));
        doc.SetPosition(0);
        page.diagram->LoadFromStream(doc, true);
        EXPECT_EQ(page.diagram->DControlCount(), 2);
    }
}

// Reading clears the page to 100 % first; the rulers must not keep the zoom
// of the page read before when the next one is at 100 %.
TEST(DiagramDocument, RulersTakeTheZoomOfThePageRead) {
    TTestForm zoomed, plain;
    zoomed.diagram->SetZoom(500);
    const std::string at500 = SaveText(*zoomed.diagram);
    const std::string at100 = SaveText(*plain.diagram);

    TTestForm f;
    for (const std::string* page : {&at500, &at100}) {
        TMemoryStream s;
        s.WriteBuffer(page->data(), int64_t(page->size()));
        s.SetPosition(0);
        f.diagram->LoadFromStream(s, true);
    }
    EXPECT_EQ(f.diagram->Zoom(), 100);
    for (TDiagramRuler* r : {f.diagram->TopRuler(), f.diagram->LeftRuler()}) {
        EXPECT_EQ(r->Zoom(), 100);
        EXPECT_DOUBLE_EQ(r->PixelsPerTick(), plain.diagram->TopRuler()->PixelsPerTick());
    }
}

// A line's text cells lie along its handles once it is read, whatever the
// text gave them: a line without handles keeps its two first ones and lays
// its cell beside them, a side line with its cells after its handles lays
// one per segment (the second, of no length, where it turns down). What
// was read saves, and opens and saves again the same.
TEST(DiagramDocument, ALinesCellsFollowItsHandlesWhenRead) {
    const std::string head = "object TDiagram\r\n";
    struct Case {
        const char* name;
        std::string body;
        TRect firstCell; // Left, Top, Width, Height as read
        int cells;
    };
    const Case cases[] = {
        {"no handles",
         "  object DiagramLine1: TDiagramLine\r\n"
         "    TextCells = <\r\n      item\r\n        Left = 26\r\n        Top = 119\r\n"
         "      end>\r\n  end\r\n",
         Rect(-96, 6, 300, 100), 1},
        {"cells after the handles",
         "  object DiagramLine1: TDiagramLine\r\n"
         "    Handles = <\r\n      item\r\n        OrX = 10\r\n        OrY = 10\r\n      end\r\n"
         "      item\r\n        OrX = 210\r\n        OrY = 10\r\n      end>\r\n"
         "    TextCells = <\r\n      item\r\n        Left = 26\r\n        Top = 119\r\n"
         "        VertAlign = vaCenter\r\n      end\r\n      item\r\n      end>\r\n  end\r\n",
         Rect(-40, -50, 300, 100), 1},
        {"a side line's cells after its handles",
         "  object DiagramSideLine1: TDiagramSideLine\r\n    LineStyle = lsSideLine\r\n"
         "    Handles = <\r\n      item\r\n        OrX = 0\r\n        OrY = 0\r\n      end\r\n"
         "      item\r\n        OrX = 300\r\n        OrY = 0\r\n      end>\r\n"
         "    TextCells = <\r\n      item\r\n        Left = 5\r\n      end\r\n      item\r\n"
         "      end\r\n      item\r\n      end>\r\n  end\r\n",
         Rect(0, -15, 300, 30), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestForm f;
        ASSERT_NO_THROW(LoadText(*f.diagram, head + c.body + "end\r\n"));
        ASSERT_EQ(f.diagram->DControlCount(), 1);
        TTextCells* cells = f.diagram->GetDControl(0)->TextCells();
        ASSERT_EQ(cells->Count(), c.cells);
        const TTextCell* cell = cells->Items(0);
        EXPECT_EQ(Rect(cell->Left(), cell->Top(), cell->Width(), cell->Height()), c.firstCell);
        const std::string once = SaveText(*f.diagram);
        TTestForm again;
        ASSERT_NO_THROW(LoadText(*again.diagram, once));
        EXPECT_EQ(SaveText(*again.diagram), once);
    }
}
