#pragma once
// The canvas's history: after each completed editing step the whole diagram
// is written, in the binary document form, into a new entry labelled with
// the step's caption. Nothing in the suite restores an entry; the history is
// bounded so that canvases holding photographs stay affordable.
#include "platform/Components.h"
#include "platform/Streams.h"

#include <memory>
#include <string>

class TDiagram;

class TDiagramUndoItem : public TCollectionItem {
    PLATFORM_CLASS(TDiagramUndoItem)
    TDiagramUndoItem() = default;

    std::string Caption;
    // The binary document of the whole canvas right after the step.
    TMemoryStream& Snapshot() { return snapshot_; }

private:
    TMemoryStream snapshot_;
};

class TDiagramUndoStack : public TCollection {
    PLATFORM_CLASS(TDiagramUndoStack)
    static constexpr int MaxEntries = 10;

    explicit TDiagramUndoStack(TDiagram* diagram = nullptr);

    TDiagram* Diagram() const { return diagram_; }
    // Index of the entry that matches the canvas; -1 when empty.
    int CurrentIndex() const { return currentIndex_; }
    TDiagramUndoItem* Item(int index) const { return ItemAs<TDiagramUndoItem>(index); }

    // Discards what lies above the current entry, appends a snapshot of the
    // canvas under the caption and drops the oldest entry past the cap. A
    // failed write propagates and leaves the stack as it was.
    void Push(const std::string& caption);
    // One entry: the canvas as it is now, with an empty caption.
    void Reset();

private:
    TDiagram* diagram_;
    int currentIndex_ = -1;
};
