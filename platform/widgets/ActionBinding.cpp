#include "platform/widgets/ActionBinding.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include "platform/Actions.h"

namespace {

// Mirrors an action on a widget. Owned by the widget (a QObject child), so
// it dies with it; it unlinks itself from the action then.
template <class W> class TWidgetActionLink final : public QObject, public TActionLink {
public:
    TWidgetActionLink(TAction* action, W* widget)
        : QObject(widget), widget_(widget), ownHint_(!widget->toolTip().isEmpty()) {
        SetAction(action);
    }

    void Changed() override {
        if (!widget_)
            return;
        TAction* a = Action();
        if (!a) {
            widget_->setEnabled(false);
            return;
        }
        const QString caption = QString::fromStdString(a->Caption());
        const QString hint = QString::fromStdString(a->Hint());
        // Only what changed is set, so an update that changes nothing posts
        // no repaint and the event loop can go to sleep.
        if (!caption.isEmpty() && widget_->text() != caption) widget_->setText(caption);
        if (!ownHint_ && widget_->toolTip() != hint) widget_->setToolTip(hint);
        if (widget_->isEnabled() != a->Enabled()) widget_->setEnabled(a->Enabled());
        if (widget_->isCheckable() && widget_->isChecked() != a->Checked())
            widget_->setChecked(a->Checked());
    }

    void Run() {
        if (TAction* a = Action(); a && a->Enabled()) {
            a->Execute();
            Changed();
        }
    }

private:
    QPointer<W> widget_;
    // The widget's own hint says more than the action's generic one.
    const bool ownHint_;
};

} // namespace

void BindAction(TAction* action, QAction* entry) {
    auto* link = new TWidgetActionLink<QAction>(action, entry);
    QObject::connect(entry, &QAction::triggered, link, [link] { link->Run(); });
}

void BindAction(TAction* action, QAbstractButton* button) {
    auto* link = new TWidgetActionLink<QAbstractButton>(action, button);
    QObject::connect(button, &QAbstractButton::clicked, link, [link] { link->Run(); });
}

void InstallActionUpdates() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher)
        return;
    installed = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     [] { TAction::UpdateAll(); });
}
