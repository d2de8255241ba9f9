// The ribbon's clipboard buttons and "Editer texte" run the canvas's own
// actions on the page: used with the mouse, enabled by the actions' rules
// after each batch of events, and showing the hints the ribbon gives them.
#include "EditorFixture.h"

#include "diagram/DiagramActns.h"
#include "platform/Clipboard.h"
#include "platform/widgets/ActionBinding.h"
#include "platform/widgets/AdvGlowButton.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

class CanvasActionsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InstallActionUpdates();
        Clipboard()->Clear();
        form->enablePages();
        form->resize(1200, 800);
        form->show();
        idle();
    }
    // Lets the event loop run dry once, so that the actions update as they
    // do between the user's gestures.
    static void idle() {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    TDiagramBlock* bubble(TRect r, const char* text) {
        TDiagramBlock* b = block(r);
        b->TextCells()->Add();
        b->FirstTextCell()->SetText(text);
        return b;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> found;
        for (int i = 0; i < page().DControlCount(); ++i)
            if (auto* b = dynamic_cast<TDiagramBlock*>(page().GetDControl(i));
                b && b->FirstTextCell())
                found.push_back(b->FirstTextCell()->Text());
        return found;
    }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void click(TPoint at) {
        QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf(at));
    }
    void drag(TPoint from, TPoint to) {
        move(clientOf(from));
        QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf(from));
        move(clientOf(TPoint{(from.X + to.X) / 2, (from.Y + to.Y) / 2}), Qt::LeftButton);
        move(clientOf(to), Qt::LeftButton);
        QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, clientOf(to));
    }
    TDiagramLine* line(TPoint from, TPoint to) {
        auto* l =
            static_cast<TDiagramLine*>(page().CreateDControl(TDiagramLine::StaticClass(), ""));
        TLineEnds ends;
        ends.SourcePoint = from;
        ends.TargetPoint = to;
        l->BuildHandles(l->Handles(), ends);
        l->SetDiagram(&page());
        return l;
    }
    QPlainTextEdit* editor() { return form->Diagram1Window->findChild<QPlainTextEdit*>(); }
};

// What a ribbon button bound to an action goes through: every state
// (enabled, checked) its action takes, every change of the button's own
// enabled state, and every paint of the button.
class BoundButtonWatch final : public QObject, public TActionLink {
public:
    BoundButtonWatch(TAction* action, QAbstractButton* button)
        : last_{action->Enabled(), action->Checked()} {
        SetAction(action);
        button->installEventFilter(this);
    }
    void Changed() override {
        const std::pair<bool, bool> now{Action()->Enabled(), Action()->Checked()};
        if (now != last_) ++stateChanges;
        last_ = now;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) ++buttonChanges;
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int stateChanges = 0, buttonChanges = 0, paints = 0;

private:
    std::pair<bool, bool> last_;
};

TEST_F(CanvasActionsTest, ClipboardButtonsCutCopyAndPasteBubbles) {
    TForm1& f = *form;
    TDiagramBlock* hello = bubble(Rect(20, 20, 120, 80), "Salut");
    bubble(Rect(200, 20, 120, 80), "Bof");
    idle();
    // Nothing selected, nothing on the clipboard: the three are off, and a
    // click on one does nothing.
    for (TAdvGlowButton* b : {f.AdvGlowButton1, f.AdvGlowButton13, f.AdvGlowButton14})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    click(f.AdvGlowButton14);
    EXPECT_EQ(page().DControlCount(), 2);

    hello->SetSelected(true);
    idle();
    EXPECT_TRUE(f.AdvGlowButton13->isEnabled());
    EXPECT_TRUE(f.AdvGlowButton14->isEnabled());
    EXPECT_FALSE(f.AdvGlowButton1->isEnabled());

    click(f.AdvGlowButton13); // Copy
    idle();
    EXPECT_EQ(page().DControlCount(), 2);
    ASSERT_TRUE(f.AdvGlowButton1->isEnabled());
    click(f.AdvGlowButton1); // Paste
    EXPECT_EQ(texts(), (std::vector<std::string>{"Bof", "Salut", "Salut"}));

    // Cut takes the selection (the pasted copy) off the page; Paste puts it
    // back, twice over.
    ASSERT_EQ(page().SelectedCount(), 1);
    idle();
    click(f.AdvGlowButton14);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Bof", "Salut"}));
    idle();
    EXPECT_FALSE(f.AdvGlowButton13->isEnabled());
    click(f.AdvGlowButton1);
    idle();
    click(f.AdvGlowButton1);
    EXPECT_EQ(page().DControlCount(), 4);
}

TEST_F(CanvasActionsTest, EditerTexteFollowsTheSelectionAndOpensTheEditor) {
    TForm1& f = *form;
    TDiagramBlock* b = bubble(Rect(40, 40, 160, 100), "");
    TDiagramBlock* fixed = bubble(Rect(300, 40, 160, 100), "Fixe");
    fixed->SetRestrictions(fixed->Restrictions() + TControlRestrictions{crNoEdit});
    idle();
    EXPECT_FALSE(f.btneditText->isEnabled());

    // A bubble that may not be edited leaves the button off once the
    // action's rule has run, whatever the selection handler did.
    fixed->SetSelected(true);
    idle();
    EXPECT_FALSE(f.btneditText->isEnabled());
    click(f.btneditText);
    EXPECT_FALSE(page().IsEditing());
    fixed->SetSelected(false);

    b->SetSelected(true);
    idle();
    ASSERT_TRUE(f.btneditText->isEnabled());
    click(f.btneditText);
    ASSERT_TRUE(page().IsEditing());
    EXPECT_EQ(page().Editor()->Cell(), b->FirstTextCell());
    // A check-style button that runs a command does not stay down.
    EXPECT_FALSE(f.btneditText->isChecked());
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("Ça va ?"));
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(page().IsEditing());
    EXPECT_EQ(b->FirstTextCell()->Text(), "Ça va ?");
}

TEST_F(CanvasActionsTest, ButtonsKeepTheRibbonsHints) {
    TForm1& f = *form;
    block(Rect(10, 10, 50, 50))->SetSelected(true);
    idle();
    struct Case {
        TAdvGlowButton* button;
        TDiagramAction* action;
        const char* hint;
    };
    const Case cases[] = {
        {f.AdvGlowButton1, f.DiagramPaste1.get(), "Paste"},
        {f.AdvGlowButton13, f.DiagramCopy1.get(), "Copy"},
        {f.AdvGlowButton14, f.DiagramCut1.get(), "Cut"},
        {f.btneditText, f.DiagramEditText1.get(), "double cliquez sur la bulle pour l'éditer"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->Diagram(), f.Diagram1) << c.hint;
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.hint));
    }
    EXPECT_EQ(f.btneditText->text(), QStringLiteral("Editer texte"));
    for (TAdvGlowButton* b : {f.AdvGlowButton1, f.AdvGlowButton13, f.AdvGlowButton14})
        EXPECT_FALSE(b->showCaption()) << b->objectName().toStdString();
}

// An idle page costs nothing, whatever is selected: once the selection's
// state is shown, the idle passes that follow (each runs every action's
// update) change no action's state and ask no bound button to repaint, so
// the event loop sleeps. A page with a panel, a bubble and a line; each
// selection made as the user makes it.
TEST_F(CanvasActionsTest, IdlePassesChangeNoButtonWhateverIsSelected) {
    TForm1& f = *form;
    f.btnEditPage->setEnabled(true);
    TDiagramBlock* p = panel(Rect(20, 20, 340, 260));
    bubble(Rect(40, 300, 200, 400), "Salut");
    line(TPoint{260, 350}, TPoint{460, 350});
    idle();
    const struct Case {
        const char* name;
        std::function<void()> select;
        int selected;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"a bubble",
         [&] {
             click(TPoint{120, 350});
         },
         1},
        {"a line",
         [&] {
             click(TPoint{360, 350});
         },
         1},
        {"several after a paste",
         [&] {
             drag(TPoint{500, 280}, TPoint{30, 420});
             ASSERT_EQ(page().SelectedCount(), 2);
             idle();
             click(f.AdvGlowButton13); // Copy
             idle();
             click(f.AdvGlowButton1); // Paste
         },
         2},
        {"a panel",
         [&] {
             click(f.btnEditPage);
             click(TPoint{170, 130});
             ASSERT_EQ(page().SelectedCount(), 1);
             EXPECT_EQ(page().GetSelected(0), p);
         },
         1},
    };
    const std::pair<TDiagramAction*, QAbstractButton*> ribbon[] = {
        {f.DiagramPaste1.get(), f.AdvGlowButton1},
        {f.DiagramCopy1.get(), f.AdvGlowButton13},
        {f.DiagramCut1.get(), f.AdvGlowButton14},
        {f.DiagramEditText1.get(), f.btneditText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        ASSERT_EQ(page().SelectedCount(), c.selected);
        // The selection's state is shown: its updates and paints are done.
        idle();
        idle();
        int passes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(QAbstractEventDispatcher::instance(),
                             &QAbstractEventDispatcher::aboutToBlock, [&] { ++passes; });
        std::vector<std::unique_ptr<BoundButtonWatch>> watches;
        for (auto [action, button] : ribbon)
            watches.push_back(std::make_unique<BoundButtonWatch>(action, button));
        idle();
        idle();
        QObject::disconnect(counting);
        EXPECT_GE(passes, 2);
        for (size_t i = 0; i < watches.size(); ++i) {
            const std::string button = ribbon[i].second->objectName().toStdString();
            EXPECT_EQ(watches[i]->stateChanges, 0) << button;
            EXPECT_EQ(watches[i]->buttonChanges, 0) << button;
            EXPECT_EQ(watches[i]->paints, 0) << button;
        }
    }
}

} // namespace
