#pragma once
// Components (named objects with an owner that frees them) and collections
// (owned lists of persistent items).
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Properties.h"

// Raised for a name that is not an identifier or that the owner already holds.
class EComponentError : public Exception {
public:
    using Exception::Exception;
};

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateItem>;
enum TOperation { opInsert, opRemove };

bool IsValidIdent(std::string_view s);

// A named object that may own other components. The owner holds what it owns
// and frees it, last first, when it is destroyed; a component leaves its
// owner only through RemoveComponent, which hands its ownership back.
//
// Free notification: a component that keeps a pointer to another asks it for
// FreeNotification; whichever of the two is destroyed first tells the other
// through Notification(dying, opRemove), so neither pointer dangles. An owner
// also hears of every component inserted into or removed from it, and passes
// that on to everything it owns.
class TComponent : public TPersistent {
    PLATFORM_CLASS(TComponent)
    TComponent();
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    // Raises EComponentError for a name that is not an identifier, or that a
    // sibling already has (compared without regard to case).
    virtual void SetName(const std::string& name);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // Raises EListError outside 0..ComponentCount-1.
    TComponent* Components(int index) const;
    // Position among the owner's components; -1 without an owner.
    int ComponentIndex() const;
    // The owned component of that name, without regard to case; null for an
    // empty name or when none matches.
    TComponent* FindComponent(std::string_view name) const;

    // Takes ownership; raises EComponentError (and frees the component) when
    // its name clashes with one already owned.
    TComponent* InsertComponent(std::unique_ptr<TComponent> component);
    template <class T, class... A> T* CreateComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        InsertComponent(std::move(c));
        return raw;
    }
    // Gives up ownership; null when the component is not owned here.
    std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
    // Frees every owned component, last first. A class whose components refer
    // back to it calls this at the start of its own destructor, while it is
    // still whole.
    void DestroyComponents();
    // True while DestroyComponents runs: what the component owns is going,
    // all of it, one after another.
    bool FreeingComponents() const { return freeingComponents_; }

    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    TComponentState ComponentState() const { return state_; }
    // Enters the loading state while a stream is read; Loaded ends it.
    void BeginLoading();
    virtual void Loaded();
    // Sets or clears csDesigning here and in every owned component.
    void SetDesigning(bool value);
    void Updating() { state_.Include(csUpdating); }
    void Updated() { state_.Exclude(csUpdating); }

    // Where the component stands in a stream: a child object of its parent
    // component, and which children and owner a stream gives it.
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent*) {}
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root);
    // Null means: the root being read owns the children.
    virtual TComponent* GetChildOwner() { return nullptr; }
    // Reads the component's own state from a stream while it is loading:
    // readData applies its properties; parent is the component the stream
    // nests it in.
    // readData may be empty: the state was read before.
    virtual void ReadState(const std::function<void()>& readData, TComponent* parent) {
        (void)parent;
        if (readData) readData();
    }

    TPersistent* GetOwner() const override { return owner_; }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    // Whether the component hears of the components its owner gains and
    // loses. A class that neither overrides Notification nor owns components
    // may answer no: its owner then passes it over, so that an owner of many
    // of them inserts and removes each in constant time. Asked once, when the
    // component joins its owner.
    virtual bool HearsSiblings() const { return true; }

private:
    void removeNotify(TComponent* other);
    std::string name_;
    int32_t tag_ = 0;
    TComponent* owner_ = nullptr;
    // A deque: a page of many controls is emptied first first.
    std::deque<std::unique_ptr<TComponent>> components_;
    // The owned components by lower-case name (unnamed ones are not there),
    // and those of them that hear of their siblings, in components_ order.
    std::unordered_map<std::string, TComponent*> byName_;
    std::vector<TComponent*> hearers_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
    bool freeingComponents_ = false;
};

// A new component of a registered class; raises EClassNotFound when the class
// is abstract or no component class.
std::unique_ptr<TComponent> NewComponent(const TClass& cls);
// The same, held by owner.
TComponent* CreateOwnedComponent(const TClass& cls, TComponent& owner);

// A component reference as written in documents: the name when the component
// is owned by root, else owner name + "." + name; empty for null.
std::string ComponentReferenceName(const TComponent* component, const TComponent* root);
// Finds what ComponentReferenceName wrote: a bare name among root's
// components, or "Owner.Name" where Owner is root, root's owner (or its owner
// in turn) or a component owned by root; names compared without regard to
// case. Null when nothing matches.
TComponent* ResolveComponentReference(const TComponent* root, std::string_view reference);

// Watches components for being freed, through free notification: code that
// runs a handler which may free what it holds asks afterwards whether each
// is still there. OnFreed, when set, hears of each as it goes.
class TFreeWatch : public TComponent {
public:
    TFreeWatch() = default;
    TFreeWatch(std::initializer_list<TComponent*> watched);
    // Null is passed over.
    void Watch(TComponent* component);
    // Whether component, watched, was freed since.
    bool Freed(const TComponent* component) const { return freed_.contains(component); }
    std::function<void(TComponent*)> OnFreed;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool HearsSiblings() const override { return false; }

private:
    std::unordered_set<const TComponent*> freed_;
};

class TCollection;

// An element of a collection, owned by it.
class TCollectionItem : public TPersistent {
    PLATFORM_CLASS(TCollectionItem)
    TCollectionItem() = default;
    ~TCollectionItem() override = default;

    TCollection* Collection() const { return collection_; }
    // Position in the collection; -1 outside one.
    int Index() const;
    // Moves the item within its collection.
    virtual void SetIndex(int value);
    // Number given when the item joined its collection, never reused there.
    int ID() const { return id_; }
    virtual std::string DisplayName() const { return ClassName(); }

    // From an item of the same class: its published properties.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override;

protected:
    // Reports a change: of this item only, or of all items.
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An ordered list of items of one class, owned by the collection. Every change
// is reported through Update (null: more than one item changed), once per
// outermost BeginUpdate/EndUpdate pair.
class TCollection : public TPersistent {
    PLATFORM_CLASS(TCollection)
    explicit TCollection(const TClass& itemClass = TCollectionItem::StaticClass(),
                         TPersistent* owner = nullptr);
    ~TCollection() override;

    const TClass& ItemClass() const { return *itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError outside 0..Count-1.
    TCollectionItem* Items(int index) const;
    template <class T> T* ItemAs(int index) const { return static_cast<T*>(Items(index)); }

    // A new item of the item class at the end (Add) or at index (Insert).
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    // Appends an item built elsewhere, which must be of the item class.
    TCollectionItem* AddItem(std::unique_ptr<TCollectionItem> item);
    void Delete(int index);
    // Takes the item out and hands its ownership back.
    std::unique_ptr<TCollectionItem> Extract(TCollectionItem* item);
    void Clear();
    TCollectionItem* FindItemID(int id) const;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // A stream's reader has just set, one after another, the component
    // references its items were read with. A collection that held work back
    // while they came does it now.
    virtual void ReferencesRead() {}

    // From another collection: the items are replaced by copies of its items.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return owner_; }

protected:
    // A change of item, or of the whole collection (item null).
    virtual void Update(TCollectionItem*) {}
    // An item was added, or is about to be extracted or deleted (still in).
    virtual void Notify(TCollectionItem*, TCollectionNotification) {}
    void Changed();

private:
    friend class TCollectionItem;
    void itemChanged(TCollectionItem* item);
    void moveItem(int from, int to);
    const TClass* itemClass_;
    TPersistent* owner_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateCount_ = 0;
    int nextId_ = 0;
};
