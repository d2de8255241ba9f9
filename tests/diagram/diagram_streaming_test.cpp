// Diagram documents: written and read back through the component streams.
#include <gtest/gtest.h>

#include <filesystem>

#include "DiagramFixtures.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"

namespace {

std::string SaveText(TDiagram& d) {
    TMemoryStream s;
    d.SaveToStream(s, true);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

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

std::string TempFile(const char* name) {
    return (std::filesystem::path(testing::TempDir()) / name).string();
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

TEST(DiagramDocument, ANameTheFormHoldsStopsTheLoadAfterWhatWasRead) {
    DocumentForm f;
    const std::string file = TempFile("names.pgo");
    f.diagram->SaveToFile(file);
    TTestForm g;
    TDiagram* other = g.CreateComponent<TDiagram>();
    other->SetName("TestBlock2"); // a name the document uses, on another canvas
    try {
        g.diagram->LoadFromFile(file);
        ADD_FAILURE();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, "Un composant nommé TestBlock2 existe déjà");
    }
    ASSERT_EQ(g.diagram->DControlCount(), 1);
    EXPECT_EQ(g.diagram->GetDControl(0)->Name(), "TestBlock1");
    EXPECT_EQ(g.diagram->StreamingCount(), 0);
}
