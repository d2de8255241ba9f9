// Actions on menu entries and buttons: what the widgets show, what using
// them runs, and updates that run after events instead of all the time.
#include <gtest/gtest.h>

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "platform/Actions.h"
#include "platform/widgets/ActionBinding.h"

namespace {

// A real event loop, which sleeps when it has nothing to do (QTest::qWait
// polls instead and never lets the loop block).
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(ActionBinding, WidgetsMirrorTheActionAndRunIt) {
    InstallActionUpdates();
    TAction action;
    bool allow = false;
    int runs = 0;
    action.SetCaption("Coller");
    action.SetHint("Paste");
    action.OnUpdate = [&](TObject*) { action.SetEnabled(allow); };
    action.OnExecute = [&](TObject*) { ++runs; };
    QAction entry(nullptr);
    QPushButton button;
    BindAction(&action, &entry);
    BindAction(&action, &button);
    EXPECT_EQ(entry.text(), QStringLiteral("Coller"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Paste"));

    Spin(20);
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_FALSE(button.isEnabled());
    entry.trigger(); // disabled: nothing runs
    EXPECT_EQ(runs, 0);

    allow = true;
    Spin(20);
    EXPECT_TRUE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    entry.trigger();
    EXPECT_EQ(runs, 2);
}

TEST(ActionBinding, AButtonWithItsOwnHintKeepsIt) {
    TAction action;
    action.SetHint("Edit text");
    QPushButton own, bare;
    own.setToolTip(QStringLiteral("double cliquez pour éditer"));
    BindAction(&action, &own);
    BindAction(&action, &bare);
    action.SetHint("Edit");
    EXPECT_EQ(own.toolTip(), QStringLiteral("double cliquez pour éditer"));
    EXPECT_EQ(bare.toolTip(), QStringLiteral("Edit"));
}

TEST(ActionBinding, UpdatesRunAfterEventsNotContinuously) {
    InstallActionUpdates();
    TAction action;
    int updates = 0;
    action.OnUpdate = [&](TObject*) { ++updates; };
    Spin(200);
    // An idle loop sleeps: a handful of wake-ups, not one per millisecond.
    EXPECT_LT(updates, 20);
    EXPECT_GT(updates, 0);
}

TEST(ActionBinding, AFreedActionLeavesItsWidgetsDisabled) {
    auto action = std::make_unique<TAction>();
    QPushButton button;
    BindAction(action.get(), &button);
    EXPECT_TRUE(button.isEnabled());
    action.reset();
    EXPECT_FALSE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton); // must not reach the dead action
}

} // namespace
