/*
 * Finds, for each side line in a paint, the earlier hopping lines whose crossing paths meet its
 * box, filing lines into a grid only as queries reach them. Earlier first rebuilds everything if
 * Forget marked the index stale. It maps the asking line to its canvas position and files the
 * controls before that position into entries_, and into either the cells their box covers or
 * wide_. It then collects candidates from the covered cells. filed_ only moves forward, so queries
 * made in canvas order file each control once.
 */
#include "diagram/HopIndex.h"

#include <algorithm>

#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramUtils.h"

int64_t THopIndex::cellOf(int v) {
    // Toward minus infinity, so the cells left of zero are as wide.
    const int64_t x = v;
    // Floor division: with kCell 128, 0 to 127 fall in cell 0, -1 and -128 in cell -1, and -129 in
    // cell -2.
    return x >= 0 ? x / kCell : -((-x + kCell - 1) / kCell);
}

uint64_t THopIndex::cellKey(int64_t x, int64_t y) {
    // Each cell number keeps its low 32 bits, x in the high half and y in the low, so negative
    // cells get keys of their own.
    return (uint64_t(uint32_t(int32_t(x))) << 32) | uint32_t(int32_t(y));
}

int THopIndex::positionOf(const TCustomDiagramLine* line) {
    // The position map is built on the first call after a reset and reused by every later query.
    if (!positionsBuilt_) {
        positionsBuilt_ = true;
        positions_.reserve(size_t(diagram_.DControlCount()));
        for (int k = 0; k < diagram_.DControlCount(); ++k)
            positions_.emplace(diagram_.GetDControl(k), k);
    }
    const auto at = positions_.find(line);
    return at == positions_.end() ? diagram_.DControlCount() : at->second;
}

void THopIndex::fileUpTo(int position) {
    const TClass& lineClass = TCustomDiagramLine::StaticClass();
    for (; filed_ < position; ++filed_) {
        TDiagramControl* c = diagram_.GetDControl(filed_);
        // The class description answers without a dynamic_cast: this runs
        // for every control before the last side line on every paint.
        if (!c->ClassType()->InheritsFrom(lineClass)) continue;
        auto* other = static_cast<TCustomDiagramLine*>(c);
        if (!other->HopsOverCrossings()) continue;
        const TCustomDiagramLine::TCrossingPath& e = other->crossingPath();
        if (e.path.size() < 2) continue;
        const int id = int(entries_.size());
        entries_.push_back({filed_, &e});
        seenBy_.push_back(0);
        const int64_t x0 = cellOf(e.box.Left), x1 = cellOf(e.box.Right);
        const int64_t y0 = cellOf(e.box.Top), y1 = cellOf(e.box.Bottom);
        // Example: a box from (0,-10) to (300,130) spans cells 0..2 by -1..1, which is nine cells,
        // and is filed in each of them; a box over more than 256 cells goes to wide_ instead.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
            wide_.push_back(id);
            continue;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                cells_[cellKey(x, y)].push_back(id);
    }
}

void THopIndex::reset() {
    stale_ = false;
    positions_.clear();
    positionsBuilt_ = false;
    filed_ = 0;
    entries_.clear();
    cells_.clear();
    wide_.clear();
    seenBy_.clear();
}

void THopIndex::Earlier(const TCustomDiagramLine* line, const TRect& box,
                        std::vector<const TCustomDiagramLine::TCrossingPath*>& out) {
    out.clear();
    if (stale_) reset();
    const int position = positionOf(line);
    fileUpTo(position);
    std::vector<int> found;
    const auto take = [&](int id) {
        if (seenBy_[size_t(id)] == query_) return;
        seenBy_[size_t(id)] = query_;
        const TEntry& e = entries_[size_t(id)];
        // An earlier query for a later line may have filed past this one, so Position is checked
        // again here.
        if (e.Position < position && RectsOverlap(box, e.Path->box)) found.push_back(id);
    };
    // The counter rises after fileUpTo, so entries filed just now still hold 0 and count as
    // unseen. On wrap-around every mark is cleared and counting restarts at 1, because 0 is never
    // a live query.
    if (++query_ == 0) {
        std::fill(seenBy_.begin(), seenBy_.end(), 0);
        query_ = 1;
    }
    const int64_t x0 = cellOf(box.Left), x1 = cellOf(box.Right);
    const int64_t y0 = cellOf(box.Top), y1 = cellOf(box.Bottom);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
        // A box over much of the page: every line filed is a candidate.
        for (int id = 0; id < int(entries_.size()); ++id)
            take(id);
    } else {
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) {
                const auto cell = cells_.find(cellKey(x, y));
                if (cell == cells_.end()) continue;
                for (int id : cell->second)
                    take(id);
            }
        for (int id : wide_)
            take(id);
    }
    // Ids follow the canvas's order.
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (int id : found)
        out.push_back(entries_[size_t(id)].Path);
}
