#pragma once
// A photograph placed in a panel: measured from its header, reduced to a
// Lanczos-resampled JPEG thumbnail that just covers the panel, held in the
// panel's picture. Nothing is written to disk, least of all beside the
// user's photograph.
#include <cstdint>
#include <string>

class TDiagramBlock;
class TCustomDiagramBlock;

struct TThumbnailSize {
    int64_t Width = 0;
    int64_t Height = 0;
};

// The smallest size of the photograph's proportions that covers a panel:
// the ratio (in single precision) is the smaller of width / panelWidth and
// height / panelHeight, and each side of the photograph is divided by it and
// rounded. Raises, with a French message, for a photograph or panel size
// that is not positive, and for a thumbnail past the caps (the long thin
// panorama that would ask for one of hundreds of thousands of pixels).
TThumbnailSize PanelThumbnailSize(int64_t photoWidth, int64_t photoHeight, int64_t panelWidth,
                                  int64_t panelHeight);

// Fills the panel with the photograph at fileName, sized to the panel's
// current width and height. Everything that can fail (measuring, reading,
// decoding, resampling, encoding) runs first: on failure the panel is left
// as it was. On success the panel shows the thumbnail scaled (its scale is
// kept), unpanned, with the photograph's path as its string data, and can
// no longer be selected.
void LoadPanelPhotograph(TCustomDiagramBlock& panel, const std::string& fileName);
