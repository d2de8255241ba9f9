#pragma once
// The settings objects of an element (drop shadow, colour gradient) and the
// GDI painter that fills a rectangle with a gradient band by band.
#include <cstdint>
#include <memory>

#include "diagram/DiagramView.h"
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Properties.h"

class TBlockDrawer;
class TCanvas;
class TGPBlockDrawer;

// Reports every change to the element that owns it (none for the canvas
// background's gradient).
class TDiagramPersistent : public TPersistent {
    PLATFORM_CLASS(TDiagramPersistent)
    explicit TDiagramPersistent(TDiagramChangeSink* owner = nullptr) : owner_(owner) {}
    TDiagramChangeSink* Owner() const { return owner_; }
    virtual void Changed();

private:
    TDiagramChangeSink* owner_;
};

class TBlockShadow : public TDiagramPersistent {
    PLATFORM_CLASS(TBlockShadow)
    explicit TBlockShadow(TDiagramChangeSink* owner = nullptr) : TDiagramPersistent(owner) {}
    // Copies everything but Transparency, which stays the target's.
    void Assign(const TPersistent* source) override;

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    int32_t HOffset() const { return hOffset_; }
    void SetHOffset(int32_t v);
    int32_t VOffset() const { return vOffset_; }
    void SetVOffset(int32_t v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    // Percent, 0 opaque.
    int32_t Transparency() const { return transparency_; }
    void SetTransparency(int32_t v);

private:
    bool visible_ = false;
    int32_t hOffset_ = 2, vOffset_ = 2;
    TColor color_ = TColor(0x808080);
    int32_t transparency_ = 0;
};

enum TGradientDirection : uint8_t {
    grTopBottom,
    grBottomTop,
    grLeftRight,
    grRightLeft,
    grLeftTop,
    grRightTop,
    grLeftBottom,
    grRightBottom,
    grInOut,
    grOutIn,
    grHorzInOut,
    grHorzOutIn,
    grVertInOut,
    grVertOutIn
};
extern const TEnumInfo GradientDirectionInfo;

class TDiagramGradient : public TDiagramPersistent {
    PLATFORM_CLASS(TDiagramGradient)
    // A block passes itself and no canvas; the canvas background passes no
    // owner and the canvas, which then redraws whole on every change.
    explicit TDiagramGradient(TDiagramChangeSink* owner = nullptr, TDiagramView* diagram = nullptr);
    ~TDiagramGradient() override;
    // From another gradient only; anything else is ignored.
    void Assign(const TPersistent* source) override;
    void Changed() override;

    TGradientDirection Direction() const { return direction_; }
    void SetDirection(TGradientDirection v);
    TColor StartColor() const { return startColor_; }
    void SetStartColor(TColor v);
    TColor EndColor() const { return endColor_; }
    void SetEndColor(TColor v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TDiagramView* Diagram() const { return diagram_; }
    TBlockDrawer* Drawer() const { return drawer_.get(); }
    // The ordinal of the GDI+ gradient mode; 0 for a direction out of range.
    int GradientMode() const { return direction_ <= grVertOutIn ? int(direction_) : 0; }

    // Fills the GDI+ drawer's destination rectangle, turned as the drawer
    // is, with a gradient brush and no outline.
    void PaintGdiPlus(TGPBlockDrawer& drawer);
    // Fills rect (client pixels) with plain rectangles, turned by angle
    // degrees about its centre: one a band, or, with joinBands, one for the
    // bands of one colour that lie side by side (the same pixels for a
    // window; a metafile lists every band).
    void Paint(TCanvas& canvas, const TRect& rect, double angle, bool joinBands = false);

private:
    TGradientDirection direction_ = grTopBottom;
    TColor startColor_ = clWhite;
    TColor endColor_ = clYellow;
    std::unique_ptr<TBlockDrawer> drawer_;
    bool visible_ = false;
    TDiagramView* diagram_;
};
