/*
 * Puts a frameless, transparent QPlainTextEdit on the host control's widget and exposes it through
 * TMemoControl's properties and events. The nested Editor forwards the widget's text, caret and
 * selection signals to Change and CaretChanged, and sends mapped keys to KeyDown before the widget
 * acts on them. Text crosses the boundary as UTF-8 with CR LF breaks, converted by fromCrLf and
 * toCrLf. Every call into user handlers goes through guardedCall, which prints and swallows
 * exceptions so they never unwind through Qt. The line queries walk the document's blocks and
 * force each block's layout first, so counts and heights match the current text.
 */
#include "platform/MemoControl.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/QtBridge.h"
#include "platform/QtControl.h"

namespace {

// Only the keys a handler is expected to take over, plus letters and digits, get a code; any other
// key gives 0 and goes to the editor without reaching KeyDown. Example: Qt::Key_C is two past
// Qt::Key_A, so it gives 'A' + 2 = 'C'.
uint16_t memoVirtualKey(const QKeyEvent* e) {
    const int k = e->key();
    switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    default:
        break;
    }
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return uint16_t('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return uint16_t('0' + (k - Qt::Key_0));
    return 0;
}

// Only Shift, Alt and Ctrl are carried over; other modifiers are dropped.
TShiftState memoShift(Qt::KeyboardModifiers m) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    return s;
}

// CR LF must be replaced before the lone CR, or "a\r\nb" would become two line breaks; in this
// order both "a\r\nb" and "a\rb" become "a\nb".
QString fromCrLf(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

std::string toCrLf(QString s) {
    // The document separates paragraphs with U+2029 in some paths.
    s.replace(QChar(0x2029), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toStdString();
}

// Runs a handler; what it throws cannot travel through the event loop.
template <class F> bool guardedCall(F&& f) {
    // Returns false when the handler threw, which keyPressEvent takes to mean the key is kept from
    // the editor.
    try {
        f();
        return true;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "Exception inconnue\n");
    }
    return false;
}

} // namespace

// Owned by the memo through editor_ and also a child of the host's widget, so either side can end
// up destroying it.
struct TMemoControl::Editor : QPlainTextEdit {
    Editor(TMemoControl& m, QWidget* parent) : QPlainTextEdit(parent), memo(m) {
        setFrameStyle(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(false);
        // See-through: the host's picture shows behind the text.
        setAttribute(Qt::WA_TranslucentBackground);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        setPalette(pal);
        setBackgroundVisible(false);
        document()->setDocumentMargin(0);
        // Each signal is relayed through guardedCall, so a throwing OnChange or OnCaretChange is
        // printed instead of unwinding into Qt.
        QObject::connect(this, &QPlainTextEdit::textChanged,
                         [this] { guardedCall([&] { memo.Change(); }); });
        QObject::connect(this, &QPlainTextEdit::cursorPositionChanged,
                         [this] { guardedCall([&] { memo.CaretChanged(); }); });
        QObject::connect(this, &QPlainTextEdit::selectionChanged,
                         [this] { guardedCall([&] { memo.CaretChanged(); }); });
        // Starts hidden; Show makes it visible and raises it.
        hide();
    }
    // A host window deleted first takes the editor with it.
    ~Editor() override { memo.editor_.release(); }
    TMemoControl& memo;

    // Tab and Shift+Tab would move the focus before keyPressEvent sees them.
    bool event(QEvent* e) override {
        // Tab and Backtab are sent to keyPressEvent directly and reported as handled, so they
        // follow the same OnKeyDown path as every other mapped key.
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
                keyPressEvent(k);
                return true;
            }
        }
        return QPlainTextEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // A key that maps to 0 skips the handler entirely.
        uint16_t key = memoVirtualKey(e);
        if (key) {
            // A handler may close or even free what it edits: nothing of
            // the event is touched after it unless the key goes on.
            if (!guardedCall([&] { memo.KeyDown(key, memoShift(e->modifiers())); })) key = 0;
            // A handler that threw is treated like one that set key to 0: the key is eaten.
            if (key == 0) {
                e->accept();
                return;
            }
        }
        // Tab inserts no character in the editor: it only ever moves between cells.
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Escape) {
            // Escape is also swallowed here, so the editor never acts on it even when the handler
            // leaves it alone.
            e->accept();
            return;
        }
        // Everything else, including unmapped keys and mapped keys the handler let through, gets
        // the editor's normal handling.
        QPlainTextEdit::keyPressEvent(e);
    }
};

// font_ is built in the initialiser list because applyFont reads it; SetWordWrap(true) then puts
// the editor's wrap modes in line with wordWrap_.
TMemoControl::TMemoControl(TCustomControl& host) : font_(std::make_unique<TFont>()) {
    editor_ = std::make_unique<Editor>(*this, TControlAccess::Widget(host));
    applyFont();
    SetWordWrap(true);
}

// Signals are blocked so that destroying the editor afterwards cannot call Change or CaretChanged
// on a memo that is already being torn down.
TMemoControl::~TMemoControl() {
    if (editor_) editor_->blockSignals(true);
}

// Paragraph separators become line breaks first, so every break comes out as CR LF.
std::string TMemoControl::Text() const {
    return toCrLf(editor_->toPlainText());
}

void TMemoControl::SetText(const std::string& text) {
    editor_->setPlainText(fromCrLf(text));
}

void TMemoControl::SetWordWrap(bool value) {
    wordWrap_ = value;
    // Both wrap settings are set together; WrapAtWordBoundaryOrAnywhere still breaks a word that
    // is longer than a whole line.
    editor_->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    editor_->setWordWrapMode(value ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                   : QTextOption::NoWrap);
}

void TMemoControl::SetAlignment(TAlignment value) {
    alignment_ = value;
    // The existing default option is copied, so only its alignment changes and its other flags are
    // kept.
    QTextOption opt = editor_->document()->defaultTextOption();
    opt.setAlignment(value == taCenter         ? Qt::AlignHCenter
                     : value == taRightJustify ? Qt::AlignRight
                                               : Qt::AlignLeft);
    editor_->document()->setDefaultTextOption(opt);
    SetWordWrap(wordWrap_);
}

void TMemoControl::SetFont(const TFont* value) {
    font_->Assign(value);
    applyFont();
}

void TMemoControl::applyFont() {
    // The text color goes through the palette because QFont carries no color.
    QFont f = ToQFont(*font_);
    f.setStyleStrategy(QFont::PreferDefault);
    editor_->setFont(f);
    editor_->document()->setDefaultFont(f);
    QPalette pal = editor_->palette();
    pal.setColor(QPalette::Text, ToQColor(font_->Color()));
    editor_->setPalette(pal);
}

TRect TMemoControl::BoundsRect() const {
    const QRect g = editor_->geometry();
    // The QRect's width and height become right and bottom: x + width and y + height.
    return Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

void TMemoControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes are clamped to zero before they reach Qt.
    editor_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

bool TMemoControl::Visible() const {
    return editor_->isVisible();
}
void TMemoControl::Show() {
    editor_->show();
    // Raised so it sits above the host's other child widgets.
    editor_->raise();
}
void TMemoControl::Hide() {
    editor_->hide();
}
void TMemoControl::Invalidate() {
    editor_->viewport()->update();
}
void TMemoControl::SetFocus() {
    editor_->setFocus(Qt::OtherFocusReason);
}
bool TMemoControl::Focused() const {
    return editor_->hasFocus();
}

int TMemoControl::SelStart() const {
    return editor_->textCursor().selectionStart();
}
int TMemoControl::SelLength() const {
    const QTextCursor c = editor_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}
void TMemoControl::SetSelStart(int value) {
    QTextCursor c = editor_->textCursor();
    // characterCount includes the block's final separator, so the last valid position is count -
    // 1: with the text "ab" the count is 3, and a value of 10 clamps to 2.
    c.setPosition(std::clamp(value, 0, editor_->document()->characterCount() - 1));
    editor_->setTextCursor(c);
}
void TMemoControl::SelectAll() {
    editor_->selectAll();
}

int TMemoControl::LeftMargin() const {
    // The editor sets its document margin to 0, so normally only the contents margin contributes.
    return editor_->contentsMargins().left() + int(editor_->document()->documentMargin());
}

namespace {
// Lines of a block as laid out at the editor's width. The editor lays out
// lazily, at its next paint; a count taken as the text changes must not be
// the stale one, or the editor stays one line high and shows only the line
// being typed. A block that cannot be laid out (no width yet) counts as one.
int blockLines(const QPlainTextEdit& editor, const QTextBlock& b) {
    // Only the plain-text layout can be forced; with any other layout the block is read as it
    // stands.
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(editor.document()->documentLayout()))
        layout->ensureBlockLayout(b);
    const QTextLayout* l = b.layout();
    return (l && l->lineCount() > 0) ? l->lineCount() : 1;
}
} // namespace

int TMemoControl::LineCount() const {
    int n = 0;
    for (QTextBlock b = editor_->document()->begin(); b.isValid(); b = b.next())
        n += blockLines(*editor_, b);
    // An empty document still has one block, and the max keeps the result at least 1 in any case.
    return std::max(n, 1);
}

int TMemoControl::CaretLine() const {
    const QTextCursor c = editor_->textCursor();
    const QTextBlock cb = c.block();
    int n = 0;
    // Adds every displayed line of the blocks above the caret's block.
    for (QTextBlock b = editor_->document()->begin(); b.isValid() && b != cb; b = b.next())
        n += blockLines(*editor_, b);
    // The result is discarded; the call only makes sure the caret's block is laid out before its
    // layout is read.
    blockLines(*editor_, cb);
    const QTextLayout* l = cb.layout();
    if (l && l->lineCount() > 0) {
        const QTextLine line = l->lineForTextPosition(c.positionInBlock());
        if (line.isValid()) n += line.lineNumber();
    }
    return n;
}

int TMemoControl::LinesHeight(int count) const {
    qreal height = 0;
    int n = 0;
    for (QTextBlock b = editor_->document()->begin(); b.isValid() && n < count; b = b.next()) {
        blockLines(*editor_, b);
        const QTextLayout* l = b.layout();
        // A block with no layout counts as one line of the font's line spacing.
        if (!l || l->lineCount() == 0) {
            height += QFontMetricsF(editor_->font()).lineSpacing();
            ++n;
            continue;
        }
        // Stops partway through a block once count lines have been added.
        for (int i = 0; i < l->lineCount() && n < count; ++i, ++n)
            height += l->lineAt(i).height();
    }
    // Rounded up so the last line is not cut: three lines of 15.4 px give 46.2, returned as 47.
    return int(std::ceil(height));
}

void TMemoControl::CutToClipboard() {
    editor_->cut();
}
void TMemoControl::CopyToClipboard() {
    editor_->copy();
}
void TMemoControl::PasteFromClipboard() {
    editor_->paste();
}

// With no handler the key stays unchanged and the editor handles it.
void TMemoControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TMemoControl::Change() {
    if (OnChange) OnChange(this);
}
void TMemoControl::CaretChanged() {
    if (OnCaretChange) OnCaretChange(this);
}
