// Copy, cut and paste of diagram controls through the clipboard: the copied
// controls travel as the text form of the canvas's component stream, under
// the private format, with a plain-text copy beside it.
#include <algorithm>
#include <climits>
#include <set>
#include <unordered_set>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramLine.h"
#include "diagram/DiagramMemo.h"
#include "diagram/GroupBlock.h"
#include "diagram/DiagramRegistry.h"
#include "platform/Clipboard.h"
#include "platform/ComponentStreams.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"

namespace {

constexpr int pasteShift = 20;

bool nameTaken(TComponent* owner, const std::string& name) {
    return owner && owner->FindComponent(name);
}

} // namespace

bool TDiagram::CanCopy() const {
    return SelectedCount() > 0 && EditState() == esIdle;
}

bool TDiagram::CanPaste() const {
    if (IsEditing()) return Clipboard()->HasText();
    return EditState() == esIdle && Clipboard()->HasFormat(DiagramClipboardFormatName);
}

void TDiagram::CopyToClipboard() {
    if (IsEditing()) {
        editor_->CopyToClipboard();
        return;
    }
    copySelection();
}

void TDiagram::CutToClipboard() {
    if (IsEditing()) {
        editor_->CutToClipboard();
        return;
    }
    const std::vector<TDiagramControl*> copied = copySelection();
    // Only what was copied goes: a member of a group kept off the clipboard
    // stays with its group.
    const std::set<TDiagramControl*> copiedSet(copied.begin(), copied.end());
    std::vector<TDiagramControl*> doomed;
    for (TDiagramControl* c : selection_)
        if (copiedSet.count(c) && !c->Restrictions().Contains(crNoDelete)) doomed.push_back(c);
    for (TDiagramControl* c : doomed)
        if (controls_.Contains(c)) FreeDControl(c);
    PushUndoState("delete");
    Redraw();
}

std::vector<TDiagramControl*> TDiagram::copySelection() {
    // Every copied control carries a name starting with the prefix while the
    // canvas is written; each gets its own name back on every way out.
    std::vector<std::pair<TDiagramControl*, std::string>> marked;
    ScopeExit unmark([&] {
        for (auto it = marked.rbegin(); it != marked.rend(); ++it)
            it->first->SetName(it->second);
    });
    std::set<std::string> used;
    auto mark = [&](TDiagramControl* c) {
        for (const auto& m : marked)
            if (m.first == c) return;
        std::string base = c->Name();
        TComponent* owner = c->Owner();
        if (base.empty()) {
            // Unnamed controls get a name of their own for the copy, free
            // both as it is and with the prefix.
            std::string cls = c->ClassName();
            if (!cls.empty() && cls[0] == 'T') cls.erase(0, 1);
            for (int i = 1;; ++i) {
                base = cls + std::to_string(i);
                if (!used.count(base) && !nameTaken(owner, base) &&
                    !nameTaken(owner, clipPrefix_ + base))
                    break;
            }
        }
        used.insert(base);
        marked.emplace_back(c, c->Name());
        c->SetName(clipPrefix_ + base);
    };
    const std::vector<TDiagramControl*> selected(selection_.begin(), selection_.end());
    for (TDiagramControl* c : selected) {
        if (c->IsGroupMember() || c->Restrictions().Contains(crNoClipboard)) continue;
        if (auto* group = dynamic_cast<TGroupBlock*>(c))
            group->ForEachMember(mark);
        else
            mark(c);
    }

    std::string text;
    {
        TemporaryChange<bool> clipOnly(writeClipControls_, true);
        const std::string ownName = Name();
        SetName("");
        ScopeExit renamed([&] { SetName(ownName); });
        text = TreeToText(ComponentToTree(*this));
    }
    Clipboard()->SetFormatAndText(DiagramClipboardFormatName, text, Windows1252ToUtf8(text));

    std::vector<TDiagramControl*> copied;
    for (const auto& m : marked)
        copied.push_back(m.first);
    return copied;
}

std::vector<TDiagramControl*> TDiagram::readClipboard() {
    if (!Clipboard()->HasFormat(DiagramClipboardFormatName)) return {};
    const std::string bytes = Clipboard()->FormatBytes(DiagramClipboardFormatName);
    if (bytes.empty()) return {};
    // Parsed whole before anything is touched: malformed text raises here.
    const TStreamObject tree = TextToTree(bytes);
    CheckGroupMembership(tree);

    BeginStreaming();
    ScopeExit endStreaming([this] { EndStreaming(); });
    // The source canvas's own settings stay out of this canvas: only the
    // children of the stream are read, built apart and attached only when
    // every one of them was read.
    TStagedTreeRead read(tree, *this);
    TComponent* owner = GetChildOwner() ? GetChildOwner() : this;
    read.Build([&](const std::string& name) { return nameTaken(owner, name); });
    std::vector<TDiagramControl*> pasted;
    for (TComponent* c : read.Built()) {
        auto* control = dynamic_cast<TDiagramControl*>(c);
        if (!control)
            throw EReadError(
                Format("L'objet %s n'est pas un élément de diagramme", c->ClassName()));
        pasted.push_back(control);
    }

    // The canvas reads as a document does: no insertion events and no grid
    // snapping until the paste is whole.
    BeginLoading();
    ScopeExit endLoading([this] {
        if (Loading()) TComponent::Loaded();
    });
    // The prefix goes on every way out, also when attaching fails.
    ScopeExit stripPrefix([&] {
        for (TDiagramControl* c : pasted)
            if (c->Name().starts_with(clipPrefix_)) c->SetName(c->Name().substr(clipPrefix_.size()));
    });
    read.Commit();

    for (TDiagramControl* c : pasted) {
        std::string name = c->Name();
        if (name.starts_with(clipPrefix_)) name.erase(0, clipPrefix_.size());
        if (name.empty() || nameTaken(owner, name)) {
            c->SetName(""); // frees the prefixed name for the search below
            name = UniqueDControlName(c);
        }
        c->SetName(name);
    }
    return pasted;
}

void TDiagram::PasteFromClipboard() {
    if (IsEditing()) {
        editor_->PasteFromClipboard();
        return;
    }
    const std::vector<TDiagramControl*> pasted = readClipboard();

    std::vector<TDiagramControl*> selected;
    auto announce = [&] {
        // In the order read: what was selected, and the members of the
        // groups selected, which are selected controls like any other.
        const std::unordered_set<TDiagramControl*> chosen(selected.begin(), selected.end());
        for (TDiagramControl* c : pasted) {
            if (!controls_.Contains(c)) continue;
            if (!chosen.contains(c->IsGroupMember() ? c->OutermostGroup() : c)) continue;
            c->UpdateAnchoredLinks(0);
            if (OnInsertDControl) OnInsertDControl(this, c);
            if (auto* line = dynamic_cast<TCustomDiagramLine*>(c)) {
                if (OnInsertLink) OnInsertLink(this, line);
            } else if (auto* block = dynamic_cast<TCustomDiagramBlock*>(c)) {
                if (OnInsertBlock) OnInsertBlock(this, block);
            }
        }
    };
    // Whatever was selected before a failure is still announced.
    ScopeExit announceOnFailure(announce);
    // The pasted controls are placed in one step: a join placed with its
    // anchor keeps its place on it.
    BeginMoveStep();
    BeginSelectionChange();
    {
        ScopeExit endBracket([this] {
            EndMoveStep();
            EndSelectionChange();
        });
        UnselectAll();
        for (TDiagramControl* c : pasted) {
            if (c->IsGroupMember() || !controls_.Contains(c)) continue;
            c->SetSelected(true);
            selected.push_back(c);
            auto* b = dynamic_cast<TCustomDiagramBlock*>(c);
            if (!b) continue;
            auto sameCorner = [&] {
                for (TCustomDiagramBlock* other : blocks_)
                    if (other != b && other->Visible() && !other->IsGroupMember() &&
                        other->Left() == b->Left() && other->Top() == b->Top())
                        return true;
                return false;
            };
            while (sameCorner()) {
                if (b->Left() > INT_MAX - pasteShift - b->Width() ||
                    b->Top() > INT_MAX - pasteShift - b->Height())
                    throw Exception("Impossible de coller : les éléments sortiraient de la page");
                b->SetLeft(b->Left() + pasteShift);
                b->SetTop(b->Top() + pasteShift);
            }
        }
    }
    UpdateScrollRange();
    announceOnFailure.Release();
    announce();
    PushUndoState("paste");
}
