#pragma once
// What every block shares with the canvas: its unrotated rectangle in
// diagram units and its membership of the canvas's block list.
#include "diagram/DiagramControl.h"

class TCustomDiagramBlock : public TDiagramControl {
    PLATFORM_CLASS(TCustomDiagramBlock)
    TCustomDiagramBlock() = default;
    // Leaves the canvas while still a block, so it leaves the block list too.
    ~TCustomDiagramBlock() override;

    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    TRect BlockRect() const { return Bounds(left_, top_, width_, height_); }

    // The outline polygon in diagram units that hit tests and rubber-band
    // selection use; empty when the block's outline is a curved path.
    virtual TPointArray GetSurroundPoints() { return {}; }

    void GetBoundsRect(TRect& rect) override { rect = BlockRect(); }
    void DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) override;

private:
    int32_t left_ = 0, top_ = 0, width_ = 50, height_ = 50;
};

class TCustomDiagramLine : public TDiagramControl {
    PLATFORM_CLASS(TCustomDiagramLine)
    TCustomDiagramLine() = default;
    ~TCustomDiagramLine() override;

    // The computed path in diagram units.
    const TPointXArray& PathPoints() const { return pathPoints_; }
    void DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) override;

protected:
    TPointXArray pathPoints_;
};
