// The ribbon of a tool-bar form: a pager of captioned pages, each holding
// groups of controls (tool bars) with their caption under them. Pages are
// enabled one by one (a disabled page's tab is greyed and cannot be chosen by
// the mouse) and groups hide and show, the page closing up around them.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;

// One group of a page. Controls stand left to right; a column stacks small
// controls (up to three fit the group's height).
class TAdvToolBar : public QWidget {
public:
    explicit TAdvToolBar(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }

    // A control of its own column, as tall as the group allows.
    void addLarge(QWidget* control);
    // A column of small controls, top to bottom.
    void addColumn(const std::vector<QWidget*>& controls);
    // A row of small controls inside a column made by addRows.
    QWidget* makeRow(const std::vector<QWidget*>& controls);
    // A column of rows (each a widget from makeRow or a single control).
    void addRows(const std::vector<QWidget*>& rows) { addColumn(rows); }

    static constexpr int kCaptionHeight = 17;
    // Never narrower than its caption, even while it holds nothing.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QHBoxLayout* row_;
};

class TAdvPage : public QWidget {
public:
    explicit TAdvPage(const QString& caption, QWidget* parent = nullptr);
    QString caption() const { return caption_; }
    void addToolBar(TAdvToolBar* toolBar);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QHBoxLayout* row_;
};

class TAdvToolBarPager : public QWidget {
public:
    explicit TAdvToolBarPager(QWidget* parent = nullptr);

    // The pager takes the page as its child; pages keep the order added.
    void addPage(TAdvPage* page);
    int pageCount() const { return int(pages_.size()); }
    TAdvPage* page(int index) const { return pages_.at(size_t(index)); }
    int indexOf(const TAdvPage* page) const;

    TAdvPage* activePage() const { return active_; }
    // Any page, enabled or not, may be made active from code; the mouse
    // only picks enabled ones. Runs OnChange when the page changes.
    void setActivePage(TAdvPage* page);

    // Text at the right end of the tab strip.
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    // The tab of page index, in pager pixels.
    QRect tabRect(int index) const;
    // Every tab, in page order: one measure of each caption.
    std::vector<QRect> tabRects() const;

    // The active page changed.
    std::function<void()> OnChange;
    // The mouse moved over the pager itself (its tab strip and the free
    // background of its pages and groups), in pager pixels.
    std::function<void(Qt::MouseButtons buttons, QPoint pos)> OnMouseMove;

    static constexpr int kTabHeight = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPages();
    void watchBackground(QWidget* widget);
    std::vector<TAdvPage*> pages_;
    TAdvPage* active_ = nullptr;
    QString caption_;
    int hotTab_ = -1;
};
