/*
 * Keeps a polygon block's shape as a list of points and maps, rotates and draws them within the
 * block's bounds. TPolygonPoints ties each point to a stretch handle through byHandle_, which
 * SetHandle and Notify keep current, so a dragged handle finds its point in one lookup. Point
 * handles carry data -1; EnsurePointHandles drops those whose point is gone and gives every point
 * one. When the bounds change, the stored points are stretched onto the new rectangle and
 * UpdatePolygon makes their bounds the design rect again. Drawing, outline feedback and drags
 * first assign the points into previewPoints_, so drawing them leaves the stored shape as it was;
 * new shapes come from the insert steps, where start clears, add appends and finish fixes the
 * bounds.
 */
#include "diagram/PolygonBlock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "diagram/BlockPropertyLists.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GdipClasses.h"
#include "platform/Canvas.h"
#include "platform/ScopeExit.h"

namespace {

// Push on entry, pop on every way out.
struct PushedDrawer {
    TBlockDrawer& d;
    // Taking the drawer by reference means TempDrawer's settings made through d are undone by Pop
    // on every way out of the enclosing method.
    explicit PushedDrawer(TBlockDrawer& drawer) : d(drawer) { d.Push(); }
    ~PushedDrawer() { d.Pop(); }
};

// Inverting dotted drawing on canvas, its pen and brush restored afterwards.
template <class F> void drawInverted(TCanvas& canvas, F draw) {
    // Copies of the pen and brush, taken before the inverting settings, so the ScopeExit puts them
    // back even if draw throws.
    TPen pen;
    TBrush brush;
    pen.Assign(canvas.Pen());
    brush.Assign(canvas.Brush());
    ScopeExit restore([&] {
        canvas.Pen()->Assign(&pen);
        canvas.Brush()->Assign(&brush);
    });
    canvas.Brush()->SetStyle(bsClear);
    // With pmNot, drawing the same dotted outline twice restores what was under it; this is how
    // dmErase removes what dmDraw drew.
    canvas.Pen()->SetMode(pmNot);
    canvas.Pen()->SetStyle(psDot);
    draw();
}

// Without a diagram the point is used in canvas coordinates as it stands.
TPoint toClient(TDiagram* d, TPoint p) {
    return d ? d->CanvasToClient(p) : p;
}

} // namespace

// --- points --------------------------------------------------------------------

const TClass& TPolygonPoint::StaticClass() {
    static const TClass c = DescribeClass<TPolygonPoint>("TPolygonPoint",
                                                         &TDrawPoint::StaticClass(), [](auto&) {});
    return c;
}

TPolygonPoints::TPolygonPoints(TPersistent* owner)
    : TDrawPoints(owner, TPolygonPoint::StaticClass()) {}

TPolygonPoint* TPolygonPoints::AddPoint(int x, int y) {
    // The collection was built with TPolygonPoint's class, so the base's new item can be narrowed
    // to that type.
    return static_cast<TPolygonPoint*>(TDrawPoints::AddPoint(x, y));
}

void TPolygonPoint::SetHandle(TStretchHandle* h) {
    // The old handle's entry is erased only if it still names this point, since another point may
    // have claimed that handle meanwhile; a point outside a TPolygonPoints only stores its handle.
    if (h == handle_) return;
    auto* points = dynamic_cast<TPolygonPoints*>(Collection());
    if (points && handle_) {
        const auto it = points->byHandle_.find(handle_);
        if (it != points->byHandle_.end() && it->second == this) points->byHandle_.erase(it);
    }
    handle_ = h;
    if (points && h) points->byHandle_[h] = this;
}

void TPolygonPoints::Notify(TCollectionItem* item, TCollectionNotification action) {
    TDrawPoints::Notify(item, action);
    auto* point = static_cast<TPolygonPoint*>(item);
    // A point without a handle has no entry in byHandle_, so there is nothing to add or remove.
    if (!point->Handle()) return;
    if (action == cnAdded) {
        byHandle_[point->Handle()] = point;
        return;
    }
    const auto it = byHandle_.find(point->Handle());
    if (it != byHandle_.end() && it->second == point) byHandle_.erase(it);
}

TPolygonPoint* TPolygonPoints::FindPointByHandle(const TStretchHandle* handle) const {
    if (!handle) return nullptr;
    const auto it = byHandle_.find(handle);
    return it == byHandle_.end() ? nullptr : it->second;
}

// Closes the ring: three points give four entries, the first repeated at the end; an empty list
// stays empty.
TPointArray TPolygonPoints::ToPointArray() const {
    TPointArray out;
    for (int i = 0; i < Count(); ++i)
        out.push_back(Items(i)->GetPoint());
    if (!out.empty()) out.push_back(out.front());
    return out;
}

// --- TCustomPolygonBlock -------------------------------------------------------

const TClass& TCustomPolygonBlock::StaticClass() {
    static const TClass c = DescribeClass<TCustomPolygonBlock>(
        "TCustomPolygonBlock", &TCustomDiagramBlock::StaticClass(), [](auto&) {});
    return c;
}

const TClass& TPolygonBlock::StaticClass() {
    static const TClass c = DescribeClass<TPolygonBlock>(
        "TPolygonBlock", &TCustomPolygonBlock::StaticClass(), [](auto& p) {
            TBlockPropertyLayout layout;
            layout.polygon = true;
            DescribeBlockProperties(p, layout);
        });
    return c;
}

// polygon_ is the stored shape; previewPoints_ is a scratch copy for drawing and drag feedback.
TCustomPolygonBlock::TCustomPolygonBlock()
    : polygon_(std::make_unique<TPolygonPoints>(this)),
      previewPoints_(std::make_unique<TPolygonPoints>(this)) {
    shape_ = bsNoShape;
    SetAlignment(taCenter);
    SetVertAlign(vaCenter);
    SetInsertMode(1);
    SetDrawShapeOutline(true);
}

TCustomPolygonBlock::~TCustomPolygonBlock() {
    // Each point first drops its handle, which also clears its byHandle_ entry; only handles still
    // in this block's own Handles() collection are gathered for deletion.
    std::unordered_set<const TStretchHandle*> pointHandles;
    for (int i = 0; i < polygon_->Count(); ++i) {
        TPolygonPoint* p = polygon_->Items(i);
        if (TStretchHandle* h = p->Handle()) {
            p->SetHandle(nullptr);
            if (h->Collection() == Handles()) pointHandles.insert(h);
        }
    }
    // Last first: the point handles follow the size handles, so each goes
    // from the end of the list.
    for (int i = Handles()->Count() - 1; i >= 0; --i)
        if (i < Handles()->Count() && pointHandles.count(Handles()->Items(i))) Handles()->Delete(i);
}

void TCustomPolygonBlock::DefineProperties(TFiler& filer) {
    TCustomDiagramBlock::DefineProperties(filer);
    filer.DefineCollectionProperty("Polygon", *polygon_, true);
}

void TCustomPolygonBlock::Loaded() {
    TCustomDiagramBlock::Loaded();
    // After streaming, the design rect is taken from the loaded points and handles are made for
    // them.
    UpdatePolygon();
}

TRect TCustomPolygonBlock::PointsBounds(const TPolygonPoints& points) {
    // Starts inverted so the first point sets every side; an empty list would return this inverted
    // rect, which PointsToRect, RotatePolygonPoints and UpdatePolygon avoid by checking Count
    // first.
    TRect r(INT_MAX, INT_MAX, -INT_MAX, -INT_MAX);
    for (int i = 0; i < points.Count(); ++i) {
        const TPoint p = points.Items(i)->GetPoint();
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

void TCustomPolygonBlock::PointsToRect(TPolygonPoints& points, const TRect& r) {
    if (points.Count() == 0) return;
    // MapPoint maps from the points' current bounds, set as the design rect, onto r as the block
    // rect.
    PushedDrawer t(TempDrawer());
    t.d.DesignRect = PointsBounds(points);
    t.d.BlockRect = r;
    for (int i = 0; i < points.Count(); ++i) {
        TPolygonPoint* p = points.Items(i);
        p->SetPoint(t.d.MapPoint(p->X(), p->Y()));
    }
}

void TCustomPolygonBlock::UpdatePolygon() {
    // Without points there are no bounds to map from or onto.
    if (polygon_->Count() > 0) SetDesignRect(PointsBounds(*polygon_));
    UpdateHandles();
    EnsurePointHandles();
}

void TCustomPolygonBlock::SetDesignRect(const TRect& r) {
    // The rotation centre is rescaled while Drawer() still holds the old design rect, which
    // ScaleRotationCenter reads; only then does the drawer switch to r.
    StoreRotationCenter(ScaleRotationCenter(r));
    Drawer().DesignRect = r;
}

TPointX TCustomPolygonBlock::ScaleRotationCenter(const TRect& r) const {
    // The stored centre is relative to the rect's top-left: it is made absolute in the old design
    // frame, mapped onto r, and made relative to r again.
    PushedDrawer t(TempDrawer());
    t.d.DesignRect = Drawer().DesignRect;
    t.d.BlockRect = r;
    const TPointX rc = RotationCenter();
    const double x = t.d.MapXF(double(rc.X) + t.d.DesignRect.Left);
    const double y = t.d.MapYF(double(rc.Y) + t.d.DesignRect.Top);
    return FloatPoint(x - r.Left, y - r.Top);
}

void TCustomPolygonBlock::EnsurePointHandles() {
    // Handles of points that are gone (a replaced point list) go too.
    for (int i = Handles()->Count() - 1; i >= 0; --i) {
        TStretchHandle* h = Handles()->Items(i);
        if (h->Data() == -1 && !polygon_->FindPointByHandle(h)) Handles()->Delete(i);
    }
    for (int i = 0; i < polygon_->Count(); ++i) {
        TPolygonPoint* p = polygon_->Items(i);
        if (!p->Handle()) p->SetHandle(Handles()->Add());
        // Data -1 is how the other methods tell a point handle from a size or rotate handle.
        p->Handle()->SetData(-1);
    }
}

void TCustomPolygonBlock::HandleDestroying(TStretchHandle* handle) {
    // With no point list there is no byHandle_ to look in.
    if (!polygon_) return;
    if (TPolygonPoint* p = polygon_->FindPointByHandle(handle)) p->SetHandle(nullptr);
}

void TCustomPolygonBlock::RotatePolygonPoints(TPolygonPoints& points, double angle) const {
    if (points.Count() == 0) return;
    PushedDrawer t(TempDrawer());
    // Rotates about the points' own bounds, used as both design and block rect with pivot kind 0.
    const TRect b = PointsBounds(points);
    t.d.DesignRect = b;
    t.d.BlockRect = b;
    t.d.PivotKind = 0;
    t.d.SetAngle(angle);
    for (int i = 0; i < points.Count(); ++i) {
        TPolygonPoint* p = points.Items(i);
        p->SetPoint(t.d.RotatePoint(p->GetPoint()));
    }
}

void TCustomPolygonBlock::MapPointsToClient(TPolygonPoints& points) const {
    // With no diagram the points stay in canvas coordinates.
    if (!Diagram()) return;
    for (int i = 0; i < points.Count(); ++i)
        points.Items(i)->SetPoint(Diagram()->CanvasToClient(points.Items(i)->GetPoint()));
}

void TCustomPolygonBlock::DrawPolygonOutline(TCanvas& canvas, TPolygonPoints& points) const {
    drawInverted(canvas, [&] {
        MapPointsToClient(points);
        canvas.Polygon(points.ToPointArray());
    });
}

TPointX TCustomPolygonBlock::GetRotationCenter() const {
    // The stored centre is relative to the block rect; offset to an absolute point and turned by
    // the block's angle, it gives where the centre handle shows.
    PushedDrawer t(TempDrawer());
    t.d.DesignRect = Drawer().DesignRect;
    const TRect r = GetBlockRect();
    t.d.BlockRect = r;
    t.d.SetAngle(Angle());
    t.d.PivotKind = 0;
    const TPointX rc = RotationCenter();
    return t.d.RotateFloatPoint(FloatPoint(r.Left + rc.X, r.Top + rc.Y));
}

TPointX TCustomPolygonBlock::RotationCenterFromHandle(int dx, int dy) const {
    // The inverse of GetRotationCenter: the shown centre moved by dx, dy is turned back about the
    // block rect and made relative to its top-left.
    const TPointX c = GetRotationCenter();
    PushedDrawer t(TempDrawer());
    const TRect r = GetBlockRect();
    t.d.BlockRect = r;
    t.d.PivotKind = 0;
    t.d.SetAngle(Angle());
    const TPointX q = t.d.UnrotateFloatPoint(FloatPoint(c.X + dx, c.Y + dy));
    return FloatPoint(q.X - r.Left, q.Y - r.Top);
}

void TCustomPolygonBlock::BoundsChanged(const TRect& oldRect, const TRect& newRect) {
    // A handler told of the move may free the block.
    TFreeWatch watch{this};
    TCustomDiagramBlock::BoundsChanged(oldRect, newRect);
    if (watch.Freed(this) || !polygon_) return;
    // The stored points are stretched onto the new rectangle, and UpdatePolygon then makes their
    // new bounds the design rect.
    PointsToRect(*polygon_, newRect);
    UpdatePolygon();
}

void TCustomPolygonBlock::GetOutlinePoints(TPointArray& points) {
    // With GDI+ the outline comes from GetDrawPath, and points is left as it was.
    if (UseGdiPlus()) return;
    previewPoints_->Assign(polygon_.get());
    RotatePolygonPoints(*previewPoints_, Angle());
    points = previewPoints_->ToPointArray();
}

void TCustomPolygonBlock::GetDrawPath(gp::GraphicsPath& path) {
    previewPoints_->Assign(polygon_.get());
    const TRectX d = GPDrawer().GetDestRect();
    // The copy is mapped onto the GDI+ destination rect rounded to whole pixels; the turn is done
    // on the whole path afterwards rather than on the points.
    PointsToRect(*previewPoints_,
                 Rect(Round(d.Left), Round(d.Top), Round(d.Right), Round(d.Bottom)));
    std::vector<gp::PointF> pts;
    for (int i = 0; i < previewPoints_->Count(); ++i) {
        const TPoint p = previewPoints_->Items(i)->GetPoint();
        pts.push_back(gp::PointF(float(p.X), float(p.Y)));
    }
    if (!pts.empty()) path.AddPolygon(pts);
    GPDrawer().RotatePath(path);
}

void TCustomPolygonBlock::DrawShape(TCanvas& canvas, const TRect&, double) {
    if (UseGdiPlus()) {
        gp::GraphicsPath path;
        GetDrawPath(path);
        GPDrawer().Canvas()->DrawPath(path);
        return;
    }
    // The GDI path rotates the copy's points by the block's angle and converts them to client
    // coordinates before drawing.
    previewPoints_->Assign(polygon_.get());
    RotatePolygonPoints(*previewPoints_, Angle());
    MapPointsToClient(*previewPoints_);
    canvas.Polygon(previewPoints_->ToPointArray());
}

void TCustomPolygonBlock::MapTextCellRect(TTextCell* cell, const TRect& rect, TRect& out) {
    // Text cells use the 0..100 frame of every block.
    const TRect design = Drawer().DesignRect;
    // Restores the polygon's design rect even if the base throws.
    ScopeExit back([&] { Drawer().DesignRect = design; });
    Drawer().DesignRect = Rect(0, 0, 100, 100);
    TCustomDiagramBlock::MapTextCellRect(cell, rect, out);
}

void TCustomPolygonBlock::GetHandlePosition(TStretchHandle* handle, TPoint& p) {
    if (handle->Style() == hsRotCenter) {
        const TPointX c = GetRotationCenter();
        p = Point(int(Round(c.X)), int(Round(c.Y)));
        return;
    }
    // A point handle takes its position from its point each time, then turns it by the block's
    // angle about the block rect.
    if (handle->Data() == -1) {
        if (TPolygonPoint* pt = polygon_->FindPointByHandle(handle)) {
            handle->SetOrX(pt->X());
            handle->SetOrY(pt->Y());
        }
        PushedDrawer t(TempDrawer());
        t.d.BlockRect = GetBlockRect();
        t.d.PivotKind = 0;
        t.d.SetAngle(Angle());
        p = t.d.RotatePoint(Point(int(Round(handle->OrX())), int(Round(handle->OrY()))));
        return;
    }
    TCustomDiagramBlock::GetHandlePosition(handle, p);
}

TStretchHandle* TCustomPolygonBlock::HandleAt(TPoint p, int tolerance) {
    // A point's handle wins over the size handle that may sit on the same
    // spot: otherwise a point on the bounds could never be dragged.
    for (int i = 0; i < polygon_->Count(); ++i) {
        TStretchHandle* h = polygon_->Items(i)->Handle();
        if (!h || !h->IsDrawn()) continue;
        TPoint hp;
        h->GetPosition(hp);
        // A handle matches within a square of tolerance pixels each way around p.
        if (std::abs(hp.X - p.X) <= tolerance && std::abs(hp.Y - p.Y) <= tolerance) return h;
    }
    return TCustomDiagramBlock::HandleAt(p, tolerance);
}

void TCustomPolygonBlock::UpdateMove(TControlMoveInfo& info) {
    TRect r = GetBlockRect();
    OffsetRect(r, info.Delta.X, info.Delta.Y);
    // Erase and draw show the moved, turned outline with the inverting pen; only dmApply changes
    // the block.
    if (info.Mode == dmErase || info.Mode == dmDraw) {
        if (!info.Canvas) return;
        previewPoints_->Assign(polygon_.get());
        PointsToRect(*previewPoints_, r);
        RotatePolygonPoints(*previewPoints_, Angle());
        DrawPolygonOutline(*info.Canvas, *previewPoints_);
    } else if (info.Mode == dmApply) {
        SetBlockRect(r);
    }
}

void TCustomPolygonBlock::movePoint(int index, TPoint delta) {
    // The point moves in the turned picture. The other points keep their
    // place in it: the picture is turned back about the centre that, once
    // the bounds have changed, turns it forward again onto the same spot,
    // rather than about the old bounds' centre, which would shift them.
    const double a = Angle();
    const int n = polygon_->Count();
    std::vector<TPointX> pts(size_t(n), TPointX{});
    const TRect b0 = PointsBounds(*polygon_);
    TBlockDrawer turn;
    turn.BlockRect = b0;
    turn.PivotKind = 0;
    turn.SetAngle(a);
    for (int i = 0; i < n; ++i) {
        const TPoint p = polygon_->Items(i)->GetPoint();
        pts[size_t(i)] = turn.RotateXY(p.X, p.Y);
    }
    // index must name an existing point: pts is indexed without a check.
    pts[size_t(index)].X += float(delta.X);
    pts[size_t(index)].Y += float(delta.Y);
    turn.SetAngle(-a);
    // The bounds of the turned-back points, taken from the first point on.
    long double l = 0, t = 0, r = 0, bt = 0;
    for (int i = 0; i < n; ++i) {
        TPointX& q = pts[size_t(i)];
        q = turn.RotateXY(q.X, q.Y);
        if (i == 0 || q.X < l) l = q.X;
        if (i == 0 || q.Y < t) t = q.Y;
        if (i == 0 || q.X > r) r = q.X;
        if (i == 0 || q.Y > bt) bt = q.Y;
    }
    // m, the centre of the turned-back points, goes to the point c that
    // turns onto m's place in the picture.
    const long double mx = (l + r) / 2, my = (t + bt) / 2;
    turn.SetAngle(a);
    const TPointX c = turn.RotateXY(double(mx), double(my));
    for (int i = 0; i < n; ++i) {
        const TPointX q = pts[size_t(i)];
        polygon_->Items(i)->SetPoint(Point(int(Round(q.X + (c.X - mx))), int(Round(q.Y + (c.Y - my)))));
    }
}

void TCustomPolygonBlock::movePointWithinRange(int index, TPoint delta) {
    // A polygon read larger than that may shrink, not grow.
    const TRect b0 = PointsBounds(*polygon_);
    // The limit is MaxStoredMagnitude or the width the polygon already had, whichever is larger.
    const int64_t maxWidth = std::max<int64_t>(MaxStoredMagnitude, int64_t(b0.Right) - b0.Left);
    const int64_t maxHeight = std::max<int64_t>(MaxStoredMagnitude, int64_t(b0.Bottom) - b0.Top);
    const auto fits = [&] {
        const TRect b = PointsBounds(*polygon_);
        return int64_t(b.Right) - b.Left <= maxWidth && int64_t(b.Bottom) - b.Top <= maxHeight;
    };
    std::vector<TPoint> before;
    for (int i = 0; i < polygon_->Count(); ++i)
        before.push_back(polygon_->Items(i)->GetPoint());
    // Each try starts again from the points as they were, so tries do not add up; int truncation
    // rounds the part toward zero.
    const auto moveBy = [&](double part) {
        for (int i = 0; i < polygon_->Count(); ++i)
            polygon_->Items(i)->SetPoint(before[size_t(i)]);
        movePoint(index, Point(int(delta.X * part), int(delta.Y * part)));
    };
    movePoint(index, delta);
    if (fits()) return;
    // The turned picture makes the part that fits no simple sum: it is
    // found by halving, as a drag stops at an edge.
    double fitting = 0, tooFar = 1;
    // Twenty-four halvings pin the largest fitting part to within one part in 2^24 of the full
    // delta.
    for (int step = 0; step < 24; ++step) {
        const double part = (fitting + tooFar) / 2;
        moveBy(part);
        (fits() ? fitting : tooFar) = part;
    }
    // Leaves the points at the largest part that was found to fit.
    moveBy(fitting);
}

void TCustomPolygonBlock::UpdateHandleDrag(THandleDragInfo& info) {
    // A handle found in byHandle_ moves just its point; any other handle is handled by style
    // below.
    TPolygonPoint* pt = polygon_->FindPointByHandle(info.Handle);
    const bool feedback = info.Mode == dmErase || info.Mode == dmDraw;
    if (pt) {
        const int k = pt->Index();
        if (feedback) {
            if (!info.Canvas) return;
            previewPoints_->Assign(polygon_.get());
            RotatePolygonPoints(*previewPoints_, Angle());
            TPolygonPoint* q = previewPoints_->Items(k);
            // Feedback adds the delta to the turned copy directly, as the drag is seen in the
            // turned picture.
            q->SetPoint(Point(q->X() + info.Delta.X, q->Y() + info.Delta.Y));
            DrawPolygonOutline(*info.Canvas, *previewPoints_);
        } else if (info.Mode == dmApply) {
            movePointWithinRange(k, info.Delta);
            const TRect b = PointsBounds(*polygon_);
            // The points already hold their final coordinates, so design and block rect are both
            // set to their bounds.
            SetDesignRect(b);
            SetBlockRect(b);
            UpdatePolygon();
        }
        return;
    }
    if (!info.Handle) return;
    const int data = info.Handle->Data();
    const int dx = info.Delta.X, dy = info.Delta.Y;
    switch (info.Handle->Style()) {
    case hsSize:
        if (feedback) {
            if (!info.Canvas) return;
            previewPoints_->Assign(polygon_.get());
            // The copy is stretched onto the rectangle the size handle would give, then turned, so
            // the outline matches what applying would show.
            PointsToRect(*previewPoints_, ResizeByHandle(data, dx, dy));
            RotatePolygonPoints(*previewPoints_, Angle());
            DrawPolygonOutline(*info.Canvas, *previewPoints_);
        } else if (info.Mode == dmApply) {
            SetBlockRect(ResizeByHandle(data, dx, dy));
        }
        break;
    case hsRotate:
        if (feedback) {
            if (!info.Canvas) return;
            previewPoints_->Assign(polygon_.get());
            // The copy is placed in the rectangle and angle the rotate handle would give.
            PointsToRect(*previewPoints_, RotateByHandle(data, dx, dy));
            RotatePolygonPoints(*previewPoints_, AngleFromHandle(data, dx, dy));
            DrawPolygonOutline(*info.Canvas, *previewPoints_);
        } else if (info.Mode == dmApply) {
            SetBlockRect(RotateByHandle(data, dx, dy));
            SetAngle(AngleFromHandle(data, dx, dy));
        }
        break;
    case hsRotCenter:
        // The centre handle draws no feedback here; only applying moves the centre.
        if (info.Mode == dmApply) SetRotationCenter(RotationCenterFromHandle(dx, dy));
        break;
    default:
        break;
    }
}

void TCustomPolygonBlock::drawRubberEdge(TCanvas* canvas, TDiagram* diagram) {
    // The rubber edge runs from the last placed point to rubberPoint_, drawn with the inverting
    // pen.
    if (!canvas || polygon_->Count() == 0) return;
    drawInverted(*canvas, [&] {
        const TPoint a = toClient(diagram, polygon_->Items(polygon_->Count() - 1)->GetPoint());
        const TPoint b = toClient(diagram, rubberPoint_);
        canvas->MoveTo(a.X, a.Y);
        canvas->LineTo(b.X, b.Y);
    });
}

void TCustomPolygonBlock::UpdatePointInsert(TPointInsertInfo& info) {
    switch (info.Mode) {
    case dmErase:
        // Erase redraws with the previous rubberPoint_, removing the old edge before dmDraw stores
        // the new end and draws it.
        drawRubberEdge(info.Canvas, info.Diagram);
        break;
    case dmDraw:
        rubberPoint_ = info.EndPoint;
        drawRubberEdge(info.Canvas, info.Diagram);
        break;
    case dmStartPoints:
        polygon_->Clear();
        // Starting clears any earlier shape; the first point is the start point.
        polygon_->AddPoint(info.StartPoint.X, info.StartPoint.Y);
        break;
    case dmAddPoint: {
        polygon_->AddPoint(info.EndPoint.X, info.EndPoint.Y);
        TCanvas* canvas = info.Canvas;
        const int n = polygon_->Count();
        // The new edge needs a previous point; it is drawn with the block's own pen and the canvas
        // pen is restored afterwards.
        if (!canvas || n < 2) break;
        TPen pen;
        pen.Assign(canvas->Pen());
        ScopeExit restore([&] { canvas->Pen()->Assign(&pen); });
        canvas->Pen()->Assign(Pen());
        const TPoint a = toClient(info.Diagram, polygon_->Items(n - 2)->GetPoint());
        const TPoint b = toClient(info.Diagram, polygon_->Items(n - 1)->GetPoint());
        canvas->MoveTo(a.X, a.Y);
        canvas->LineTo(b.X, b.Y);
        break;
    }
    case dmFinishPoints: {
        // A shape with no points keeps its bounds as they were.
        if (polygon_->Count() == 0) break;
        const TRect b = PointsBounds(*polygon_);
        SetDesignRect(b);
        Drawer().DesignRect = b;
        SetBlockRect(b);
        UpdatePolygon();
        break;
    }
    default:
        break;
    }
}
