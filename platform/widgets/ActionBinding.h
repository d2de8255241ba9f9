// Puts platform actions on Qt menu entries and buttons: the widget shows the
// action's caption, hint, enabled and checked state and runs its execute step
// when used. Every action's update step runs once after each batch of events,
// when the event loop is about to wait, never on a timer.
#pragma once

class TAction;
class QAction;
class QAbstractButton;

// The binding lives as long as the widget; an action that dies first
// leaves the widget disabled. A widget that has a hint of its own when it is
// bound keeps it; one without shows the action's.
void BindAction(TAction* action, QAction* entry);
void BindAction(TAction* action, QAbstractButton* button);
// Starts the updates after each batch of events; idempotent. Needs the
// application object.
void InstallActionUpdates();
