// The drop-down selectors of the ribbon: colour (an "Automatic" tool, 40
// swatches and "More Colors..."), pen width ("1px" to "5px"), tool (pictures
// with captions, two per row) and font size, with the ribbon's check box,
// combo box and owner-drawn combo box. Setting a value from code never runs
// the selector's handler: only the user's choice does.
#pragma once

#include "platform/Colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;

// The drop-down list of a selector: tools laid out in a grid, picked by a
// click (or Enter on the hot tool); Escape or a click outside closes it.
class TSelectorPopup : public QWidget {
public:
    struct Tool {
        QRect rect;
        std::function<void(QPainter& p, const QRect& r, bool hot)> paint;
    };
    explicit TSelectorPopup(QWidget* owner);
    std::vector<Tool> tools;
    // Runs with the picked tool's index; the popup closes first unless
    // stayOpen is set.
    std::function<void(int index)> onPick;
    bool stayOpen = false;
    int hotTool() const { return hot_; }
    // Picks the tool at pos (popup pixels), as a click there does.
    void pickAt(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int toolAt(QPoint pos) const;
    int hot_ = -1;
    // A press reached the popup since it opened; until one does, a release
    // outside it ends the click that opened it.
    bool pressed_ = false;
};

// The face shared by the selectors: an optional picture, a caption and a
// drop arrow; a click drops the list down under the face.
class TOfficeSelectorButton : public QWidget {
public:
    explicit TOfficeSelectorButton(QWidget* parent = nullptr);
    ~TOfficeSelectorButton() override;
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setPicture(const QImage& picture);
    // The picture above the caption (large face) or left of it.
    void setLargeFace(bool large);
    QSize sizeHint() const override;
    // Drops the list down; returns it while it shows (null otherwise).
    TSelectorPopup* dropDown();
    TSelectorPopup* popup() const { return popup_; }

protected:
    // Fills the popup's tools and its size.
    virtual void buildPopup(TSelectorPopup& popup) = 0;
    // Draws what the face shows beside the caption (a colour bar, a line).
    virtual void paintFaceExtra(QPainter&, const QRect&) {}
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    QString caption_;
    QImage picture_;
    bool large_ = false;

private:
    TSelectorPopup* popup_ = nullptr;
};

class TAdvOfficeColorSelector : public TOfficeSelectorButton {
public:
    explicit TAdvOfficeColorSelector(QWidget* parent = nullptr);

    TColor SelectedColor() const { return selected_; }
    void SetSelectedColor(TColor color);
    // What "Automatic" stands for.
    TColor AutomaticColor = clBlack;
    // The user chose a colour (a swatch, "Automatic" or the colour dialog).
    std::function<void(TColor color)> OnSelectColor;
    // The colour dialog of "More Colors..."; false when cancelled. Tests
    // replace it.
    std::function<bool(TColor& color)> ExecuteColorDialog;

    // The 40 swatches, row by row (00BBGGRR).
    static const std::vector<TColor>& Swatches();
    // Tool indices: 0 "Automatic", 1 to 40 the swatches, 41 "More Colors...".
    static constexpr int kMoreColors = 41;
    void PickTool(int index);

protected:
    void buildPopup(TSelectorPopup& popup) override;
    void paintFaceExtra(QPainter& p, const QRect& pictureRect) override;

private:
    TColor selected_ = clBlack;
};

class TAdvOfficePenWidthSelector : public TOfficeSelectorButton {
public:
    explicit TAdvOfficePenWidthSelector(QWidget* parent = nullptr);
    // Tools "1px" to "5px".
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int index);
    int ToolCount() const { return 5; }
    std::function<void(int index)> OnSelect;
    void PickTool(int index);

protected:
    void buildPopup(TSelectorPopup& popup) override;
    void paintFaceExtra(QPainter& p, const QRect& pictureRect) override;

private:
    int selected_ = 0;
};

class TAdvOfficeToolSelector : public TOfficeSelectorButton {
public:
    explicit TAdvOfficeToolSelector(QWidget* parent = nullptr);
    struct TTool {
        QString caption;
        QImage picture;
    };
    void AddTool(const QString& caption, const QImage& picture);
    void SetToolPicture(int index, const QImage& picture);
    int ToolCount() const { return int(tools_.size()); }
    const TTool& Tool(int index) const { return tools_.at(size_t(index)); }
    // Tools per row of the list.
    int Columns = 2;
    std::function<void(int index)> OnSelect;
    void PickTool(int index);

protected:
    void buildPopup(TSelectorPopup& popup) override;

private:
    std::vector<TTool> tools_;
};

// A captioned drop-down list of font sizes.
class TAdvOfficeFontSizeSelector : public QWidget {
public:
    explicit TAdvOfficeFontSizeSelector(const QString& caption, QWidget* parent = nullptr);
    // The size selected; 0 when none is.
    int SelectedFontSize() const;
    // Selects size, adding it to the list in order when it is missing.
    void SelectFontSize(int size);
    QString Text() const;
    QComboBox* combo() const { return combo_; }
    // The user picked a size.
    std::function<void()> OnChange;

private:
    QComboBox* combo_;
};

// A combo box with a caption before it.
class TAdvOfficeComboBox : public QWidget {
public:
    explicit TAdvOfficeComboBox(const QString& caption, QWidget* parent = nullptr);
    QComboBox* combo() const { return combo_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void()> OnChange;

private:
    QComboBox* combo_;
};

class TAdvOfficeCheckBox : public QCheckBox {
public:
    explicit TAdvOfficeCheckBox(const QString& caption, QWidget* parent = nullptr);
    void SetChecked(bool checked);
    // The user toggled the box.
    std::function<void()> OnClick;
};

// A list whose items its owner draws, the face included; every item is
// ItemHeight pixels high.
class TOwnerDrawComboBox : public QComboBox {
public:
    explicit TOwnerDrawComboBox(QWidget* parent = nullptr);
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    // Selects index without running OnChange.
    void SetItemIndex(int index);
    // Draws item index in rect; selected tells the highlighted item of the
    // list (the face is drawn with selected false).
    std::function<void(QPainter& p, int index, const QRect& rect, bool selected)> OnDrawItem;
    // The user picked an item.
    std::function<void()> OnChange;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int itemHeight_ = 16;
};
