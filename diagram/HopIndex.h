#pragma once
// The side lines of one paint, found by where they lie. A side line hops
// over the side lines before it in the canvas's order whose paths it
// crosses; asking every earlier line made a paint of n lines cost n * n.
// The index files each earlier line's box in the cells of a coarse grid as
// the paint reaches it, and a line asks only the lines filed in the cells
// its own box covers.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "diagram/DiagramLine.h"

class TDiagram;

class THopIndex {
public:
    explicit THopIndex(TDiagram& diagram) : diagram_(diagram) {}
    THopIndex(const THopIndex&) = delete;
    THopIndex& operator=(const THopIndex&) = delete;

    // The crossing paths of the hopping lines before line in the canvas's
    // order (all of them when line is not on the canvas) that have two
    // points or more and whose boxes meet box, in the canvas's order.
    void Earlier(const TCustomDiagramLine* line, const TRect& box,
                 std::vector<const TCustomDiagramLine::TCrossingPath*>& out);
    // A control left the canvas during the paint (a handler freed it): what
    // was filed is filed again from the canvas as it stands at the next
    // query.
    void Forget() { stale_ = true; }

private:
    struct TEntry {
        int Position;
        const TCustomDiagramLine::TCrossingPath* Path;
    };
    // The grid's cells are this many units square; a box over more cells
    // than kMaxCells is kept apart and tested by every query.
    static constexpr int64_t kCell = 128;
    static constexpr int64_t kMaxCells = 256;

    int positionOf(const TCustomDiagramLine* line);
    // Files the hopping lines among the controls before position.
    void fileUpTo(int position);
    static uint64_t cellKey(int64_t x, int64_t y);
    static int64_t cellOf(int v);

    void reset();

    TDiagram& diagram_;
    bool stale_ = false;
    std::unordered_map<const TDiagramControl*, int> positions_;
    bool positionsBuilt_ = false;
    int filed_ = 0;
    std::vector<TEntry> entries_;
    std::unordered_map<uint64_t, std::vector<int>> cells_;
    std::vector<int> wide_;
    // The query that last found each entry, so an entry filed in several of
    // the cells a query covers is taken once.
    std::vector<uint32_t> seenBy_;
    uint32_t query_ = 0;
};
