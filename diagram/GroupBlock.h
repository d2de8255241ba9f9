#pragma once
// Groups: a block without a shape that holds a list of member controls and
// makes them follow its geometry. A new rectangle scales every member into
// it, in the group's own turned frame; a new angle turns every member about
// the group's centre. TGroupBlock is the group documents carry;
// TSelectionBlock is the canvas's private, invisible group whose members are
// the current selection, through which a group selection is moved, resized
// and turned as one.
#include <functional>
#include <memory>
#include <vector>

#include "diagram/DiagramBlock.h"
#include "platform/Components.h"

class TBaseGroupBlock;
class TDControlList;
struct TStreamObject;

// One entry of a control list: a reference to a control, streamed by name.
class TDControlListItem : public TCollectionItem {
    PLATFORM_CLASS(TDControlListItem)
    TDControlListItem() = default;
    ~TDControlListItem() override;
    TDiagramControl* DControl() const { return dControl_; }
    // Reports the old control as removed, stores, reports the new one as
    // added; a control the list refuses raises before anything changes.
    void SetDControl(TDiagramControl* value);
    void Assign(const TPersistent* source) override;

private:
    TDControlList* list() const;
    TDiagramControl* dControl_ = nullptr;
};

class TDControlList : public TCollection {
public:
    explicit TDControlList(TPersistent* owner = nullptr,
                           const TClass& itemClass = TDControlListItem::StaticClass());
    ~TDControlList() override;
    // The new item; null when a handler told of the joining freed the
    // control, took it out again, or freed the list's owner.
    TDControlListItem* AddDControl(TDiagramControl* control);
    TDControlListItem* GetItem(int index) const { return ItemAs<TDControlListItem>(index); }
    TDControlListItem* FindItem(const TDiagramControl* control) const;
    void RemoveDControl(TDiagramControl* control);
    // The controls of the items that hold one, in list order.
    std::vector<TDiagramControl*> Controls() const;

    // Raises when the control may not join the list.
    virtual void CheckDControl(TDiagramControl*) {}
    virtual void DControlAdded(TDiagramControl*) {}
    virtual void DControlRemoved(TDiagramControl*) {}

protected:
    // An item about to go still reports its control as removed.
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
};

class TGroupMemberList : public TDControlList {
public:
    explicit TGroupMemberList(TBaseGroupBlock* group);
    ~TGroupMemberList() override;
    TBaseGroupBlock* Group() const { return group_; }
    void CheckDControl(TDiagramControl* control) override;
    void DControlAdded(TDiagramControl* control) override;
    void DControlRemoved(TDiagramControl* control) override;
    void ReferencesRead() override;

protected:
    void Update(TCollectionItem* item) override;

private:
    friend class TBaseGroupBlock;
    TBaseGroupBlock* group_;
};

// The rectangle round the controls, seen in a frame turned by angle (degrees)
// about their common centre, then placed back. An empty list gives an empty
// rectangle.
TRect CalcControlListRect(const std::vector<TDiagramControl*>& list, bool blocksOnly, double angle);
TRect CalcControlListRect(const TDControlList& list, bool blocksOnly, double angle);

class TBaseGroupBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TBaseGroupBlock)
protected:
    TBaseGroupBlock();

public:
    ~TBaseGroupBlock() override;
    TGroupMemberList* Members() const { return members_.get(); }
    void SetMembers(const TDControlList* value);

    virtual void CheckMember(TDiagramControl*) {}
    virtual void MemberAdded(TDiagramControl*) {}
    virtual void MemberRemoved(TDiagramControl*) {}
    virtual void RefreshMembers() {}
    // The members read with a page are all in.
    virtual void MembersRead() {}
    // The list of members changed, and is whole again.
    virtual void MembersChanged() {}

    void GroupMembers(std::vector<TDiagramControl*>& out) const override;
    // Proc for the group, then for every member in list order, nested
    // groups (never the selection block) handled the same way.
    void ForEachMember(const std::function<void(TDiagramControl*)>& proc);

    void GetOutlinePoints(TPointArray&) override {}
    void AngleChanged(double newAngle, double oldAngle) override;
    void BoundsChanged(const TRect& oldRect, const TRect& newRect) override;
    void UpdateHandleDrag(THandleDragInfo& info) override;
    // Empties the list while the group is still whole, so each member hears
    // of it through the group's own MemberRemoved.
    void ReleaseMembers();

protected:
    // The group's rectangle becomes the bounds of its members, stored as is;
    // true when it changed. Nothing is said.
    bool UpdateGroupBounds();
    // Stores r without the bounds-changed path: the members stay put.
    void StoreRect(const TRect& r);

private:
    // Mapped rectangle of a block member for a bounds change from o to n.
    TRect mapMemberRect(const TCustomDiagramBlock& member, const TRect& o, const TRect& n) const;
    TPoint mapLineEnd(TPointX p, const TRect& o, const TRect& n) const;
    // Runs place on every member with their link updates held back, then lets
    // the lines anchored to them follow once. watch, watching the group,
    // watches the members too: place may ask it whether one was freed.
    void placeMembers(TFreeWatch& watch, const std::function<void(TDiagramControl*)>& place);
    // What the member lines hang on, where an end was left off it: a line
    // placed with the group hangs on what did not go along (lies outside
    // the group, or in a member group placed before it), or lost the anchor
    // whose following would have laid it again, freed by a hook.
    std::vector<TDiagramControl*> anchorsLeftBehind(const std::vector<TDiagramControl*>& members,
                                                    const TFreeWatch& watch) const;
    // Runs change (the inherited reaction to the group's own change), then
    // places the members, in one level of the change step.
    void changeThenPlace(TFreeWatch& watch, const std::function<void()>& change,
                         const std::function<void(TDiagramControl*)>& place);
    std::unique_ptr<TGroupMemberList> members_;

protected:
    // The members were placed into a new rectangle or turned on a canvas,
    // inside the move step the placing opened.
    virtual void MembersPlaced() {}
    // Above zero while the group places its members.
    int placing_ = 0;
};

class TGroupBlock : public TBaseGroupBlock {
    PLATFORM_CLASS(TGroupBlock)
    TGroupBlock();
    ~TGroupBlock() override;
    // A group may not hold itself, a group holding it, or a control that
    // belongs to a group already.
    void CheckMember(TDiagramControl* control) override;
    // Measures the group again, then joins the control. While the group is
    // read, the measure waits until its members are all in (MembersRead):
    // measuring at each would make a group of n members cost n * n.
    void MemberAdded(TDiagramControl* control) override;
    // Lets the control go, then measures the group again (and each group
    // holding it) round the members left, when there are any.
    void MemberRemoved(TDiagramControl* control) override;
    void MembersRead() override;
    // A member came or went: the page hears of it.
    void MembersChanged() override;
    void Loaded() override;
    // A member moved other than by its group (following what it is
    // anchored to, or by code): the group, and each group holding it, are
    // measured again, as a page read back measures them; inside a move step
    // of the canvas, once the step is over. Nothing while one of them places
    // its members: it is measured once its members are placed.
    void MemberFollowed();

protected:
    // Placed or turned members may end off the rectangle they were placed
    // into (least sizes, lines held by what lies outside the group, rounding
    // in a turned frame): the group frames them again, as a page read back
    // frames them.
    void MembersPlaced() override;

private:
    bool boundsPending_ = false;
    // Set while the group's destructor lets its members go.
    bool releasing_ = false;
    // The list changed, or the group was measured as a member left, and the
    // page has not heard of it yet; quiet_ while the member's item is still
    // in the list.
    bool listChanged_ = false, quiet_ = false;
};

class TSelectionBlock : public TBaseGroupBlock {
    PLATFORM_CLASS(TSelectionBlock)
    TSelectionBlock();
    ~TSelectionBlock() override;
    // The selected controls of the canvas that are not group members.
    void RefreshMembers() override;
    // Places the block round the selection without moving anything.
    void Fit(const TRect& r) { StoreRect(r); }
    // Nothing selected: the rotation centre goes back to the middle.
    void ResetRotationCenter() { StoreRotationCenter(FloatPoint(50, 50)); }
};

// Refuses, before anything is built, a document or clipboard tree in which a
// group holds itself, groups hold each other in a ring, a control belongs to
// two groups (or twice to one), or a member names no control of the tree.
void CheckGroupMembership(const TStreamObject& tree);
// One flag for each child of a tree that passed CheckGroupMembership, in
// order: whether a group of the tree holds it.
std::vector<bool> GroupMembersOfTree(const TStreamObject& tree);
