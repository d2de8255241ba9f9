// The drawing every element does for itself: handle marks, link points and
// cell text.
#include <algorithm>

#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramMemo.h"
#include "diagram/ElementDrawing.h"
#include "diagram/GdipClasses.h"
#include "diagram/LinkPoints.h"
#include "diagram/StretchHandles.h"
#include "platform/Canvas.h"
#include "platform/Region.h"

namespace {

// The style, width and colour are all set together, so a wider or dashed pen from earlier drawing
// does not carry into the mark.
void solidPen(TCanvas& c, TColor color) {
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetWidth(1);
    c.Pen()->SetColor(color);
}

void solidBrush(TCanvas& c, TColor color) {
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(color);
}

// The five points close the polygon on its first vertex; r is the distance from the centre to each
// tip.
void diamond(TCanvas& c, int x, int y, int r) {
    const TPoint pts[] = {Point(x, y - r), Point(x + r, y), Point(x, y + r), Point(x - r, y),
                          Point(x, y - r)};
    c.Polygon(pts);
}

TPoint centreOf(const TRect& r) {
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

} // namespace

void TDiagramControl::DrawHandles(TCanvas& canvas) {
    // Only handles whose IsDrawn is true are painted, in list order.
    for (int i = 0; i < handles_->Count(); ++i)
        if (handles_->Items(i)->IsDrawn()) DrawHandle(canvas, handles_->Items(i));
}

void TDiagramControl::DrawHandle(TCanvas& c, TStretchHandle* handle) {
    // Handle positions are in canvas units and need the diagram to map them to client pixels;
    // without a diagram no handle is drawn.
    if (!Diagram()) return;
    TPoint p;
    handle->GetPosition(p);
    p = Diagram()->CanvasToClient(p);
    const int x = p.X, y = p.Y;
    const bool noResize = Restrictions().Contains(crNoResize);
    const bool noRotation = Restrictions().Contains(crNoRotation);
    const TDiagramHandlesStyle hs = Diagram()->HandlesStyle();
    // Only the classic and Visio handle styles draw anything; any other style leaves the handle
    // unpainted.
    if (hs == hsClassic) {
        switch (handle->Style()) {
        case hsSize:
            solidBrush(c, noResize ? TColor(0x808080) : clBlack);
            // The classic size handle is a filled 5-pixel square with no outline; its fill differs
            // when crNoResize is set, and the handle is still shown.
            c.FillRect(Rect(x - 2, y - 2, x + 3, y + 3));
            break;
        case hsRotate:
            // Under crNoRotation, rotation handles are not drawn in either style.
            if (noRotation) break;
            c.Brush()->SetStyle(bsClear);
            solidPen(c, clBlack);
            c.Ellipse(x - 2, y - 2, x + 3, y + 3);
            break;
        // The classic style has no mark for the rotation centre.
        case hsRotCenter:
            break;
        case hsCustom:
            solidBrush(c, TColor(0x00FFFF));
            solidPen(c, clBlack);
            diamond(c, x, y, 3);
            break;
        }
    } else if (hs == hsVisio) {
        switch (handle->Style()) {
        case hsSize:
            solidBrush(c, noResize ? TColor(0xC0C0C0) : TColor(0x00FF00));
            solidPen(c, clBlack);
            // The Visio size handle is a 7-pixel outlined rectangle, filled differently under
            // crNoResize.
            c.Rectangle(x - 3, y - 3, x + 4, y + 4);
            break;
        case hsRotate:
            if (noRotation) break;
            solidBrush(c, TColor(0x00FF00));
            solidPen(c, clBlack);
            c.Ellipse(x - 4, y - 4, x + 5, y + 5);
            break;
        case hsRotCenter:
            if (noRotation) break;
            solidBrush(c, TColor(0x00FF00));
            solidPen(c, clBlack);
            c.Ellipse(x - 3, y - 3, x + 4, y + 4);
            // Two short strokes make a small cross inside the rotation-centre circle.
            c.MoveTo(x, y - 1);
            c.LineTo(x, y + 2);
            c.MoveTo(x - 1, y);
            c.LineTo(x + 2, y);
            break;
        case hsCustom:
            solidBrush(c, TColor(0x00FFFF));
            solidPen(c, clBlack);
            diamond(c, x, y, 4);
            break;
        }
    }
}

void TDiagramControl::DrawLinkPoints(TCanvas& canvas, bool collapsibleOnly) {
    TDiagram* d = Diagram();
    // Link points are only painted when the diagram paints to the screen; with no diagram at all,
    // painting goes on.
    if (d && d->PaintTarget() != ptScreen) return;
    // A collapsibleOnly pass ignores ShowLinkPoints, so collapse boxes stay visible when link
    // points are hidden.
    if (!collapsibleOnly && !(d && d->ShowLinkPoints())) return;
    for (int i = 0; i < linkPoints_->Count(); ++i) {
        TLinkPoint* lp = linkPoints_->Items(i);
        // Points that are line ends are never painted here.
        if (lp->IsLineEnd()) continue;
        if (collapsibleOnly && !lp->CanCollapse()) continue;
        TPoint p;
        lp->GetPosition(p);
        // Without a diagram the canvas position is used unmapped.
        if (d) p = d->CanvasToClient(p);
        DrawLinkPoint(canvas, lp, p);
    }
}

void TDiagramControl::DrawLinkPoint(TCanvas& c, TLinkPoint* lp, TPoint p) {
    bool done = false;
    // The diagram's DoDrawLinkPoint may paint the point itself; a true result, or an invisible
    // point, ends the default drawing.
    if (Diagram()) done = Diagram()->DoDrawLinkPoint(&c, lp, p);
    if (done || !lp->Visible()) return;
    const int x = p.X, y = p.Y;
    // A collapsible point is a 9-pixel box with a minus sign; a collapsed one also gets the
    // vertical stroke, turning the minus into a plus.
    if (lp->CanCollapse()) {
        solidPen(c, TColor(0x808080));
        solidBrush(c, TColor(0xFFFFFF));
        c.Rectangle(x - 4, y - 4, x + 5, y + 5);
        c.Pen()->SetColor(clBlack);
        c.MoveTo(x - 2, y);
        c.LineTo(x + 3, y);
        if (lp->Collapsed()) {
            c.MoveTo(x, y - 2);
            c.LineTo(x, y + 3);
        }
        return;
    }
    c.SetBrush(LinkPointFill());
    c.SetPen(LinkPointOutline());
    // Shapes 1 to 4 are ellipse, square, diamond and cross; with no diagram the cross is used, and
    // any other number draws nothing.
    switch (Diagram() ? LinkPointShape() : 4) {
    case 1:
        c.Ellipse(x - 2, y - 2, x + 3, y + 3);
        break;
    case 2:
        c.Rectangle(x - 2, y - 2, x + 3, y + 3);
        break;
    case 3:
        diamond(c, x, y, 3);
        break;
    case 4:
        c.MoveTo(x - 2, y - 2);
        c.LineTo(x + 3, y + 3);
        c.MoveTo(x + 2, y - 2);
        c.LineTo(x - 3, y + 3);
        break;
    default:
        break;
    }
}

void TDiagramControl::DrawTextCells(TCanvas& canvas) {
    TDiagram* d = Diagram();
    if (!d) return;
    // Noted afresh at each paint on the screen (the text drawers add to it).
    if (d->PaintsToScreen())
        paintedText_ = {true, TRect{}, d->GetZoomFactor(),
                        TPoint{d->HorzScrollBar()->Position(), d->VertScrollBar()->Position()},
                        d->GetRulerOffset()};
    const TBrushStyle saved = canvas.Brush()->Style();
    // A clear brush makes TextOut leave the background behind the glyphs untouched; the previous
    // style is restored afterwards, also on an exception.
    canvas.Brush()->SetStyle(bsClear);
    try {
        for (int i = 0; i < textCells_->Count(); ++i) {
            TTextCell* cell = textCells_->Items(i);
            if (!cell->Visible()) continue;
            // The cell being edited is skipped, since the editor shows its text.
            if (d->IsEditing() && d->Editor()->Cell() == cell) continue;
            DrawTextCell(canvas, cell);
        }
    } catch (...) {
        canvas.Brush()->SetStyle(saved);
        throw;
    }
    canvas.Brush()->SetStyle(saved);
}

TPoint TDiagramControl::cellCentre(TTextCell* cell) {
    TRect r;
    // A block turns its text about the centre of its whole bounds; other controls use the cell's
    // own draw rectangle.
    if (dynamic_cast<TCustomDiagramBlock*>(this))
        GetBoundsRect(r);
    else
        r = cell->GetDrawRect();
    return centreOf(r);
}

void TDiagramControl::DrawTextCell(TCanvas& canvas, TTextCell* cell) {
    // Without text and frame a cell leaves no mark; laying out nothing costs
    // more than drawing many a line.
    if (cell->Text().empty() && !cell->CellFrame()->Visible()) return;
    TBlockDrawer& td = TempDrawer();
    // Both drawers below change the shared temporary drawer's rectangle, pivot and angle; Push and
    // Pop return it to its previous state, also on an exception.
    td.Push();
    try {
        gp::Graphics* g = GPDrawer().Canvas()->GetGraphics();
        // GDI+ drawing needs both the setting and an existing graphics object; otherwise the GDI
        // canvas is used.
        if (UseGdiPlus() && g)
            drawTextCellGP(*g, cell);
        else
            drawTextCellGdi(canvas, cell);
    } catch (...) {
        td.Pop();
        throw;
    }
    td.Pop();
}

void TDiagramControl::drawTextCellGdi(TCanvas& canvas, TTextCell* cell) {
    TDiagram* d = Diagram();
    if (!d) return;
    // This path gives no device measure of what it paints, so the painted-text record is marked
    // unknown.
    paintedText_.known = false; // laid out without a measure of where it shows
    // The GDI path works in client pixels, mapping both the cell rectangle and the pivot.
    const TRect r = d->CanvasToClientRect(cell->GetDrawRect());
    const TPoint c = d->CanvasToClient(cellCentre(cell));
    double a = cell->DrawnAngle();
    TBlockDrawer& td = TempDrawer();
    td.BlockRect = r;
    td.PivotKind = 1;
    td.PivotPoint = c;
    td.SetAngle(a);
    td.Canvas = &canvas;
    TRect t = r;
    // When the font is not to rotate, only the cell's position is turned about the pivot; the text
    // is then laid out upright with no angle.
    if (!cell->RotateFont()) {
        t = td.RotateRectPosition(r);
        a = 0;
        td.SetAngle(0);
    }
    TRect f = t;
    TTextCellFrame* frame = cell->CellFrame();
    // An auto frame hugs the measured text, grown by the frame margin on every side, instead of
    // following the cell.
    if (frame->AutoFrame()) {
        TRect m;
        MeasureCellText(canvas, *cell->Font(), t, cell->Text(), cell->Alignment(),
                        cell->VertAlign(), cell->WordWrap(), a, c.X, c.Y, false, m);
        const int g = frame->AutoFrameMargin();
        f = Rect(m.Left - g, m.Top - g, m.Right + g, m.Bottom + g);
    }
    {
        // The canvas pen and brush are copied before the frame changes them, and put back before
        // the text is drawn.
        TPen pen;
        pen.Assign(canvas.Pen());
        TBrush brush;
        brush.Assign(canvas.Brush());
        if (frame->Visible()) {
            // An opaque frame is first filled solid in the frame colour, then drawn again with the
            // frame brush, so a patterned brush lies over that colour.
            if (!frame->Transparent()) {
                canvas.Brush()->SetStyle(bsSolid);
                canvas.Brush()->SetColor(frame->Color());
                canvas.SetPen(frame->Pen());
                td.Rectangle(f.Left, f.Top, f.Right, f.Bottom);
            }
            canvas.SetBrush(frame->Brush());
            canvas.SetPen(frame->Pen());
            td.Rectangle(f.Left, f.Top, f.Right, f.Bottom);
        }
        canvas.SetPen(&pen);
        canvas.SetBrush(&brush);
    }
    if (cell->Clip()) {
        // When the cell clips, the region is the turned quadrilateral of the text rectangle, or
        // the plain rectangle at angle 0; the clip is reset on every exit.
        TRegion region = a != 0 ? TRegion(std::span<const TPoint>(td.RotatePoints(
                                      {Point(t.Left, t.Top), Point(t.Right, t.Top),
                                       Point(t.Right, t.Bottom), Point(t.Left, t.Bottom)})))
                                : TRegion(t);
        d->SetClipRegion(canvas, region);
        try {
            DrawCellText(canvas, *cell->Font(), t, cell->Text(), cell->Alignment(),
                         cell->VertAlign(), cell->WordWrap(), a, c.X, c.Y, false);
        } catch (...) {
            d->ResetClipRegion(canvas);
            throw;
        }
        d->ResetClipRegion(canvas);
    } else {
        DrawCellText(canvas, *cell->Font(), t, cell->Text(), cell->Alignment(), cell->VertAlign(),
                     cell->WordWrap(), a, c.X, c.Y, false);
    }
}

void TDiagramControl::noteText(const TRect& covered) {
    UnionRect(paintedText_.area, paintedText_.area, covered);
}

void TDiagramControl::drawTextCellGP(gp::Graphics& g, TTextCell* cell) {
    if (!Diagram()) return;
    // Unlike the GDI path, coordinates stay in canvas units.
    TRect r = cell->GetDrawRect();
    const TPoint c = cellCentre(cell);
    double a = cell->DrawnAngle();
    TBlockDrawer& td = TempDrawer();
    // As in the GDI path, a non-rotating font only moves the rectangle to its turned position and
    // drops the angle.
    if (!cell->RotateFont()) {
        td.BlockRect = r;
        td.PivotKind = 1;
        td.PivotPoint = c;
        td.SetAngle(a);
        r = td.RotateRectPosition(r);
        a = 0;
    }
    TTextCellFrame* frame = cell->CellFrame();
    TRect l = r;
    const int transparency = ClampedTransparency();
    if (frame->AutoFrame()) {
        TRect b;
        // A first pass with drawText false only measures the text box for the auto frame; the area
        // it may cover is still noted.
        noteText(DrawCellTextOn(g, *cell->Font(), b, transparency, false, cell->Clip(), c, a,
                                cell->WordWrap(), cell->VertAlign(), cell->Alignment(),
                                cell->Text(), r));
        const int m = frame->AutoFrameMargin();
        l = Rect(b.Left - m, b.Top - m, b.Right + m, b.Bottom + m);
    }
    // The frame is drawn with the GDI+ canvas's pen and brush, set up from
    // the cell frame for the call and restored afterwards.
    TGPCanvas& gc = *GPDrawer().Canvas();
    TDgrPen savedPen;
    savedPen.Assign(gc.Pen());
    TDgrBrush savedBrush;
    savedBrush.Assign(gc.Brush());
    if (frame->Visible()) {
        gc.Brush()->Assign(frame->Brush());
        gc.Pen()->Assign(frame->Pen());
        if (!frame->Transparent()) {
            // A clear frame brush becomes a solid fill in the frame colour; any other brush takes
            // the frame colour as its second colour.
            if (frame->Brush()->Style() == bsClear) {
                gc.Brush()->SetBrushMode(bmSolid);
                gc.Brush()->SetColor(frame->Color());
            } else {
                gc.Brush()->SetColor2(frame->Color());
            }
        }
    } else {
        // An invisible frame is given a clear brush and a fully transparent pen, so the drawFrame
        // callback leaves no mark.
        gc.Brush()->SetBrushMode(bmClear);
        gc.Pen()->SetTransparency(100);
    }
    // The saved pen and brush are put back on both the normal and the exception path.
    auto restore = [&] {
        gc.Pen()->Assign(&savedPen);
        gc.Brush()->Assign(&savedBrush);
    };
    try {
        TRect bounds;
        noteText(DrawCellTextOn(
            g, *cell->Font(), bounds, transparency, true, cell->Clip(), c, a, cell->WordWrap(),
            cell->VertAlign(), cell->Alignment(), cell->Text(), l,
            [&](const gp::RectF& r) { gc.Rectangle(r.X, r.Y, r.X + r.Width, r.Y + r.Height); },
            frame->Visible() ? float(frame->Pen()->Width()) / 2 + 1 : 0));
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TDiagramControl::DrawCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                                   const std::string& text, TAlignment alignment,
                                   TVertAlign vertAlign, bool wordWrap, double angle, int centreX,
                                   int centreY, bool keepFontSize) {
    TRect out;
    // Drawing and measuring share one layout pass; only the final draw flag differs.
    layoutCellText(canvas, font, rect, text, alignment, vertAlign, wordWrap, angle, centreX,
                   centreY, keepFontSize, out, true);
}

void TDiagramControl::MeasureCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                                      const std::string& text, TAlignment alignment,
                                      TVertAlign vertAlign, bool wordWrap, double angle,
                                      int centreX, int centreY, bool keepFontSize, TRect& out) {
    layoutCellText(canvas, font, rect, text, alignment, vertAlign, wordWrap, angle, centreX,
                   centreY, keepFontSize, out, false);
}

void TDiagramControl::layoutCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                                     const std::string& text, TAlignment alignment,
                                     TVertAlign vertAlign, bool wordWrap, double angle, int centreX,
                                     int centreY, bool keepFontSize, TRect& out, bool draw) {
    TBlockDrawer& td = TempDrawer();
    td.Push();
    TFont saved;
    saved.Assign(canvas.Font());
    try {
        canvas.SetFont(&font);
        // The font is scaled by the zoom unless keepFontSize is set. Example: size 10 at zoom 0.04
        // rounds to 0, which is raised to 1.
        if (Diagram() && Diagram()->GetZoomFactor() != 1 && !keepFontSize) {
            const int size = int(Round(canvas.Font()->Size() * Diagram()->GetZoomFactor()));
            // A size that rounds to nothing at a low zoom would mean the default.
            canvas.Font()->SetSize(size == 0 ? 1 : size);
        }
        const TTextMetric tm = canvas.TextMetrics();
        // Only TrueType fonts are turned; other fonts are drawn upright at unturned positions even
        // when angle is non-zero.
        const bool rotate = angle != 0 && (tm.tmPitchAndFamily & TMPF_TRUETYPE);
        TRect r = rect;
        if (r.Left > r.Right) std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
        const TCellTextLayout layout =
            LayoutCellText(r, text, alignment, vertAlign, wordWrap, tm.tmHeight,
                           [&](const std::string& s) { return canvas.TextWidth(s); });
        // out receives the unrotated layout bounds, also when the text is drawn rotated.
        out = layout.Bounds;
        if (draw) {
            if (rotate) {
                canvas.Font()->SetOrientation(RotatedFontEscapement(angle));
                td.SetAngle(angle);
                td.BlockRect = r;
                td.PivotKind = 1;
                td.PivotPoint = Point(centreX, centreY);
            }
            for (const TCellTextLine& line : layout.Lines) {
                TPoint p = Point(line.X, line.Y);
                // Each line's top-left corner is turned about the given centre; the font's
                // orientation turns the glyphs to match.
                if (rotate) p = td.RotatePoint(p);
                canvas.TextOut(p.X, p.Y, line.Text);
            }
        }
    } catch (...) {
        // The canvas font is restored and the drawer popped on both exit paths.
        canvas.SetFont(&saved);
        td.Pop();
        throw;
    }
    canvas.SetFont(&saved);
    td.Pop();
}
