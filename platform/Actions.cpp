#include "platform/Actions.h"

#include <algorithm>

#include "platform/Properties.h"

namespace {
std::vector<TAction*>& LiveActions() {
    static std::vector<TAction*> actions;
    return actions;
}
} // namespace

TActionLink::~TActionLink() { SetAction(nullptr); }

void TActionLink::SetAction(TAction* action) {
    if (action_ == action)
        return;
    if (action_)
        std::erase(action_->links_, this);
    action_ = action;
    if (action_) {
        action_->links_.push_back(this);
        Changed();
    }
}

const TClass& TAction::StaticClass() {
    static const TClass c = DescribeClass<TAction>("TAction", &TComponent::StaticClass(), [](auto&) {});
    return c;
}

TAction::TAction() { LiveActions().push_back(this); }

TAction::~TAction() {
    std::erase(LiveActions(), this);
    // A link that outlives its action must not reach back into it.
    for (TActionLink* link : std::vector<TActionLink*>(links_)) {
        link->action_ = nullptr;
        link->Changed();
    }
}

void TAction::Changed() {
    for (TActionLink* link : std::vector<TActionLink*>(links_))
        link->Changed();
}

void TAction::SetCaption(const std::string& v) {
    if (caption_ != v) {
        caption_ = v;
        Changed();
    }
}

void TAction::SetHint(const std::string& v) {
    if (hint_ != v) {
        hint_ = v;
        Changed();
    }
}

void TAction::SetEnabled(bool v) {
    if (enabled_ != v) {
        enabled_ = v;
        Changed();
    }
}

void TAction::SetChecked(bool v) {
    if (checked_ != v) {
        checked_ = v;
        Changed();
    }
}

bool TAction::Execute() {
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TAction::Update() {
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

void TAction::UpdateAll() {
    // An update may create or free actions: walk a copy and skip the dead.
    const std::vector<TAction*> actions = LiveActions();
    for (TAction* action : actions)
        if (std::ranges::find(LiveActions(), action) != LiveActions().end()) {
            action->Update();
            // A bound widget changed from elsewhere (a handler enabling a
            // button by hand) is brought back to what the action says.
            action->Changed();
        }
}
