#pragma once
// Polygon blocks: a block whose outline is a polygon of any number of points,
// placed one by one with the mouse. The points are kept unrotated in diagram
// units and always fill the block rectangle: a new rectangle scales them onto
// it, and a moved point makes their bounds the new rectangle. Each point has
// a handle of its own.
#include <memory>
#include <unordered_map>

#include "diagram/DiagramBlock.h"
#include "diagram/StretchHandles.h"

class TPolygonPoint : public TDrawPoint {
    PLATFORM_CLASS(TPolygonPoint)
    TPolygonPoint() = default;
    // The point's handle in the block's handles; neither owned nor streamed.
    TStretchHandle* Handle() const { return handle_; }
    void SetHandle(TStretchHandle* h);

private:
    TStretchHandle* handle_ = nullptr;
};

class TPolygonPoints : public TDrawPoints {
public:
    explicit TPolygonPoints(TPersistent* owner = nullptr);
    TPolygonPoint* Items(int i) const { return ItemAs<TPolygonPoint>(i); }
    TPolygonPoint* AddPoint(int x, int y);
    TPolygonPoint* FindPointByHandle(const TStretchHandle* handle) const;
    // The points with the first repeated at the end: a closed polygon.
    TPointArray ToPointArray() const;

protected:
    void Notify(TCollectionItem* item, TCollectionNotification action) override;

private:
    friend class TPolygonPoint;
    // The points that have a handle, by handle: every handle of a polygon of
    // many points is looked up on each repaint.
    std::unordered_map<const TStretchHandle*, TPolygonPoint*> byHandle_;
};

class TCustomPolygonBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TCustomPolygonBlock)
    TCustomPolygonBlock();
    ~TCustomPolygonBlock() override;

    TPolygonPoints* Polygon() const { return polygon_.get(); }
    TPolygonPoints* PreviewPoints() const { return previewPoints_.get(); }
    TPoint RubberPoint() const { return rubberPoint_; }

    // The points scaled from their own bounds onto r, rounded.
    void PointsToRect(TPolygonPoints& points, const TRect& r);
    // Extreme points inclusive; an empty collection gives the inverted
    // rectangle (2147483647, 2147483647, -2147483647, -2147483647).
    static TRect PointsBounds(const TPolygonPoints& points);
    void UpdatePolygon();
    void SetDesignRect(const TRect& r);
    TPointX ScaleRotationCenter(const TRect& r) const;
    void EnsurePointHandles();
    // Turned about the centre of their own bounds, rounded.
    void RotatePolygonPoints(TPolygonPoints& points, double angle) const;
    void MapPointsToClient(TPolygonPoints& points) const;
    void DrawPolygonOutline(TCanvas& canvas, TPolygonPoints& points) const;
    TPointX RotationCenterFromHandle(int dx, int dy) const;

    TPointX GetRotationCenter() const override;
    void BoundsChanged(const TRect& oldRect, const TRect& newRect) override;
    void GetOutlinePoints(TPointArray& points) override;
    void GetDrawPath(gp::GraphicsPath& path) override;
    void DrawShape(TCanvas& canvas, const TRect& rect, double angle) override;
    void MapTextCellRect(TTextCell* cell, const TRect& rect, TRect& out) override;
    void GetHandlePosition(TStretchHandle* handle, TPoint& p) override;
    TStretchHandle* HandleAt(TPoint p, int tolerance) override;
    void HandleDestroying(TStretchHandle* handle) override;
    void UpdateMove(TControlMoveInfo& info) override;
    void UpdateHandleDrag(THandleDragInfo& info) override;
    void UpdatePointInsert(TPointInsertInfo& info) override;
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;

private:
    void movePoint(int index, TPoint delta);
    // movePoint with as much of delta as keeps the points' bounds no larger
    // than a page stores a block's size.
    void movePointWithinRange(int index, TPoint delta);
    void drawRubberEdge(TCanvas* canvas, TDiagram* diagram);
    std::unique_ptr<TPolygonPoints> polygon_, previewPoints_;
    TPoint rubberPoint_{0, 0};
};

class TPolygonBlock : public TCustomPolygonBlock {
    PLATFORM_CLASS(TPolygonBlock)
    TPolygonBlock() = default;
};
