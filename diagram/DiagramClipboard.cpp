// Copy, cut and paste of diagram controls through the clipboard: the copied
// controls travel as the text form of the canvas's component stream, under
// the private format, with a plain-text copy beside it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramLine.h"
#include "diagram/DiagramMemo.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/GroupBlock.h"
#include "platform/Clipboard.h"
#include "platform/ComponentStreams.h"
#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"

namespace {

constexpr int pasteShift = 20;

bool nameTaken(TComponent* owner, const std::string& name) {
    return owner && owner->FindComponent(name);
}

// Numbered names base1, base2… handed out lowest free first, as
// UniqueDControlName does, for many controls in a row: while a copy or a paste
// names its controls no name is freed, so each search for a base goes on
// from the number the last one gave.
class TNameNumbers {
public:
    template <class F> std::string Next(const std::string& base, F&& isFree) {
        int& i = next_.try_emplace(base, 1).first->second;
        for (;; ++i)
            if (std::string name = base + std::to_string(i); isFree(name)) {
                ++i;
                return name;
            }
    }

private:
    std::unordered_map<std::string, int> next_;
};

// The class name without its leading T: the base of a control's own names.
std::string nameBase(const TDiagramControl* c) {
    std::string cls = c->ClassName();
    if (!cls.empty() && cls[0] == 'T') cls.erase(0, 1);
    return cls;
}

// The corners of the blocks on the page, for placing pasted blocks: a pasted
// block whose corner another block has moves pasteShift right and down until
// its corner is free. Blocks pasted at one spot pile up along a diagonal, and
// each would walk past all the ones placed before it; so a walk remembers,
// for every taken corner it crossed, where the run of taken corners ends, and
// the next walk jumps there. A corner that becomes free makes what was
// remembered on its diagonal stale.
class TPasteCorners {
public:
    void Take(int64_t x, int64_t y) { ++count_[{x, y}]; }
    void Leave(int64_t x, int64_t y) {
        const auto it = count_.find({x, y});
        if (it == count_.end()) return;
        if (--it->second == 0) {
            count_.erase(it);
            ++version_[diagonal(x, y)];
        }
    }
    // Steps of pasteShift from (x, y) to the first free corner; at (x, y)
    // itself one block, the one being placed, is not counted when it sits
    // there. Remembers the run crossed as ending past that corner when the
    // block is to take it (takes is true).
    int64_t FreeSteps(int64_t x, int64_t y, bool sitsThere, bool takes) {
        const std::pair<int64_t, int64_t> diag = diagonal(x, y);
        const uint64_t version = version_[diag];
        std::vector<std::pair<int64_t, int64_t>> crossed;
        int64_t cx = x, cy = y;
        while (taken(cx, cy, sitsThere && cx == x)) {
            crossed.emplace_back(cx, cy);
            const auto jump = jumps_.find({cx, cy});
            if (jump != jumps_.end() && jump->second.version == version) {
                cx = jump->second.x;
                cy = jump->second.y;
            } else {
                cx += pasteShift;
                cy += pasteShift;
            }
        }
        const int64_t end = takes ? pasteShift : 0;
        for (const auto& c : crossed)
            jumps_[c] = {cx + end, cy + end, version};
        return (cx - x) / pasteShift;
    }

private:
    struct TJump {
        int64_t x, y;
        uint64_t version;
    };
    struct THash {
        size_t operator()(const std::pair<int64_t, int64_t>& p) const {
            return std::hash<int64_t>()(p.first * 1000003 ^ p.second);
        }
    };
    bool taken(int64_t x, int64_t y, bool less) const {
        const auto it = count_.find({x, y});
        return it != count_.end() && it->second > (less ? 1 : 0);
    }
    static std::pair<int64_t, int64_t> diagonal(int64_t x, int64_t y) {
        return {x - y, ((x % pasteShift) + pasteShift) % pasteShift};
    }
    std::unordered_map<std::pair<int64_t, int64_t>, int, THash> count_;
    std::unordered_map<std::pair<int64_t, int64_t>, uint64_t, THash> version_;
    std::unordered_map<std::pair<int64_t, int64_t>, TJump, THash> jumps_;
};

// The first step count k >= 0 from v on at which v + k * pasteShift is past
// limit.
int64_t firstStepPast(int64_t v, int64_t limit) {
    if (v > limit) return 0;
    return (limit - v) / pasteShift + 1;
}

// Every name and reference of a read tree that starts with the mark from
// starts with to instead; a dotted reference, in each of its parts.
void remark(std::string& ident, const std::string& from, const std::string& to) {
    for (size_t at = 0; at <= ident.size();) {
        if (ident.compare(at, from.size(), from) == 0) ident.replace(at, from.size(), to);
        const size_t dot = ident.find('.', at);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
}

void remark(std::vector<TStreamProp>& props, const std::string& from, const std::string& to);

void remark(TStreamValue& v, const std::string& from, const std::string& to) {
    if (v.Kind == TStreamValue::Ident) remark(v.Text, from, to);
    for (TStreamValue& item : v.Items)
        remark(item, from, to);
    for (std::vector<TStreamProp>& element : v.Elements)
        remark(element, from, to);
}

void remark(std::vector<TStreamProp>& props, const std::string& from, const std::string& to) {
    for (TStreamProp& p : props)
        remark(p.Value, from, to);
}

void remark(TStreamObject& node, const std::string& from, const std::string& to) {
    if (node.Name.starts_with(from)) node.Name.replace(0, from.size(), to);
    remark(node.Props, from, to);
    for (TStreamObject& child : node.Children)
        remark(child, from, to);
}

const char* const pasteRefused = "Impossible de coller : les éléments sortiraient de la page";

// A block as the placing of a paste sees it: its corner and size, and
// whether its corner is one the pasted blocks step off (a visible block that
// is no group member).
struct TPasteBlock {
    int64_t x, y, w, h;
    bool counted;
};

TPasteBlock pasteBlock(const TCustomDiagramBlock& b, bool counted) {
    return {b.Left(), b.Top(), b.Width(), b.Height(), counted};
}

// A block on the page whose corner the pasted blocks step off.
bool countedOnPage(const TCustomDiagramBlock& b) {
    return b.Visible() && !b.IsGroupMember();
}

std::vector<TPasteBlock> pageBlocks(const TList<TCustomDiagramBlock>& blocks) {
    std::vector<TPasteBlock> onPage;
    for (TCustomDiagramBlock* b : blocks)
        onPage.push_back(pasteBlock(*b, countedOnPage(*b)));
    return onPage;
}

// Where the pasted blocks go: the steps of pasteShift each one moves, in
// order, until its corner is free. The walk of a block whose next step would
// carry it past the range a page stores stops there, and the paste is
// refused at that block.
struct TPastePlan {
    std::vector<int64_t> steps;
    int refused = -1;
};

// onPage: every block of the page as the paste leaves it, the pasted ones at
// their stored corners; walking: the pasted blocks that are no group member,
// in the order they are placed.
TPastePlan planPaste(const std::vector<TPasteBlock>& onPage,
                     const std::vector<TPasteBlock>& walking) {
    TPasteCorners corners;
    for (const TPasteBlock& b : onPage)
        if (b.counted) corners.Take(b.x, b.y);
    TPastePlan plan;
    plan.steps.assign(walking.size(), 0);
    for (size_t i = 0; i < walking.size(); ++i) {
        const TPasteBlock& b = walking[i];
        const int64_t steps = corners.FreeSteps(b.x, b.y, b.counted, b.counted);
        if (steps == 0) continue;
        const int64_t past =
            std::min(firstStepPast(b.x, int64_t(MaxStoredMagnitude) - pasteShift - b.w),
                     firstStepPast(b.y, int64_t(MaxStoredMagnitude) - pasteShift - b.h));
        const int64_t moved = std::min(steps, past);
        if (b.counted) {
            corners.Leave(b.x, b.y);
            corners.Take(b.x + moved * pasteShift, b.y + moved * pasteShift);
        }
        plan.steps[i] = moved;
        if (moved < steps) {
            plan.refused = int(i);
            break;
        }
    }
    return plan;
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
    deleteControls(doomed);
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
    std::set<TDiagramControl*> seen;
    TNameNumbers numbers;
    auto mark = [&](TDiagramControl* c) {
        if (!seen.insert(c).second) return;
        std::string base = c->Name();
        TComponent* owner = c->Owner();
        if (base.empty()) {
            // Unnamed controls get a name of their own for the copy, free
            // both as it is and with the prefix.
            base = numbers.Next(nameBase(c), [&](const std::string& name) {
                return !used.count(name) && !nameTaken(owner, name) &&
                       !nameTaken(owner, clipPrefix_ + name);
            });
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
        text = ComponentToText(*this);
    }
    Clipboard()->SetFormatAndText(DiagramClipboardFormatName, text, Windows1252ToUtf8(text));

    std::vector<TDiagramControl*> copied;
    for (const auto& m : marked)
        copied.push_back(m.first);
    return copied;
}

void TDiagram::readClipboard(std::vector<TDiagramControl*>& pasted) {
    if (!Clipboard()->HasFormat(DiagramClipboardFormatName)) return;
    TStreamObject tree;
    {
        const std::string bytes = Clipboard()->FormatBytes(DiagramClipboardFormatName);
        if (bytes.empty()) return;
        // Parsed whole before anything is touched: malformed text raises here.
        tree = TextToTree(bytes);
    }
    CheckGroupMembership(tree);
    // A paste a handler starts while another reads (as that one's references
    // are set) finds that one's controls under their marked names still:
    // it reads its own under marks of its own.
    const std::string prefix =
        pastesReading_ == 0 ? clipPrefix_ : clipPrefix_ + std::to_string(pastesReading_);
    if (prefix != clipPrefix_) remark(tree, clipPrefix_, prefix);
    ++pastesReading_;
    ScopeExit doneReading([this] { --pastesReading_; });
    // Which controls join a group, told before the tree goes.
    const std::vector<bool> members = GroupMembersOfTree(tree);

    BeginStreaming();
    ScopeExit endStreaming([this] { EndStreaming(); });
    // The source canvas's own settings stay out of this canvas: only the
    // children of the stream are read, built apart and attached only when
    // every one of them was read.
    // It frees each control's part of the tree once that control is built.
    TStagedTreeRead read(std::move(tree), *this);
    TComponent* owner = GetChildOwner() ? GetChildOwner() : this;
    read.Build([&](const std::string& name) { return nameTaken(owner, name); });
    for (TComponent* c : read.Built()) {
        auto* control = dynamic_cast<TDiagramControl*>(c);
        if (!control)
            throw EReadError(
                Format("L'objet %s n'est pas un élément de diagramme", c->ClassName()));
        pasted.push_back(control);
    }
    {
        // A paste that cannot be placed is refused before anything joins
        // the page: nothing changes and nothing is announced.
        std::vector<TPasteBlock> onPage = pageBlocks(blocks_), walking;
        for (size_t i = 0; i < pasted.size(); ++i)
            if (auto* b = dynamic_cast<TCustomDiagramBlock*>(pasted[i]); b && !members[i])
                walking.push_back(pasteBlock(*b, b->Visible()));
        onPage.insert(onPage.end(), walking.begin(), walking.end());
        if (planPaste(onPage, walking).refused >= 0) throw Exception(pasteRefused);
    }

    // The canvas reads as a document does: no insertion events and no grid
    // snapping until the paste is whole.
    BeginLoading();
    ScopeExit endLoading([this] {
        if (Loading()) TComponent::Loaded();
    });
    // The prefix goes on every way out, also when attaching fails; a
    // handler that threw may have freed some of them first.
    ScopeExit stripPrefix([&] {
        for (TDiagramControl* c : pasted)
            if (controls_.Contains(c) && c->Name().starts_with(prefix))
                c->SetName(c->Name().substr(prefix.size()));
    });
    // What hangs on the pasted controls follows once they are all loaded,
    // in one round: a handler it tells may free one of them, which then no
    // longer runs its own loading.
    changeStep_.Hold(pasted, [&] { read.Commit(); });
    // A handler told as the references were set may have freed some.
    std::erase_if(pasted, [this](const TDiagramControl* c) { return !controls_.Contains(c); });

    TNameNumbers numbers;
    for (TDiagramControl* c : pasted) {
        std::string name = c->Name();
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
        if (name.empty() || nameTaken(owner, name)) {
            c->SetName(""); // frees the prefixed name for the search below
            TComponent* own = c->Owner();
            name = own ? numbers.Next(nameBase(c),
                                      [&](const std::string& n) { return !nameTaken(own, n); })
                       : std::string();
        }
        c->SetName(name);
    }
}

void TDiagram::PasteFromClipboard() {
    if (IsEditing()) {
        editor_->PasteFromClipboard();
        return;
    }
    // The paste is one step: the words of what it reads, places and lets
    // follow are said once all of it is in place. Left by an exception, from
    // a handler or from the text, it takes its controls out again: silently
    // those whose arrival was not announced, as a refused paste does.
    std::vector<TDiagramControl*> pasted;
    // Shared with the words, which a step open around the paste may say
    // after it returned.
    auto announced = std::make_shared<std::unordered_set<const TDiagramControl*>>();
    // A paste a handler makes while the canvas reads (another paste, a
    // document) is an operation of its own: what it places follows as
    // usual, and the read goes on in silence once it is over.
    TemporaryChange<int> ownStreaming(streamingCount_, 0);
    try {
        changeStep_.Run([&] {
            try {
                const int before = controls_.Count();
                readClipboard(pasted);
                // What a handler did to the page while it was read (clear
                // it, free the pasted controls) is announced with the rest,
                // whatever is left to place; a paste refused unhindered
                // leaves no trace.
                if (controls_.Count() != before + int(pasted.size())) changeStep_.PageChanged();
                placePasted(pasted, announced);
            } catch (...) {
                // Taken out while their words still wait: those go unsaid.
                takeBackPaste(pasted, *announced);
                throw;
            }
        });
    } catch (...) {
        // A handler threw as the words were said.
        takeBackPaste(pasted, *announced);
        throw;
    }
    PushUndoState("paste");
}

void TDiagram::takeBackPaste(const std::vector<TDiagramControl*>& pasted,
                             const std::unordered_set<const TDiagramControl*>& announced) {
    std::vector<TDiagramControl*> unheard, heard;
    for (TDiagramControl* c : pasted)
        if (controls_.Contains(c)) (announced.contains(c) ? heard : unheard).push_back(c);
    // The caller hears of the first exception only.
    std::exception_ptr ignored;
    {
        BeginStreaming();
        ScopeExit endStreaming([this] { EndStreaming(); });
        // Their links were not announced either.
        TemporaryChange<TDControlEvent> unannounced(OnRemoveDControl, nullptr);
        TemporaryChange<TDiagramLinkNotifyEvent> unlinked(OnLinkRemoved, nullptr);
        freeControls(unheard, ignored);
    }
    // Those whose arrival was announced go as any control goes: the page
    // hears of it.
    freeControls(heard, ignored);
}

void TDiagram::placePasted(
    const std::vector<TDiagramControl*>& pasted,
    const std::shared_ptr<std::unordered_set<const TDiagramControl*>>& announced) {
    std::vector<TDiagramControl*> selected;
    auto announce = [&] {
        // In the order read: what was selected, and the members of the
        // groups selected, which are selected controls like any other.
        const std::unordered_set<TDiagramControl*> chosen(selected.begin(), selected.end());
        std::vector<TDiagramControl*> arriving;
        for (TDiagramControl* c : pasted) {
            if (!controls_.Contains(c)) continue;
            if (!chosen.contains(c->IsGroupMember() ? c->OutermostGroup() : c)) continue;
            arriving.push_back(c);
        }
        if (arriving.empty()) return;
        // What hangs on the pasted controls follows in one round, however
        // long the chains they make; each control's insertion is announced
        // after what hangs on it followed, in the order read.
        for (TDiagramControl* c : arriving)
            AnnounceAfterFollowing(c, [this, c, announced] {
                if (!controls_.Contains(c)) return;
                announced->insert(c);
                if (OnInsertDControl) OnInsertDControl(this, c);
                // Its handler may have freed it.
                if (!controls_.Contains(c)) return;
                if (auto* line = dynamic_cast<TCustomDiagramLine*>(c)) {
                    if (OnInsertLink) OnInsertLink(this, line);
                } else if (auto* block = dynamic_cast<TCustomDiagramBlock*>(c)) {
                    if (OnInsertBlock) OnInsertBlock(this, block);
                }
            });
        // A pasted line hanging on a control left on the page was copied
        // where that control stood then: it ends where it stands now.
        const std::unordered_set<TDiagramControl*> came(arriving.begin(), arriving.end());
        for (TDiagramControl* c : arriving) {
            if (!controls_.Contains(c) || !dynamic_cast<TCustomDiagramLine*>(c)) continue;
            for (int i = 0; i < c->LinkPoints()->Count(); ++i) {
                TLinkPoint* p = c->LinkPoints()->Items(i);
                TLinkPoint* a = p->AnchorLink();
                if (!a || came.contains(a->DControl())) continue;
                TPoint at, on;
                p->GetPosition(at);
                a->GetPosition(on);
                if (at == on) continue;
                // It follows all its ends at once.
                p->AnchorMoved(0);
                break;
            }
        }
        // A handler told as a line followed may have freed some.
        std::erase_if(arriving,
                      [this](const TDiagramControl* c) { return !controls_.Contains(c); });
        UpdateAnchoredLinks(arriving);
        // The controls were read in silence: their arrival is the change,
        // said once it is all announced.
        changeStep_.AnnounceModified(nullptr);
    };
    // Planned again on the page as it was read: a group measured from its
    // members may stand elsewhere than its stored bounds said.
    struct TWalker {
        TDiagramControl* control;
        TCustomDiagramBlock* block;
    };
    std::vector<TWalker> walkers;
    std::vector<TPasteBlock> walking;
    const std::unordered_set<const TDiagramControl*> pastedSet(pasted.begin(), pasted.end());
    // A block hanging on what was pasted with it (a join on a pasted line)
    // goes where that takes it, as a line does: walked a step of its own,
    // it would stand apart from what it hangs on.
    const auto hangsOnPasted = [&](const TDiagramControl& c) {
        for (int i = 0; i < c.LinkPoints()->Count(); ++i) {
            const TLinkPoint* a = c.LinkPoints()->Items(i)->AnchorLink();
            if (a && pastedSet.contains(a->DControl())) return true;
        }
        return false;
    };
    for (TDiagramControl* c : pasted) {
        if (!controls_.Contains(c) || c->IsGroupMember()) continue;
        auto* b = dynamic_cast<TCustomDiagramBlock*>(c);
        if (b && hangsOnPasted(*b)) b = nullptr;
        walkers.push_back({c, b});
        if (b) walking.push_back(pasteBlock(*b, countedOnPage(*b)));
    }
    const TPastePlan plan = planPaste(pageBlocks(blocks_), walking);
    // Refused after all: what was read goes as silently as it came (the
    // caller takes it back), before anything is selected, moved or
    // announced.
    if (plan.refused >= 0) throw Exception(pasteRefused);
    // The pasted controls are placed in one move step: a join placed with
    // its anchor keeps its place on it. The selection's change is told as an
    // ordinary call, also when a handler threw.
    BeginSelectionChange();
    changeStep_.Run(
        [&] {
            BeginMoveStep();
            ScopeExit endStep([this] { EndMoveStep(); });
            UnselectAll();
            // A handler told of one control may free it or others still to
            // come: what left the page is passed over.
            size_t k = 0;
            for (const auto& [c, b] : walkers) {
                const int64_t moved = b ? plan.steps[k++] : 0;
                if (!controls_.Contains(c)) continue;
                c->SetSelected(true);
                if (!controls_.Contains(c)) continue;
                selected.push_back(c);
                if (!moved) continue;
                const int64_t x = b->Left(), y = b->Top();
                b->SetLeft(int32_t(x + moved * pasteShift));
                if (controls_.Contains(b)) b->SetTop(int32_t(y + moved * pasteShift));
            }
        },
        [this] { EndSelectionChange(); });
    UpdateScrollRange();
    announce();
}
