// What a control holds survives a save and reload and a copy and paste: the
// lamp's state, the rare characters of a text; and a pasted group's members
// are announced as inserted like every pasted control.
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DiagramFixtures.h"
#include "diagram/Diagram.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/GroupBlock.h"

namespace {

enum class Way { Document, Clipboard };

std::string wayName(const ::testing::TestParamInfo<Way>& info) {
    return info.param == Way::Document ? "Document" : "Clipboard";
}

struct Kept : ::testing::TestWithParam<Way> {
    TTestForm f;
    TDiagram& d = *f.diagram;
    void SetUp() override { QGuiApplication::clipboard()->clear(); }

    // The canvas's only control, gone and back by the test's way.
    TDiagramControl* roundTrip(TDiagramControl* c) {
        if (GetParam() == Way::Document) {
            QTemporaryDir dir;
            const std::string file = dir.filePath("kept.dgr").toStdString();
            d.SaveToFile(file);
            d.Clear();
            d.LoadFromFile(file);
        } else {
            c->SetSelected(true);
            d.CutToClipboard();
            EXPECT_EQ(d.DControlCount(), 0) << "cut";
            d.PasteFromClipboard();
        }
        EXPECT_EQ(d.DControlCount(), 1);
        return d.DControlCount() == 1 ? d.GetDControl(0) : nullptr;
    }
};

} // namespace

TEST_P(Kept, ALampKeepsItsTurnLayerPenAndText) {
    auto* l = static_cast<TLampBlock*>(d.CreateDControl(TLampBlock::StaticClass(), ""));
    l->SetBounds(100, 100, 40, 40);
    l->SetDiagram(&d);
    l->SetAngle(90);
    // A control of a layer that is not active cannot be selected, and so
    // not copied.
    d.SetActiveLayers(1 << 3);
    l->SetLayer(3);
    l->Pen()->SetColor(clRed);
    l->Strings()->SetText("L1");
    auto* back = dynamic_cast<TLampBlock*>(roundTrip(l));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Angle(), 90);
    EXPECT_EQ(back->Layer(), 3);
    EXPECT_EQ(back->Pen()->Color(), clRed);
    EXPECT_EQ(back->TextCells()->Items(0)->Text(), "L1\r\n");
    // Still the lamp's own two link points.
    EXPECT_EQ(back->LinkPoints()->Count(), 2);
}

TEST_P(Kept, CharactersFrom128To159ComeBackAsTheyWent) {
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetBounds(10, 10, 100, 50);
    b->SetDiagram(&d);
    // U+0080, U+0096, U+009F, then the euro sign and the en dash.
    const std::string text = "\xC2\x80\xC2\x96\xC2\x9F \xE2\x82\xAC\xE2\x80\x93";
    b->TextCells()->Items(0)->SetText(text);
    TDiagramControl* back = roundTrip(b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TextCells()->Items(0)->Text(), text);
}

TEST(PastedGroup, AnnouncesItsMembersAsInserted) {
    TTestForm f;
    TDiagram& d = *f.diagram;
    QGuiApplication::clipboard()->clear();
    auto block = [&](TRect r) {
        auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        b->SetDiagram(&d);
        return b;
    };
    TDiagramBlock* a = block(Rect(10, 10, 60, 60));
    TDiagramBlock* b = block(Rect(100, 10, 150, 60));
    auto* g = static_cast<TGroupBlock*>(d.CreateDControl(TGroupBlock::StaticClass(), ""));
    g->SetDiagram(&d);
    g->Members()->AddDControl(a);
    g->Members()->AddDControl(b);
    g->SetSelected(true);
    d.CopyToClipboard();
    f.watch();
    d.PasteFromClipboard();
    ASSERT_EQ(d.DControlCount(), 6);
    std::vector<TDiagramControl*> pasted;
    for (int i = 3; i < 6; ++i)
        pasted.push_back(d.GetDControl(i));
    for (TDiagramControl* c : pasted) {
        SCOPED_TRACE(c->Name());
        EXPECT_TRUE(c->IsSelected());
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "InsertDControl " + c->Name()), 1);
        EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "InsertBlock " + c->Name()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SavedOrPasted, Kept, ::testing::Values(Way::Document, Way::Clipboard),
                         wayName);
