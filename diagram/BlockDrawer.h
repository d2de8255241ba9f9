#pragma once
// The coordinate frame of one diagram element on a plain canvas: design units
// map linearly onto BlockRect, then turn by Angle (degrees, clockwise on
// screen) about the pivot. Unrotated shapes go to the canvas's own
// primitives; rotated ones become rotated polygons. Pen and brush are
// whatever the canvas holds.
#include "diagram/DiagramUtils.h"

#include <memory>
#include <vector>

class TCanvas;

class TBlockDrawer {
public:
    TBlockDrawer();
    virtual ~TBlockDrawer();
    TBlockDrawer(const TBlockDrawer&) = delete;
    TBlockDrawer& operator=(const TBlockDrawer&) = delete;

    // Fields are read and written directly by the elements; only SetAngle
    // writes Angle, so AngleRad, SinAngle and CosAngle always follow it.
    TRect BlockRect{0, 0, 100, 100};
    TRect DesignRect{0, 0, 100, 100};
    double Angle = 0;
    double AngleRad = 0;
    TCanvas* Canvas = nullptr; // not owned; nil makes every drawing call a no-op
    double SinAngle = 0;
    double CosAngle = 1;
    uint8_t PivotKind = 0; // 0: centre of BlockRect; otherwise PivotPoint
    TPoint PivotPoint{0, 0};
    std::vector<std::unique_ptr<TBlockDrawer>> SavedStates; // Push/Pop stack, last on top

    // Design units to pixels and back.
    double MapXF(double x) const;
    // Rounds the design offset to a whole unit before scaling, unlike MapXF;
    // stored shapes were laid out against that.
    double MapYF(double y) const;
    virtual int MapX(double x) const;
    virtual int MapY(double y) const;
    TPoint MapPoint(double x, double y) const;
    TPoint MapFloatPoint(TPointX p) const;
    double UnmapXF(double x) const;
    double UnmapYF(double y) const;
    int UnmapX(double x) const;
    int UnmapY(double y) const;
    TPoint UnmapXY(double x, double y) const;
    TPoint UnmapPoint(TPointX p) const;

    // Rotation, pixels to pixels.
    void SetAngle(double degrees);
    TPointX RotateXY(double x, double y) const;
    TPoint RotatePointXY(double x, double y) const;
    TPoint RotatePoint(TPoint p) const;
    TPointX RotateFloatPoint(TPointX p) const;
    TPointX UnrotateXY(double x, double y);
    TPoint UnrotatePointXY(double x, double y);
    TPoint UnrotatePoint(TPoint p);
    TPointX UnrotateFloatPoint(TPointX p);
    TPointArray RotatePoints(const TPointArray& points) const;
    // r moved, not turned, so that its centre lands on the rotated centre.
    TRect RotateRectPosition(const TRect& r) const;

    // Drawing in pixels; right and bottom edges are included.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void Ellipse(int X1, int Y1, int X2, int Y2);
    // X3, Y3: width and height of the corner ellipse.
    void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
    void Polygon(const TPointArray& points);
    // Drawing in design units.
    void DesignRectangle(int X1, int Y1, int X2, int Y2);
    void DesignEllipse(int X1, int Y1, int X2, int Y2);
    // Corners scale with the vertical map on both axes, so they stay circular
    // on a square design however the block is stretched.
    void DesignRoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);

    // Copies angle, pivot, rectangles and canvas; never the saved states.
    void Assign(const TBlockDrawer& source);
    void Push();
    // EListError when nothing was pushed.
    void Pop();
};
