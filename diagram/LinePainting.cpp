// How a line draws itself: its path over GDI+ in diagram units or over GDI
// in client pixels, the hops over earlier lines it crosses, its arrow heads
// and its inverted drag outline.
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramLine.h"
#include "diagram/GdipClasses.h"
#include "diagram/HopIndex.h"
#include "diagram/LineArrow.h"
#include "platform/Canvas.h"
#include "platform/GpGraphics.h"
#include "platform/GpPath.h"
#include "platform/ScopeExit.h"

namespace {
// v lies strictly between a and b: differs from both and lies between them.
bool strictlyBetween(int v, int a, int b) {
    return v != a && v != b && ((a < v && v < b) || (b < v && v < a));
}

// Toward zero, as the crossing test wants; far beyond the page it clamps.
int truncated(float v) {
    if (!(v > float(INT_MIN))) return INT_MIN;
    if (!(v < float(INT_MAX))) return INT_MAX;
    return int(v);
}

// A segment of this line with its ends truncated, once for all the
// segments of the earlier lines it is tested against.
struct TSegment {
    int ax, ay, bx, by;
    bool horizontal;
    TRect box;
    TSegment(TPointX a, TPointX b)
        : ax(truncated(a.X)), ay(truncated(a.Y)), bx(truncated(b.X)), by(truncated(b.Y)),
          horizontal(a.Y == b.Y), box(NormalRect(ax, ay, bx, by)) {}
};

// Segment s of this line against segment c-d of an earlier line, taken
// perpendicular to it; meeting at an end point is no crossing.
bool crossing(const TSegment& s, TPoint c, TPoint d, TPoint& at) {
    if (s.horizontal) {
        if (!strictlyBetween(s.ay, c.Y, d.Y) || !strictlyBetween(c.X, s.ax, s.bx)) return false;
        at = Point(c.X, s.ay);
        return true;
    }
    if (!strictlyBetween(s.ax, c.X, d.X) || !strictlyBetween(c.Y, s.ay, s.by)) return false;
    at = Point(s.ax, c.Y);
    return true;
}

} // namespace

void THelperLine::SortByDistance(TPointX p) {
    // A stable sort on keys computed once: the order of an insertion sort
    // (equal distances keep their order) without its square cost on a
    // segment that hops over hundreds of lines.
    std::vector<std::pair<float, TPoint>> keyed;
    keyed.reserve(Points.size());
    for (TPoint q : Points) {
        const float dx = float(q.X - p.X), dy = float(q.Y - p.Y);
        keyed.emplace_back(float(dx * dx + dy * dy), q);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        Points[i] = keyed[i].second;
}

void TCustomDiagramLine::Paint(TCanvas& canvas, const TRect&) {
    UpdateDrawer(Drawer());
    UpdateGPDrawer(GPDrawer());
    TPen pen;
    pen.Assign(canvas.Pen());
    TBrush brush;
    brush.Assign(canvas.Brush());
    ScopeExit restore([&] {
        canvas.SetPen(&pen);
        canvas.SetBrush(&brush);
    });
    canvas.SetPen(CurrentPen());
    canvas.Brush()->SetStyle(bsClear);
    TGPCanvas& gc = *GPDrawer().Canvas();
    gc.Pen()->Assign(CurrentPen());
    gc.Brush()->SetBrushMode(bmClear);
    DrawLine(canvas, Handles(), true);
    DrawTextCells(canvas);
}

// What the path is computed from: the style, the first direction and every
// handle's position and data.
bool TCustomDiagramLine::crossingPathCurrent() const {
    const std::vector<double>& k = crossing_.from;
    const TStretchHandles* h = Handles();
    if (k.size() != 3 + 3 * size_t(h->Count())) return false;
    if (k[0] != double(lineStyle_) || k[1] != double(orientation1_) ||
        k[2] != double(orientation2_))
        return false;
    for (int i = 0; i < h->Count(); ++i) {
        const TStretchHandle* s = h->Items(i);
        const size_t j = 3 + 3 * size_t(i);
        if (k[j] != s->OrX() || k[j + 1] != s->OrY() || k[j + 2] != s->Data()) return false;
    }
    return true;
}

const TCustomDiagramLine::TCrossingPath& TCustomDiagramLine::crossingPath() {
    // Every later side line asks for this path in the same paint: its
    // handles are compared once per paint, not once per asking line.
    const TDiagram* diagram = Diagram();
    const uint64_t pass = diagram ? diagram->PaintPass() : 0;
    if (pass != 0 && crossing_.checkedIn == pass) return crossing_;
    crossing_.checkedIn = pass;
    if (crossingPathCurrent()) return crossing_;
    UpdatePoints(Handles());
    std::vector<double>& k = crossing_.from;
    k.assign({double(lineStyle_), double(orientation1_), double(orientation2_)});
    for (int i = 0; i < Handles()->Count(); ++i) {
        const TStretchHandle* s = Handles()->Items(i);
        k.insert(k.end(), {s->OrX(), s->OrY(), double(s->Data())});
    }
    TPointArray& out = crossing_.path;
    out.clear();
    TRect& box = crossing_.box;
    box = Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (TPointX p : pathPoints_) {
        const TPoint q = RoundFloatPoint(p);
        out.push_back(q);
        box.Left = std::min(box.Left, q.X);
        box.Top = std::min(box.Top, q.Y);
        box.Right = std::max(box.Right, q.X);
        box.Bottom = std::max(box.Bottom, q.Y);
    }
    return crossing_;
}

void TCustomDiagramLine::DrawLine(TCanvas& canvas, TStretchHandles* handles, bool drawArrows) {
    TDiagram* diagram = Diagram();
    // The paths of the lines painted before this one, from their own
    // handles: a drag outline may have left client pixels in what such a
    // line computed last.
    UpdatePoints(handles);
    std::vector<const TCrossingPath*> earlier;
    const bool hops = HopsOverCrossings() && diagram && diagram->ShowCrossIndicators();
    if (hops && pathPoints_.size() > 1) {
        TRect own = TSegment(pathPoints_[0], pathPoints_[0]).box;
        for (TPointX p : pathPoints_) {
            const TRect r = TSegment(p, p).box;
            own = Rect(std::min(own.Left, r.Left), std::min(own.Top, r.Top),
                       std::max(own.Right, r.Right), std::max(own.Bottom, r.Bottom));
        }
        // A crossing lies strictly inside both lines' boxes. In a paint the
        // paint's index finds the earlier lines whose boxes meet this one;
        // a line drawn alone (a drag outline) asks every earlier line.
        if (THopIndex* index = diagram->PaintHopIndex()) {
            index->Earlier(this, own, earlier);
        } else {
            const TClass& lineClass = TCustomDiagramLine::StaticClass();
            for (int k = 0; k < diagram->DControlCount(); ++k) {
                TDiagramControl* c = diagram->GetDControl(k);
                if (c == this) break;
                if (!c->ClassType()->InheritsFrom(lineClass)) continue;
                auto* other = static_cast<TCustomDiagramLine*>(c);
                if (!other->HopsOverCrossings()) continue;
                const TCrossingPath& e = other->crossingPath();
                if (e.path.size() > 1 && RectsOverlap(own, e.box)) earlier.push_back(&e);
            }
        }
    }

    const bool g = UseGdiPlus();
    TGPCanvas& gc = *GPDrawer().Canvas();
    // A line being inserted has no canvas to lend it a graphics: it makes
    // one for the call.
    std::unique_ptr<gp::Graphics> own;
    gp::Graphics* const lent = gc.GetGraphics();
    ScopeExit takeBack([&] {
        if (own) gc.SetGraphics(lent);
    });
    if (g && !diagram) {
        own = std::make_unique<gp::Graphics>(canvas);
        gc.SetGraphics(own.get());
    }
    gp::GraphicsPath path;
    if (pathPoints_.size() < 2) return;

    auto client = [diagram](TPointX p) {
        return diagram ? diagram->CanvasToClientF(p) : RoundFloatPoint(p);
    };
    TPointX current = pathPoints_[0];
    auto drawTo = [&](TPointX p) {
        if (g) {
            path.AddLine(current.X, current.Y, p.X, p.Y);
            current = p;
        } else {
            const TPoint q = client(p);
            canvas.LineTo(q.X, q.Y);
        }
    };
    if (!g) {
        const TPoint q = client(current);
        canvas.MoveTo(q.X, q.Y);
    }
    for (size_t i = 1; i < pathPoints_.size(); ++i) {
        const TPointX a = pathPoints_[i - 1], b = pathPoints_[i];
        if (hops) {
            THelperLine helper;
            // Lines whose box the segment misses are skipped whole.
            const TSegment segment(a, b);
            for (const TCrossingPath* e : earlier) {
                if (!RectsOverlap(segment.box, e->box)) continue;
                const TPointArray& other = e->path;
                for (size_t k = 1; k < other.size(); ++k) {
                    TPoint c;
                    if (!crossing(segment, other[k - 1], other[k], c)) continue;
                    if (a.Y == b.Y) {
                        helper.AddPoint(c.X - 4, c.Y);
                        helper.AddPoint(c.X, c.Y - 4);
                        helper.AddPoint(c.X + 4, c.Y);
                    } else {
                        helper.AddPoint(c.X, c.Y - 4);
                        helper.AddPoint(c.X + 4, c.Y);
                        helper.AddPoint(c.X, c.Y + 4);
                    }
                }
            }
            helper.SortByDistance(a);
            for (TPoint p : helper.Points)
                drawTo(PointToFloatPoint(p));
        }
        drawTo(b);
    }
    if (g) gc.StrokePath(path);
    if (drawArrows) drawArrowHeads(canvas);
}

void TCustomDiagramLine::placeArrowHeads(bool& source, bool& target) {
    source = target = false;
    const size_t n = pathPoints_.size();
    for (size_t i = 1; i < n; ++i) {
        if (pathPoints_[i - 1] == pathPoints_[i]) continue;
        SourceArrow()->SetTailPoint(RoundFloatPoint(pathPoints_[i]));
        SourceArrow()->SetTipPoint(RoundFloatPoint(pathPoints_[i - 1]));
        source = true;
        break;
    }
    for (size_t k = n - 1; k >= 1; --k) {
        if (pathPoints_[k - 1] == pathPoints_[k]) continue;
        TargetArrow()->SetTailPoint(RoundFloatPoint(pathPoints_[k - 1]));
        TargetArrow()->SetTipPoint(RoundFloatPoint(pathPoints_[k]));
        target = true;
        break;
    }
}

void TCustomDiagramLine::drawArrowHeads(TCanvas& canvas) {
    bool source, target;
    placeArrowHeads(source, target);
    if (source) SourceArrow()->Draw(canvas);
    if (target) TargetArrow()->Draw(canvas);
}

TRect TCustomDiagramLine::GetPaintedRect(float onePixel) {
    TRect rect;
    GetExtentRect(rect);
    UpdatePoints(Handles());
    if (pathPoints_.size() < 2) return rect;
    // The path as DrawLine strokes it, in the pen Paint gives it.
    gp::GraphicsPath path;
    for (size_t i = 1; i < pathPoints_.size(); ++i)
        path.AddLine(pathPoints_[i - 1].X, pathPoints_[i - 1].Y, pathPoints_[i].X,
                     pathPoints_[i].Y);
    const TPen* pen = CurrentPen();
    UnionPaintedPath(rect, path, pen, onePixel);
    // A hop over an earlier line rises 4 units beside the path.
    if (HopsOverCrossings() && Diagram() && Diagram()->ShowCrossIndicators())
        InflateRect(rect, 4, 4);
    bool source, target;
    placeArrowHeads(source, target);
    for (const TLineArrow* arrow :
         {source ? SourceArrow() : nullptr, target ? TargetArrow() : nullptr}) {
        if (!arrow) continue;
        gp::GraphicsPath head;
        arrow->GetPath(head);
        // Draw outlines a head in the line's own pen.
        UnionPaintedPath(rect, head, Pen(), onePixel);
    }
    return rect;
}

void TCustomDiagramLine::DrawDragOutline(TCanvas& canvas, TStretchHandles* handles) {
    TPen pen;
    pen.Assign(canvas.Pen());
    TBrush brush;
    brush.Assign(canvas.Brush());
    const bool gdiPlus = GdiPlusEnabled();
    ScopeExit restore([&] {
        SetGdiPlusEnabled(gdiPlus);
        canvas.SetPen(&pen);
        canvas.SetBrush(&brush);
    });
    canvas.Brush()->SetStyle(bsClear);
    canvas.Pen()->SetMode(pmNot);
    canvas.Pen()->SetStyle(psDot);
    SetGdiPlusEnabled(false);
    DrawLine(canvas, handles, false);
}
