#pragma once
// The measuring rulers along the top and left edges of the canvas, which
// also draw the ruler-style grid across the page.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "diagram/DiagramView.h"
#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/GdiObjects.h"
#include "platform/Properties.h"

class TCanvas;
class TFont;

enum TRulerUnits : uint8_t { unMili, unCenti, unInch, unPixel };
enum TRulerPosition : uint8_t { rpTop, rpLeft };
extern const TEnumInfo RulerUnitsInfo;

class TCustomRuler : public TPersistent {
    PLATFORM_CLASS(TCustomRuler)
protected:
    virtual void Changed() = 0;
    virtual void UpdateSize() = 0;
    virtual int ScreenDPI() const = 0;
};

class TDiagramRuler : public TCustomRuler {
    PLATFORM_CLASS(TDiagramRuler)
    explicit TDiagramRuler(TDiagramView* diagram = nullptr, TRulerPosition position = rpTop);
    ~TDiagramRuler() override;
    void Assign(const TPersistent* source) override;

    int Zoom() const { return zoom_; }
    void SetZoom(int v);
    TRulerUnits Units() const { return units_; }
    // Also resets Divisions to the unit's own.
    void SetUnits(TRulerUnits v);
    int32_t Divisions() const { return divisions_; }
    void SetDivisions(int32_t v);
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* v);
    int32_t MinorTickLength() const { return minorTickLength_; }
    void SetMinorTickLength(int32_t v);
    int32_t MajorTickLength() const { return majorTickLength_; }
    void SetMajorTickLength(int32_t v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    int32_t Size() const { return size_; }
    void SetSize(int32_t v);
    TColor TickColor() const { return tickColor_; }
    void SetTickColor(TColor v);
    bool AutoFactor() const { return autoFactor_; }
    void SetAutoFactor(bool v);
    TColor GridColor() const { return gridColor_; }
    void SetGridColor(TColor v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TRulerPosition Position() const { return position_; }

    // Size when visible, else 0.
    int VisibleSize() const { return visible_ ? size_ : 0; }
    // Pixels between two ticks as painted, the zoom included.
    double PixelsPerTick() const;
    // What a labelled unit reads at the current zoom.
    double LabelFactor() const;
    // Draws the ruler into rect; with drawGrid also dotted lines across the
    // page up to gridEdge. scrollPos is the matching scroll position.
    void Paint(TCanvas& canvas, const TRect& rect, bool drawGrid, int gridEdge, int scrollPos);

    void Changed() override;
    void UpdateSize() override;

protected:
    int ScreenDPI() const override;

private:
    // A document may hold 0 or less, which no tick count divides by.
    int divisions() const { return divisions_ > 0 ? divisions_ : 1; }
    TDiagramView* diagram_;
    TRulerPosition position_;
    int zoom_ = 100;
    TRulerUnits units_ = unCenti;
    int32_t divisions_ = 5;
    std::unique_ptr<TFont> font_;
    // The labels' height for the font it was measured in: every paint lays
    // the rulers out, and the font seldom changes.
    struct MeasuredFont {
        std::string name;
        int height;
        TFontStyles style;
        TFontCharset charset;
        TFontPitch pitch;
        bool operator==(const MeasuredFont&) const = default;
    };
    std::optional<MeasuredFont> measuredFor_;
    int labelHeight_ = 0;
    int32_t minorTickLength_ = 4, majorTickLength_ = 6;
    TColor color_ = clWhite;
    int32_t size_ = 0;
    TColor tickColor_ = clBlack;
    bool autoFactor_ = true;
    TColor gridColor_ = clSilver;
    bool visible_ = false;
};
