/*
 * Drop-down selector buttons for a ribbon, plus labelled combo boxes, a check box and an
 * owner-drawn combo. A press or key on a TOfficeSelectorButton calls dropDown, which creates one
 * TSelectorPopup child; the subclass's buildPopup fills it with tools (a rectangle and a paint
 * function each), sizes it and sets onPick. The popup tracks the hot tool by mouse or arrow keys
 * and hands the picked tool's index to onPick, which goes to the subclass's PickTool; that maps
 * the index to a colour, width or tool and fires the public callback. The button's popup_ is
 * cleared by the popup's destroyed signal, so a closed popup leaves no dangling pointer. The
 * setters block signals, so only user choices fire OnChange, OnClick and similar.
 */
#include "platform/widgets/OfficeSelectors.h"

#include "platform/widgets/RibbonLook.h"

#include <QColorDialog>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// ColorToRGB turns the TColor into a plain RGB value before its channels are split.
QColor qcolor(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Alpha is dropped; the three channels are packed back with RGB.
TColor tcolor(const QColor& c) {
    return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}

void paintHot(QPainter& p, const QRect& r) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(RibbonLook::HotBorder);
    p.setBrush(RibbonLook::Hot);
    // Inset by half a pixel so the one-pixel antialiased pen falls on pixel centres inside r
    // instead of straddling its edges.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.restore();
}

void paintTextTool(QPainter& p, const QRect& r, bool hot, const QString& text) {
    if (hot) paintHot(p, r);
    p.setPen(Qt::black);
    // The text keeps 6 pixels clear on each side.
    p.drawText(r.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void drawArrow(QPainter& p, QPoint tip) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(RibbonLook::TabText);
    // A downward triangle 7 pixels wide and 3.5 tall: for tip (50,10) the corners are (46.5,7.5),
    // (53.5,7.5) and (50,11).
    const QPointF points[3] = {QPointF(tip.x() - 3.5, tip.y() - 2.5),
                               QPointF(tip.x() + 3.5, tip.y() - 2.5),
                               QPointF(tip.x(), tip.y() + 1)};
    p.drawPolygon(points, 3);
    p.restore();
}
} // namespace

// --- popup

TSelectorPopup::TSelectorPopup(QWidget* owner) : QWidget(owner, Qt::Popup) {
    // Every close (Escape, a pick, a click outside) destroys the popup, which is what clears the
    // button's popup_.
    setAttribute(Qt::WA_DeleteOnClose);
    // Tracking delivers moves with no button held, so the hot tool follows the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// The first tool whose rectangle holds pos wins; margins and gaps give -1.
int TSelectorPopup::toolAt(QPoint pos) const {
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i].rect.contains(pos)) return int(i);
    return -1;
}

void TSelectorPopup::pickAt(QPoint pos) {
    const int index = toolAt(pos);
    // A click between tools does nothing and leaves the popup open.
    if (index < 0) return;
    // The handler may open a modal dialog: close first so that it is not
    // stacked under a popup.
    if (!stayOpen) close();
    if (onPick) onPick(index);
}

void TSelectorPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFA, 0xFA, 0xFA));
    p.setPen(RibbonLook::GroupBorder);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i].paint) tools[i].paint(p, tools[i].rect, int(i) == hot_);
}

void TSelectorPopup::mouseMoveEvent(QMouseEvent* event) {
    // Repaints only when the hot tool changes, not on every move.
    const int hot = toolAt(event->position().toPoint());
    if (hot != hot_) {
        hot_ = hot;
        update();
    }
}

void TSelectorPopup::mousePressEvent(QMouseEvent* event) {
    // Marks that a press reached the popup; the press that opened it went to the button.
    pressed_ = true;
    // A press outside closes the popup.
    QWidget::mousePressEvent(event);
}

void TSelectorPopup::mouseReleaseEvent(QMouseEvent* event) {
    // Releases outside the popup close it only after a press of its own.
    if (!rect().contains(event->position().toPoint())) {
        // The popup opens on the press of a click; the release of that
        // click, over the button, must leave it open.
        if (pressed_) close();
        return;
    }
    pickAt(event->position().toPoint());
}

void TSelectorPopup::keyPressEvent(QKeyEvent* event) {
    const int n = int(tools.size());
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Wraps around: Down from the last tool or from none (-1) goes to tool 0; with no tools
        // nothing is hot.
        hot_ = n ? (hot_ + 1) % n : -1;
        update();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        hot_ = n ? (hot_ + n - 1) % n : -1;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Picks through the tool's centre, so keys take the same path as a click, closing first.
        if (hot_ >= 0) pickAt(tools[size_t(hot_)].rect.center());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// --- selector face

TOfficeSelectorButton::TOfficeSelectorButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

TOfficeSelectorButton::~TOfficeSelectorButton() {
    // The list is a child: left to QWidget's destructor, its destroyed
    // signal would reach this button after the button part is gone.
    if (popup_) {
        // Cut the connection first: otherwise deleting the popup would run the lambda that writes
        // popup_ and calls update on this half-destroyed button.
        popup_->disconnect(this);
        delete popup_;
    }
}

void TOfficeSelectorButton::setCaption(const QString& caption) {
    caption_ = caption;
    updateGeometry();
    update();
}

void TOfficeSelectorButton::setPicture(const QImage& picture) {
    picture_ = picture;
    updateGeometry();
    update();
}

void TOfficeSelectorButton::setLargeFace(bool large) {
    large_ = large;
    updateGeometry();
    update();
}

// Large: picture above text, widest plus 8; small: side by side with room for the arrow. A 16x16
// picture and a 40x14 caption give 82x22 small.
QSize TOfficeSelectorButton::sizeHint() const {
    const QSize text = fontMetrics().size(0, caption_);
    const QSize pic = picture_.isNull() ? QSize(16, 16) : picture_.size();
    if (large_)
        return QSize(std::max(pic.width() + 8, text.width() + 8),
                     pic.height() + text.height() + 16);
    return QSize(pic.width() + text.width() + 26, std::max(22, pic.height() + 6));
}

TSelectorPopup* TOfficeSelectorButton::dropDown() {
    // Only one popup at a time; a second request returns the open one.
    if (popup_) return popup_;
    popup_ = new TSelectorPopup(this);
    // When the popup is deleted the pointer is cleared and the face repainted, dropping its hot
    // look.
    QObject::connect(popup_, &QObject::destroyed, this, [this] {
        popup_ = nullptr;
        update();
    });
    // The subclass sets the tools, size and onPick before the popup is shown.
    buildPopup(*popup_);
    // Opens under the button, its top-left at the button's bottom-left in screen coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    popup_->setFocus();
    update();
    return popup_;
}

void TOfficeSelectorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Once its popup has closed, the button may not be told that the mouse
    // left it meanwhile: where the cursor is decides.
    const bool hovered = underMouse() && rect().contains(mapFromGlobal(QCursor::pos()));
    // The face stays hot while its popup is open.
    const bool hot = isEnabled() && (hovered || popup_);
    if (hot) paintHot(p, rect());
    QRect pictureRect;
    QRect textRect;
    if (large_) {
        // A missing picture still gets a 16x16 slot, so paintFaceExtra always has a rectangle.
        const int ph = picture_.isNull() ? 16 : picture_.height();
        pictureRect = QRect((width() - (picture_.isNull() ? 16 : picture_.width())) / 2, 3,
                            picture_.isNull() ? 16 : picture_.width(), ph);
        textRect =
            QRect(2, pictureRect.bottom() + 2, width() - 4, height() - pictureRect.bottom() - 12);
        drawArrow(p, QPoint(width() / 2, height() - 5));
    } else {
        const QSize ps = picture_.isNull() ? QSize(16, 16) : picture_.size();
        pictureRect = QRect(QPoint(3, (height() - ps.height()) / 2), ps);
        // The text starts 4 pixels right of the picture and stops short of the arrow at the right
        // edge.
        textRect = QRect(pictureRect.right() + 4, 0, width() - pictureRect.right() - 16, height());
        drawArrow(p, QPoint(width() - 7, height() / 2));
    }
    if (!picture_.isNull()) {
        if (!isEnabled()) p.setOpacity(0.4);
        p.drawImage(pictureRect, picture_);
        p.setOpacity(1);
    }
    // Subclass drawing comes after the picture, so a colour bar lies over the picture's bottom
    // rows.
    paintFaceExtra(p, pictureRect);
    p.setPen(isEnabled() ? RibbonLook::CaptionText : RibbonLook::DisabledText);
    p.drawText(textRect,
               (large_ ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter) |
                   Qt::TextWordWrap,
               caption_);
}

void TOfficeSelectorButton::mousePressEvent(QMouseEvent* event) {
    // A left press on an enabled button opens the popup and is not passed on.
    if (event->button() == Qt::LeftButton && isEnabled()) {
        dropDown();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TOfficeSelectorButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Down) {
        dropDown();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOfficeSelectorButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    update();
}

void TOfficeSelectorButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    update();
}

// --- colour

TAdvOfficeColorSelector::TAdvOfficeColorSelector(QWidget* parent) : TOfficeSelectorButton(parent) {
    // Default dialog, starting at the current colour; cancelling returns false and leaves color as
    // it was.
    ExecuteColorDialog = [this](TColor& color) {
        const QColor chosen = QColorDialog::getColor(qcolor(color), window());
        if (!chosen.isValid()) return false;
        color = tcolor(chosen);
        return true;
    };
}

const std::vector<TColor>& TAdvOfficeColorSelector::Swatches() {
    // Eight hues by five shades, written as RGB and kept as 00BBGGRR.
    static const std::vector<TColor> swatches = [] {
        static const uint32_t rgb[40] = {
            0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333,
            0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
            0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696,
            0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
            0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF};
        std::vector<TColor> out;
        for (uint32_t c : rgb)
            out.push_back(RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
        return out;
    }();
    return swatches;
}

void TAdvOfficeColorSelector::SetSelectedColor(TColor color) {
    selected_ = color;
    update();
}

void TAdvOfficeColorSelector::PickTool(int index) {
    TColor color = selected_;
    // Indexes follow buildPopup's order: 0 is Automatic, 1 to 40 the swatches, then More Colors.
    if (index == 0) {
        color = AutomaticColor;
    } else if (index >= 1 && index <= 40) {
        color = Swatches()[size_t(index - 1)];
    } else if (index == kMoreColors) {
        // With no dialog, or on cancel, nothing changes and no callback fires.
        if (!ExecuteColorDialog || !ExecuteColorDialog(color)) return;
    } else {
        return;
    }
    // The callback fires even when the colour picked equals the current one.
    SetSelectedColor(color);
    if (OnSelectColor) OnSelectColor(color);
}

void TAdvOfficeColorSelector::buildPopup(TSelectorPopup& popup) {
    // Eight 18-pixel columns and two 4-pixel margins give a width of 152.
    constexpr int cell = 18, margin = 4, columns = 8;
    const int width = columns * cell + 2 * margin;
    popup.tools.push_back(
        {QRect(margin, margin, width - 2 * margin, 22),
         [this](QPainter& p, const QRect& r, bool hot) {
             if (hot) paintHot(p, r);
             p.fillRect(QRect(r.left() + 4, r.top() + 4, 14, 14), qcolor(AutomaticColor));
             p.setPen(Qt::gray);
             p.drawRect(QRect(r.left() + 4, r.top() + 4, 13, 13));
             p.setPen(Qt::black);
             p.drawText(r.adjusted(24, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Automatic"));
         }});
    const auto& swatches = Swatches();
    for (int i = 0; i < 40; ++i) {
        // The grid starts 26 pixels below the margin, under the Automatic row; swatch 9 sits in
        // column 1, row 1, at (22,48).
        const QRect r(margin + (i % columns) * cell, margin + 26 + (i / columns) * cell, cell,
                      cell);
        const TColor c = swatches[size_t(i)];
        popup.tools.push_back({r, [this, c](QPainter& p, const QRect& r, bool hot) {
                                   // The selected colour's cell is drawn hot as well.
                                   if (hot || c == selected_) paintHot(p, r);
                                   const QRect swatch = r.adjusted(3, 3, -3, -3);
                                   p.fillRect(swatch, qcolor(c));
                                   p.setPen(QColor(0x80, 0x80, 0x80));
                                   p.drawRect(swatch.adjusted(0, 0, -1, -1));
                               }});
    }
    // 4 + 26 + 90 + 4 = 124, so the popup is 150 pixels high.
    const int bottom = margin + 26 + 5 * cell + 4;
    popup.tools.push_back(
        {QRect(margin, bottom, width - 2 * margin, 22), [](QPainter& p, const QRect& r, bool hot) {
             paintTextTool(p, r, hot, QStringLiteral("More Colors..."));
         }});
    popup.resize(width, bottom + 22 + margin);
    popup.onPick = [this](int index) { PickTool(index); };
}

void TAdvOfficeColorSelector::paintFaceExtra(QPainter& p, const QRect& pictureRect) {
    // The colour bar under the picture (or in its place).
    const QRect bar = picture_.isNull() ? pictureRect.adjusted(0, 2, 0, -2)
                                        : QRect(pictureRect.left(), pictureRect.bottom() - 3,
                                                pictureRect.width(), 4);
    p.fillRect(bar, qcolor(selected_));
    if (picture_.isNull()) {
        p.setPen(Qt::gray);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
    }
}

// --- pen width

TAdvOfficePenWidthSelector::TAdvOfficePenWidthSelector(QWidget* parent)
    : TOfficeSelectorButton(parent) {}

void TAdvOfficePenWidthSelector::SetSelectedIndex(int index) {
    // Out-of-range indexes are clamped to the first or last width.
    selected_ = std::clamp(index, 0, ToolCount() - 1);
    update();
}

void TAdvOfficePenWidthSelector::PickTool(int index) {
    if (index < 0 || index >= ToolCount()) return;
    SetSelectedIndex(index);
    if (OnSelect) OnSelect(index);
}

void TAdvOfficePenWidthSelector::buildPopup(TSelectorPopup& popup) {
    for (int i = 0; i < ToolCount(); ++i) {
        popup.tools.push_back(
            {QRect(3, 3 + i * 22, 110, 22), [this, i](QPainter& p, const QRect& r, bool hot) {
                 if (hot || i == selected_) paintHot(p, r);
                 p.setPen(Qt::black);
                 p.drawText(r.adjusted(6, 0, 0, 0), Qt::AlignVCenter,
                            QStringLiteral("%1px").arg(i + 1));
                 // Tool i draws a sample i+1 pixels thick centred on the row: for i = 3, 4 pixels
                 // starting one above the centre.
                 p.fillRect(QRect(r.left() + 40, r.center().y() - i / 2, 62, i + 1), Qt::black);
             }});
    }
    popup.resize(116, 6 + ToolCount() * 22);
    popup.onPick = [this](int index) { PickTool(index); };
}

void TAdvOfficePenWidthSelector::paintFaceExtra(QPainter& p, const QRect& pictureRect) {
    if (!picture_.isNull()) return;
    const int w = selected_ + 1;
    // The face shows the selected width the same way, only when it has no picture.
    p.fillRect(QRect(pictureRect.left(), pictureRect.center().y() - w / 2, pictureRect.width(), w),
               isEnabled() ? Qt::black : Qt::gray);
}

// --- tools with pictures

TAdvOfficeToolSelector::TAdvOfficeToolSelector(QWidget* parent) : TOfficeSelectorButton(parent) {}

void TAdvOfficeToolSelector::AddTool(const QString& caption, const QImage& picture) {
    tools_.push_back({caption, picture});
}

void TAdvOfficeToolSelector::SetToolPicture(int index, const QImage& picture) {
    // at throws std::out_of_range for a bad index.
    tools_.at(size_t(index)).picture = picture;
}

void TAdvOfficeToolSelector::PickTool(int index) {
    // No selection is kept; the pick is only reported.
    if (index < 0 || index >= ToolCount()) return;
    if (OnSelect) OnSelect(index);
}

void TAdvOfficeToolSelector::buildPopup(TSelectorPopup& popup) {
    QSize cell(40, 20);
    // Cells grow to the largest picture plus 8 pixels and a text line, never below 40x20.
    for (const TTool& t : tools_)
        cell = cell.expandedTo(t.picture.size() + QSize(8, 8 + fontMetrics().height()));
    // Columns below 1 count as 1.
    const int columns = std::max(1, Columns);
    for (int i = 0; i < ToolCount(); ++i) {
        const QRect r(3 + (i % columns) * cell.width(), 3 + (i / columns) * cell.height(),
                      cell.width(), cell.height());
        popup.tools.push_back(
            {r, [this, i](QPainter& p, const QRect& r, bool hot) {
                 if (hot) paintHot(p, r);
                 const TTool& t = tools_[size_t(i)];
                 const QRect pic(r.left() + (r.width() - t.picture.width()) / 2, r.top() + 4,
                                 t.picture.width(), t.picture.height());
                 p.drawImage(pic, t.picture);
                 p.setPen(Qt::black);
                 p.drawText(QRect(r.left(), pic.bottom() + 1, r.width(), r.bottom() - pic.bottom()),
                            Qt::AlignCenter, t.caption);
             }});
    }
    // Rows round up: 7 tools in 3 columns take 3 rows.
    const int rows = (ToolCount() + columns - 1) / columns;
    popup.resize(6 + columns * cell.width(), 6 + rows * cell.height());
    // The popup stays open after a pick, so several tools can be picked in a row.
    popup.stayOpen = true;
    popup.onPick = [this](int index) { PickTool(index); };
}

// --- font size

TAdvOfficeFontSizeSelector::TAdvOfficeFontSizeSelector(const QString& caption, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(caption, this);
    row->addWidget(label);
    row->addWidget(combo_);
    // Each size is kept as the item's data as well as its text.
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        combo_->addItem(QString::number(size), size);
    combo_->setMinimumContentsLength(3);
    QObject::connect(combo_, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange();
    });
}

int TAdvOfficeFontSizeSelector::SelectedFontSize() const {
    // 0 when no item is current.
    return combo_->currentIndex() < 0 ? 0 : combo_->currentData().toInt();
}

void TAdvOfficeFontSizeSelector::SelectFontSize(int size) {
    // Blocked, so a size set in code fires no OnChange; that comes only from user activation.
    const QSignalBlocker quiet(combo_);
    int index = combo_->findData(size);
    // A size not listed is inserted in ascending order: 13 goes before 14, at index 5.
    if (index < 0) {
        index = 0;
        while (index < combo_->count() && combo_->itemData(index).toInt() < size)
            ++index;
        combo_->insertItem(index, QString::number(size), size);
    }
    combo_->setCurrentIndex(index);
}

QString TAdvOfficeFontSizeSelector::Text() const {
    return combo_->currentText();
}

// --- combo box and check box

TAdvOfficeComboBox::TAdvOfficeComboBox(const QString& caption, QWidget* parent)
    : QWidget(parent), combo_(new QComboBox(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(caption, this));
    row->addWidget(combo_);
    QObject::connect(combo_, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange();
    });
}

int TAdvOfficeComboBox::ItemIndex() const {
    return combo_->currentIndex();
}

void TAdvOfficeComboBox::SetItemIndex(int index) {
    // Blocked so setting the index in code fires no OnChange.
    const QSignalBlocker quiet(combo_);
    combo_->setCurrentIndex(index);
}

TAdvOfficeCheckBox::TAdvOfficeCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent) {
    QObject::connect(this, &QCheckBox::clicked, this, [this](bool) {
        if (OnClick) OnClick();
    });
}

void TAdvOfficeCheckBox::SetChecked(bool checked) {
    // Blocked so setting the state in code raises no signals; OnClick comes only from clicked.
    const QSignalBlocker quiet(this);
    setChecked(checked);
}

// --- owner-drawn list

namespace {
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    explicit TOwnerDrawDelegate(TOwnerDrawComboBox* combo)
        : QStyledItemDelegate(combo), combo_(combo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Background and pen are set before OnDrawItem, so the callback draws in the row's
        // selection colours.
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect,
                    option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        if (combo_->OnDrawItem) combo_->OnDrawItem(*p, index.row(), option.rect, selected);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Row height comes from ItemHeight; width from the default delegate.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), combo_->ItemHeight());
    }

private:
    TOwnerDrawComboBox* combo_;
};
} // namespace

TOwnerDrawComboBox::TOwnerDrawComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TOwnerDrawDelegate(this));
    QObject::connect(this, &QComboBox::activated, this, [this](int) {
        if (OnChange) OnChange();
    });
}

void TOwnerDrawComboBox::SetItemHeight(int height) {
    itemHeight_ = height;
    updateGeometry();
}

void TOwnerDrawComboBox::SetItemIndex(int index) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

QSize TOwnerDrawComboBox::sizeHint() const {
    QSize s = QComboBox::sizeHint();
    // At least tall enough for one item plus 4 pixels.
    s.setHeight(std::max(s.height(), itemHeight_ + 4));
    return s;
}

void TOwnerDrawComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only frame and arrow; OnDrawItem then draws the
    // current item into the edit field, clipped to it.
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0 && OnDrawItem) {
        p.save();
        p.setClipRect(field);
        p.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        OnDrawItem(p, currentIndex(), field, false);
        p.restore();
    }
}
