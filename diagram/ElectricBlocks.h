#pragma once
// Circuit symbols and the speech bubble: blocks that draw only their
// symbol (no shadow, fill, gradient or pictures), then their text cells.
// Documents and the clipboard reach them by class name once
// RegisterElectricBlocks has run.
#include <memory>

#include "diagram/DiagramBlock.h"

namespace gp {
class GraphicsPath;
}

enum TBlockTextAlign : uint8_t { taLeftTop, taRightBottom };
extern const TEnumInfo BlockTextAlignInfo;

// Symbols are drawn in a 100 by 100 source square, of which they use the
// left 80 and the top 40; link points and the text cell are placed in a
// 200 by 200 design square.
class TElectricBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TElectricBlock)
protected:
    TElectricBlock();

public:
    ~TElectricBlock() override;

    // The first text cell stands directly above (taLeftTop) or below
    // (taRightBottom) the symbol.
    TBlockTextAlign TextAlign() const { return textAlign_; }
    void SetTextAlign(TBlockTextAlign value);

    // The whole source square: the block is hit and clipped as its rectangle.
    void GetShapePath(gp::GraphicsPath& path) override;
    // The symbol outlined in the block's pen: no shape, no shadow.
    TRect GetPaintedRect(float onePixel) override;

protected:
    // The symbol in the source square, as DrawBlock draws it.
    virtual void AddSymbol(gp::GraphicsPath&) {}
    // Draws the symbol outlined in the block's pen.
    void OutlineSymbol();
    // Scratch, rebuilt at every paint.
    std::unique_ptr<gp::GraphicsPath> SymbolPath;

private:
    TBlockTextAlign textAlign_ = taLeftTop;
};

class TResistorBlock : public TElectricBlock {
    PLATFORM_CLASS(TResistorBlock)
    TResistorBlock() = default;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;

protected:
    void AddSymbol(gp::GraphicsPath& path) override;
};

class TCapacitorBlock : public TElectricBlock {
    PLATFORM_CLASS(TCapacitorBlock)
    TCapacitorBlock() = default;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;

protected:
    void AddSymbol(gp::GraphicsPath& path) override;
};

// The only symbol filled solid, in its pen colour.
class TDiodeBlock : public TElectricBlock {
    PLATFORM_CLASS(TDiodeBlock)
    TDiodeBlock() = default;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;

protected:
    void AddSymbol(gp::GraphicsPath& path) override;
};

// A speech bubble: a smooth closed curve with a tail, in the upper right of
// the source square.
class TBulle1 : public TElectricBlock {
    PLATFORM_CLASS(TBulle1)
    TBulle1() = default;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;

protected:
    void AddSymbol(gp::GraphicsPath& path) override;
};

// A plain block, not an electric one: it publishes only what every block
// publishes, so its pen and text are not kept in documents. Its text cell
// stays where the block constructor put it, (0, 0, 100, 100) in a 40 by 40
// design square.
class TLampBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TLampBlock)
    TLampBlock();
    void GetShapePath(gp::GraphicsPath& path) override;
    void DrawBlock(TCanvas& canvas, const TRect& rect) override;
    TRect GetPaintedRect(float onePixel) override;

private:
    // The bulb in the source square, as DrawBlock draws it.
    static void addSymbol(gp::GraphicsPath& path);
};

// Registers the five symbol classes under "Electric", in their order.
void RegisterElectricBlocks();
