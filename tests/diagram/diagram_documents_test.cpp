// Whole documents: every element class the engine registers comes back from
// a saved page.
#include <gtest/gtest.h>

#include "DiagramFixtures.h"
#include "platform/Streams.h"

namespace {

} // namespace

TEST(DiagramRegistry, StartUpRegistersTheStandardClassesInTheirOrder) {
    ASSERT_GE(RegDControls().Count(), 2);
    EXPECT_EQ(RegDControls().Items(0)->DControlClass, &TDiagramBlock::StaticClass());
    const TRegDControl* text = RegDControls().FindByID("ttextblock");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Caption, "Text");
    EXPECT_EQ(text->Category, "");
    EXPECT_EQ(GetClass("TTextBlock"), &TTextBlock::StaticClass());
}

TEST(DiagramDocument, EveryRegisteredClassSavesAndReloads) {
    for (int i = 0; i < RegDControls().Count(); ++i) {
        const TRegDControl* item = RegDControls().Items(i);
        SCOPED_TRACE(item->DControlID);
        TTestForm f;
        TDiagramControl* c = f.diagram->CreateDControl(*item->DControlClass, item->DControlID);
        if (auto* block = dynamic_cast<TCustomDiagramBlock*>(c)) block->SetBounds(10, 20, 120, 80);
        // Curves start partly above the page; the canvas would shift them
        // and scroll to match, which a loaded page does not repeat.
        if (auto* line = dynamic_cast<TCustomDiagramLine*>(c)) line->MoveBy(10, 40);
        c->SetDiagram(f.diagram);
        const std::string saved = SaveText(*f.diagram);

        TTestForm g;
        LoadText(*g.diagram, saved);
        ASSERT_EQ(g.diagram->DControlCount(), 1);
        EXPECT_EQ(g.diagram->GetDControl(0)->ClassType(), item->DControlClass);
        EXPECT_EQ(g.diagram->GetDControl(0)->GetDControlID(), item->DControlID);
        EXPECT_EQ(SaveText(*g.diagram), saved);
    }
}
