/*
 * Exercises the component framework: owners that create, insert and remove components and free
 * them last first, name checks within one owner, free notifications in both directions, and the
 * insert and remove notices that reach an owner and its siblings. It also drives the collection
 * type with its indexes, update brackets and assignment, as well as the pointer list and the bit
 * set. The helper classes here override Notification, the destructor or HearsSiblings to record or
 * react to what the framework reports. The sample classes log their destruction into vectors or
 * flags that the tests own. Many checks depend on objects leaving scope in a set order, so the
 * braces and reset calls are part of what is tested.
 */
#include "platform/Components.h"

#include <gtest/gtest.h>

#include "sample_classes.h"
#include "TestSupport.h"

namespace {

// Remembers what it is told about other components.
class TListener : public TComponent {
public:
    // Each notice is stored as "insert " or "remove " followed by the component's name, in the
    // order received.
    std::vector<std::string> heard;
    // The component whose removal should be caught; it is cleared once that removal is heard.
    TComponent* watched = nullptr;
    // Taken from the watched component's state when its removal arrives, to show that csDestroying
    // is already set by then.
    bool dyingWasDestroying = false;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        heard.push_back(std::string(op == opInsert ? "insert " : "remove ") + c->Name());
        if (op == opRemove && c == watched) {
            dyingWasDestroying = c->ComponentState().Contains(csDestroying);
            watched = nullptr;
        }
    }
};

// Notes, when it goes, whether the owner of a sibling is freeing all it holds.
class TLeaver : public TComponent {
public:
    std::vector<bool>* seen = nullptr;
    TComponent* sibling = nullptr;
    ~TLeaver() override {
        // Reads the sibling's owner during this component's destruction, so both the sibling and
        // its owner must still be alive at that point.
        if (seen) seen->push_back(sibling->Owner()->FreeingComponents());
    }
};

} // namespace

// A, B and C are created in that order, and the log expects C, B, A, so the owner frees from its
// last index down.
TEST(Component, OwnerFreesWhatItOwnsLastFirst) {
    std::vector<std::string> log;
    bool innerGone = false;
    {
        TComponent form;
        for (const char* n : {"A", "B", "C"}) {
            auto* c = form.CreateComponent<TSampleControl>();
            c->SetName(n);
            c->destroyLog = &log;
        }
        // Components(1) is B; this grandchild belongs to B, is not counted by form, and is freed
        // along with B.
        auto* inner = form.Components(1)->CreateComponent<TSampleControl>();
        inner->destroyedFlag = &innerGone;
        EXPECT_EQ(form.ComponentCount(), 3);
        EXPECT_EQ(form.Components(2)->ComponentIndex(), 2);
        EXPECT_EQ(inner->Owner(), form.Components(1));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_TRUE(innerGone);
}

TEST(Component, RemoveComponentHandsOwnershipBack) {
    TComponent form;
    bool gone = false;
    auto* c = form.CreateComponent<TSampleControl>();
    c->destroyedFlag = &gone;
    // Ownership comes back as a unique_ptr and the component lives on until mine is reset; a
    // second removal returns null instead of throwing.
    std::unique_ptr<TComponent> mine = form.RemoveComponent(c);
    EXPECT_EQ(mine.get(), c);
    EXPECT_EQ(c->Owner(), nullptr);
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(form.RemoveComponent(c), nullptr);
    mine.reset();
    EXPECT_TRUE(gone);
    // The owner is now empty, so index 0 is out of range.
    EXPECT_THROW(form.Components(0), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
    TComponent form;
    auto* a = form.CreateComponent<TSampleControl>();
    auto* b = form.CreateComponent<TSampleControl>();
    a->SetName("DiagramBlock1");
    b->SetName("Other");
    // Lookup ignores case, so the upper-case query finds a.
    EXPECT_EQ(form.FindComponent("DIAGRAMBLOCK1"), a);
    EXPECT_EQ(form.FindComponent(""), nullptr);
    // Taking a's name in another case is refused, and b keeps "Other".
    EXPECT_EQ(MessageOf([&] { b->SetName("diagramblock1"); }),
              "Un composant nommé diagramblock1 existe déjà");
    EXPECT_EQ(b->Name(), "Other");
    a->SetName("diagramBLOCK1"); // its own name in other case: fine
    // A leading digit, a space, a dot and a non-ASCII letter are each rejected.
    for (const char* bad : {"1abc", "a b", "a.b", "é"})
        EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
    b->SetName("");
    a->SetName("");
    EXPECT_EQ(form.FindComponent(""), nullptr); // empty names never clash

    // Inserting a component whose name is taken fails and frees it.
    bool gone = false;
    // dup gets its name before insertion, so the clash with "TAKEN", which differs only in case,
    // is found by InsertComponent.
    auto dup = std::make_unique<TSampleControl>();
    dup->SetName("Taken");
    dup->destroyedFlag = &gone;
    form.CreateComponent<TSampleControl>()->SetName("TAKEN");
    EXPECT_EQ(MessageOf([&] { form.InsertComponent(std::move(dup)); }),
              "Un composant nommé Taken existe déjà");
    // The failed insert frees dup; the count of 3 is a, b and the TAKEN control.
    EXPECT_TRUE(gone);
    EXPECT_EQ(form.ComponentCount(), 3);
}

TEST(Component, FreeNotificationWorksBothWays) {
    // The anchor dies first: the holder's pointer is cleared.
    {
        TComponent form;
        auto* holder = form.CreateComponent<TSampleControl>();
        auto anchor = std::make_unique<TSampleControl>();
        // holder points at an anchor it does not own; freeing the anchor must null that pointer.
        holder->SetAnchor(anchor.get());
        anchor.reset();
        EXPECT_EQ(holder->Anchor(), nullptr);
    }
    // The holder dies first: the anchor forgets it, so its own death later
    // touches nothing that is gone.
    {
        auto anchor = std::make_unique<TSampleControl>();
        auto holder = std::make_unique<TSampleControl>();
        holder->SetAnchor(anchor.get());
        holder.reset();
        anchor.reset(); // would write into freed memory if the link stayed
    }
    // The dying component is flagged as destroying while others hear of it.
    {
        TListener listener;
        auto other = std::make_unique<TSampleControl>();
        other->SetName("X");
        listener.watched = other.get();
        // Asks to hear of other's freeing even though the listener does not own it.
        listener.FreeNotification(other.get());
        other.reset();
        EXPECT_EQ(listener.watched, nullptr);
        EXPECT_TRUE(listener.dyingWasDestroying);
    }
    // Releasing the link stops the notification.
    {
        TListener listener;
        auto other = std::make_unique<TSampleControl>();
        listener.watched = other.get();
        listener.FreeNotification(other.get());
        // Undoing the link means reset brings no notice, so watched keeps its old value, which is
        // only compared here.
        listener.RemoveFreeNotification(other.get());
        other.reset();
        EXPECT_NE(listener.watched, nullptr);
    }
}

TEST(Component, OwnerAndSiblingsHearOfInsertAndRemove) {
    auto form = std::make_unique<TListener>();
    auto named = std::make_unique<TListener>();
    named->SetName("S");
    // The listener is inserted first and hears of its own insertion, which is why its log starts
    // with "insert S".
    auto* sibling = static_cast<TListener*>(form->InsertComponent(std::move(named)));
    auto fresh = std::make_unique<TSampleControl>();
    fresh->SetName("N");
    TComponent* n = form->InsertComponent(std::move(fresh));
    sibling->watched = n;
    // The owner and the sibling both hear of the removal, and the sibling clears watched.
    auto back = form->RemoveComponent(n);
    EXPECT_EQ(form->heard, (std::vector<std::string>{"insert S", "insert N", "remove N"}));
    EXPECT_EQ(sibling->heard, (std::vector<std::string>{"insert S", "insert N", "remove N"}));
    EXPECT_EQ(sibling->watched, nullptr);
}

TEST(Component, StateFlagsForLoadingAndDesigning) {
    TComponent form;
    auto* c = form.CreateComponent<TSampleControl>();
    // BeginLoading sets both csLoading and csReading, and Loaded clears both, leaving the state
    // empty.
    c->BeginLoading();
    EXPECT_TRUE(c->ComponentState().Contains(csLoading));
    EXPECT_TRUE(c->ComponentState().Contains(csReading));
    c->Loaded();
    EXPECT_TRUE(c->ComponentState().Empty());
    // Designing spreads from the owner to components it already holds and to ones created later;
    // clearing it on the owner clears it on them too.
    form.SetDesigning(true);
    EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
    auto* later = form.CreateComponent<TSampleControl>();
    EXPECT_TRUE(later->ComponentState().Contains(csDesigning));
    form.SetDesigning(false);
    EXPECT_FALSE(c->ComponentState().Contains(csDesigning));
}

TEST(Collection, OwnsItemsAndKeepsTheirOrder) {
    TSamplePoints points;
    auto* a = static_cast<TSamplePoint*>(points.Add());
    auto* b = static_cast<TSamplePoint*>(points.Add());
    // Inserting at 0 shifts a and b to indexes 1 and 2.
    auto* first = static_cast<TSamplePoint*>(points.Insert(0));
    EXPECT_EQ(first->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(a->Collection(), &points);
    EXPECT_EQ(points.FindItemID(b->ID()), b);
    EXPECT_NE(a->ID(), b->ID());

    // Moving b from 2 to 0 gives the order b, first, a; index 3 equals Count and is refused.
    b->SetIndex(0);
    EXPECT_EQ(points.Items(0), b);
    EXPECT_EQ(points.Items(1), first);
    EXPECT_THROW(b->SetIndex(3), EListError);

    for (int bad : {-1, 3})
        EXPECT_EQ(MessageOf([&] { points.Items(bad); }),
                  "Indice de liste hors limites (" + std::to_string(bad) + ")");
    EXPECT_THROW(points.Delete(3), EListError);
    EXPECT_THROW(points.Insert(5), EListError);

    // Extract hands the item back detached, with no collection and index -1.
    std::unique_ptr<TCollectionItem> out = points.Extract(first);
    EXPECT_EQ(out->Collection(), nullptr);
    EXPECT_EQ(out->Index(), -1);
    EXPECT_EQ(points.Count(), 2);
    // A plain TCollectionItem is refused, while the extracted sample point is accepted and goes to
    // the end.
    EXPECT_THROW(points.AddItem(std::make_unique<TCollectionItem>()), EPropertyError);
    points.AddItem(std::move(out));
    EXPECT_EQ(points.Items(2), first);
}

TEST(Collection, ReportsChangesOncePerUpdateBracket) {
    TSamplePoints points;
    auto* p = static_cast<TSamplePoint*>(points.Add());
    points.Add();
    // Each Add logs its "added" notice, followed by one update of the whole collection.
    EXPECT_EQ(points.log,
              (std::vector<std::string>{"added 0", "update all", "added 1", "update all"}));

    points.log.clear();
    // Changing one property reports an update for that item only.
    p->SetX(3);
    EXPECT_EQ(points.log, (std::vector<std::string>{"update 0"}));

    points.log.clear();
    // Inside the nested brackets the "added" notice still comes at once, the SetY change gives no
    // notice of its own, and the single update waits for the outer EndUpdate.
    points.BeginUpdate();
    points.BeginUpdate();
    p->SetY(1);
    points.Add();
    points.EndUpdate();
    EXPECT_EQ(points.log, (std::vector<std::string>{"added 2"}));
    points.EndUpdate();
    EXPECT_EQ(points.log, (std::vector<std::string>{"added 2", "update all"}));
    points.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(points.UpdateCount(), 0);

    // Deleting tells the collection while the item is still in it.
    points.log.clear();
    // The deleting notice names index 1 while the item still holds that index.
    points.Delete(1);
    EXPECT_EQ(points.log, (std::vector<std::string>{"deleting 1", "update all"}));
    points.log.clear();
    points.Clear();
    // Clear deletes from the last index down, then updates once.
    EXPECT_EQ(points.log, (std::vector<std::string>{"deleting 1", "deleting 0", "update all"}));
}

TEST(Collection, AssignCopiesItemsThroughTheirProperties) {
    TSamplePoints from, to;
    for (int i = 0; i < 3; ++i) {
        auto* p = static_cast<TSamplePoint*>(from.Add());
        p->SetX(i);
        p->SetY(10 * i);
    }
    to.Add();
    to.log.clear();
    // Assign replaces the one item in to with copies of all three, made through X and Y, and logs
    // a single "update all" as its last entry.
    to.Assign(&from);
    ASSERT_EQ(to.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(to.ItemAs<TSamplePoint>(i)->X(), i);
        EXPECT_EQ(to.ItemAs<TSamplePoint>(i)->Y(), 10 * i);
    }
    EXPECT_EQ(to.log.back(), "update all");
    EXPECT_EQ(std::count(to.log.begin(), to.log.end(), "update all"), 1);

    TStringList notACollection;
    // Assigning from something that is not a collection throws and leaves the three items in
    // place.
    EXPECT_EQ(MessageOf([&] { to.Assign(&notACollection); }),
              "Impossible d'affecter TStringList à TCollection");
    EXPECT_EQ(to.Count(), 3);
}

TEST(List, HoldsPointersAndRefusesBadIndexes) {
    int a = 1, b = 2, c = 3;
    TList<int> list;
    list.Add(&a);
    list.Add(&b);
    list.Insert(0, &c);
    EXPECT_EQ(list[0], &c);
    // After Insert(0, &c) the order is c, a, b.
    EXPECT_EQ(list.IndexOf(&b), 2);
    // Move(0, 2) gives a, b, c, and Exchange(0, 1) then gives b, a, c.
    list.Move(0, 2);
    EXPECT_EQ(list.Last(), &c);
    list.Exchange(0, 1);
    EXPECT_EQ(list.First(), &b);
    // Remove returns the index the pointer had, 1 here, or -1 when the pointer is absent.
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list[2], EListError);
    EXPECT_THROW(list[-1], EListError);
    EXPECT_THROW(list.Insert(3, &a), EListError);
    list.Clear();
    // First on an empty list throws instead of returning null.
    EXPECT_THROW(list.First(), EListError);
}

TEST(SetType, BitPerValue) {
    TSampleOptions s{soMove, soEdit};
    // soMove and soEdit together set bits 0 and 3; adding soSize sets bit 1.
    EXPECT_EQ(s.Bits(), 0b1001u);
    EXPECT_TRUE(s.Contains(soEdit));
    EXPECT_FALSE(s.Contains(soSize));
    // Minus is set difference and star is intersection.
    EXPECT_EQ((s - TSampleOptions{soMove}), TSampleOptions{soEdit});
    EXPECT_EQ((s * TSampleOptions{soMove, soSize}), TSampleOptions{soMove});
    EXPECT_EQ((s + TSampleOptions{soSize}).Bits(), 0b1011u);
}

// What an owner frees all at once it frees in one teardown, which the
// components it still holds can see; one component freed alone is not.
TEST(Component, WhatIsStillOwnedSeesItsOwnerFreeingEverything) {
    std::vector<bool> seen;
    // Makes a TLeaver owned by owner that records, when freed, whether sibling's owner is freeing
    // its components.
    auto leaver = [&](TComponent& owner, TComponent* sibling) {
        auto* l = owner.CreateComponent<TLeaver>();
        l->seen = &seen;
        l->sibling = sibling;
        return l;
    };
    TComponent form;
    TComponent* keeper = form.CreateComponent<TComponent>();
    leaver(form, keeper);
    TLeaver* alone = leaver(form, keeper);
    // Freed on its own after removal, this leaver records false.
    form.RemoveComponent(alone).reset();
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_FALSE(form.FreeingComponents());
    // Going last first, the remaining leaver is freed before keeper, so it can still read keeper's
    // owner and sees true; afterwards the flag is false again.
    form.DestroyComponents();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(form.FreeingComponents());
    seen.clear();
    {
        // Destroying an owner also frees its children with FreeingComponents reading true.
        TComponent dying;
        leaver(dying, dying.CreateComponent<TComponent>());
    }
    EXPECT_EQ(seen, std::vector<bool>{true});
}

// A free watch tells a component freed from one only taken out of its
// owner, whoever the owner is, the watch itself included: code that asks it
// after a handler ran goes on with a component that still lives.
TEST(Component, FreeWatchTellsFreedComponentsFromMovedOnes) {
    std::vector<TComponent*> heard;
    TFreeWatch watch;
    watch.OnFreed = [&](TComponent* c) { heard.push_back(c); };
    TComponent first, second;
    TComponent* moved = first.CreateComponent<TComponent>();
    TComponent* kept = watch.CreateComponent<TComponent>();
    TComponent* unwatched = first.CreateComponent<TComponent>();
    // One watched component is owned elsewhere and one by the watch itself; watching null adds
    // nothing to hear.
    watch.Watch(moved);
    watch.Watch(kept);
    watch.Watch(nullptr);

    // Moving a component, taking one out and freeing an unwatched one must not count as freed.
    second.InsertComponent(first.RemoveComponent(moved));
    std::unique_ptr<TComponent> taken = watch.RemoveComponent(kept);
    first.RemoveComponent(unwatched).reset();
    EXPECT_FALSE(watch.Freed(moved));
    EXPECT_FALSE(watch.Freed(kept));
    EXPECT_FALSE(watch.Freed(unwatched));
    EXPECT_TRUE(heard.empty());

    // Only real destruction calls OnFreed, here in the order kept, then moved.
    taken.reset();
    second.RemoveComponent(moved).reset();
    EXPECT_TRUE(watch.Freed(kept));
    EXPECT_TRUE(watch.Freed(moved));
    EXPECT_EQ(heard, (std::vector<TComponent*>{kept, moved}));
}

namespace {

// Hears no sibling, as an element of a canvas.
class TDeaf : public TComponent {
protected:
    bool HearsSiblings() const override { return false; }
};

// Goes, and takes a helper with it, once what it serves leaves the owner.
class TServant : public TComponent {
public:
    TComponent* served = nullptr;
    TComponent* helper = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        // Reacts only to the removal of served.
        if (op != opRemove || c != served) return;
        served = nullptr;
        TComponent* owner = Owner();
        // Frees helper and then itself from inside the notice, so the owner's list shrinks while
        // the owner is still telling siblings.
        owner->RemoveComponent(helper).reset();
        owner->RemoveComponent(this).reset();
    }
};

} // namespace

// The owner tells its siblings of a removal, last first; one told that
// frees itself and others it comes before is the last told.
TEST(Component, ASiblingFreeingItselfAndOthersAsItHearsIsTheLastTold) {
    TComponent form;
    bool helperGone = false;
    auto* helper = form.CreateComponent<TSampleControl>();
    helper->destroyedFlag = &helperGone;
    auto* servant = form.CreateComponent<TServant>();
    auto* served = form.CreateComponent<TDeaf>();
    servant->served = served;
    servant->helper = helper;
    // The servant is told of the removal, then frees helper, which comes before it, and frees
    // itself, leaving no one else to tell; the count ends at 0.
    form.RemoveComponent(served).reset();
    EXPECT_TRUE(helperGone);
    EXPECT_EQ(form.ComponentCount(), 0);
}

// A component that asked to hear of the freeing of one it owns hears of it
// still once it let it go to another; freed first, it leaves the other
// naming nothing freed.
TEST(Component, AWatcherFreedBeforeOneItOwnedAndLetGoLeavesNothingBehind) {
    std::vector<TComponent*> heard;
    auto watch = std::make_unique<TFreeWatch>();
    watch->OnFreed = [&](TComponent* c) { heard.push_back(c); };
    TComponent* kept = watch->CreateComponent<TComponent>();
    TComponent* left = watch->CreateComponent<TComponent>();
    watch->Watch(kept);
    watch->Watch(left);
    TComponent other;
    // Both watched components move to other, and the watch still hears of kept being freed.
    other.InsertComponent(watch->RemoveComponent(kept));
    other.InsertComponent(watch->RemoveComponent(left));
    other.RemoveComponent(kept).reset();
    EXPECT_EQ(heard, std::vector<TComponent*>{kept});
    // Freeing the watch first must drop its link from left, so freeing left afterwards reports to
    // nothing.
    watch.reset();
    other.RemoveComponent(left).reset();
}
