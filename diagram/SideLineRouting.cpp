// Side-line routing: from the two ends and the directions they leave in to
// a path of horizontal and vertical segments, kept as the two ends and one
// handle in the middle of every inner segment; and back from those handles
// to the path.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "diagram/DiagramLine.h"
#include "diagram/GroupBlock.h"
#include "diagram/SideLine.h"
#include "platform/Properties.h"

namespace {

// A route end: where it is and which way it leaves. Coordinates are wide so
// that stubs near the edge of the integer range cannot overflow.
struct TOrientedPoint {
    int64_t X = 0, Y = 0;
    TAnchorOrientation Orientation = aoNone;
};

bool isHorizontal(TAnchorOrientation o) {
    return o == aoHorz || o == aoLeft || o == aoRight;
}

bool isVertical(TAnchorOrientation o) {
    return o == aoVert || o == aoUp || o == aoDown;
}

// A difference of 0 counts as positive.
TAnchorOrientation alongX(int64_t dx) {
    return dx < 0 ? aoLeft : aoRight;
}
TAnchorOrientation alongY(int64_t dy) {
    return dy < 0 ? aoUp : aoDown;
}

// The concrete way P leaves (up, down, left or right), given the other end Q.
TAnchorOrientation resolveOrientation(const TOrientedPoint& p, const TOrientedPoint& q) {
    const int64_t dx = q.X - p.X, dy = q.Y - p.Y;
    switch (p.Orientation) {
    case aoUp:
    case aoDown:
    case aoLeft:
    case aoRight:
        return p.Orientation;
    case aoHorz:
        return alongX(dx);
    case aoVert:
        return alongY(dy);
    default:
        break;
    }
    // A free end crosses the axis of a partner with a fixed side, which
    // makes an L; two free ends take the longer axis, a tie vertical.
    if (q.Orientation == aoNone) return std::llabs(dx) > std::llabs(dy) ? alongX(dx) : alongY(dy);
    if (isHorizontal(q.Orientation)) return alongY(dy);
    return alongX(dx);
}

// Q is resolved against P already resolved.
void resolvePair(TOrientedPoint& p, TOrientedPoint& q) {
    p.Orientation = resolveOrientation(p, q);
    q.Orientation = resolveOrientation(q, p);
}

// The ends point at each other but are offset across their axis.
bool endsFacing(TOrientedPoint p, TOrientedPoint q) {
    resolvePair(p, q);
    const int64_t dx = q.X - p.X, dy = q.Y - p.Y;
    switch (p.Orientation) {
    case aoRight:
        return dx > 0 && q.Orientation == aoLeft && p.Y != q.Y;
    case aoLeft:
        return dx < 0 && q.Orientation == aoRight && p.Y != q.Y;
    case aoDown:
        return dy > 0 && q.Orientation == aoUp && p.X != q.X;
    case aoUp:
        return dy < 0 && q.Orientation == aoDown && p.X != q.X;
    default:
        return false;
    }
}

// P can head for Q with one turn at most.
bool canReach(TOrientedPoint p, TOrientedPoint q) {
    resolvePair(p, q);
    if (endsFacing(p, q)) return false;
    const int64_t dx = q.X - p.X, dy = q.Y - p.Y;
    switch (p.Orientation) {
    case aoRight:
        return dx > 0;
    case aoLeft:
        return dx < 0;
    case aoDown:
        return dy > 0;
    case aoUp:
        return dy < 0;
    default:
        return false;
    }
}

TOrientedPoint cornerPoint(TOrientedPoint p, TOrientedPoint q) {
    const TOrientedPoint p0 = p, q0 = q;
    resolvePair(p, q);
    if (isVertical(p.Orientation)) return {p0.X, q0.Y, aoHorz};
    return {q0.X, p0.Y, aoVert};
}

int clampToInt(int64_t v) {
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// One routing of one line: the line's current handles, whose shape the
// stubs reuse, and the drag that may shift one of its segments.
class TSideLineRouter {
public:
    TSideLineRouter(TStretchHandles* current, const TLineEnds& ends)
        : h_(current), drag_(ends.DragHandle), delta_(ends.Delta) {}

    // The path from a to b, with repeated points removed.
    TPointArray Route(TOrientedPoint a, TOrientedPoint b, int maxSteps) {
        const TOrientedPoint a0 = a, b0 = b;
        std::vector<TOrientedPoint> points{a, b};
        int s = 0, t = 1;
        size_t n = 0;
        bool done = false;
        for (int step = 0; step < maxSteps && !done; ++step) {
            if (!canReach(a, b)) {
                ++s;
                ++n;
                a = stepPoint(a, b, s);
                points.insert(points.begin() + std::ptrdiff_t(n), a);
            } else if (!canReach(b, a)) {
                b = stepPoint(b, a, -(h_->Count() - t - 1));
                points.insert(points.end() - t, b);
                ++t;
            } else {
                ++n;
                a = cornerPoint(a, b);
                points.insert(points.begin() + std::ptrdiff_t(n), a);
                done = true;
            }
        }
        // Ends the stubs never brought together are joined with one corner,
        // so a route always ends and always stays axis-parallel.
        if (!done) points = {a0, cornerPoint(a0, b0), b0};
        TPointArray out;
        out.reserve(points.size());
        for (const TOrientedPoint& p : points) {
            const TPoint q = Point(clampToInt(p.X), clampToInt(p.Y));
            if (out.empty() || !SamePoint(out.back(), q)) out.push_back(q);
        }
        return out;
    }

private:
    // One stub from end p, turning it by 90 degrees.
    TOrientedPoint stepPoint(TOrientedPoint p, TOrientedPoint q, int index) {
        resolvePair(p, q);
        int64_t limit = INT_MAX;
        if (endsFacing(p, q))
            limit = isHorizontal(p.Orientation) ? std::llabs(p.X - q.X) - 10
                                                : std::llabs(p.Y - q.Y) - 10;
        const bool negative = p.Orientation == aoUp || p.Orientation == aoLeft;
        const bool horizontal = isHorizontal(p.Orientation);
        int64_t ox, oy;
        stepLength(index, negative, limit, horizontal, ox, oy);
        if (horizontal) {
            p.X += ox;
            p.Orientation = aoVert;
        } else {
            p.Y += oy;
            p.Orientation = aoHorz;
        }
        return p;
    }

    // How far a stub goes. Where the line already has a handle for the
    // segment the stub leads to, the stub reaches that segment again, so an
    // unchanged line is routed into the same path and a dragged middle
    // handle shifts its segment.
    void stepLength(int index, bool negative, int64_t limit, bool horizontal, int64_t& ox,
                    int64_t& oy) const {
        const int count = h_->Count();
        const int k = std::abs(index);
        if (0 < k && k < count - 1) {
            const int sign = index > 0 ? 1 : -1;
            int m = k - sign;
            if (m != 0 && m != count - 1) m -= sign;
            TStretchHandle* hk = h_->Items(k);
            TStretchHandle* hm = h_->Items(m);
            ox = int64_t(Round(hk->OrX() - hm->OrX()));
            oy = int64_t(Round(hk->OrY() - hm->OrY()));
            if (drag_ == hk) {
                ox += delta_.X;
                oy += delta_.Y;
            }
            int64_t& along = horizontal ? ox : oy;
            if (negative) {
                if (along >= -10) along = -10;
            } else if (along <= 10) {
                along = 10;
            }
        } else if (limit == INT_MAX) {
            ox = oy = 10;
        } else {
            ox = oy = limit / 2;
        }
        ox = std::llabs(ox);
        oy = std::llabs(oy);
        if (ox >= limit) ox = limit - 1;
        if (oy >= limit) oy = limit - 1;
        if (negative) {
            ox = -ox;
            oy = -oy;
        }
    }

    TStretchHandles* h_;
    TStretchHandle* drag_;
    TPoint delta_;
};

TAnchorOrientation endOrientation(TLinkPoint* anchor, TAnchorOrientation own) {
    return anchor ? anchor->RotatedOrientation() : own;
}

// The direction recorded in a handle's data: its low byte; anything but a
// direction reads as none.
TAnchorOrientation recordedOrientation(const TStretchHandle* h) {
    const int v = h->Data() & 0xFF;
    return v <= aoRight ? TAnchorOrientation(v) : aoNone;
}

} // namespace

const TClass& TDiagramSideLine::StaticClass() {
    using T = TDiagramSideLine;
    static const TClass c =
        DescribeClass<T>("TDiagramSideLine", &TBaseDiagramLine::StaticClass(), [](auto& p) {
            p.Enum("Orientation1", AnchorOrientationInfo, &T::Orientation1, &T::SetOrientation1);
            p.Enum("Orientation2", AnchorOrientationInfo, &T::Orientation2, &T::SetOrientation2);
        });
    return c;
}

TDiagramSideLine::TDiagramSideLine() {
    SetCellLayout(0);
    SetLineStyle(lsSideLine);
}

void TCustomDiagramLine::SetOrientation1(TAnchorOrientation v) {
    if (v == orientation1_) return;
    orientation1_ = v;
    if (!ComponentState().Contains(csLoading)) LineStyleChanged();
    Changed();
}

void TCustomDiagramLine::SetOrientation2(TAnchorOrientation v) {
    if (v == orientation2_) return;
    orientation2_ = v;
    if (!ComponentState().Contains(csLoading)) LineStyleChanged();
    Changed();
}

void TCustomDiagramLine::TakeEndOrientations() {
    EnsureHandles();
    orientation1_ = recordedOrientation(Handles()->Items(0));
    orientation2_ = recordedOrientation(Handles()->Items(Handles()->Count() - 1));
}

void TCustomDiagramLine::recordStreamedOrientations() {
    // Handles are read without the directions the last routing recorded on
    // them; the line's streamed directions are those same directions. Put
    // back, the next routing starts where the saved line stood.
    EnsureHandles();
    // A line of a class that writes no directions (a straight line given
    // the side style) has only its ends, its anchors and its handles to go
    // by: the route between its ends as stored leaves them as the route it
    // was saved with did, whenever it lays the same handles.
    if (!ClassType()->FindProperty("Orientation1")) takeRoutedOrientations();
    const auto record = [](TStretchHandle* h, TAnchorOrientation o) {
        if (recordedOrientation(h) == aoNone && o != aoNone) h->SetData((h->Data() & ~0xFF) | o);
    };
    record(Handles()->Items(0), orientation1_);
    record(Handles()->Items(Handles()->Count() - 1), orientation2_);
}

void TCustomDiagramLine::takeRoutedOrientations() {
    TStretchHandles* h = Handles();
    const auto laysSaved = [h](TStretchHandles& routed) {
        if (routed.Count() != h->Count()) return false;
        for (int i = 0; i < h->Count(); ++i) {
            const TStretchHandle *a = h->Items(i), *b = routed.Items(i);
            if (Round(a->OrX()) != Round(b->OrX()) || Round(a->OrY()) != Round(b->OrY()))
                return false;
        }
        return true;
    };
    const TLineEnds ends = currentEnds(lmFollow);
    TStretchHandles routed(nullptr);
    routeSideLine(&routed, ends, h);
    if (!laysSaved(routed)) {
        // A line given the side style was routed from its two ends alone;
        // routed again from the handles that laid, a stub cut short between
        // facing ends can come out longer.
        TStretchHandles two(nullptr);
        two.AddHandle(ends.SourcePoint.X, ends.SourcePoint.Y, crSizeNWSE, 0, hsSize);
        two.AddHandle(ends.TargetPoint.X, ends.TargetPoint.Y, crSizeNWSE, 0, hsSize);
        routeSideLine(&routed, ends, &two);
        if (!laysSaved(routed)) return;
    }
    const TAnchorOrientation first = orientation1_;
    orientation1_ = recordedOrientation(routed.Items(0));
    orientation2_ = recordedOrientation(routed.Items(routed.Count() - 1));
    // Its group was measured as the members were read, along the path the
    // line showed before its directions were known.
    if (orientation1_ != first)
        if (auto* group = dynamic_cast<TGroupBlock*>(ParentGroup())) group->MemberFollowed();
}

void TCustomDiagramLine::buildSideLineHandles(TStretchHandles* handles, const TLineEnds& ends) {
    TakeEndOrientations();
    // The router reads the line's own handles while it builds: it builds
    // apart and the result is copied in.
    TStretchHandles scratch(nullptr);
    routeSideLine(&scratch, ends, Handles());
    handles->Assign(&scratch);
    // The line's own route decides its streamed directions at once: a line
    // saved now must come back with the path it shows, and the handles it
    // is read with carry no direction.
    if (handles == Handles()) TakeEndOrientations();
}

TPointArray RouteSideLinePoints(TStretchHandles* current, const TLineEnds& ends,
                                TAnchorOrientation sourceFree, TAnchorOrientation targetFree,
                                int maxSteps) {
    const TOrientedPoint a{ends.SourcePoint.X, ends.SourcePoint.Y,
                           endOrientation(ends.SourceAnchor, sourceFree)};
    const TOrientedPoint b{ends.TargetPoint.X, ends.TargetPoint.Y,
                           endOrientation(ends.TargetAnchor, targetFree)};
    return TSideLineRouter(current, ends).Route(a, b, maxSteps);
}

void TCustomDiagramLine::routeSideLine(TStretchHandles* into, const TLineEnds& ends,
                                       TStretchHandles* current) {
    const TPoint a = ends.SourcePoint, b = ends.TargetPoint;
    const TPointArray points =
        RouteSideLinePoints(current, ends, orientation1_, orientation2_, MaxSideLineSteps);

    into->Clear();
    TStretchHandle* first = into->AddHandle(a.X, a.Y, crSizeNWSE, 0, hsSize);
    // One handle in the middle of every inner segment; the divisions
    // truncate toward zero.
    for (size_t k = 1; k + 2 < points.size(); ++k) {
        const TPoint p = points[k], q = points[k + 1];
        if (p.X == q.X)
            into->AddHandle(p.X, (int64_t(p.Y) + q.Y) / 2, crSizeNWSE, 0, hsSize);
        else
            into->AddHandle((int64_t(p.X) + q.X) / 2, p.Y, crSizeNWSE, 0, hsSize);
    }
    TStretchHandle* last = into->AddHandle(b.X, b.Y, crSizeNWSE, 0, hsSize);
    if (points.size() >= 2) {
        first->SetData(points[0].X == points[1].X ? aoVert : aoHorz);
        const TPoint p = points[points.size() - 2], q = points.back();
        last->SetData(p.X == q.X ? aoVert : aoHorz);
    }
}

void TCustomDiagramLine::sideLinePath(TStretchHandles* handles) {
    pathPoints_.clear();
    const int n = handles->Count();
    if (n < 2) return;
    auto at = [handles](int i) {
        TStretchHandle* h = handles->Items(i);
        return FloatPoint(Round(h->OrX()), Round(h->OrY()));
    };
    pathPoints_.reserve(size_t(n) + 1);
    pathPoints_.push_back(at(0));
    TAnchorOrientation o = recordedOrientation(handles->Items(0));
    if (o == aoNone) o = orientation1_;
    TPointX previous = at(0);
    for (int i = 1; i < n; ++i) {
        const TPointX p = at(i);
        if (isHorizontal(o)) {
            pathPoints_.push_back(FloatPoint(p.X, previous.Y));
            o = aoVert;
        } else {
            pathPoints_.push_back(FloatPoint(previous.X, p.Y));
            o = aoHorz;
        }
        previous = p;
    }
    pathPoints_.push_back(at(n - 1));
}
