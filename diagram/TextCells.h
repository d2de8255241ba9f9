/*
 * Declares the text cell frame, the text cell and their collection, which are implemented in
 * TextCells.cpp. A TTextCellFrame holds a brush, a pen, a color and flags, and reports its changes
 * through the cell it was built with. A TTextCell owns its font and frame and holds its bounds,
 * text, angle and alignment. The flags DControlFont and DControlAngle make a cell follow its
 * control's font and angle, and the FontStored and AngleStored predicates keep those followed
 * values out of the stream. TTextCells binds its cells to one TDiagramControl and is the only way
 * a cell finds that control.
 */
#pragma once
// Text cells: rectangles of an element, in its design units, each with its
// own text, font, alignment, rotation, clipping, word wrap and frame.
#include <memory>
#include <string>

#include "platform/Components.h"
#include "platform/GdiObjects.h"
#include "platform/MemoControl.h"
#include "platform/Types.h"

class TDiagramControl;
class TTextCell;

// The order must match the names in VertAlignInfo.
enum TVertAlign { vaTop, vaBottom, vaCenter };
extern const TEnumInfo AlignmentInfo, VertAlignInfo;

class TTextCellFrame : public TPersistent {
    PLATFORM_CLASS(TTextCellFrame)
    explicit TTextCellFrame(TTextCell* cell = nullptr);
    ~TTextCellFrame() override;
    void Assign(const TPersistent* source) override;

    TTextCell* Cell() const { return cell_; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool AutoFrame() const { return autoFrame_; }
    void SetAutoFrame(bool v);
    int32_t AutoFrameMargin() const { return autoFrameMargin_; }
    void SetAutoFrameMargin(int32_t v);
    TBrush* Brush() const { return brush_.get(); }
    // The frame keeps its own brush and copies v into it; v itself is not kept.
    void SetBrush(const TBrush* v) { brush_->Assign(v); }
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* v) { pen_->Assign(v); }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);

private:
    void FrameChanged();
    TTextCell* cell_;
    // By default a frame is transparent and invisible, and it has no auto-frame margin.
    bool transparent_ = true, autoFrame_ = false;
    int32_t autoFrameMargin_ = 0;
    std::unique_ptr<TBrush> brush_;
    TColor color_ = TColor(0xFFFFFF);
    std::unique_ptr<TPen> pen_;
    bool visible_ = false;
};

class TTextCell : public TCollectionItem {
    PLATFORM_CLASS(TTextCell)
    TTextCell();
    ~TTextCell() override;
    void Assign(const TPersistent* source) override;

    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    bool Clip() const { return clip_; }
    void SetClip(bool v);
    double Angle() const { return angle_; }
    void SetAngle(double v);
    // The angle the text is drawn at: Angle past a turn brought within one,
    // its sign kept. The text is turned by a Single, which holds no 1E300
    // and keeps no direction for 1E30.
    double DrawnAngle() const;
    int32_t Left() const { return left_; }
    // Each one-sided setter goes through SetBounds, so a negative size flips the rectangle: with
    // left 20, SetWidth(-5) gives left 15 and width 5.
    void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
    int32_t Top() const { return top_; }
    void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
    int32_t Width() const { return width_; }
    void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
    int32_t Height() const { return height_; }
    void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    // Lines are separated by CR LF.
    const std::string& Text() const { return text_; }
    void SetText(const std::string& v);
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* v) { font_->Assign(v); }
    bool DControlFont() const { return dControlFont_; }
    void SetDControlFont(bool v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TVertAlign VertAlign() const { return vertAlign_; }
    void SetVertAlign(TVertAlign v);
    bool RotateFont() const { return rotateFont_; }
    void SetRotateFont(bool v);
    bool DControlAngle() const { return dControlAngle_; }
    void SetDControlAngle(bool v);
    TTextCellFrame* CellFrame() const { return frame_.get(); }
    void SetCellFrame(const TTextCellFrame* v) { frame_->Assign(v); }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);

    TDiagramControl* DControl() const;
    // The right and bottom edges are derived from left + width and top + height.
    TRect BoundsRect() const { return Rect(left_, top_, left_ + width_, top_ + height_); }
    TRect GetDrawRect() const;
    void UpdateAngle();
    void UpdateFont();

    // True while the cell uses its own font rather than following its control's font.
    bool FontStored() const { return !dControlFont_; }
    bool AngleStored() const { return !dControlAngle_; }

private:
    friend class TTextCells;
    void FontChanged();
    void changed() { Changed(false); }
    bool wordWrap_ = true, clip_ = false;
    double angle_ = 0;
    int32_t height_ = 0, top_ = 0, left_ = 0, width_ = 0;
    std::string text_;
    std::unique_ptr<TFont> font_;
    // A new cell follows its control's font until the font is edited or assigned.
    bool dControlFont_ = true;
    TAlignment alignment_ = taCenter;
    TVertAlign vertAlign_ = vaTop;
    // A new cell also follows its control's angle until an angle is set explicitly.
    bool rotateFont_ = true, dControlAngle_ = true;
    std::unique_ptr<TTextCellFrame> frame_;
    bool visible_ = true;
};

class TTextCells : public TCollection {
public:
    explicit TTextCells(TDiagramControl* element);
    ~TTextCells() override;
    TDiagramControl* DControl() const { return element_; }
    TTextCell* Add() { return static_cast<TTextCell*>(TCollection::Add()); }
    TTextCell* Items(int i) const { return ItemAs<TTextCell>(i); }

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    // Cleared in the destructor so that later removals notify no one.
    TDiagramControl* element_;
};
