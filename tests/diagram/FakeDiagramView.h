#pragma once
// A canvas stand-in for the settings objects: a zoom, an origin, ruler
// sizes and a paint area set by the test, and a count of redraws.
#include "diagram/DiagramRulers.h"
#include "diagram/DiagramView.h"
#include "platform/Canvas.h"
#include "platform/SysUtils.h"

struct FakeDiagramView : TDiagramView, TDiagramChangeSink {
    double zoom = 1.0;
    TPoint origin{0, 0};
    TPoint rulerOffset{0, 0};
    TRect paintRect{0, 0, 0, 0}; // empty: the canvas's clip rectangle
    bool screen = true;
    int redraws = 0, changes = 0, rulerChanges = 0;
    TDiagramRuler top{nullptr, rpTop}, left{nullptr, rpLeft};

    double GetZoomFactor() const override { return zoom; }
    TPoint GetCanvasOrigin() const override { return origin; }
    TPoint GetRulerOffset() const override { return rulerOffset; }
    TPoint CanvasToClient(TPoint p) const override {
        return TPoint{int(Round(p.X * zoom)) + origin.X, int(Round(p.Y * zoom)) + origin.Y};
    }
    TRect CanvasToClientRect(const TRect& r) const override {
        const TPoint a = CanvasToClient(TPoint{r.Left, r.Top});
        const TPoint b = CanvasToClient(TPoint{r.Right, r.Bottom});
        return Rect(a.X, a.Y, b.X, b.Y);
    }
    void Redraw() override { ++redraws; }
    TRect GetPaintRect(TCanvas& canvas) const override {
        return paintRect.Right > paintRect.Left ? paintRect : canvas.ClipRect();
    }
    bool PaintsToScreen() const override { return screen; }
    TDiagramRuler* TopRuler() const override { return const_cast<TDiagramRuler*>(&top); }
    TDiagramRuler* LeftRuler() const override { return const_cast<TDiagramRuler*>(&left); }
    void RulerChanged() override { ++rulerChanges; }
    // As the owning element.
    void Changed() override { ++changes; }
};
