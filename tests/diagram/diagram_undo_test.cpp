// The canvas's history of binary snapshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "DiagramFixtures.h"
#include "diagram/DiagramUndo.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"

namespace {

std::vector<std::string> Captions(const TDiagramUndoStack& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(s.Item(i)->Caption);
    return out;
}

// The snapshot as document text, to see what it holds.
std::string SnapshotText(TDiagramUndoItem& item) {
    item.Snapshot().SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(item.Snapshot(), text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

} // namespace

TEST(UndoStack, ANewCanvasHoldsOneSnapshotOfItselfInBinaryForm) {
    TTestForm f;
    const TDiagramUndoStack& s = *f.diagram->UndoStack();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(s.Item(0)->Caption, "");
    const auto& bytes = s.Item(0)->Snapshot().Bytes();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TPF0");
}

TEST(UndoStack, KeepsTheTenNewestStepsAndTheCanvasAsItWasAfterEach) {
    TTestForm f;
    RegisterClass(TTestBlock::StaticClass());
    for (int step = 1; step <= 12; ++step) {
        f.block(Rect(step, 0, step + 10, 10));
        f.diagram->PushUndoState("step" + std::to_string(step));
    }
    TDiagramUndoStack& s = *f.diagram->UndoStack();
    std::vector<std::string> expected;
    for (int step = 3; step <= 12; ++step)
        expected.push_back("step" + std::to_string(step));
    EXPECT_EQ(Captions(s), expected);
    EXPECT_EQ(s.CurrentIndex(), 9);
    // The third step's snapshot holds three blocks, the last one twelve.
    const std::string third = SnapshotText(*s.Item(0));
    const std::string last = SnapshotText(*s.Item(9));
    auto count = [](const std::string& t) {
        size_t n = 0;
        for (size_t p = t.find(": TTestBlock"); p != std::string::npos;
             p = t.find(": TTestBlock", p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(third), 3u);
    EXPECT_EQ(count(last), 12u);

    f.diagram->ClearUndoStack();
    EXPECT_EQ(Captions(s), std::vector<std::string>{""});
    EXPECT_EQ(s.CurrentIndex(), 0);
}

TEST(UndoStack, LoadFromFileResetsTheHistoryButLoadFromStreamAndClearDoNot) {
    TTestForm f;
    RegisterClass(TTestBlock::StaticClass());
    f.block(Rect(0, 0, 10, 10));
    const std::string file = (std::filesystem::path(testing::TempDir()) / "undo.dgr").string();
    f.diagram->SaveToFile(file);
    f.diagram->PushUndoState("move");
    f.diagram->PushUndoState("delete");
    TDiagramUndoStack& s = *f.diagram->UndoStack();

    TMemoryStream doc;
    f.diagram->SaveToStream(doc, true);
    doc.SetPosition(0);
    f.diagram->LoadFromStream(doc, true);
    f.diagram->Clear();
    EXPECT_EQ(Captions(s), (std::vector<std::string>{"", "move", "delete"}));

    f.diagram->LoadFromFile(file);
    EXPECT_EQ(Captions(s), std::vector<std::string>{""});
    EXPECT_NE(SnapshotText(*s.Item(0)).find(": TTestBlock"), std::string::npos);
}
