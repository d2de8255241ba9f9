/*
 * Builds ownership trees of components and owned lists of collection items. An owner keeps what it
 * owns in a deque, indexes named children in byName_ by lower-case name, and lists in hearers_ the
 * children that are told of insertions and removals. Free notification links two components on
 * both sides, so that whichever is destroyed first can tell the other. Collections own their items
 * and report each change through Update, but only while updateCount_ is zero. Reference names are
 * written by owner and name, and are read back by climbing from the root through its owners.
 */
#include "platform/Components.h"

#include <algorithm>

#include "platform/ScopeExit.h"
#include "platform/SysUtils.h"

// Accepts ASCII only: the first character must be a letter or underscore, and the rest letters,
// digits or underscores. For example "_a1" passes, while "1a" and "" fail.
bool IsValidIdent(std::string_view s) {
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (s.empty() || !alpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// --- TComponent --------------------------------------------------------------

namespace {

// Where an owned component sits, looked for from both ends at once: an owner
// is emptied first first or last first, so either way each look is short.
size_t indexFromEitherEnd(const std::deque<std::unique_ptr<TComponent>>& list,
                          const TComponent* c) {
    // Each pass checks one slot from each end. With five entries and the target at 3, the checks
    // go 0, 4, 1, 3, so the target is found on the fourth look.
    for (size_t i = 0, j = list.size(); i < j; ++i) {
        if (list[i].get() == c) return i;
        if (list[--j].get() == c) return j;
    }
    // A value of size() means c is not in the list.
    return list.size();
}

} // namespace

const TClass& TComponent::StaticClass() {
    // Built once, on the first call, as a function-local static. Name is marked not stored and Tag
    // declares a default of 0.
    static const TClass c =
        DescribeClass<TComponent>("TComponent", &TPersistent::StaticClass(), [](auto& p) {
            // The name travels in the object header, never as a property line.
            p.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
            p.Integer("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
        });
    return c;
}

TComponent::TComponent() = default;

TComponent::~TComponent() {
    // csDestroying is set first so that partners told below can tell destruction from a plain
    // removal, which is the test TFreeWatch makes.
    state_.Include(csDestroying);
    // The list is moved out before the loop, so a partner's handler that calls
    // RemoveFreeNotification edits the emptied member and not the list being walked.
    auto notifies = std::move(freeNotifies_);
    freeNotifies_.clear();
    for (TComponent* other : notifies) {
        other->removeNotify(this);
        other->Notification(this, opRemove);
    }
    // Owned components go after the partners have been told, last first.
    DestroyComponents();
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("« %s » n'est pas un nom de composant correct", name.c_str()));
    if (owner_ && !name.empty()) {
        // The lookup ignores case, so renaming "Btn" to "BTN" finds this same component and is
        // allowed.
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError(Format("Un composant nommé %s existe déjà", name.c_str()));
    }
    // The old key is dropped before the new one is stored, so byName_ keeps one entry per named
    // child; an empty name leaves none.
    if (owner_ && !name_.empty()) owner_->byName_.erase(LowerCase(name_));
    name_ = name;
    if (owner_ && !name_.empty()) owner_->byName_[LowerCase(name_)] = this;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) ListIndexError(index);
    return components_[static_cast<size_t>(index)].get();
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    // A plain scan from the front, unlike the two-ended search used on removal.
    for (int i = 0; i < owner_->ComponentCount(); ++i)
        if (owner_->components_[static_cast<size_t>(i)].get() == this) return i;
    return -1;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    // The key is lower-cased the same way SetName and InsertComponent store it.
    const auto it = byName_.find(LowerCase(std::string(name)));
    return it == byName_.end() ? nullptr : it->second;
}

TComponent* TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
    TComponent* c = component.get();
    // Refuses null, self, and a component that already has an owner. Throwing here frees the
    // component with the argument.
    if (!c || c == this || c->owner_) throw EComponentError("Composant incorrect");
    if (!c->name_.empty() && FindComponent(c->name_))
        throw EComponentError(Format("Un composant nommé %s existe déjà", c->name_.c_str()));
    components_.push_back(std::move(component));
    c->owner_ = this;
    // Indexing, the hearer list and the design state are all set before opInsert is sent, so
    // handlers see the child fully joined.
    if (!c->name_.empty()) byName_[LowerCase(c->name_)] = c;
    if (c->HearsSiblings()) hearers_.push_back(c);
    if (state_.Contains(csDesigning)) c->SetDesigning(true);
    // Goes through this owner's Notification, which passes it to every hearer, the new child
    // included when it hears siblings.
    Notification(c, opInsert);
    return c;
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->owner_ != this) return nullptr;
    // Sent while the component is still listed, so handlers can still reach it through the owner.
    Notification(component, opRemove);
    // The handler may have changed the list; look again.
    if (component->owner_ != this) return nullptr;
    const size_t at = indexFromEitherEnd(components_, component);
    std::unique_ptr<TComponent> owned = std::move(components_[at]);
    components_.erase(components_.begin() + std::ptrdiff_t(at));
    if (!owned->name_.empty()) byName_.erase(LowerCase(owned->name_));
    const auto heard = std::find(hearers_.begin(), hearers_.end(), component);
    if (heard != hearers_.end()) hearers_.erase(heard);
    // After this the caller holds the only owning pointer, and the component can be inserted
    // elsewhere.
    owned->owner_ = nullptr;
    return owned;
}

void TComponent::DestroyComponents() {
    // freeingComponents_ stays true for the whole loop.
    TemporaryChange<bool> freeing(freeingComponents_, true);
    while (!components_.empty()) {
        // Taking the last each time means every removal is from the back of the deque. Resetting
        // then runs the child's destructor, which notifies its own partners.
        std::unique_ptr<TComponent> last = RemoveComponent(components_.back().get());
        last.reset();
    }
}

void TComponent::FreeNotification(TComponent* other) {
    // Null and self are ignored. Both sides record the link without duplicates, so calling this
    // twice has no extra effect.
    if (!other || other == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) ==
        other->freeNotifies_.end())
        other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    // Unlinks both sides, so neither will be told of the other's destruction.
    removeNotify(other);
    other->removeNotify(this);
}

void TComponent::removeNotify(TComponent* other) {
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other),
                        freeNotifies_.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // A component freed has left our list already; one only taken out of its
    // owner still names us, and we keep it, or we would leave it naming us
    // once we are freed.
    // Last first: a handler may free the component it is told about.
    for (int i = static_cast<int>(hearers_.size()) - 1; i >= 0; --i)
        if (i < static_cast<int>(hearers_.size()))
            hearers_[static_cast<size_t>(i)]->Notification(component, operation);
}

void TComponent::BeginLoading() {
    // Both flags are set together and Loaded clears both, so an override of Loaded that skips this
    // base call leaves them set.
    state_ = state_ + TComponentState{csLoading, csReading};
}

void TComponent::Loaded() {
    state_ = state_ - TComponentState{csLoading, csReading};
}

void TComponent::SetDesigning(bool value) {
    // Recurses through the whole ownership tree. InsertComponent gives the same state to children
    // added later.
    if (value)
        state_.Include(csDesigning);
    else
        state_.Exclude(csDesigning);
    for (const auto& c : components_)
        c->SetDesigning(value);
}

// By default a component reports no children.
void TComponent::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

std::unique_ptr<TComponent> NewComponent(const TClass& cls) {
    // The check comes before creation, so the downcast below is only done for a class derived from
    // TComponent.
    if (!cls.InheritsFrom(TComponent::StaticClass()))
        throw EClassNotFound(Format("Classe %s non trouvée", cls.Name().c_str()));
    std::unique_ptr<TPersistent> made = cls.NewInstance();
    return std::unique_ptr<TComponent>(static_cast<TComponent*>(made.release()));
}

TComponent* CreateOwnedComponent(const TClass& cls, TComponent& owner) {
    // If the insert throws, the new component is freed with its unique_ptr.
    return owner.InsertComponent(NewComponent(cls));
}

std::string ComponentReferenceName(const TComponent* component, const TComponent* root) {
    // Root Form owning Btn gives "Btn". Lbl owned by Panel "P1" outside root gives "P1.Lbl". Lbl
    // under an unnamed owner gives "Lbl".
    if (!component) return {};
    // An owner without a name cannot be written before a dot: the bare name
    // is looked up among the root's owners when read.
    if (component == root || component->Owner() == root || !component->Owner() ||
        component->Owner()->Name().empty())
        return component->Name();
    return component->Owner()->Name() + "." + component->Name();
}

TComponent* ResolveComponentReference(const TComponent* root, std::string_view reference) {
    if (!root || reference.empty()) return nullptr;
    size_t dot = reference.find('.');
    if (dot == std::string_view::npos) {
        // A bare name is searched in root, then in root's owner and so on upward; the first match
        // wins.
        for (const TComponent* c = root; c; c = c->Owner())
            if (TComponent* found = c->FindComponent(reference)) return found;
        return nullptr;
    }
    std::string ownerName(reference.substr(0, dot));
    std::string_view rest = reference.substr(dot + 1);
    const TComponent* owner = nullptr;
    // The first segment is matched against the names of root and its owners, and only then against
    // root's own children. For "Panel1.Btn" under root Form, Panel1 is found by
    // Form->FindComponent.
    for (const TComponent* c = root; c && !owner; c = c->Owner())
        if (!c->Name().empty() && SameText(c->Name(), ownerName)) owner = c;
    if (!owner) owner = root->FindComponent(ownerName);
    if (!owner) return nullptr;
    // The remainder is resolved from the found owner, so "A.B.C" nests, and a bare remainder also
    // climbs above that owner.
    return ResolveComponentReference(owner, rest);
}

// --- TCollectionItem ---------------------------------------------------------

const TClass& TCollectionItem::StaticClass() {
    static const TClass c = DescribeClass<TCollectionItem>(
        "TCollectionItem", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

int TCollectionItem::Index() const {
    if (!collection_) return -1;
    // From both ends at once: collections are filled and emptied at the end,
    // and a polygon holds many thousand points.
    const auto& items = collection_->items_;
    for (size_t i = 0, j = items.size(); i < j; ++i) {
        if (items[i].get() == this) return static_cast<int>(i);
        if (items[--j].get() == this) return static_cast<int>(j);
    }
    return -1;
}

void TCollectionItem::SetIndex(int value) {
    // Does nothing outside a collection or when the index is unchanged; moveItem checks the
    // target.
    int current = Index();
    if (current >= 0 && value != current) collection_->moveItem(current, value);
}

TPersistent* TCollectionItem::GetOwner() const {
    return collection_;
}

void TCollectionItem::Assign(const TPersistent* source) {
    // Needs the exact same class, not a subclass, before copying published properties; anything
    // else goes to the base Assign.
    if (source && source->ClassType() == ClassType())
        AssignProperties(*this, *source);
    else
        TPersistent::Assign(source);
}

void TCollectionItem::Changed(bool allItems) {
    // Null tells Update that the whole collection changed. Nothing is reported while an update is
    // open.
    if (collection_) collection_->itemChanged(allItems ? nullptr : this);
}

// --- TCollection -------------------------------------------------------------

const TClass& TCollection::StaticClass() {
    static const TClass c =
        DescribeClass<TCollection>("TCollection", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

TCollection::TCollection(const TClass& itemClass, TPersistent* owner)
    : itemClass_(&itemClass), owner_(owner) {}

TCollection::~TCollection() {
    // Nobody listens any more: the derived part is gone.
    updateCount_ = 1;
    // Items are freed with the count held at 1, so Changed never reaches Update.
    items_.clear();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return items_[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add() {
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index) {
    // index may equal Count, which appends.
    if (index < 0 || index > Count()) ListIndexError(index);
    std::unique_ptr<TPersistent> made = itemClass_->NewInstance();
    auto* raw = dynamic_cast<TCollectionItem*>(made.get());
    if (!raw) throw EPropertyError(Format("Classe %s non trouvée", itemClass_->Name().c_str()));
    // Ownership is released only after the cast succeeds, so on failure made frees the instance.
    made.release();
    std::unique_ptr<TCollectionItem> item(raw);
    item->collection_ = this;
    // Ids start at 0 and only ever grow, so a deleted item's id is never given again.
    item->id_ = nextId_++;
    items_.insert(items_.begin() + index, std::move(item));
    Notify(raw, cnAdded);
    Changed();
    return raw;
}

TCollectionItem* TCollection::AddItem(std::unique_ptr<TCollectionItem> item) {
    // Refuses null, an item already in a collection, and a class outside the item class.
    if (!item || item->collection_ || !item->InheritsFrom(*itemClass_)) throw EPropertyValueError();
    TCollectionItem* raw = item.get();
    item->collection_ = this;
    item->id_ = nextId_++;
    items_.push_back(std::move(item));
    Notify(raw, cnAdded);
    Changed();
    return raw;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = Items(index);
    Notify(item, cnDeleting);
    // The handler may have moved it, or taken it out already.
    int at =
        index < Count() && items_[static_cast<size_t>(index)].get() == item ? index : item->Index();
    if (at < 0) return;
    std::unique_ptr<TCollectionItem> owned = std::move(items_[static_cast<size_t>(at)]);
    items_.erase(items_.begin() + at);
    // The back-link is cleared before the item is freed, so its destructor sees no collection.
    owned->collection_ = nullptr;
    owned.reset();
    Changed();
}

std::unique_ptr<TCollectionItem> TCollection::Extract(TCollectionItem* item) {
    if (!item || item->collection_ != this) return nullptr;
    Notify(item, cnExtracting);
    // Searched again after the notification, in case the handler moved or removed the item.
    int at = item->Index();
    if (at < 0) return nullptr;
    std::unique_ptr<TCollectionItem> owned = std::move(items_[static_cast<size_t>(at)]);
    items_.erase(items_.begin() + at);
    owned->collection_ = nullptr;
    Changed();
    return owned;
}

void TCollection::Clear() {
    if (items_.empty()) return;
    // Deleting from the end inside one update gives a single Update, once the outermost pair
    // closes, and EndUpdate still runs if a delete throws.
    BeginUpdate();
    try {
        while (!items_.empty())
            Delete(Count() - 1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    // A linear scan; null when no item has that id.
    for (const auto& i : items_)
        if (i->id_ == id) return i.get();
    return nullptr;
}

void TCollection::EndUpdate() {
    // An unmatched EndUpdate does nothing, so the count never goes negative. Begin, Begin, End,
    // End gives one Update.
    if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TCollection::Changed() {
    if (updateCount_ == 0) Update(nullptr);
}

void TCollection::itemChanged(TCollectionItem* item) {
    if (updateCount_ == 0) Update(item);
}

void TCollection::moveItem(int from, int to) {
    if (to < 0 || to >= Count()) ListIndexError(to);
    // from comes from Index() and is in range. Moving 0 to 2 in [A,B,C] gives [B,C] after the
    // erase, then [B,C,A].
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment would clear the source, so it returns early.
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        for (const auto& item : other->items_)
            Add()->Assign(item.get());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TFreeWatch::TFreeWatch(std::initializer_list<TComponent*> watched) {
    for (TComponent* c : watched)
        Watch(c);
}

void TFreeWatch::Watch(TComponent* component) {
    // The watch links to the component through free notification, so the component's destructor
    // calls back here.
    if (component) component->FreeNotification(this);
}

void TFreeWatch::Notification(TComponent* component, TOperation operation) {
    // The base call first passes the event to any hearers the watch owns.
    TComponent::Notification(component, operation);
    // Only a component being destroyed counts: one merely taken out of an owner is not marked
    // freed.
    if (operation != opRemove || !component->ComponentState().Contains(csDestroying)) return;
    // The pointer is kept only for comparison in Freed.
    freed_.insert(component);
    if (OnFreed) OnFreed(component);
}
