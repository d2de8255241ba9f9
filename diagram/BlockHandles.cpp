// Handles of a block and the arithmetic of dragging them.
#include <algorithm>
#include <cmath>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/LinkPoints.h"
#include "diagram/StretchHandles.h"
#include "platform/Canvas.h"

namespace {
// Returned by HandlePositionByData for a handle that does not exist, or for a rotation handle when
// the block may not rotate.
constexpr TPoint kUndefined{100000, 100000};
// Handle styles, stored through THandleStyle: size handles carry data 1 to 8, the rotation handle
// 9 and the Visio rotation-centre handle 10.
constexpr int kSize = 0, kRotate = 1, kRotCenter = 2, kCustom = 3;
// One cursor per size handle, from the top-left corner clockwise; SizeCursorFor shifts the index
// by the block's angle.
constexpr TCursor kSizeCursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                     crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};

// Pushes on construction and pops on destruction, so every change made through d inside the scope
// is undone, also when an exception leaves it.
struct PushedDrawer {
    TBlockDrawer& d;
    explicit PushedDrawer(TBlockDrawer& drawer) : d(drawer) { d.Push(); }
    ~PushedDrawer() { d.Pop(); }
};

// Angle of q seen from c in degrees, clockwise on screen.
float handleVectorAngle(TPoint q, TPoint c) {
    // atan covers -90 to 90 degrees; adding 180 for a negative dx extends the range up to 270.
    // Example: a point left of c gives 0 + 180 = 180; one straight below gives 90.
    const int dx = q.X - c.X, dy = q.Y - c.Y;
    float a;
    if (dx != 0)
        a = float(std::atan(double(dy) / dx) * 180 / M_PI);
    else
        a = dy == 0 ? 0.0f : (dy > 0 ? 90.0f : -90.0f);
    if (dx < 0) a += 180;
    return a;
}

TPoint roundPoint(TPointX p) {
    return Point(Round(p.X), Round(p.Y));
}
} // namespace

// Whole turns come off angles above 360 only; negative ones stay. Example: 400 with step 15
// becomes 40, and 40 / 15 rounds to 3, giving 45.
double SnapRotation(double angle, int step) {
    while (angle > 360)
        angle -= 360;
    return Round(angle / step) * step;
}

// Reuses the handle with this data, so repeated UpdateHandles calls move handles instead of adding
// duplicates.
void TCustomDiagramBlock::setHandle(int data, double orX, double orY, TCursor cursor, int style) {
    TStretchHandle* h = Handles()->FindByData(data);
    if (!h) h = Handles()->Add();
    h->SetOrX(orX);
    h->SetOrY(orY);
    h->SetCursor(cursor);
    h->SetData(data);
    h->SetStyle(THandleStyle(style));
}

// Origins are design units, with integer halves for the middles. In the Visio style handle 10 gets
// a placeholder origin, as HandlePositionByData places it from GetRotationCenter; otherwise the
// rotation handle sits a tenth of the width in from the right edge.
void TCustomDiagramBlock::UpdateHandles() {
    const TRect& d = Drawer().DesignRect;
    const int L = d.Left, T = d.Top, R = d.Right, B = d.Bottom;
    const bool visio = Diagram() && Diagram()->HandlesStyle() == hsVisio;
    setHandle(1, L, T, crSizeNWSE, kSize);
    setHandle(2, (L + R) / 2, T, crSizeNS, kSize);
    setHandle(3, R, T, crSizeNESW, kSize);
    setHandle(4, R, (T + B) / 2, crSizeWE, kSize);
    setHandle(5, R, B, crSizeNWSE, kSize);
    setHandle(6, (L + R) / 2, B, crSizeNS, kSize);
    setHandle(7, L, B, crSizeNESW, kSize);
    setHandle(8, L, (T + B) / 2, crSizeWE, kSize);
    if (visio) {
        setHandle(9, (L + R) / 2, T, crHandPoint, kRotate);
        setHandle(10, 0, 0, crHandPoint, kRotCenter);
    } else {
        setHandle(9, R - (R - L) / 10, (T + B) / 2, crHandPoint, kRotate);
    }
    UpdateLayout();
}

// k is the angle in 45-degree steps, rounded half up by the added 22.5. Example: at 90 degrees k =
// Trunc(112.5 / 45) = 2, so top handle 2 takes index 3, crSizeWE, as that edge now faces right.
// The double modulo keeps negative k inside 0 to 7.
TCursor TCustomDiagramBlock::SizeCursorFor(int data) const {
    const int k = int(Trunc((Angle() + 22.5) / 45));
    return kSizeCursors[((data - 1 + k) % 8 + 8) % 8];
}

void TCustomDiagramBlock::UpdateLayout() {
    TDiagramControl::UpdateLayout();
    for (int i = 0; i < Handles()->Count(); ++i) {
        TStretchHandle* h = Handles()->Items(i);
        if (h->Data() >= 1 && h->Data() <= 8) h->SetCursor(SizeCursorFor(h->Data()));
    }
    UpdateAnchoredLinks(0);
}

void TCustomDiagramBlock::MapTextCellRect(TTextCell*, const TRect& rect, TRect& out) {
    PushedDrawer t(TempDrawer());
    t.d.DesignRect = Drawer().DesignRect;
    t.d.BlockRect = GetBlockRect();
    t.d.SetAngle(0);
    const TPoint a = t.d.MapPoint(rect.Left, rect.Top), b = t.d.MapPoint(rect.Right, rect.Bottom);
    out = Rect(a.X, a.Y, b.X, b.Y);
}

// Results are canvas pixels: the design origin is mapped onto the block rectangle and turned about
// its centre by the block's angle.
TPoint TCustomDiagramBlock::HandlePositionByData(int data) const {
    const TStretchHandle* found = Handles()->FindByData(data);
    if (!found) return kUndefined;
    struct {
        double OrX, OrY;
        int Style;
    } h{found->OrX(), found->OrY(), int(found->Style())};
    if (h.Style == kRotate && Restrictions().Contains(crNoRotation)) return kUndefined;
    const bool visio = Diagram() && Diagram()->HandlesStyle() == hsVisio;
    TPoint centreHandle;
    // Handle 10 has style kRotCenter, so this recursion stops after one call.
    const bool hasCentre = visio && h.Style == kRotate && HandlePositionByData(10) != kUndefined;
    if (hasCentre) centreHandle = HandlePositionByData(10);

    PushedDrawer t(TempDrawer());
    t.d.BlockRect = GetBlockRect();
    t.d.SetAngle(Angle());
    t.d.PivotKind = 0;
    switch (h.Style) {
    case kRotate: {
        t.d.DesignRect = Drawer().DesignRect;
        double x = Round(h.OrX);
        const double y = Round(h.OrY);
        // The Visio rotation handle takes its design x from the rotation centre, unrotated and
        // unmapped, so it lines up with the centre.
        if (hasCentre) x = t.d.UnmapXF(t.d.UnrotateFloatPoint(FloatPoint(centreHandle.X, 0)).X);
        TPoint q = t.d.MapPoint(x, y);
        // The 24-pixel lift is counted in client pixels and converted back to canvas units before
        // the point is rotated.
        if (visio) {
            TPoint c = Diagram()->CanvasToClient(q);
            c.Y -= 24;
            q.Y = Diagram()->ClientToCanvas(c).Y;
        }
        return t.d.RotatePoint(q);
    }
    case kRotCenter:
        // Each kind of block keeps its centre in its own frame.
        return roundPoint(GetRotationCenter());
    default:
        t.d.DesignRect = Drawer().DesignRect;
        return t.d.RotatePoint(t.d.MapPoint(h.OrX, h.OrY));
    }
}

// Example: centre (0, 0) and handle at (100, 0) dragged by (0, 100) give 45 - 0 + 0 = 45, which a
// step of 15 keeps.
double TCustomDiagramBlock::AngleFromHandle(int data, int dx, int dy) const {
    if (Restrictions().Contains(crNoRotation)) return Angle();
    const TPoint c = roundPoint(GetRotationCenter());
    const TPoint p0 = HandlePositionByData(data);
    const TPoint p1 = Point(p0.X + dx, p0.Y + dy);
    const float a = handleVectorAngle(p1, c) - handleVectorAngle(p0, c) + float(Angle());
    return SnapRotation(a, rotationStep_);
}

// Only the position changes: the rectangle's centre turns by the angle difference about the
// rotation centre; the caller sets the new angle. With the rotation centre at the block's centre
// the rectangle is unchanged.
TRect TCustomDiagramBlock::RotateByHandle(int data, int dx, int dy) const {
    const double d = AngleFromHandle(data, dx, dy) - Angle();
    PushedDrawer t(TempDrawer());
    t.d.BlockRect = GetBlockRect();
    t.d.PivotKind = 1;
    t.d.PivotPoint = roundPoint(GetRotationCenter());
    t.d.SetAngle(d);
    return t.d.RotateRectPosition(GetBlockRect());
}

// With DesignRect 0..100 the result is in hundredths of the block's width and height. Example: an
// unrotated 200 by 100 block at the origin, centre (100, 50) moved by (50, 0), gives (75, 50).
TPointX TCustomDiagramBlock::MoveRotationCenter(int dx, int dy) const {
    const TPointX c0 = GetRotationCenter();
    PushedDrawer t(TempDrawer());
    t.d.BlockRect = GetBlockRect();
    t.d.DesignRect = Rect(0, 0, 100, 100);
    t.d.SetAngle(Angle());
    t.d.PivotKind = 0;
    const TPointX u = t.d.UnrotateFloatPoint(FloatPoint(c0.X + dx, c0.Y + dy));
    return FloatPoint(t.d.UnmapXF(u.X), t.d.UnmapYF(u.Y));
}

TRect TCustomDiagramBlock::ResizeByHandle(int data, int dx, int dy) const {
    const TRect old = GetBlockRect();
    if (Restrictions().Contains(crNoResize) || data < 1 || data > 8) return old;
    TBlockDrawer& d = TempDrawer();
    PushedDrawer t(d);
    d.DesignRect = Drawer().DesignRect;
    d.BlockRect = old;
    d.SetAngle(Angle());
    d.PivotKind = 0;

    // A rotated rectangle's centre is the midpoint of its diagonal, so unrotating the two opposite
    // corners about it, via a 20-pixel dummy block, gives the block's own axis-aligned rectangle.
    auto resizeCorner = [&](TPoint p, TPoint f) {
        PushedDrawer inner(d);
        const TPoint m = Point((p.X + f.X) / 2, (p.Y + f.Y) / 2);
        d.BlockRect = Rect(m.X - 10, m.Y - 10, m.X + 10, m.Y + 10);
        d.PivotKind = 0;
        const TPoint a = d.UnrotatePoint(p), b = d.UnrotatePoint(f);
        return Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
    };

    TPoint p = HandlePositionByData(data);
    p = Point(p.X + dx, p.Y + dy);
    TRect n;
    if (data % 2 == 1) {
        static constexpr int opposite[9] = {0, 5, 0, 7, 0, 1, 0, 3, 0};
        n = resizeCorner(p, HandlePositionByData(opposite[data]));
    } else {
        // An edge drag becomes a corner drag: a and b end the opposite edge, and the unrotated
        // dragged point takes a's coordinate along it, so the other dimension is kept. Example:
        // for right edge 4, a is top-left, b bottom-left, and q1 becomes the new top-right corner.
        static constexpr int ends[9][2] = {{0, 0}, {0, 0}, {7, 5}, {0, 0}, {1, 7},
                                           {0, 0}, {1, 3}, {0, 0}, {3, 5}};
        const TPoint a = HandlePositionByData(ends[data][0]);
        const TPoint b = HandlePositionByData(ends[data][1]);
        const TPointX p1 = d.UnrotateXY(p.X, p.Y), a1 = d.UnrotateXY(a.X, a.Y),
                      b1 = d.UnrotateXY(b.X, b.Y);
        const TPointX q1 = std::abs(a1.Y - b1.Y) >= std::abs(a1.X - b1.X) ? FloatPoint(p1.X, a1.Y)
                                                                          : FloatPoint(a1.X, p1.Y);
        n = resizeCorner(roundPoint(d.RotateXY(q1.X, q1.Y)), b);
    }
    // Minimum size: the right and the top edge give way; anchoring below
    // puts the fixed corner back.
    if (n.Right - n.Left < minWidth_) n.Right = n.Left + minWidth_;
    if (n.Bottom - n.Top < minHeight_) n.Top = n.Bottom - minHeight_;
    // Nor larger than a page stores a size: the same edges give way.
    const auto notPastRange = [](TRect& r) {
        if (r.Right - r.Left > MaxStoredMagnitude) r.Right = r.Left + MaxStoredMagnitude;
        if (r.Bottom - r.Top > MaxStoredMagnitude) r.Top = r.Bottom - MaxStoredMagnitude;
    };
    notPastRange(n);
    const int ow = old.Right - old.Left, oh = old.Bottom - old.Top;
    // A block of no width or height has no ratio to keep.
    if (Restrictions().Contains(crKeepRatio) && ow != 0 && oh != 0) {
        const int w = n.Right - n.Left, h = n.Bottom - n.Top;
        if (w < h) {
            const int h2 = MulDiv(w, oh, ow);
            if (n.Bottom == old.Bottom)
                n.Top = n.Bottom - h2;
            else
                n.Bottom = n.Top + h2;
        } else {
            const int w2 = MulDiv(h, ow, oh);
            if (n.Right == old.Right)
                n.Left = n.Right - w2;
            else
                n.Right = n.Left + w2;
        }
        notPastRange(n);
    }
    return anchorResizedRect(data, n);
}

// Clamps and ratio may shift the corner that should stay still; n is moved so it does. fixedOf
// names it: the opposite corner, or for an edge a corner of the opposite edge, as bottom-left 7
// for top edge 2.
TRect TCustomDiagramBlock::anchorResizedRect(int data, TRect n) const {
    static constexpr int fixedOf[9] = {0, 5, 7, 7, 1, 1, 1, 3, 5};
    const TPoint f2 = HandlePositionByData(fixedOf[data]);
    TBlockDrawer& d = TempDrawer();
    PushedDrawer t(d);
    d.SetAngle(Angle());
    d.PivotKind = 1;
    d.PivotPoint = Point((n.Left + n.Right) / 2, (n.Top + n.Bottom) / 2);
    const TPointX corners[4] = {d.RotateXY(n.Left, n.Top), d.RotateXY(n.Right, n.Top),
                                d.RotateXY(n.Left, n.Bottom), d.RotateXY(n.Right, n.Bottom)};
    // The rotated corner nearest the fixed handle is taken for it, the first on a tie; in
    // top-left, top-right, bottom-left, bottom-right order, 3 - k is its diagonal.
    int k = 0;
    double best = 0;
    for (int i = 0; i < 4; ++i) {
        const double dist = std::hypot(double(corners[i].X) - f2.X, double(corners[i].Y) - f2.Y);
        if (i == 0 || dist < best) {
            best = dist;
            k = i;
        }
    }
    const TPointX rk = corners[k], rk2 = corners[3 - k];
    const TPointX k2s = FloatPoint(rk2.X + (f2.X - rk.X), rk2.Y + (f2.Y - rk.Y));
    d.PivotPoint = Point(Round(k2s.X + f2.X) / 2, Round(k2s.Y + f2.Y) / 2);
    const TPoint a = d.UnrotatePointXY(f2.X, f2.Y), b = d.UnrotatePointXY(k2s.X, k2s.Y);
    return Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

void TCustomDiagramBlock::GetHandlePosition(TStretchHandle* handle, TPoint& p) {
    p = HandlePositionByData(handle->Data());
}

void TCustomDiagramBlock::GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p) {
    PushedDrawer t(TempDrawer());
    t.d.DesignRect = Drawer().DesignRect;
    t.d.BlockRect = GetBlockRect();
    t.d.SetAngle(Angle());
    t.d.PivotKind = 0;
    p = t.d.RotatePoint(t.d.MapPoint(linkPoint->OrX(), linkPoint->OrY()));
}

void TCustomDiagramBlock::DrawHandles(TCanvas& canvas) {
    TDiagram* dg = Diagram();
    if (dg && dg->HandlesStyle() == hsVisio && !IsGroupMember()) {
        const bool grouped = IsGrouped();
        canvas.Pen()->SetWidth(1);
        canvas.Pen()->SetStyle(grouped ? psSolid : psDot);
        canvas.Pen()->SetColor(grouped ? TColor(0xFF00FF) : TColor(0x00FF00));
        canvas.Brush()->SetStyle(bsClear);
        {
            PushedDrawer t(TempDrawer());
            t.d.BlockRect = dg->CanvasToClientRect(GetBlockRect());
            t.d.SetAngle(Angle());
            t.d.PivotKind = 0;
            t.d.Canvas = &canvas;
            const TRect& r = t.d.BlockRect;
            t.d.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        }
        if (!Restrictions().Contains(crNoRotation) && !grouped) {
            if (TStretchHandle* rh = Handles()->RotateHandle()) {
                TPoint hp;
                rh->GetPosition(hp);
                const TPoint c = dg->CanvasToClient(roundPoint(GetRotationCenter()));
                hp = dg->CanvasToClient(hp);
                canvas.MoveTo(c.X, c.Y);
                canvas.LineTo(hp.X, hp.Y);
            }
        }
    }
    TDiagramControl::DrawHandles(canvas);
}

// With pmNot every pixel drawn is inverted, so drawing the same outline twice restores the screen;
// that is how dmErase and dmDraw share one call. restore's destructor puts pen and brush back even
// when drawing raises. The block's own drawer keeps the canvas, angle and rectangle set here.
void TCustomDiagramBlock::DrawRotatedFocusRect(TCanvas& canvas, const TRect& clientRect,
                                               double angle) {
    TPen pen;
    TBrush brush;
    pen.Assign(canvas.Pen());
    brush.Assign(canvas.Brush());
    struct Restore {
        TCanvas& c;
        TPen& p;
        TBrush& b;
        ~Restore() {
            c.Pen()->Assign(&p);
            c.Brush()->Assign(&b);
        }
    } restore{canvas, pen, brush};
    canvas.Brush()->SetStyle(bsClear);
    canvas.Pen()->SetMode(pmNot);
    canvas.Pen()->SetStyle(psDot);
    TBlockDrawer& d = Drawer();
    d.Canvas = &canvas;
    d.SetAngle(angle);
    d.PivotKind = 0;
    d.BlockRect = clientRect;
    if (DrawShapeOutline()) {
        const bool was = GdiPlusEnabled();
        SetGdiPlusEnabled(false);
        struct Back {
            TCustomDiagramBlock& b;
            bool v;
            ~Back() { b.SetGdiPlusEnabled(v); }
        } back{*this, was};
        DrawShape(canvas, clientRect, angle);
    } else {
        d.Rectangle(clientRect.Left, clientRect.Top, clientRect.Right, clientRect.Bottom);
    }
}

void TCustomDiagramBlock::drawDragOutline(TCanvas* canvas, TDiagram* diagram, const TRect& r,
                                          double angle) {
    // A missing canvas draws nothing; without a diagram the rectangle is taken as client
    // coordinates.
    if (!canvas) return;
    DrawRotatedFocusRect(*canvas, diagram ? diagram->CanvasToClientRect(r) : r, angle);
}

void TCustomDiagramBlock::UpdateMove(TControlMoveInfo& info) {
    TRect r = GetBlockRect();
    OffsetRect(r, info.Delta.X, info.Delta.Y);
    if (info.Mode == dmApply)
        SetBlockRect(r);
    else if (info.Mode == dmErase || info.Mode == dmDraw)
        drawDragOutline(info.Canvas, Diagram(), r, Angle());
}

void TCustomDiagramBlock::UpdateInsert(TInsertInfo& info) {
    const TPoint s = info.StartPoint, e = info.EndPoint;
    const bool noResize = Restrictions().Contains(crNoResize);
    TRect r;
    if (noResize || (info.Mode == dmApply && info.SmallDrag)) {
        // The block keeps its present size and grows toward the pointer; a
        // click without a drag puts it right of and below the start.
        const int w = noResize && e.X < s.X ? -Width() : Width();
        const int h = noResize && e.Y < s.Y ? -Height() : Height();
        r = Rect(std::min(s.X, s.X + w), std::min(s.Y, s.Y + h), std::max(s.X, s.X + w),
                 std::max(s.Y, s.Y + h));
    } else {
        r = Rect(s.X, s.Y, e.X, e.Y);
    }
    if (info.Mode == dmApply)
        SetBlockRect(r);
    else if (info.Mode == dmErase || info.Mode == dmDraw)
        drawDragOutline(info.Canvas, info.Diagram ? info.Diagram : Diagram(), r, Angle());
}

void TCustomDiagramBlock::UpdateHandleDrag(THandleDragInfo& info) {
    if (!info.Handle) return;
    const int data = info.Handle->Data();
    const int dx = info.Delta.X, dy = info.Delta.Y;
    const bool apply = info.Mode == dmApply;
    // Other modes do nothing; a moved rotation centre draws no outline and changes only on apply.
    if (!apply && info.Mode != dmErase && info.Mode != dmDraw) return;
    switch (int(info.Handle->Style())) {
    case kSize:
        if (apply)
            SetBlockRect(ResizeByHandle(data, dx, dy));
        else
            drawDragOutline(info.Canvas, Diagram(), ResizeByHandle(data, dx, dy), Angle());
        break;
    case kRotate:
        if (apply) {
            SetBlockRect(RotateByHandle(data, dx, dy));
            SetAngle(AngleFromHandle(data, dx, dy));
        } else {
            drawDragOutline(info.Canvas, Diagram(), RotateByHandle(data, dx, dy),
                            AngleFromHandle(data, dx, dy));
        }
        break;
    case kRotCenter:
        if (apply) SetRotationCenter(MoveRotationCenter(dx, dy));
        break;
    default:
        break;
    }
}
