/*
 * Builds the ribbon in three layers: a group boxes its controls in a row above a caption band, and
 * a page packs groups to the left. The pager draws a tab strip kTabHeight pixels high above a
 * stack of pages, and only the active page is visible. Tab rectangles are measured again from the
 * captions on each paint, click and move. The pager filters page and group events to repaint on
 * enable changes and report background mouse moves.
 */
#include "platform/widgets/RibbonPager.h"

#include "platform/widgets/RibbonLook.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TAdvToolBar::TAdvToolBar(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption), row_(new QHBoxLayout(this)) {
    // The bottom margin reserves the caption band plus 2 pixels, so controls stay clear of the
    // caption that paintEvent draws.
    row_->setContentsMargins(4, 3, 4, kCaptionHeight + 2);
    row_->setSpacing(3);
    setObjectName(caption);
}

void TAdvToolBar::addLarge(QWidget* control) {
    control->setParent(this);
    row_->addWidget(control, 0, Qt::AlignTop);
}

void TAdvToolBar::addColumn(const std::vector<QWidget*>& controls) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : controls) {
        c->setParent(this);
        // Aligned left, each control keeps its own width; the stretch added after the loop keeps
        // the controls packed at the top.
        column->addWidget(c, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    row_->addLayout(column);
}

QWidget* TAdvToolBar::makeRow(const std::vector<QWidget*>& controls) {
    // The holder belongs to the group at once, and adding each control to its layout makes the
    // control the holder's child; the caller still places the holder, for example with addRows.
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (QWidget* c : controls)
        row->addWidget(c);
    return holder;
}

QSize TAdvToolBar::minimumSizeHint() const {
    QFont f = font();
    f.setPixelSize(11);
    // Measured in the same 11-pixel font paintEvent uses, plus 16 pixels of room: a caption 60
    // pixels wide asks for at least 76 unless the controls need more.
    const int captionWidth = QFontMetrics(f).horizontalAdvance(caption_) + 16;
    const QSize content = QWidget::minimumSizeHint();
    return QSize(std::max(content.width(), captionWidth), content.height());
}

QSize TAdvToolBar::sizeHint() const {
    return QWidget::sizeHint().expandedTo(minimumSizeHint());
}

void TAdvToolBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 3, 3);
    QLinearGradient face(0, 0, 0, height());
    face.setColorAt(0, RibbonLook::GroupTop);
    face.setColorAt(1, RibbonLook::GroupBottom);
    p.fillPath(outline, face);
    // The caption band along the bottom.
    const QRectF band(box.left(), box.bottom() - kCaptionHeight, box.width(), kCaptionHeight);
    QPainterPath bandPath;
    bandPath.addRect(band);
    // Clipping the band to the rounded outline keeps the frame's lower corners rounded.
    p.fillPath(bandPath.intersected(outline), RibbonLook::CaptionBand);
    p.setPen(QPen(RibbonLook::GroupBorder, 1));
    p.drawPath(outline);
    p.setPen(isEnabled() ? RibbonLook::CaptionText : RibbonLook::DisabledText);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(band, Qt::AlignCenter, caption_);
}

TAdvPage::TAdvPage(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption), row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(4, 3, 4, 3);
    row_->setSpacing(4);
    row_->addStretch(1);
}

void TAdvPage::addToolBar(TAdvToolBar* toolBar) {
    toolBar->setParent(this);
    // Before the closing stretch, so that groups pack to the left.
    row_->insertWidget(row_->count() - 1, toolBar);
}

void TAdvPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient face(0, 0, 0, height());
    face.setColorAt(0, RibbonLook::PageTop);
    face.setColorAt(1, RibbonLook::PageBottom);
    p.fillRect(rect(), face);
}

TAdvToolBarPager::TAdvToolBarPager(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TAdvToolBarPager::addPage(TAdvPage* page) {
    page->setParent(this);
    // The filter lets the pager repaint when the page is enabled or disabled, and see groups added
    // to the page later.
    page->installEventFilter(this);
    watchBackground(page);
    for (TAdvToolBar* group : page->findChildren<TAdvToolBar*>())
        watchBackground(group);
    pages_.push_back(page);
    // The first page added becomes active; later pages stay hidden until chosen.
    if (!active_) active_ = page;
    layoutPages();
    update();
}

void TAdvToolBarPager::watchBackground(QWidget* widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

int TAdvToolBarPager::indexOf(const TAdvPage* page) const {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : int(it - pages_.begin());
}

void TAdvToolBarPager::setActivePage(TAdvPage* page) {
    // Unknown pages and the current page are ignored, so OnChange runs only on a real change.
    if (page == active_ || indexOf(page) < 0) return;
    active_ = page;
    layoutPages();
    update();
    if (OnChange) OnChange();
}

void TAdvToolBarPager::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

std::vector<QRect> TAdvToolBarPager::tabRects() const {
    QFont f = font();
    f.setPixelSize(12);
    const QFontMetrics metrics(f);
    std::vector<QRect> tabs;
    tabs.reserve(pages_.size());
    // Tabs start 6 pixels in, each as wide as its 12-pixel caption plus 20, with a 2-pixel gap:
    // captions 40 and 30 wide give tabs at x 6 (width 60) and x 68 (width 50).
    int x = 6;
    for (const TAdvPage* page : pages_) {
        const int w = metrics.horizontalAdvance(page->caption()) + 20;
        tabs.emplace_back(x, 3, w, kTabHeight - 3);
        x += w + 2;
    }
    return tabs;
}

QRect TAdvToolBarPager::tabRect(int index) const {
    if (index < 0 || index >= pageCount()) return {};
    return tabRects()[size_t(index)];
}

void TAdvToolBarPager::layoutPages() {
    for (TAdvPage* page : pages_) {
        // Every page fills the area under the tab strip, so switching pages only changes which one
        // is visible.
        page->setGeometry(0, kTabHeight, width(), height() - kTabHeight);
        page->setVisible(page == active_);
    }
}

void TAdvToolBarPager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void TAdvToolBarPager::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), kTabHeight), RibbonLook::TabStrip);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    const std::vector<QRect> tabs = tabRects();
    for (int i = 0; i < pageCount(); ++i) {
        const TAdvPage* page = pages_[size_t(i)];
        const QRectF tab = QRectF(tabs[size_t(i)]).adjusted(0.5, 0.5, -0.5, 0.5);
        QPainterPath shape;
        // The shape reaches 4 pixels below the tab, into the page's area, so the page covers its
        // lower rounded corners.
        shape.addRoundedRect(tab.adjusted(0, 0, 0, 4), 3, 3);
        if (page == active_) {
            p.fillPath(shape, RibbonLook::PageTop);
            p.setPen(QPen(RibbonLook::GroupBorder, 1));
            p.drawPath(shape);
            // This fill hides the border along the tab's bottom, joining the active tab to the
            // page.
            p.fillRect(tab.adjusted(1, tab.height() - 1, -1, 4), RibbonLook::PageTop);
        } else if (i == hotTab_ && page->isEnabled()) {
            p.fillPath(shape, RibbonLook::TabHot);
        }
        p.setPen(page->isEnabled() ? RibbonLook::TabText : RibbonLook::DisabledText);
        p.drawText(tab, Qt::AlignCenter, page->caption());
    }
    // The caption only where the tabs leave room for it.
    const int free = pageCount() ? tabs.back().right() + 16 : 0;
    if (!caption_.isEmpty() && p.fontMetrics().horizontalAdvance(caption_) < width() - 10 - free) {
        p.setPen(RibbonLook::CaptionText);
        p.drawText(QRect(free, 0, width() - 10 - free, kTabHeight),
                   Qt::AlignRight | Qt::AlignVCenter, caption_);
    }
    p.setPen(RibbonLook::GroupBorder);
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void TAdvToolBarPager::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const std::vector<QRect> tabs = tabRects();
        for (int i = 0; i < pageCount(); ++i) {
            // Only enabled tabs take the click; anything else goes on to QWidget's handler.
            if (tabs[size_t(i)].contains(event->position().toPoint()) &&
                pages_[size_t(i)]->isEnabled()) {
                setActivePage(pages_[size_t(i)]);
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void TAdvToolBarPager::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    int hot = -1;
    const std::vector<QRect> tabs = tabRects();
    for (int i = 0; i < pageCount(); ++i)
        if (tabs[size_t(i)].contains(pos)) hot = i;
    // hot stays -1 off every tab, and the strip repaints only when the hot tab changes.
    if (hot != hotTab_) {
        hotTab_ = hot;
        update();
    }
    if (OnMouseMove) OnMouseMove(event->buttons(), pos);
    QWidget::mouseMoveEvent(event);
}

void TAdvToolBarPager::leaveEvent(QEvent* event) {
    // Clearing the hot tab on leave keeps a tab from staying highlighted after the mouse is gone.
    if (hotTab_ >= 0) {
        hotTab_ = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

bool TAdvToolBarPager::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::EnabledChange:
        update();
        break;
    case QEvent::ChildAdded:
        // Groups added to a page report their free background too.
        if (auto* added = static_cast<QChildEvent*>(event);
            dynamic_cast<TAdvToolBar*>(added->child()))
            watchBackground(static_cast<QWidget*>(added->child()));
        break;
    case QEvent::MouseMove:
        if (widget && OnMouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The watched widget is a page or a group, so mapTo turns its coordinates into pager
            // pixels.
            OnMouseMove(move->buttons(), widget->mapTo(this, move->position().toPoint()));
        }
        break;
    default:
        break;
    }
    // The base filter does not consume the event, so pages and groups still handle it themselves.
    return QWidget::eventFilter(watched, event);
}
