#include "diagram/ChangeStep.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "diagram/DiagramControl.h"
#include "diagram/GroupBlock.h"
#include "diagram/LinkPoints.h"
#include "platform/ScopeExit.h"

// --- following anchors -------------------------------------------------------
//
// A change spreads to what hangs on the changed element and on from there.
// Told one by one, each line of a chain anchored end to end would tell its
// followers again every time it was told itself (its handles change, then
// it follows on), and the work would double with every line. So a round
// first lays out everything that can be reached from where the change
// started, each element after those it hangs on; then each element in turn
// that changed tells what hangs on it, once. A follower's own change only
// marks it for its turn. An element that changes again once its turn is
// over (along a ring, or moved by a hook) takes a new turn at the end, but
// only when a point that something hangs on has moved since it last told,
// and only a few times: a ring whose ends agree stops there, and one whose
// ends never agree still ends.

namespace {

bool hasFollowers(const TDiagramControl* c) {
    for (int i = 0; i < c->LinkPoints()->Count(); ++i)
        if (c->LinkPoints()->Items(i)->AnchoredCount() > 0) return true;
    return false;
}

// An element changed by this many turns after its first still moving what
// hangs on it is caught in a ring whose ends never agree.
constexpr int maxTurnsAgain = 8;

} // namespace

class TFollowRound {
public:
    // origins: what changed. Laid out in one go, so that whatever hangs on
    // one of them comes after it.
    explicit TFollowRound(const std::vector<TDiagramControl*>& origins) {
        layOut(origins);
        for (TDiagramControl* o : origins)
            mark(o);
    }

    // c changed while the round runs: it tells its followers at its turn.
    // One that was not laid out (a hook moved it) goes at the end, and so
    // does one whose turn is over.
    void Changed(TDiagramControl* c) {
        auto i = at_.find(c);
        if (i == at_.end()) {
            if (!hasFollowers(c)) return;
            layOut({c});
            mark(c);
        } else if (i->second < next_) {
            again(c, i->second);
        } else {
            changed_[i->second] = 1;
        }
    }

    void Forget(TDiagramControl* c) {
        gone_.insert(c);
        if (auto i = at_.find(c); i != at_.end()) order_[i->second] = nullptr;
    }

    // A follower that throws does not keep the rest where they were: the
    // round goes on, and the first exception is kept for the caller.
    void Run(std::exception_ptr& first) {
        // order_ grows while it is walked.
        for (size_t i = 0; i < order_.size(); ++i) {
            next_ = i + 1;
            TDiagramControl* e = order_[i];
            if (!e || !changed_[i]) continue;
            tell(e, first);
            // Moved while it told (a follower's hook moved it): once more.
            if (order_[i] == e && movedSinceTold(e)) again(e, i);
        }
    }

    // The words that waited while the round ran (from `from` on) go among
    // those that waited before it: each element's after those of what hangs
    // on it, as if each element had been followed on its own.
    template <class Word> void Order(std::vector<Word>& waiting, size_t from) {
        if (from >= waiting.size()) return;
        const auto rank = [this](const Word& n) {
            auto i = left_.find(n.control);
            return i == left_.end() ? SIZE_MAX : i->second;
        };
        std::vector<Word> before(std::make_move_iterator(waiting.begin()),
                                 std::make_move_iterator(waiting.begin() + ptrdiff_t(from)));
        std::vector<Word> during(std::make_move_iterator(waiting.begin() + ptrdiff_t(from)),
                                 std::make_move_iterator(waiting.end()));
        std::stable_sort(during.begin(), during.end(),
                         [&](const Word& a, const Word& b) { return rank(a) < rank(b); });
        waiting.clear();
        size_t d = 0;
        for (Word& n : before) {
            const size_t r = rank(n);
            if (r != SIZE_MAX)
                while (d < during.size() && rank(during[d]) <= r)
                    waiting.push_back(std::move(during[d++]));
            waiting.push_back(std::move(n));
        }
        while (d < during.size())
            waiting.push_back(std::move(during[d++]));
    }

private:
    std::vector<TDiagramControl*> order_;
    std::vector<char> changed_;
    std::unordered_map<TDiagramControl*, size_t> at_;
    // When each element was left by the walk that laid it out: what hangs on
    // an element is left before it.
    std::unordered_map<TDiagramControl*, size_t> left_;
    std::unordered_set<TDiagramControl*> gone_;
    // Where the points that something hangs on stood when each element
    // last told, and how many turns it took after its first.
    std::unordered_map<TDiagramControl*, std::vector<TPoint>> told_;
    std::unordered_map<TDiagramControl*, int> turnsAgain_;
    size_t next_ = 0;

    void mark(TDiagramControl* c) {
        if (auto i = at_.find(c); i != at_.end()) changed_[i->second] = 1;
    }

    static std::vector<TPoint> heldPoints(TDiagramControl* e) {
        std::vector<TPoint> at;
        for (int i = 0; i < e->LinkPoints()->Count(); ++i) {
            TLinkPoint* p = e->LinkPoints()->Items(i);
            if (p->AnchoredCount() == 0) continue;
            TPoint q;
            p->GetPosition(q);
            at.push_back(q);
        }
        return at;
    }

    bool movedSinceTold(TDiagramControl* e) const {
        auto t = told_.find(e);
        return t == told_.end() || t->second != heldPoints(e);
    }

    // A new turn at the end for c, whose turn (at index) is over.
    void again(TDiagramControl* c, size_t index) {
        if (!hasFollowers(c) || !movedSinceTold(c)) return;
        if (told_.contains(c) && ++turnsAgain_[c] > maxTurnsAgain) return;
        order_[index] = nullptr;
        at_[c] = order_.size();
        order_.push_back(c);
        changed_.push_back(1);
    }

    // Depth first along the followers, with a path of its own so that a
    // long chain needs no deep call stack; the reverse of the order in which
    // elements are left puts each after what it hangs on (a ring is cut
    // where the walk meets it again).
    void layOut(const std::vector<TDiagramControl*>& from) {
        struct TStep {
            TDiagramControl* element;
            int point = 0;
            int next = 0;
        };
        std::vector<TDiagramControl*> left;
        std::unordered_set<TDiagramControl*> seen;
        auto enter = [&](std::vector<TStep>& path, TDiagramControl* c) {
            // One that left the canvas, or was freed, lets go of what hangs
            // on it rather than moving it.
            if (!c || at_.contains(c) || gone_.contains(c) || !seen.insert(c).second) return;
            path.push_back({c});
        };
        for (TDiagramControl* start : from) {
            std::vector<TStep> path;
            enter(path, start);
            while (!path.empty()) {
                TStep& s = path.back();
                TLinkPoints* points = s.element->LinkPoints();
                if (s.point == points->Count()) {
                    left_.emplace(s.element, left_.size());
                    left.push_back(s.element);
                    path.pop_back();
                    continue;
                }
                TLinkPoint* p = points->Items(s.point);
                if (s.next == p->AnchoredCount()) {
                    ++s.point;
                    s.next = 0;
                    continue;
                }
                TDiagramControl* follower = p->AnchoredLink(s.next++)->DControl();
                enter(path, follower);
            }
        }
        for (auto e = left.rbegin(); e != left.rend(); ++e) {
            at_[*e] = order_.size();
            order_.push_back(*e);
            changed_.push_back(0);
        }
    }

    void tell(TDiagramControl* e, std::exception_ptr& first) {
        told_[e] = heldPoints(e);
        e->BeginLinkUpdate();
        ScopeExit lower([this, e] {
            if (!gone_.contains(e)) e->EndLinkUpdate();
        });
        // Taken first: following changes these lists.
        std::vector<std::pair<TLinkPoint*, TDiagramControl*>> hanging;
        for (int i = 0; i < e->LinkPoints()->Count(); ++i) {
            TLinkPoint* target = e->LinkPoints()->Items(i);
            for (int k = 0; k < target->AnchoredCount(); ++k) {
                TLinkPoint* p = target->AnchoredLink(k);
                hanging.emplace_back(p, p->DControl());
            }
        }
        for (auto [p, owner] : hanging) {
            // A follower freed by another's hook is passed over; so is the
            // rest once e itself is gone.
            if (gone_.contains(owner)) continue;
            if (gone_.contains(e)) break;
            try {
                p->AnchorMoved(0);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
    }
};

// --- the step ----------------------------------------------------------------

TChangeStep::TChangeStep(std::function<void()> setRange, std::function<void()> modified)
    : setRange_(std::move(setRange)), modified_(std::move(modified)) {}
TChangeStep::~TChangeStep() = default;

namespace {
// Runs a stage of a level; the first exception is kept for the caller and
// the stages after it run all the same.
void attempt(const std::function<void()>& stage, std::exception_ptr& first) {
    try {
        stage();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}
} // namespace

void TChangeStep::Run(const std::function<void()>& body) {
    Run(body, nullptr);
}

void TChangeStep::Run(const std::function<void()>& body, const std::function<void()>& close) {
    ++depth_;
    std::exception_ptr first;
    attempt(body, first);
    if (close) attempt(close, first);
    // The words still wait while the outermost level finishes.
    if (depth_ == 1) finish(first);
    --depth_;
    if (depth_ == 0 && !waiting_.empty()) sayWaiting(first);
    if (first) std::rethrow_exception(first);
}

bool TChangeStep::SetRangeAtFinish() {
    if (depth_ == 0 || finishing_) return false;
    rangeWanted_ = true;
    return true;
}

void TChangeStep::finish(std::exception_ptr& first) {
    TemporaryChange<bool> finishing(finishing_, true);
    followCutShort(first);
    // Setting the range may move the whole page, and what hangs on it
    // follows inside that move.
    if (std::exchange(rangeWanted_, false) && setRange_) {
        attempt(setRange_, first);
        followCutShort(first);
    }
    // A bracket opened outside the level measures when it closes.
    if (moveDepth_ == 0) attempt([this] { measureGroups(); }, first);
    // Said after every other word, it sees the page as it stays; one that
    // waits already does the same.
    if (std::exchange(unannounced_, false) && modified_ &&
        std::none_of(waiting_.begin(), waiting_.end(),
                     [](const TWord& w) { return w.modified && !w.dropped; }))
        waiting_.push_back({nullptr, nullptr, modified_, false, true});
}

void TChangeStep::AnnounceModified(TDiagramControl* control) {
    if (modified_) announce(control, modified_, nullptr, true);
}

void TChangeStep::PageChanged() {
    if (!modified_) return;
    if (depth_ > 0) {
        unannounced_ = true;
        return;
    }
    Run([this] { unannounced_ = true; });
}

void TChangeStep::followCutShort(std::exception_ptr& first) {
    while (!unfollowed_.empty()) {
        const std::vector<TDiagramControl*> list = std::exchange(unfollowed_, {});
        attempt([&] { Follow(list); }, first);
    }
}

void TChangeStep::sayWaiting(std::exception_ptr& first) {
    std::vector<TWord> list;
    list.swap(waiting_);
    saying_.push_back(&list);
    ScopeExit done([this] { saying_.pop_back(); });
    for (TWord& w : list) {
        if (w.dropped) continue;
        const std::function<void()> say = std::move(w.say);
        try {
            say();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
}

void TChangeStep::Announce(TDiagramControl* control, std::function<void()> say,
                           TDiagramControl* other) {
    announce(control, std::move(say), other, false);
}

void TChangeStep::announce(TDiagramControl* control, std::function<void()> say,
                           TDiagramControl* other, bool modified) {
    // What is being freed, or has left the canvas, is said at once: nothing
    // may name it later.
    if (depth_ == 0 || (control && control->IsDestroying()) ||
        (other && (other->IsDestroying() || !control || other->Diagram() != control->Diagram()))) {
        say();
        return;
    }
    waiting_.push_back({control, other, std::move(say), false, modified});
}

void TChangeStep::Follow(const std::vector<TDiagramControl*>& controls) {
    if (round_) {
        for (TDiagramControl* c : controls)
            if (c->LinkUpdateDepth() == 0) round_->Changed(c);
        return;
    }
    std::vector<TDiagramControl*> origins;
    for (TDiagramControl* c : controls)
        if (c->LinkUpdateDepth() == 0 && hasFollowers(c)) origins.push_back(c);
    if (origins.empty()) return;
    Run([&] {
        // A group whose members follow is measured once, after the round,
        // also when the move was made by code outside any step.
        BeginMove();
        ScopeExit endMove([this] { EndMove(); });
        const size_t before = waiting_.size();
        std::exception_ptr first;
        {
            TFollowRound round(origins);
            round_ = &round;
            ScopeExit over([this] { round_ = nullptr; });
            round.Run(first);
            round.Order(waiting_, before);
        }
        if (first) std::rethrow_exception(first);
    });
}

void TChangeStep::HoldThenFollow(std::vector<TDiagramControl*> held,
                                 const std::function<std::vector<TDiagramControl*>()>& change) {
    Run([&] {
        for (TDiagramControl* c : held)
            c->BeginLinkUpdate();
        holds_.push_back(std::move(held));
        // Holds close in the order they opened; Forget may empty this one
        // meanwhile, never take it out.
        const auto lower = [this] {
            std::vector<TDiagramControl*> list = std::move(holds_.back());
            holds_.pop_back();
            for (TDiagramControl* c : list)
                c->EndLinkUpdate();
            return list;
        };
        std::vector<TDiagramControl*> follow;
        try {
            follow = change();
        } catch (...) {
            const std::vector<TDiagramControl*> list = lower();
            unfollowed_.insert(unfollowed_.end(), list.begin(), list.end());
            throw;
        }
        lower();
        Follow(follow);
    });
}

void TChangeStep::Hold(std::vector<TDiagramControl*> held, const std::function<void()>& change) {
    // What Forget takes out of the hold while change runs is out of the
    // list that follows too.
    HoldThenFollow(std::move(held), [&] {
        const size_t at = holds_.size() - 1;
        change();
        return holds_[at];
    });
}

void TChangeStep::BeginMove() {
    if (moveDepth_++ == 0 && ++moveStep_ == 0) moveStep_ = 1;
}

void TChangeStep::EndMove() {
    // Inside a level the groups are measured as it finishes, once the range
    // is set.
    if (--moveDepth_ == 0 && depth_ == 0) measureGroups();
}

void TChangeStep::MeasureAfterMove(TDiagramControl* group) {
    if (groupsToMeasureSet_.insert(group).second) groupsToMeasure_.push_back(group);
}

void TChangeStep::measureGroups() {
    if (groupsToMeasure_.empty()) return;
    std::vector<TDiagramControl*> groups;
    groups.swap(groupsToMeasure_);
    groupsToMeasureSet_.clear();
    for (TDiagramControl* g : groups)
        if (auto* group = dynamic_cast<TGroupBlock*>(g)) group->MemberFollowed();
}

void TChangeStep::Free(TDiagramControl* control, const std::function<void()>& free) {
    if (std::find(freeing_.begin(), freeing_.end(), control) != freeing_.end()) return;
    freeing_.push_back(control);
    ScopeExit done([this, control] { std::erase(freeing_, control); });
    free();
}

void TChangeStep::Forget(TDiagramControl* control) {
    if (round_) round_->Forget(control);
    for (std::vector<TDiagramControl*>& hold : holds_)
        for (size_t n = std::erase(hold, control); n > 0; --n)
            control->EndLinkUpdate();
    std::erase(unfollowed_, control);
    const auto drop = [control](std::vector<TWord>& list) {
        for (TWord& w : list)
            if (w.control == control || w.other == control) {
                w.dropped = true;
                w.control = w.other = nullptr;
            }
    };
    drop(waiting_);
    for (std::vector<TWord>* list : saying_)
        drop(*list);
    if (groupsToMeasureSet_.erase(control)) std::erase(groupsToMeasure_, control);
    awaitingDeletion_.erase(control);
}
