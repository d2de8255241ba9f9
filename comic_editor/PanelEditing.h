// What the window keeps about panels between events: the panel the info
// panel floats over, the panel a left press is panning, and the bubbles
// page-edit mode hid. Every pointer is cleared when its block leaves the page
// (TForm1::panelBlockLeaving), so none outlives what it points to.
#pragma once

#include <cstdint>
#include <vector>

class TDiagramBlock;
class TCustomDiagramBlock;

struct TPanelEditing {
    // The panel block the info panel was last placed over; its buttons act
    // on this block only.
    TDiagramBlock* infoBlock = nullptr;
    // The panel a left press landed on; it pans until the press ends.
    TDiagramBlock* panBlock = nullptr;
    // Blocks page-edit mode hid, with what they were: restored on leaving.
    struct TSavedBlock {
        TCustomDiagramBlock* block;
        bool visible;
        uint64_t restrictions; // the bits of the block's restriction set
    };
    std::vector<TSavedBlock> hiddenByPageEdit;

    // A block leaves the page: drop every reference to it. True when it was
    // the info panel's block.
    bool Forget(const void* block);
};
