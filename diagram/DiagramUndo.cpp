/*
 * Keeps a bounded list of binary canvas snapshots with an index of the current one. Push cuts off
 * the entries above that index before appending. Reset empties the list and takes one fresh
 * snapshot.
 */
#include "diagram/DiagramUndo.h"

#include "diagram/DiagramCanvas.h"
#include "platform/Properties.h"
#include "platform/ScopeExit.h"

const TClass& TDiagramUndoItem::StaticClass() {
    static const TClass c = DescribeClass<TDiagramUndoItem>(
        "TDiagramUndoItem", &TCollectionItem::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TDiagramUndoStack::StaticClass() {
    static const TClass c = DescribeClass<TDiagramUndoStack>(
        "TDiagramUndoStack", &TCollection::StaticClass(), [](auto&) {});
    return c;
}

TDiagramUndoStack::TDiagramUndoStack(TDiagram* diagram)
    : TCollection(TDiagramUndoItem::StaticClass()), diagram_(diagram) {}

void TDiagramUndoStack::Push(const std::string& caption) {
    // Entries above the current index are dropped before the new one is added.
    while (currentIndex_ < Count() - 1)
        Delete(Count() - 1);
    auto* item = static_cast<TDiagramUndoItem*>(Add());
    item->Caption = caption;
    // A snapshot that could not be written whole is no entry at all.
    bool written = false;
    ScopeExit dropPartial([&] {
        if (!written) Delete(Count() - 1);
    });
    if (diagram_) diagram_->SaveToStream(item->Snapshot(), false);
    written = true;
    ++currentIndex_;
    // Past MaxEntries the oldest entry goes, and the index shifts down with it so that it still
    // names the newest.
    if (Count() > MaxEntries) {
        Delete(0);
        --currentIndex_;
    }
}

void TDiagramUndoStack::Reset() {
    Clear();
    currentIndex_ = -1;
    Push("");
}
