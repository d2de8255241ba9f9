#pragma once
// The change step of one canvas: everything that a change to many controls
// holds back until it is whole, in one place.
//
// While a step is open, what hangs on the changed controls follows in one
// round (each element after what it hangs on), the groups whose members
// followed are measured once, and the words that announce the changes (a
// block's change path past its following, the link events) wait: they are
// said once the outermost level closes, so that each sees what hangs on the
// change in place. Nothing here is shared with another canvas.
//
// A level is opened by Run, never by a constructor, so that the words are
// said by an ordinary call and never from a destructor. Every operation runs
// in one level, and the outermost level finishes at one point, in one
// order, also when it is left by an exception: what was held back follows;
// the canvas's range is set again, when something asked for it, and what
// that moves follows; the groups whose members moved are measured; then the
// waiting words are said (a word that throws does not keep the rest
// unsaid). The first exception goes on to the caller. A change no word of
// its own tells (a line laid out again, a group measured, a turn, the page
// shifted) marks the page changed: unless a word saying the page changed
// waits already, or was said since, the finish says one more, last.
#include <cstddef>
#include <exception>
#include <functional>
#include <unordered_set>
#include <vector>

class TDiagramControl;
class TFollowRound;

class TChangeStep {
public:
    // setRange sets the range of the canvas that owns the step again;
    // modified says that its page changed.
    explicit TChangeStep(std::function<void()> setRange = nullptr,
                         std::function<void()> modified = nullptr);
    ~TChangeStep();
    TChangeStep(const TChangeStep&) = delete;
    TChangeStep& operator=(const TChangeStep&) = delete;

    // --- levels and waiting words
    // Runs body as one level of the step.
    void Run(const std::function<void()>& body);
    // The same, then close inside the same level, also when body threw.
    void Run(const std::function<void()>& body, const std::function<void()>& close);
    // The range is set again when the outermost level finishes. False, and
    // nothing noted, outside any level and once the finish has begun: the
    // caller sets it now.
    bool SetRangeAtFinish();
    // Whether words wait: some level is open.
    bool Pending() const { return depth_ > 0; }
    // Says say now, or queues it while the step is pending. control is the
    // element the word is about (null: the canvas itself), other a second
    // one it names; a word about a control freed or gone from the canvas
    // meanwhile is dropped.
    void Announce(TDiagramControl* control, std::function<void()> say,
                  TDiagramControl* other = nullptr);
    // The same for the word that the page changed, about control.
    void AnnounceModified(TDiagramControl* control);
    // The page changed and no word of the change tells it: the word that it
    // changed is said as the outermost level finishes, unless one waits or
    // was said since; outside any level, in a level of its own.
    void PageChanged();
    // The word that the page changed was said (by whatever path).
    void ModifiedSaid() {
        unannounced_ = false;
        ++modifiedSaid_;
    }
    // How many times it was said: a change that may or may not have told
    // itself on the way knows whether it did.
    unsigned ModifiedCount() const { return modifiedSaid_; }

    // --- following
    // What hangs on the controls follows once, in one round; inside a
    // running round, they take their turn in it.
    void Follow(const std::vector<TDiagramControl*>& controls);
    // A round of following is running.
    bool Following() const { return round_ != nullptr; }
    // Runs change with the following of the held controls held back, then
    // lets those of them still on the canvas follow in one round.
    void Hold(std::vector<TDiagramControl*> held, const std::function<void()>& change);
    // The same, letting what change returns follow.
    void HoldThenFollow(std::vector<TDiagramControl*> held,
                        const std::function<std::vector<TDiagramControl*>()>& change);

    // --- move steps and groups
    // What moves inside one outermost move bracket moves in the same step;
    // MoveStep tells one step from the next and is 0 outside any. Closed
    // inside a level, the bracket leaves the measuring of the groups to the
    // level's finish: it only counts, and may close in a scope guard.
    void BeginMove();
    void EndMove();
    unsigned MoveStep() const { return moveDepth_ > 0 ? moveStep_ : 0; }
    // group is measured again once the outermost move bracket has closed
    // (at the finish of the level it closed in): once, however many of its
    // members followed.
    void MeasureAfterMove(TDiagramControl* group);

    // --- the delete set
    // A control waiting, among others, to be freed passes on no change to
    // what hangs on it: that is released where it stands when it goes.
    void AwaitDeletion(TDiagramControl* control) { awaitingDeletion_.insert(control); }
    void CancelDeletion(const TDiagramControl* control) { awaitingDeletion_.erase(control); }
    bool AwaitsDeletion(const TDiagramControl* control) const {
        return awaitingDeletion_.contains(control);
    }
    // Runs free for control unless it is being freed already: a handler
    // told of a control's removal may free it again, and it is then freed
    // once its removal is over, not under the feet of the code removing it.
    void Free(TDiagramControl* control, const std::function<void()>& free);

    // control leaves the canvas (or is freed): nothing of the step names it
    // any more. A held control that lives on is let go.
    void Forget(TDiagramControl* control);

private:
    friend class TFollowRound;
    struct TWord {
        TDiagramControl* control;
        TDiagramControl* other;
        std::function<void()> say;
        bool dropped;
        // The word that the page changed.
        bool modified = false;
    };
    void announce(TDiagramControl* control, std::function<void()> say, TDiagramControl* other,
                  bool modified);
    void sayWaiting(std::exception_ptr& first);
    void finish(std::exception_ptr& first);
    void followCutShort(std::exception_ptr& first);
    void measureGroups();

    std::function<void()> setRange_, modified_;
    bool rangeWanted_ = false, finishing_ = false;
    // The page changed since the word was last said.
    bool unannounced_ = false;
    unsigned modifiedSaid_ = 0;
    int depth_ = 0;
    std::vector<TWord> waiting_;
    // The lists being said, innermost last: a handler may free what is
    // still to be said.
    std::vector<std::vector<TWord>*> saying_;
    TFollowRound* round_ = nullptr;
    // Held controls by open hold, innermost last.
    std::vector<std::vector<TDiagramControl*>> holds_;
    // Held controls whose change an exception cut short: they follow when
    // the outermost level finishes.
    std::vector<TDiagramControl*> unfollowed_;
    int moveDepth_ = 0;
    unsigned moveStep_ = 0;
    std::vector<TDiagramControl*> groupsToMeasure_;
    std::unordered_set<const TDiagramControl*> groupsToMeasureSet_;
    std::unordered_set<const TDiagramControl*> awaitingDeletion_;
    // The controls being freed, innermost last.
    std::vector<TDiagramControl*> freeing_;
};
