#include "platform/PolygonFill.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::vector<TRect> PolygonBands(std::span<const TPoint> pts, const TRect& window) {
    std::vector<TRect> rects;
    if (pts.size() < 3 || IsRectEmpty(window)) return rects;
    int64_t minY = pts[0].Y, maxY = pts[0].Y;
    for (const TPoint& p : pts) {
        minY = std::min<int64_t>(minY, p.Y);
        maxY = std::max<int64_t>(maxY, p.Y);
    }
    // Rows whose centre y + 0.5 lies in [minY, maxY).
    const int64_t top = std::max<int64_t>(minY, window.Top);
    const int64_t bottom = std::min<int64_t>(maxY, window.Bottom);
    using Row = std::vector<std::pair<int32_t, int32_t>>;
    // Edges by their upper end; only those crossing the current row are
    // looked at, so a long outline costs its crossings, not its length.
    struct Edge {
        int64_t yLo, yHi;           // the edge spans rows whose centre is in [yLo, yHi)
        long double x0, y0, dx, dy; // kept apart: crossings on pixel centres stay exact
    };
    std::vector<Edge> edges;
    edges.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const TPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.Y == b.Y) continue;
        const long double dx = static_cast<long double>(b.X) - a.X;
        const long double dy = static_cast<long double>(b.Y) - a.Y;
        edges.push_back({std::min<int64_t>(a.Y, b.Y), std::max<int64_t>(a.Y, b.Y), (long double)a.X,
                         (long double)a.Y, dx, dy});
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& e, const Edge& f) { return e.yLo < f.yLo; });
    std::vector<const Edge*> active;
    size_t next = 0;
    Row prev, cur;
    std::vector<long double> xs;
    int64_t bandTop = top;
    auto flush = [&](int64_t bandBottom) {
        for (const auto& [l, r] : prev)
            rects.emplace_back(l, int32_t(bandTop), r, int32_t(bandBottom));
    };
    for (int64_t y = top; y < bottom; ++y) {
        const long double yc = y + 0.5L;
        // yc is never whole, so "starts at or above" is yLo < yc.
        while (next < edges.size() && edges[next].yLo < yc)
            active.push_back(&edges[next++]);
        std::erase_if(active, [&](const Edge* e) { return e->yHi < yc; });
        xs.clear();
        for (const Edge* e : active)
            xs.push_back(e->x0 + (yc - e->y0) * e->dx / e->dy);
        std::sort(xs.begin(), xs.end());
        cur.clear();
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Pixels whose centre x + 0.5 lies in [xs[k], xs[k + 1]).
            const int64_t l =
                std::clamp<int64_t>(int64_t(std::ceil(xs[k] - 0.5L)), window.Left, window.Right);
            const int64_t r = std::clamp<int64_t>(int64_t(std::ceil(xs[k + 1] - 0.5L)), window.Left,
                                                  window.Right);
            if (r <= l) continue;
            if (!cur.empty() && l <= cur.back().second)
                cur.back().second = std::max<int32_t>(cur.back().second, int32_t(r));
            else
                cur.emplace_back(int32_t(l), int32_t(r));
        }
        if (cur != prev) {
            flush(y);
            prev.swap(cur);
            bandTop = y;
        }
    }
    flush(bottom);
    return rects;
}
