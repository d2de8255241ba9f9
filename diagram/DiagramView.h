#pragma once
// What the canvas's settings objects (shadow and gradient owners, snap grid,
// background, page lines, rulers) ask of the canvas and the element they
// belong to. The canvas and the element base implement these, so the
// settings can be painted and tested on their own.
#include "platform/Types.h"

class TCanvas;
class TDiagramRuler;

// The element that owns a settings object: it redraws when told.
class TDiagramChangeSink {
public:
    virtual void Changed() = 0;

protected:
    ~TDiagramChangeSink() = default;
};

// Printer pixels per screen pixel.
struct TPrinterScale {
    double X = 1.0;
    double Y = 1.0;
};

class TDiagramView {
public:
    virtual double GetZoomFactor() const = 0;
    // Client position of diagram point (0, 0).
    virtual TPoint GetCanvasOrigin() const = 0;
    // Visible sizes of the left (X) and top (Y) rulers.
    virtual TPoint GetRulerOffset() const = 0;
    virtual TPoint CanvasToClient(TPoint p) const = 0;
    virtual TRect CanvasToClientRect(const TRect& r) const = 0;
    virtual void Redraw() = 0;
    // The area a painter must cover on canvas.
    virtual TRect GetPaintRect(TCanvas& canvas) const = 0;
    // False while an export is painted.
    virtual bool PaintsToScreen() const = 0;
    virtual TDiagramRuler* TopRuler() const = 0;
    virtual TDiagramRuler* LeftRuler() const = 0;
    // True while the canvas is read from a document.
    virtual bool IsLoading() const { return false; }
    // A ruler's settings changed: the snap grid may follow its step.
    virtual void RulerChanged() {}

    // Screen resolution the rulers measure with.
    virtual int GetScreenDPI() const { return 96; }
    // Page geometry from the installed printer: its resolution over the
    // screen's, its page less margins of 50 printer pixels a side; without
    // a printer scale 1 and a page of 1024 x 768.
    virtual bool HasPrinter() const;
    virtual TPrinterScale CalcPrinterScale() const;
    virtual int PageWidth() const;
    virtual int PageHeight() const;

protected:
    ~TDiagramView() = default;
};
