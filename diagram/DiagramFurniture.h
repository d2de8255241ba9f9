/*
 * Declares three persistent settings objects for a diagram view: the snap grid, the background and
 * the printer page lines. Each keeps a non-owning back pointer to its TDiagramView, taken at
 * construction and null by default, and owns its pen, picture, bitmap or gradient through a
 * unique_ptr. Getters hand out raw pointers to those owned objects, while setters take const
 * pointers. Assign copies only part of the state, as the comments on each Assign record, so some
 * flags must be copied by hand when cloning.
 */
#pragma once
// The canvas's furniture: the snap grid, the background behind the page and
// the printer page lines. Each paints itself when the canvas asks.
#include <memory>

#include "diagram/DiagramView.h"
#include "platform/Classes.h"
#include "platform/Properties.h"

class TBitmap;
class TCanvas;
class TDiagramGradient;
class TPen;
class TPicture;

enum TGridStyle : uint8_t { gsDots, gsLines, gsRuler };
enum TBackImageStyle : uint8_t { biTile, biFixed };
// Name tables for the two enums, declared extern so every includer shares one definition.
extern const TEnumInfo GridStyleInfo, BackImageStyleInfo;

class TSnapGrid : public TPersistent {
    PLATFORM_CLASS(TSnapGrid)
    explicit TSnapGrid(TDiagramView* diagram = nullptr);
    ~TSnapGrid() override;
    // Copies Active, Visible, the sizes, Style and the pen; not Force nor
    // SnapToRuler.
    void Assign(const TPersistent* source) override;

    bool Active() const { return active_; }
    // SetActive and SetForce, like SetPrintGradient below, only store the flag, while the other
    // setters have bodies of their own.
    void SetActive(bool v) { active_ = v; }
    bool Force() const { return force_; }
    void SetForce(bool v) { force_ = v; }
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    double SizeX() const { return sizeX_; }
    void SetSizeX(double v);
    double SizeY() const { return sizeY_; }
    void SetSizeY(double v);
    TGridStyle Style() const { return style_; }
    void SetStyle(TGridStyle v);
    // The pen stays owned by the grid through pen_, so callers must not delete the returned
    // pointer or keep it past the grid's life.
    TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* v);
    bool SnapToRuler() const { return snapToRuler_; }
    void SetSnapToRuler(bool v);
    TDiagramView* Diagram() const { return diagram_; }

    // Takes the rulers' tick step as grid size when SnapToRuler is set.
    void UpdateFromRulers();
    void Paint(TCanvas& canvas);
    void Changed();

private:
    // A new grid is inactive, hidden and not forced, with cells of 8 by 8.
    bool force_ = false, active_ = false, visible_ = false;
    double sizeX_ = 8.0, sizeY_ = 8.0;
    // Not owned; null when the default constructor argument is used.
    TDiagramView* diagram_;
    std::unique_ptr<TPen> pen_;
    TGridStyle style_ = gsDots;
    bool snapToRuler_ = false;
};

class TDiagramBackground : public TPersistent {
    PLATFORM_CLASS(TDiagramBackground)
    explicit TDiagramBackground(TDiagramView* diagram = nullptr);
    ~TDiagramBackground() override;
    // Copies the bitmap, the picture, the gradient and Style; not Scroll,
    // Visible nor PrintGradient.
    void Assign(const TPersistent* source) override;

    // The picture, bitmap and gradient are owned by the background, so the returned pointers must
    // not be deleted by callers.
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(const TPicture* v);
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(const TBitmap* v);
    TDiagramGradient* Gradient() const { return gradient_.get(); }
    void SetGradient(const TDiagramGradient* v);
    TBackImageStyle Style() const { return style_; }
    void SetStyle(TBackImageStyle v);
    bool Scroll() const { return scroll_; }
    void SetScroll(bool v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool PrintGradient() const { return printGradient_; }
    void SetPrintGradient(bool v) { printGradient_ = v; }
    TDiagramView* Diagram() const { return diagram_; }

    void Paint(TCanvas& canvas);
    void Changed();

private:
    std::unique_ptr<TPicture> picture_;
    TDiagramView* diagram_;
    std::unique_ptr<TBitmap> bitmap_;
    TBackImageStyle style_ = biTile;
    // A new background scrolls with the canvas and is hidden.
    bool scroll_ = true, visible_ = false;
    std::unique_ptr<TDiagramGradient> gradient_;
    bool printGradient_ = false;
};

class TPageLines : public TPersistent {
    PLATFORM_CLASS(TPageLines)
    explicit TPageLines(TDiagramView* diagram = nullptr);
    ~TPageLines() override;
    void Assign(const TPersistent* source) override;

    // Stays false while no printer is installed.
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* v);
    TDiagramView* Diagram() const { return diagram_; }

    void Paint(TCanvas& canvas);
    void Changed();

private:
    // New page lines are hidden.
    bool visible_ = false;
    TDiagramView* diagram_;
    std::unique_ptr<TPen> pen_;
};
