// The ribbon's clipboard buttons and "Editer texte" run the canvas's own
// actions on the page: used with the mouse, enabled by the actions' rules
// after each batch of events, and showing the hints the ribbon gives them.
#include "EditorFixture.h"

#include "diagram/DiagramActns.h"
#include "platform/Clipboard.h"
#include "platform/widgets/ActionBinding.h"
#include "platform/widgets/AdvGlowButton.h"

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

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
    QPlainTextEdit* editor() { return form->Diagram1Window->findChild<QPlainTextEdit*>(); }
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

} // namespace
