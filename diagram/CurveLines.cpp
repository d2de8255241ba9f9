// Arcs, Bezier curves and poly lines: where their inner handles go when the
// ends change, how the curves turn handles into a path, and the poly line's
// point-by-point insertion.
#include "diagram/CurveLines.h"

#include "diagram/CollectionUpdate.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GdipClasses.h"
#include "platform/Canvas.h"
#include "platform/Properties.h"

// Names for the two arc types, in the order of the TArcType values they stand for: index 0 is
// atParabolic, index 1 is atCircular.
const TEnumInfo ArcTypeInfo("TArcType", {"atParabolic", "atCircular"});

namespace {

// The handle's floating position rounded to whole points, so that chord tests and the apex
// distance are taken on the same integer grid as ends.SourcePoint and ends.TargetPoint.
TPoint roundedPosition(const TStretchHandle* h) {
    return RoundFloatPoint(h->GetOrPoint());
}

// Appends handles at (0,0) or drops handles from the end until exactly count are left. An appended
// handle stays at the origin until the caller places it.
void resize(TStretchHandles* handles, int count) {
    while (handles->Count() < count)
        handles->AddHandle(0, 0, crSizeNWSE, 0, hsSize);
    while (handles->Count() > count)
        handles->Delete(handles->Count() - 1);
}

// The similarity (turn, uniform scale, shift) that takes the chord
// oldS->oldT onto newS->newT, applied to q.
TPointX alongChord(TPointX q, TPointX oldS, TPointX oldT, TPointX newS, TPointX newT) {
    // Worked case: the chord (0,0)->(100,0) taken onto (0,0)->(0,50) is a quarter turn at half
    // scale, so q = (50,-20) lands at (10,25). A point keeps its fraction along the chord and its
    // side offset in chord lengths.
    return MapPointBySegments(q, oldT, oldS, newT, newS);
}

// The integer delta is added in double precision, so a fractional position keeps its fraction:
// (10.5,3) shifted by (2,-1) gives (12.5,2).
TPointX offsetBy(TPointX p, TPoint d) {
    return FloatPoint(double(p.X) + d.X, double(p.Y) + d.Y);
}

// True only while a handle strictly between the first and the last is dragged: with 4 handles,
// only indices 1 and 2. Any other mode, no drag handle, or an end handle gives false.
bool isInnerDrag(const TLineEnds& ends, int count) {
    if (ends.Mode != lmHandleDrag || !ends.DragHandle) return false;
    const int i = ends.DragHandle->Index();
    return i > 0 && i < count - 1;
}

// Replaces path with the handle positions in index order. The path is empty when there are no
// handles.
void handlePointsInto(TStretchHandles* handles, TPointXArray& path) {
    path.clear();
    for (int i = 0; i < handles->Count(); ++i)
        path.push_back(handles->Items(i)->GetOrPoint());
}

} // namespace

// --- arcs ----------------------------------------------------------------------

void TCustomDiagramLine::buildArcHandles(TStretchHandles* handles, const TLineEnds& ends) {
    // Handle 0 is the source, 2 the target and 1 the middle. The ends' old positions and the apex
    // are read before h0 and h2 are overwritten at the bottom, which is why the ends are placed
    // last.
    inUpdate(*handles, [&] {
        resize(handles, 3);
        TStretchHandle* h0 = handles->Items(0);
        TStretchHandle* h1 = handles->Items(1);
        TStretchHandle* h2 = handles->Items(2);
        const TPoint oldS = roundedPosition(h0), oldT = roundedPosition(h2);
        const double apex = SignedLineDistance(oldS, oldT, roundedPosition(h1));
        const TPoint s = ends.SourcePoint, t = ends.TargetPoint;
        const TPoint mid = MidPoint(s, t);
        const bool parabolic = lineStyle_ == lsParabolicArc;
        // A mode not listed below leaves the middle handle where it is. The ends are still set
        // after the switch.
        switch (ends.Mode) {
        case lmRebuild:
        case lmInsert:
            // On a fresh build the middle handle sits on the perpendicular bisector, a quarter of
            // the chord length away. With s (0,0) and t (100,0), mid is (50,0) and the offset is
            // 25.
            h1->SetOrPoint(PerpendicularOffsetPoint(s, t, mid, PointDistance(s, t) / 4));
            break;
        case lmHandleDrag:
        case lmMove:
        case lmFollow:
            // The middle handle itself is dragged. It moves by Delta, and for a parabola it is put
            // back on the new bisector, keeping only its signed distance from the chord.
            if (ends.Mode == lmHandleDrag && ends.DragHandle && ends.DragHandle->Index() == 1) {
                const TPointX q = offsetBy(h1->GetOrPoint(), ends.Delta);
                // Without a chord there is no bisector to keep the apex on.
                if (parabolic && !SamePoint(s, t))
                    h1->SetOrPoint(PerpendicularOffsetPoint(
                        s, t, mid, SignedLineDistance(s, t, RoundFloatPoint(q))));
                else
                    h1->SetOrPoint(q);
            } else if (SamePoint(oldS, oldT) || SamePoint(s, t)) {
                // A chord of no length has no direction or scale to carry
                // the middle handle along: it moves with the ends, so it is
                // still apart from them once they separate again.
                const TPoint ds = SubtractPoints(s, oldS), dt = SubtractPoints(t, oldT);
                // The middle handle takes the average of the two ends' shifts. If the source moved
                // (10,0) and the target stayed put, the middle moves (5,0).
                h1->SetOrPoint(FloatPoint(h1->OrX() + (double(ds.X) + dt.X) / 2,
                                          h1->OrY() + (double(ds.Y) + dt.Y) / 2));
            } else if (parabolic) {
                // A parabola keeps its apex at the same signed distance from the chord, measured
                // in points, on the new bisector. Stretching the chord does not raise the apex.
                h1->SetOrPoint(PerpendicularOffsetPoint(s, t, mid, apex));
            } else {
                // A circular arc's middle handle turns and scales with the chord, so the arc keeps
                // its shape.
                h1->SetOrPoint(alongChord(h1->GetOrPoint(), PointToFloatPoint(oldS),
                                          PointToFloatPoint(oldT), PointToFloatPoint(s),
                                          PointToFloatPoint(t)));
            }
            break;
        }
        h0->SetOrPoint(PointToFloatPoint(s));
        h2->SetOrPoint(PointToFloatPoint(t));
    });
}

// --- Bezier curves -------------------------------------------------------------------

void TCustomDiagramLine::buildBezierHandles(TStretchHandles* handles, const TLineEnds& ends) {
    // Handles 0 and 3 are the ends, 1 and 2 the control handles. The old ends are read before h0
    // and h3 are reset at the bottom.
    inUpdate(*handles, [&] {
        resize(handles, 4);
        TStretchHandle* h0 = handles->Items(0);
        TStretchHandle* h3 = handles->Items(3);
        const TPointX oldS = h0->GetOrPoint(), oldT = h3->GetOrPoint();
        const TPointX s = PointToFloatPoint(ends.SourcePoint);
        const TPointX t = PointToFloatPoint(ends.TargetPoint);
        switch (ends.Mode) {
        case lmRebuild:
        case lmInsert: {
            // Each control handle at a fifth of the chord from its end, the
            // first on the (dy, -dx) side, the second on the other.
            const TPointX a = FloatPoint(0, 0), b = FloatPoint(100, 0);
            // Traced: with s (0,0) and t (200,0) the map only scales by 2, so the control handles
            // land at (0,-40) and (200,40).
            handles->Items(1)->SetOrPoint(alongChord(FloatPoint(0, -20), a, b, s, t));
            handles->Items(2)->SetOrPoint(alongChord(FloatPoint(100, 20), a, b, s, t));
            break;
        }
        case lmHandleDrag:
        case lmMove:
        case lmFollow:
            // Dragging a control handle moves only that handle by Delta.
            if (isInnerDrag(ends, 4)) {
                TStretchHandle* h = handles->Items(ends.DragHandle->Index());
                h->SetOrPoint(offsetBy(h->GetOrPoint(), ends.Delta));
            } else if (SamePoint(RoundFloatPoint(oldS), RoundFloatPoint(oldT)) ||
                       SamePoint(ends.SourcePoint, ends.TargetPoint)) {
                // No chord to carry them along: each control handle moves
                // with its own end.
                TStretchHandle* h1 = handles->Items(1);
                TStretchHandle* h2 = handles->Items(2);
                // Each control handle keeps its offset from its own end. If the source goes from
                // (0,0) to (10,5), h1 moves by (10,5), and h2 moves by the target's shift.
                h1->SetOrPoint(
                    FloatPoint(double(h1->OrX()) + s.X - oldS.X, double(h1->OrY()) + s.Y - oldS.Y));
                h2->SetOrPoint(
                    FloatPoint(double(h2->OrX()) + t.X - oldT.X, double(h2->OrY()) + t.Y - oldT.Y));
            } else {
                // Both control handles keep their place relative to the chord under the same
                // similarity.
                for (int i = 1; i <= 2; ++i) {
                    TStretchHandle* h = handles->Items(i);
                    h->SetOrPoint(alongChord(h->GetOrPoint(), oldS, oldT, s, t));
                }
            }
            break;
        }
        h0->SetOrPoint(s);
        h3->SetOrPoint(t);
    });
}

// --- curve paths -------------------------------------------------------------------

void TCustomDiagramLine::curvePath(TStretchHandles* handles) {
    // Builds pathPoints_: a Bezier line needs 4 handles and an arc 3. With fewer handles the path
    // falls back to the handle points below.
    const bool bezier = lineStyle_ == lsBezier;
    const int needed = bezier ? 4 : 3;
    TPointXArray curve;
    if (handles->Count() >= needed) {
        const TPointX p0 = handles->Items(0)->GetOrPoint();
        const TPointX p1 = handles->Items(1)->GetOrPoint();
        const TPointX p2 = handles->Items(2)->GetOrPoint();
        if (bezier) {
            const TPointX p3 = handles->Items(3)->GetOrPoint();
            curve = CurvePoints(p0.X, p0.Y, p1.X, p1.Y, p2.X, p2.Y, p3.X, p3.Y, 10);
        } else if (PointNearPoint(RoundFloatPoint(p0), RoundFloatPoint(p2), 5)) {
            curve = {p0, p1, p2};
        } else if (lineStyle_ == lsParabolicArc) {
            // Both arc builders take the two ends first and the middle handle last.
            curve = ParabolaPoints(p0.X, p0.Y, p2.X, p2.Y, p1.X, p1.Y);
        } else {
            curve = ThreePointArcPoints(p0.X, p0.Y, p2.X, p2.Y, p1.X, p1.Y);
        }
    }
    // A curve too short to sample, or a line short of handles, is still
    // drawn, hit and bounded: through its handles.
    if (curve.empty())
        handlePointsInto(handles, pathPoints_);
    else
        pathPoints_ = std::move(curve);
}

// --- the classes ---------------------------------------------------------------------

const TClass& TDiagramArc::StaticClass() {
    using T = TDiagramArc;
    // Registers TDiagramArc under TBaseDiagramLine with one published property, ArcType, read and
    // written through ArcType and SetArcType.
    static const TClass c =
        DescribeClass<T>("TDiagramArc", &TBaseDiagramLine::StaticClass(), [](auto& p) {
            p.Enum("ArcType", ArcTypeInfo, &T::ArcType, &T::SetArcType);
        });
    return c;
}

// Starts as a parabolic arc and builds its handles for ends (50,50) to (100,100).
TDiagramArc::TDiagramArc() {
    SetLineStyle(lsParabolicArc);
    TLineEnds ends;
    ends.SourcePoint = Point(50, 50);
    ends.TargetPoint = Point(100, 100);
    BuildHandles(Handles(), ends);
    SetCellLayout(1);
}

// Setting the same value does nothing. The line style follows the type only while it is one of the
// two arc styles; otherwise only arcType_ is recorded.
void TDiagramArc::SetArcType(TArcType value) {
    if (value == arcType_) return;
    arcType_ = value;
    if (LineStyle() == lsParabolicArc || LineStyle() == lsCircularArc)
        SetLineStyle(value == atCircular ? lsCircularArc : lsParabolicArc);
}

// Registered under TBaseDiagramLine with no properties of its own.
const TClass& TDiagramBezier::StaticClass() {
    static const TClass c = DescribeClass<TDiagramBezier>(
        "TDiagramBezier", &TBaseDiagramLine::StaticClass(), [](auto&) {});
    return c;
}

TDiagramBezier::TDiagramBezier() {
    SetCellLayout(1);
    SetLineStyle(lsBezier);
}

// Registered under TDiagramLine, not TBaseDiagramLine, with no properties of its own.
const TClass& TDiagramPolyLine::StaticClass() {
    static const TClass c = DescribeClass<TDiagramPolyLine>(
        "TDiagramPolyLine", &TDiagramLine::StaticClass(), [](auto&) {});
    return c;
}

TDiagramPolyLine::TDiagramPolyLine() {
    SetInsertMode(1);
}

// At least two handles are kept. The first and last take the ends, and the inner ones move by
// Delta only on a whole-line move or when that very handle is dragged.
void TDiagramPolyLine::BuildHandles(TStretchHandles* handles, TLineEnds ends) {
    inUpdate(*handles, [&] {
        // An appended handle becomes the last one and so takes the target point below.
        while (handles->Count() < 2)
            handles->AddHandle(0, 0, crSizeNWSE, 0, hsSize);
        handles->Items(0)->SetOrPoint(PointToFloatPoint(ends.SourcePoint));
        handles->Items(handles->Count() - 1)->SetOrPoint(PointToFloatPoint(ends.TargetPoint));
        const int count = handles->Count();
        // Example: with 4 handles, dragging index 2 with Delta (3,0) shifts only handle 2 three to
        // the right, and handles 1 and 2 stay put on a rebuild.
        for (int i = 1; i < count - 1; ++i) {
            const bool moves =
                ends.Mode == lmMove ||
                (ends.Mode == lmHandleDrag && ends.DragHandle && ends.DragHandle->Index() == i);
            if (!moves) continue;
            TStretchHandle* h = handles->Items(i);
            h->SetOrPoint(offsetBy(h->GetOrPoint(), ends.Delta));
        }
    });
}

// Drives mouse placement: dmStartPoints resets the line to one point, dmAddPoint appends a point,
// dmDraw and dmErase handle the rubber band, and dmFinishPoints completes the line.
void TDiagramPolyLine::UpdatePointInsert(TPointInsertInfo& info) {
    TLineEnds ends;
    ends.SourcePoint = info.StartPoint;
    ends.TargetPoint = info.EndPoint;
    ends.Mode = lmInsert;
    switch (info.Mode) {
    case dmErase:
        // Draws the pending handles as the previous dmDraw left them.
        if (info.Canvas) DrawDragOutline(*info.Canvas, PendingHandles());
        break;
    case dmDraw:
        // The rubber band from the last placed point to the mouse.
        PendingHandles()->Clear();
        BuildHandles(PendingHandles(), ends);
        // The pending copy is mapped to the canvas's client coordinates before it is drawn.
        if (info.Diagram) MapHandlesToClient(PendingHandles(), info.Diagram);
        if (info.Canvas) DrawDragOutline(*info.Canvas, PendingHandles());
        break;
    case dmStartPoints:
        // The placed line is reset to the single start point.
        Handles()->Clear();
        Handles()->AddHandle(info.StartPoint.X, info.StartPoint.Y, crSizeNWSE, 0, hsSize);
        break;
    case dmAddPoint:
        Handles()->AddHandle(info.EndPoint.X, info.EndPoint.Y, crSizeNWSE, 0, hsSize);
        PendingHandles()->Assign(Handles());
        if (info.Diagram) MapHandlesToClient(PendingHandles(), info.Diagram);
        if (info.Canvas) {
            // The line placed so far, without heads.
            info.Canvas->SetPen(CurrentPen());
            // The same pen is set both on the platform canvas and on the GP drawer's canvas.
            GPDrawer().Canvas()->Pen()->Assign(CurrentPen());
            DrawLine(*info.Canvas, PendingHandles(), false);
        }
        break;
    case dmFinishPoints:
        // Runs only when placement ends.
        EnsureLinkPoints();
        break;
    default:
        break;
    }
}
