#pragma once
// Flowchart shapes. Each is painted, hit and clipped through its GDI+ path,
// and gives an integer polygon for the inverting outline drawn while it is
// dragged. Documents and the clipboard reach them by class name once
// RegisterFlowchartBlocks has run.
#include <string>

#include "diagram/DiagramBlock.h"

namespace gp {
class GraphicsPath;
}

// A shape in the 100 by 100 design square, text centred both ways, with a
// link point at the middle of each side unless the shape places its own.
class TFlowchartBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TFlowchartBlock)
protected:
    TFlowchartBlock();

public:
    // The GDI+ path while painting; the flow polygon for the drag outline.
    void DrawShape(TCanvas& canvas, const TRect& rect, double angle) override;
    // Clears the link points and adds up, down, left and right.
    virtual void CreateLinkPoints();
    // The outline in pixels through the GDI drawer: mapped, then rotated.
    virtual TPointArray GetFlowPolygon() = 0;
};

class TFlowDecisionBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowDecisionBlock)
    TFlowDecisionBlock() = default;
    void GetShapePath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

class TFlowActionBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowActionBlock)
    TFlowActionBlock() = default;
    void GetShapePath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

// Its ends are half circles of the block's height however wide it is, so
// the path is built on the placed rectangle.
class TFlowTerminalBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowTerminalBlock)
    TFlowTerminalBlock() = default;
    void GetDrawPath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

class TFlowDataBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowDataBlock)
    TFlowDataBlock();
    void GetShapePath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

class TFlowDocumentBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowDocumentBlock)
    TFlowDocumentBlock();
    void GetDrawPath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

class TFlowInputBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TFlowInputBlock)
    TFlowInputBlock();
    void GetShapePath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

// A yellow note with a folded corner and a shadow.
class TFlowCommentBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TFlowCommentBlock)
    TFlowCommentBlock();
    void GetShapePath(gp::GraphicsPath& path) override;
    void DrawShape(TCanvas& canvas, const TRect& rect, double angle) override;
};

// A yellow list with a caption band on top. The caption lives in the
// second text cell, which the constructor creates and reading restores;
// reading the caption never adds a cell, so a block being saved is not
// changed by its own writer.
class TFlowListBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TFlowListBlock)
    TFlowListBlock();

    // The second text cell, or null while the block has fewer than two.
    TTextCell* CaptionCell() const;
    // The second text cell, added when missing: a copy of the first with
    // the bounds of the caption band.
    TTextCell* EnsureCaptionCell();

    std::string Caption() const;
    void SetCaption(const std::string& value);
    // Null while there is no caption cell.
    TFont* CaptionFont() const;
    void SetCaptionFont(const TFont* value);
    TColor CaptionColor() const { return captionColor_; }
    void SetCaptionColor(TColor value);

    void GetShapePath(gp::GraphicsPath& path) override;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;
    void Loaded() override;

private:
    TColor captionColor_ = TColor(0x800000);
};

// A cylinder. Its painted path shows the whole top ellipse; the drag
// outline only its upper half.
class TDatabaseBlock : public TFlowchartBlock {
    PLATFORM_CLASS(TDatabaseBlock)
    TDatabaseBlock();
    void GetShapePath(gp::GraphicsPath& path) override;
    TPointArray GetFlowPolygon() override;
};

// Registers the nine flowchart classes under "Flowchart", in their order.
void RegisterFlowchartBlocks();
