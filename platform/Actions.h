// Commands a form puts on menu entries and buttons, each deciding its own
// enabled and checked state. The Qt side binds them to widgets and runs every
// action's update once after each batch of events (see widgets/ActionBinding).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Components.h"

class TAction;

// A client of an action (a bound menu entry or button): told when what it
// shows changes and when the action dies.
class TActionLink {
public:
    virtual ~TActionLink();
    TAction* Action() const { return action_; }
    void SetAction(TAction* action);
    virtual void Changed() {}

private:
    friend class TAction;
    TAction* action_ = nullptr;
};

class TAction : public TComponent {
public:
    PLATFORM_CLASS(TAction)
    TAction();
    ~TAction() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    // A descendant that handles the step itself returns true; otherwise the
    // event handler runs (when there is one) and the result says whether it
    // did.
    virtual bool Execute();
    virtual bool Update();

    // Every live action's update, in creation order, each followed by its
    // clients showing its state again: what the application does when it
    // has nothing more to process.
    static void UpdateAll();

private:
    friend class TActionLink;
    void Changed();
    std::string caption_, hint_;
    bool enabled_ = true, checked_ = false;
    std::vector<TActionLink*> links_;
};
