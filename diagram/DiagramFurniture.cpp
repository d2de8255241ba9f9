/*
 * Three persistent pieces of page furniture, each described for streaming: the snap grid, the
 * background (a gradient with an optional image over it) and the page-break lines. Each keeps a
 * view pointer it does not own, and Changed asks that view to redraw. Setters call Changed only
 * when a value really changes, and the owned pen, picture and bitmap reach it through their
 * OnChange. Each Paint reads the view's zoom, canvas origin and paint rect, draws only over the
 * area being painted, and does nothing without a view.
 */
#include "diagram/DiagramFurniture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "diagram/DiagramGradient.h"
#include "diagram/DiagramRulers.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/GdiObjects.h"
#include "platform/Picture.h"
#include "platform/SysUtils.h"

const TEnumInfo GridStyleInfo("TGridStyle", {"gsDots", "gsLines", "gsRuler"});
const TEnumInfo BackImageStyleInfo("TBackImageStyle", {"biTile", "biFixed"});

// --- TSnapGrid -----------------------------------------------------------------------------------

const TClass& TSnapGrid::StaticClass() {
    static const TClass c =
        DescribeClass<TSnapGrid>("TSnapGrid", &TPersistent::StaticClass(), [](auto& p) {
            p.Boolean("Active", &TSnapGrid::Active, &TSnapGrid::SetActive);
            p.Boolean("Force", &TSnapGrid::Force, &TSnapGrid::SetForce);
            p.Boolean("Visible", &TSnapGrid::Visible, &TSnapGrid::SetVisible);
            // A step of 0 is written: left out, the page would open with 8.
            p.Float("SizeX", &TSnapGrid::SizeX, &TSnapGrid::SetSizeX)
                .Limits(0, MaxStoredMagnitude)
                .WrittenAtZero();
            p.Float("SizeY", &TSnapGrid::SizeY, &TSnapGrid::SetSizeY)
                .Limits(0, MaxStoredMagnitude)
                .WrittenAtZero();
            p.Enum("Style", GridStyleInfo, &TSnapGrid::Style, &TSnapGrid::SetStyle);
            p.Object("Pen", &TSnapGrid::Pen);
            p.Boolean("SnapToRuler", &TSnapGrid::SnapToRuler, &TSnapGrid::SetSnapToRuler);
        });
    return c;
}

// The view may be null; Changed then does nothing.
TSnapGrid::TSnapGrid(TDiagramView* diagram) : diagram_(diagram), pen_(std::make_unique<TPen>()) {
    pen_->OnChange = [this](TObject*) { Changed(); };
}

TSnapGrid::~TSnapGrid() = default;

void TSnapGrid::Changed() {
    if (diagram_) diagram_->Redraw();
}

// Fields are written directly, not through the setters, so their change checks and Changed are
// skipped; other source types go to TPersistent::Assign.
void TSnapGrid::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TSnapGrid*>(source);
    if (!s) return TPersistent::Assign(source);
    active_ = s->active_;
    visible_ = s->visible_;
    sizeX_ = s->sizeX_;
    sizeY_ = s->sizeY_;
    style_ = s->style_;
    pen_->Assign(s->pen_.get());
}

void TSnapGrid::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    Changed();
}
void TSnapGrid::SetSizeX(double v) {
    if (sizeX_ == v) return;
    sizeX_ = v;
    Changed();
}
void TSnapGrid::SetSizeY(double v) {
    if (sizeY_ == v) return;
    sizeY_ = v;
    Changed();
}
void TSnapGrid::SetStyle(TGridStyle v) {
    if (style_ == v) return;
    style_ = v;
    Changed();
}
void TSnapGrid::SetPen(const TPen* v) {
    pen_->Assign(v);
}
void TSnapGrid::SetSnapToRuler(bool v) {
    // UpdateFromRulers runs even when the flag is unchanged, so setting it again re-reads the
    // ruler steps.
    if (snapToRuler_ != v) snapToRuler_ = v;
    UpdateFromRulers();
}

// Converts a ruler tick from screen pixels to diagram units: 40 pixels a tick at zoom 2 gives a
// step of 20. A zoom of 0 or less changes nothing, and each axis follows only a ruler that exists.
void TSnapGrid::UpdateFromRulers() {
    if (!snapToRuler_ || !diagram_) return;
    const double zoom = diagram_->GetZoomFactor();
    if (zoom <= 0) return;
    if (TDiagramRuler* top = diagram_->TopRuler()) SetSizeX(top->PixelsPerTick() / zoom);
    if (TDiagramRuler* left = diagram_->LeftRuler()) SetSizeY(left->PixelsPerTick() / zoom);
}

void TSnapGrid::Paint(TCanvas& canvas) {
    if (!diagram_) return;
    // Steps in client pixels: a size of 8 at zoom 1.5 is 12 pixels. The test below also refuses
    // NaN.
    const double stepX = diagram_->GetZoomFactor() * sizeX_;
    const double stepY = diagram_->GetZoomFactor() * sizeY_;
    // A step under one pixel would draw a solid area, or never end at 0.
    if (!(stepX >= 1) || !(stepY >= 1)) return;
    // Lines and dots start at the page origin in the client, so the grid stays aligned with the
    // page and nothing is drawn left of or above it.
    const TPoint o = diagram_->GetCanvasOrigin();
    const TRect a = diagram_->GetPaintRect(canvas);
    switch (style_) {
    case gsDots: {
        // Every row has the same columns: round each coordinate once.
        std::vector<int> columns;
        // Positions accumulate as doubles and are rounded one by one, so a step of 12.5 places
        // columns near 0, 12.5, 25, 37.5 rather than drifting by a rounded 13 each time.
        for (double x = o.X; x < a.Right; x += stepX)
            columns.push_back(int(Round(x)));
        std::vector<TPoint> dots;
        for (double y = o.Y; y < a.Bottom; y += stepY) {
            const int row = int(Round(y));
            for (int x : columns)
                dots.push_back(TPoint{x, row});
        }
        // Dots take only the pen's colour; its width and style play no part.
        canvas.SetPixels(dots, pen_->Color());
        break;
    }
    case gsLines:
        canvas.SetPen(pen_.get());
        for (double x = o.X; x < a.Right; x += stepX) {
            canvas.MoveTo(int(Round(x)), o.Y);
            canvas.LineTo(int(Round(x)), a.Bottom);
        }
        for (double y = o.Y; y < a.Bottom; y += stepY) {
            canvas.MoveTo(o.X, int(Round(y)));
            canvas.LineTo(a.Right, int(Round(y)));
        }
        break;
    // The ruler style draws nothing here.
    case gsRuler:
        break;
    }
}

// --- TDiagramBackground --------------------------------------------------------------------------

const TClass& TDiagramBackground::StaticClass() {
    static const TClass c = DescribeClass<TDiagramBackground>(
        "TDiagramBackground", &TPersistent::StaticClass(), [](auto& p) {
            p.Object("Bitmap", &TDiagramBackground::Bitmap);
            p.Object("Picture", &TDiagramBackground::Picture);
            p.Boolean("Scroll", &TDiagramBackground::Scroll, &TDiagramBackground::SetScroll);
            p.Enum("Style", BackImageStyleInfo, &TDiagramBackground::Style,
                   &TDiagramBackground::SetStyle);
            p.Boolean("Visible", &TDiagramBackground::Visible, &TDiagramBackground::SetVisible);
            p.Object("Gradient", &TDiagramBackground::Gradient);
            p.Boolean("PrintGradient", &TDiagramBackground::PrintGradient,
                      &TDiagramBackground::SetPrintGradient);
        });
    return c;
}

TDiagramBackground::TDiagramBackground(TDiagramView* diagram)
    : picture_(std::make_unique<TPicture>()), diagram_(diagram),
      bitmap_(std::make_unique<TBitmap>()),
      gradient_(std::make_unique<TDiagramGradient>(nullptr, diagram)) {
    // Picture and bitmap edits redraw the view; the gradient gets the view but no owner.
    picture_->OnChange = [this](TObject*) { Changed(); };
    bitmap_->OnChange = [this](TObject*) { Changed(); };
}

TDiagramBackground::~TDiagramBackground() = default;

void TDiagramBackground::Changed() {
    if (diagram_) diagram_->Redraw();
}

void TDiagramBackground::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TDiagramBackground*>(source);
    if (!s) return TPersistent::Assign(source);
    bitmap_->Assign(s->bitmap_.get());
    picture_->Assign(s->picture_.get());
    gradient_->Assign(s->gradient_.get());
    style_ = s->style_;
    // One redraw after all parts are copied.
    Changed();
}

void TDiagramBackground::SetPicture(const TPicture* v) {
    picture_->Assign(v);
}
void TDiagramBackground::SetBitmap(const TBitmap* v) {
    bitmap_->Assign(v);
}
void TDiagramBackground::SetGradient(const TDiagramGradient* v) {
    gradient_->Assign(v);
}
void TDiagramBackground::SetStyle(TBackImageStyle v) {
    if (style_ == v) return;
    style_ = v;
    Changed();
}
void TDiagramBackground::SetScroll(bool v) {
    if (scroll_ == v) return;
    scroll_ = v;
    Changed();
}
void TDiagramBackground::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    Changed();
}

void TDiagramBackground::Paint(TCanvas& canvas) {
    if (!diagram_) return;
    // The window repaints its gradient at every step of a zoom or a scroll.
    if (gradient_->Visible())
        gradient_->Paint(canvas, diagram_->GetPaintRect(canvas), 0, diagram_->PaintsToScreen());

    const TGraphic* image = nullptr;
    // A picture with any size wins; the bitmap is used only when the picture is 0 by 0 and the
    // bitmap is not empty.
    if (picture_->Width() != 0 || picture_->Height() != 0)
        image = picture_->Graphic();
    else if (!bitmap_->Empty())
        image = bitmap_.get();
    if (!image) return;

    // The image sits at the page origin at its own pixel size, mapped into client coordinates.
    TRect r = diagram_->CanvasToClientRect(Rect(0, 0, image->Width(), image->Height()));
    // Without scrolling, on screen only, the scroll is undone and the ruler offset added, so the
    // image stays put in the window while the page moves; exports keep it at the page origin.
    if (!scroll_ && diagram_->PaintsToScreen()) {
        const TPoint shift = diagram_->GetRulerOffset();
        const TPoint origin = diagram_->GetCanvasOrigin();
        r = Rect(r.Left + shift.X - origin.X, r.Top + shift.Y - origin.Y,
                 r.Right + shift.X - origin.X, r.Bottom + shift.Y - origin.Y);
    }
    if (style_ == biFixed) {
        image->Draw(canvas, r);
        return;
    }
    const int w = r.Right - r.Left, h = r.Bottom - r.Top;
    // A collapsed tile draws nothing and would divide by zero below.
    if (w <= 0 || h <= 0) return;
    const TRect a = diagram_->GetPaintRect(canvas);
    // Tiles wholly above or left of the paint area are skipped, not drawn
    // off-screen: far down a long page they would cost the whole repaint.
    const int firstCol = a.Left > r.Left ? (a.Left - r.Left) / w : 0;
    const int firstRow = a.Top > r.Top ? (a.Top - r.Top) / h : 0;
    // 64-bit steps cannot overflow near the int limit; tiles touching the far edge are still
    // drawn.
    for (int64_t top = r.Top + int64_t(firstRow) * h; top <= a.Bottom; top += h)
        for (int64_t left = r.Left + int64_t(firstCol) * w; left <= a.Right; left += w)
            image->Draw(canvas, Rect(int(left), int(top), int(left) + w, int(top) + h));
}

// --- TPageLines ----------------------------------------------------------------------------------

const TClass& TPageLines::StaticClass() {
    static const TClass c =
        DescribeClass<TPageLines>("TPageLines", &TPersistent::StaticClass(), [](auto& p) {
            p.Boolean("Visible", &TPageLines::Visible, &TPageLines::SetVisible);
            p.Object("Pen", &TPageLines::Pen);
        });
    return c;
}

TPageLines::TPageLines(TDiagramView* diagram) : diagram_(diagram), pen_(std::make_unique<TPen>()) {
    // Page breaks are dotted unless a pen says otherwise.
    pen_->SetStyle(psDot);
    pen_->OnChange = [this](TObject*) { Changed(); };
}

TPageLines::~TPageLines() = default;

void TPageLines::Changed() {
    if (diagram_) diagram_->Redraw();
}

void TPageLines::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TPageLines*>(source);
    if (!s) return TPersistent::Assign(source);
    // Goes through SetVisible, so the printer check applies to a copied value too.
    SetVisible(s->visible_);
    pen_->Assign(s->pen_.get());
}

void TPageLines::SetVisible(bool v) {
    if (visible_ == v) return;
    // Only a view with a printer shows the lines; asking for them without one stores false yet
    // still redraws.
    visible_ = v && diagram_ && diagram_->HasPrinter();
    Changed();
}
void TPageLines::SetPen(const TPen* v) {
    pen_->Assign(v);
}

void TPageLines::Paint(TCanvas& canvas) {
    if (!diagram_) return;
    TPen saved;
    saved.Assign(canvas.Pen());
    // Restores the canvas pen on every exit, the early returns included.
    struct Restore {
        TCanvas& c;
        TPen& p;
        ~Restore() { c.SetPen(&p); }
    } restore{canvas, saved};
    const TPrinterScale s = diagram_->CalcPrinterScale();
    const TRect a = diagram_->GetPaintRect(canvas);
    if (!(s.X > 0) || !(s.Y > 0)) return;
    // Page size in diagram units: a page width of 2480 at a scale of 3 gives about 826.7, so at
    // zoom 1 lines fall near 827, 1653 and so on.
    const double pageW = diagram_->PageWidth() / s.X, pageH = diagram_->PageHeight() / s.Y;
    const double zoom = diagram_->GetZoomFactor();
    // A page under one pixel on the screen would take forever to pass the area.
    if (!(pageW * zoom >= 1) || !(pageH * zoom >= 1)) return;
    const TPoint rulers = diagram_->GetRulerOffset();
    canvas.SetPen(pen_.get());
    // Starts at page 1, so no line is drawn at the page origin; stops at the first break past the
    // right edge, and breaks left of the area are skipped.
    for (int i = 1;; ++i) {
        const TPoint p = diagram_->CanvasToClient(TPoint{int(Round(pageW * i)), 0});
        if (a.Left < p.X && p.X < a.Right) {
            // Vertical breaks start below the top ruler, not at the top of the paint area.
            canvas.MoveTo(p.X, rulers.Y);
            canvas.LineTo(p.X, a.Bottom);
        }
        if (p.X > a.Right) break;
    }
    for (int j = 1;; ++j) {
        const TPoint p = diagram_->CanvasToClient(TPoint{0, int(Round(pageH * j))});
        if (a.Top < p.Y && p.Y < a.Bottom) {
            canvas.MoveTo(rulers.X, p.Y);
            canvas.LineTo(a.Right, p.Y);
        }
        if (p.Y > a.Bottom) break;
    }
}
