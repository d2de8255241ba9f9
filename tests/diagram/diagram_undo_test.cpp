// The canvas's history of binary snapshots.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "DiagramFixtures.h"
#include "diagram/DiagramUndo.h"
#include "platform/ComponentStreams.h"
#include "platform/Streams.h"

namespace {

// Collects each entry's caption in stack order, oldest first, so one vector comparison checks the
// whole history.
std::vector<std::string> Captions(const TDiagramUndoStack& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(s.Item(i)->Caption);
    return out;
}

// The snapshot as document text, to see what it holds.
std::string SnapshotText(TDiagramUndoItem& item) {
    // The position goes back to 0 so the conversion reads the snapshot from its start, not from
    // wherever the last write left it.
    item.Snapshot().SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(item.Snapshot(), text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// A block that cannot be written while `broken` is set.
class TUnwritableBlock : public TTestBlock {
public:
    // DescribeClass registers TUnwritableBlock as a subclass of TTestBlock, and the empty lambda
    // adds nothing further to its description.
    static const TClass& StaticClass() {
        static const TClass c = DescribeClass<TUnwritableBlock>(
            "TUnwritableBlock", &TTestBlock::StaticClass(), [](auto&) {});
        return c;
    }
    const char* ClassName() const override { return "TUnwritableBlock"; }
    const TClass* ClassType() const override { return &StaticClass(); }
    bool broken = false;
    void DefineProperties(TFiler& filer) override {
        TTestBlock::DefineProperties(filer);
        // The "Broken" property's reader throws EWriteError while broken is set, so streaming this
        // block fails partway through; the writer ignores whatever value it gets.
        filer.DefineProperty(
            "Broken", [](const TPropValue&) {},
            [this]() -> TPropValue {
                if (broken) throw EWriteError("Erreur d'écriture de flux");
                return false;
            },
            true);
    }
};

} // namespace

// A new canvas starts with one uncaptioned entry, so after "move" the stack is ["", "move"] at
// index 1. The failing "insert" must leave both the list and the index unchanged, and a retry made
// once the block can be written again lands at index 2.
TEST(UndoStack, AFailedSnapshotLeavesNoEntryBehind) {
    TTestForm f;
    f.diagram->PushUndoState("move");
    auto* b = static_cast<TUnwritableBlock*>(
        f.diagram->CreateDControl(TUnwritableBlock::StaticClass(), ""));
    b->SetDiagram(f.diagram);
    b->broken = true;
    // PushUndoState passes the write error on to its caller.
    EXPECT_THROW(f.diagram->PushUndoState("insert"), EWriteError);
    TDiagramUndoStack& s = *f.diagram->UndoStack();
    EXPECT_EQ(Captions(s), (std::vector<std::string>{"", "move"}));
    EXPECT_EQ(s.CurrentIndex(), 1);
    b->broken = false;
    f.diagram->PushUndoState("insert");
    EXPECT_EQ(Captions(s), (std::vector<std::string>{"", "move", "insert"}));
    EXPECT_EQ(s.CurrentIndex(), 2);
}

// A history exists before any push: one uncaptioned entry at index 0.
TEST(UndoStack, ANewCanvasHoldsOneSnapshotOfItselfInBinaryForm) {
    TTestForm f;
    const TDiagramUndoStack& s = *f.diagram->UndoStack();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(s.Item(0)->Caption, "");
    const auto& bytes = s.Item(0)->Snapshot().Bytes();
    ASSERT_GE(bytes.size(), 4u);
    // "TPF0" is the signature that opens the binary object stream, so the snapshot is not document
    // text.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TPF0");
}

// Twelve pushes against a limit of ten drop the initial "" entry along with steps 1 and 2. That
// leaves "step3" at index 0 and the current index at 9.
TEST(UndoStack, KeepsTheTenNewestStepsAndTheCanvasAsItWasAfterEach) {
    TTestForm f;
    RegisterClass(TTestBlock::StaticClass());
    for (int step = 1; step <= 12; ++step) {
        // Each step adds one block before its push, so step N's snapshot holds N blocks.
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
    // Counts the occurrences of ": TTestBlock" in the text, one per block. Each search restarts
    // one character past the previous hit.
    auto count = [](const std::string& t) {
        size_t n = 0;
        for (size_t p = t.find(": TTestBlock"); p != std::string::npos;
             p = t.find(": TTestBlock", p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(third), 3u);
    EXPECT_EQ(count(last), 12u);

    // Clearing leaves a single uncaptioned entry at index 0, not an empty stack.
    f.diagram->ClearUndoStack();
    EXPECT_EQ(Captions(s), std::vector<std::string>{""});
    EXPECT_EQ(s.CurrentIndex(), 0);
}

// A stream round trip and Clear keep all three entries. Only LoadFromFile replaces the history,
// with one entry for the loaded page.
TEST(UndoStack, LoadFromFileResetsTheHistoryButLoadFromStreamAndClearDoNot) {
    TTestForm f;
    RegisterClass(TTestBlock::StaticClass());
    f.block(Rect(0, 0, 10, 10));
    QTemporaryDir dir;
    const std::string file = (std::filesystem::path(dir.path().toStdString()) / "undo.dgr").string();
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
    // The new first entry holds the file's block, so it was taken after loading, not before.
    EXPECT_NE(SnapshotText(*s.Item(0)).find(": TTestBlock"), std::string::npos);
}
