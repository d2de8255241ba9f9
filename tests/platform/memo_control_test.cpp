/*
 * Drives a text editor control that sits inside a host control and is backed by a Qt
 * QPlainTextEdit, found among the host widget's children. The fixture shows a 200 x 150 host that
 * paints itself red, places the memo at (10, 10) with a size of 120 x 80, focuses it and processes
 * events, all before any key is sent through QTest. The tests cover these behaviours: line breaks
 * read back as CR LF, keys swallowed through OnKeyDown, change and caret notifications, visual
 * line counts, a background that lets the host show through, and font, alignment and visibility.
 */
#include "platform/MemoControl.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/QtBridge.h"
#include "platform/widgets/ControlWidget.h"

namespace {

// A host that paints its whole client area red, so what shows through the
// editor can be checked.
class TRedHost : public TCustomControl {
protected:
    // Every client pixel is painted red, so any pixel the editor leaves unpainted reads as pure
    // red in a grab of the host.
    void Paint() override {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};

QPlainTextEdit* editorOf(TCustomControl& host) {
    // findChild returns the first QPlainTextEdit below the host, and the fixture places one memo,
    // so this is the memo's editor.
    return ControlWidget(host)->findChild<QPlainTextEdit*>();
}

struct MemoFixture : ::testing::Test {
    TRedHost host;
    std::unique_ptr<TMemoControl> memo;
    std::vector<std::string> keys;
    void SetUp() override {
        host.SetBounds(0, 0, 200, 150);
        QWidget* w = ControlWidget(host);
        w->show();
        // The memo is declared after the host, so it is destroyed first, while its parent still
        // exists.
        memo = std::make_unique<TMemoControl>(host);
        memo->SetBounds(10, 10, 120, 80);
        memo->Show();
        memo->SetFocus();
        // Showing and focusing take effect only once pending events are processed; keys sent
        // before that could miss the editor.
        QApplication::processEvents();
    }
    QPlainTextEdit* editor() { return editorOf(host); }
};

} // namespace

TEST_F(MemoFixture, TypedLineBreaksComeBackAsCrLf) {
    QTest::keyClicks(editor(), "ab");
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), "c");
    EXPECT_EQ(memo->Text(), "ab\r\nc");
    // A bare \n is widened to CR LF while an existing CR LF is left alone, so x\r\ny\nz reads back
    // with two CR LF pairs.
    memo->SetText("x\r\ny\nz");
    EXPECT_EQ(memo->Text(), "x\r\ny\r\nz");
}

TEST_F(MemoFixture, InterceptedKeysNeverReachTheText) {
    memo->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState s) {
        std::string name = key == VK_TAB      ? "tab"
                           : key == VK_RETURN ? "enter"
                           : key == VK_ESCAPE ? "esc"
                                              : "";
        if (name.empty()) return;
        // The key is left untouched, so plain Enter inserts a line break; only Enter with Ctrl is
        // swallowed.
        if (key == VK_RETURN && !s.Contains(ssCtrl)) return; // plain Enter edits
        keys.push_back(name + (s.Contains(ssShift) ? "+shift" : "") +
                       (s.Contains(ssCtrl) ? "+ctrl" : ""));
        // Setting the key to 0 makes the control drop it, which keeps the text and the focus
        // unchanged.
        key = 0;
    };
    QTest::keyClicks(editor(), "a");
    QTest::keyClick(editor(), Qt::Key_Tab);
    // Qt reports Shift+Tab as Key_Backtab, yet the handler records tab+shift, so the control hands
    // it on as VK_TAB with ssShift.
    QTest::keyClick(editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(keys, (std::vector<std::string>{"tab", "tab+shift", "enter+ctrl", "esc"}));
    // Only the typed a and the CR LF from the last, plain Enter remain.
    EXPECT_EQ(memo->Text(), "a\r\n");
    EXPECT_TRUE(memo->Focused()) << "Tab must not move the focus away";
}

TEST_F(MemoFixture, ChangeAndCaretNotificationsFollowEdits) {
    int changes = 0, carets = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    memo->OnCaretChange = [&](TObject*) { ++carets; };
    QTest::keyClicks(editor(), "abc");
    EXPECT_EQ(changes, 3);
    // The check is at least three, because a single keystroke may report the caret more than once.
    EXPECT_GE(carets, 3);
    const int before = carets;
    // Moving the caret changes no text, so changes stays at 3 while the caret moves from 3 to 2.
    QTest::keyClick(editor(), Qt::Key_Left);
    EXPECT_EQ(changes, 3);
    EXPECT_GT(carets, before);
    EXPECT_EQ(memo->SelStart(), 2);
}

TEST_F(MemoFixture, LineCountCountsWrappedLinesAndTheCaretLine) {
    memo->SetWordWrap(true);
    memo->SetText("un deux trois quatre cinq six sept huit neuf dix onze douze");
    QApplication::processEvents();
    // At a width of 120 pixels the long sentence wraps, and LineCount counts the wrapped lines it
    // shows, not the line breaks in the text.
    EXPECT_GT(memo->LineCount(), 1);
    memo->SetWordWrap(false);
    QApplication::processEvents();
    EXPECT_EQ(memo->LineCount(), 1);

    memo->SetText("ab");
    // With the caret after ab, Return adds an empty second line; CaretLine counts from 0, so it is
    // 1 there and 0 at the start.
    memo->SetSelStart(2);
    QTest::keyClick(editor(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(memo->LineCount(), 2);
    EXPECT_EQ(memo->CaretLine(), 1);
    memo->SetSelStart(0);
    EXPECT_EQ(memo->CaretLine(), 0);
}

TEST_F(MemoFixture, HostShowsBehindTheTextAndTheEditorHasNoFrame) {
    memo->SetText("");
    host.Invalidate();
    QApplication::processEvents();
    const QImage shot = ControlWidget(host)->grab().toImage();
    // Inside the editor's bounds, away from the caret, the host's red shows.
    EXPECT_EQ(QColor(shot.pixel(100, 60)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(11, 11)), QColor(Qt::red));
    const TRect b = memo->BoundsRect();
    // BoundsRect is left, top, right, bottom: 10 + 120 = 130 and 10 + 80 = 90.
    EXPECT_EQ(b, Rect(10, 10, 130, 90));
    EXPECT_GE(memo->LeftMargin(), 0);
}

TEST_F(MemoFixture, FontAlignmentAndVisibility) {
    TFont f;
    f.SetSize(24);
    f.SetStyle({fsBold});
    memo->SetFont(&f);
    EXPECT_EQ(memo->Font()->Size(), 24);
    EXPECT_TRUE(editor()->font().bold());
    memo->SetAlignment(taRightJustify);
    // The mask drops the vertical bits, so only the horizontal alignment is compared.
    EXPECT_EQ(editor()->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    memo->Hide();
    EXPECT_FALSE(memo->Visible());
    memo->Show();
    EXPECT_TRUE(memo->Visible());
}
