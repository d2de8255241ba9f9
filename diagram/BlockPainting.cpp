// A block's layers and its panel pictures.
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GdipClasses.h"
#include "diagram/PaintRound.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"

using namespace gp;

namespace {
// A null graphic is empty, and otherwise only zero width together with zero height makes it empty,
// so a 0 by 10 graphic still reaches the draw code.
bool dgrGraphicIsEmpty(const TDgrGraphic* g) {
    return !g || (g->Width() == 0 && g->Height() == 0);
}
bool metafileIsEmpty(const TMetafile* m) {
    return !m || (m->Width() == 0 && m->Height() == 0);
}

// Runs draw between ClipToShape and UnclipShape, unclipping also on a throw.
template <class F> void clipped(TCustomDiagramBlock& b, TCanvas& canvas, F draw) {
    // The diagram is read before ClipToShape because a handler run there may free the block, after
    // which the block can no longer be asked for it.
    TDiagram* d = b.Diagram();
    b.ClipToShape(canvas);
    // The outline's handler freed the block: its drawing stops here.
    if (d && d->FreedWhilePainting(&b)) throw TPaintAbandoned{};
    // The unclip guard is built only after the freed check, so a freed block is never unclipped,
    // while a throw from draw still unclips a live one.
    struct Unclip {
        TCustomDiagramBlock& b;
        TCanvas& c;
        ~Unclip() { b.UnclipShape(c); }
    } unclip{b, canvas};
    draw();
}

} // namespace

// The drawers are updated first so BlockRect is current for both the diagram's hook and DrawBlock.
// DoDrawBlock returning true means the diagram painted the block and DrawBlock is skipped. Text
// cells and the after-draw hook run only when there is a diagram.
void TCustomDiagramBlock::Paint(TCanvas& canvas, const TRect&) {
    UpdateDrawer(Drawer());
    UpdateGPDrawer(GPDrawer());
    const TRect r = Drawer().BlockRect;
    if (!Diagram() || !Diagram()->DoDrawBlock(this, &canvas, r)) DrawBlock(canvas, r);
    if (Diagram()) {
        DrawTextCellsClipped(canvas);
        Diagram()->DoAfterDrawBlock(this, &canvas, r);
    }
}

void TCustomDiagramBlock::DrawTextCellsClipped(TCanvas& canvas) {
    if (ClipText())
        clipped(*this, canvas, [&] { DrawTextCells(canvas); });
    else
        DrawTextCells(canvas);
}

// Layers go bottom to top: shadow, solid fill, gradient, brush pattern, bitmap, metafile, picture,
// then the outline. Every DrawShape before the last sets pen transparency 100, and the last pass
// sets a clear brush and draws only with Pen().
void TCustomDiagramBlock::DrawBlock(TCanvas& canvas, const TRect& rect) {
    TGPCanvas& gc = *GPDrawer().Canvas();
    // Everything a layer sets goes back afterwards, also when a layer throws;
    // what is ours only while we live, when a handler freed us.
    struct Saved {
        TCanvas& canvas;
        TGPCanvas& gc;
        const TCustomDiagramBlock* b;
        TDiagram* d;
        TPen pen;
        TBrush brush;
        TDgrPen gpen;
        TDgrBrush gbrush;
        Saved(TCanvas& c, TGPCanvas& g, const TCustomDiagramBlock* block)
            : canvas(c), gc(g), b(block), d(block->Diagram()) {
            pen.Assign(c.Pen());
            brush.Assign(c.Brush());
            gpen.Assign(g.Pen());
            gbrush.Assign(g.Brush());
        }
        ~Saved() {
            canvas.Pen()->Assign(&pen);
            canvas.Brush()->Assign(&brush);
            // The plain canvas is restored in every case. The GP canvas comes from the block's own
            // drawer, so it is left alone once the block is freed.
            if (d && d->FreedWhilePainting(b)) return;
            gc.Pen()->Assign(&gpen);
            gc.Brush()->Assign(&gbrush);
        }
    } saved(canvas, gc, this);
    const int transparency = Transparency();
    const double angle = Angle();

    if (Shadow()->Visible()) {
        gc.Pen()->SetTransparency(100);
        gc.Brush()->SetColor(Shadow()->Color());
        gc.Brush()->SetTransparency(CombineTransparency(Shadow()->Transparency(), transparency));
        gc.Brush()->SetBrushMode(bmSolid);
        const TRectX dest = GPDrawer().GetDestRect();
        const TRect client = Drawer().BlockRect;
        // For example, with h = 4, v = 3 and a dest rect of (10,10,50,30), the shadow pass draws
        // into (14,13,54,33).
        const int h = Shadow()->HOffset(), v = Shadow()->VOffset();
        struct Back {
            TCustomDiagramBlock& b;
            TDiagram* d;
            TRectX dest;
            TRect client;
            ~Back() {
                if (d && d->FreedWhilePainting(&b)) return;
                b.GPDrawer().SetDestRect(dest);
                b.Drawer().BlockRect = client;
            }
        } back{*this, Diagram(), dest, client};
        GPDrawer().SetDestRect(
            FloatRect(dest.Left + h, dest.Top + v, dest.Right + h, dest.Bottom + v));
        TRect moved = GetBlockRect();
        OffsetRect(moved, h, v);
        // GetBlockRect is shifted and then mapped with CanvasToClientRect, so BlockRect stays in
        // the same coordinates the drawer already used.
        Drawer().BlockRect = Diagram() ? Diagram()->CanvasToClientRect(moved) : moved;
        DrawShape(canvas, Drawer().BlockRect, angle);
    }
    if (!Transparent()) {
        gc.Brush()->SetBrushMode(bmSolid);
        gc.Brush()->SetColor(CurrentColor());
        gc.Brush()->SetTransparency(transparency);
        gc.Pen()->SetTransparency(100);
        DrawShape(canvas, rect, angle);
    }
    if (Gradient()->Visible())
        clipped(*this, canvas, [&] {
            gc.Brush()->SetTransparency(transparency);
            Gradient()->PaintGdiPlus(GPDrawer());
        });
    gc.Pen()->SetTransparency(100);
    gc.Brush()->SetTransparency(transparency);
    // The brush pass follows the gradient, so a patterned brush lies over it.
    gc.Brush()->Assign(CurrentBrush());
    DrawShape(canvas, rect, angle);

    if (!Bitmap()->Empty())
        clipped(*this, canvas, [&] {
            const int mode = BitmapMode();
            // Bitmap modes above 3 draw nothing, and UndecodedPictures applies the same filter.
            if (mode <= 3)
                DrawGraphicGdiPlus(GPDrawer(), transparency, mode, GPDrawer().GetAngle(),
                                   BitmapGraphic());
        });
    if (!metafileIsEmpty(Metafile()))
        clipped(*this, canvas, [&] {
            DrawGraphicGdiPlus(GPDrawer(), transparency, 0, GPDrawer().GetAngle(),
                               MetafileGraphic());
        });
    if (!PictureIsEmpty(Picture()))
        clipped(*this, canvas, [&] {
            // A picture that already holds a TDgrGraphic is drawn directly; any other kind goes
            // through PictureGraphic().
            const auto* own = dynamic_cast<const TDgrGraphic*>(Picture()->Graphic());
            DrawGraphicGdiPlus(GPDrawer(), transparency, PictureMode(), GPDrawer().GetAngle(),
                               own ? own : PictureGraphic());
        });

    gc.Pen()->SetTransparency(transparency);
    gc.Pen()->Assign(Pen());
    gc.Brush()->SetBrushMode(bmClear);
    DrawShape(canvas, rect, angle);
}

// The pictures gathered here are the same bitmap and picture that DrawBlock would draw, kept only
// when Undecoded(). The metafile is never added.
void TCustomDiagramBlock::UndecodedPictures(std::vector<const TDgrGraphic*>& out) const {
    const auto add = [&out](const TDgrGraphic* g) {
        if (g && g->Undecoded()) out.push_back(g);
    };
    if (!Bitmap()->Empty() && BitmapMode() <= 3) add(BitmapGraphic());
    if (!PictureIsEmpty(Picture())) {
        const auto* own = dynamic_cast<const TDgrGraphic*>(Picture()->Graphic());
        add(own ? own : PictureGraphic());
    }
}

void TCustomDiagramBlock::DrawGraphicGdiPlus(TGPBlockDrawer& drawer, int transparency, int mode,
                                             double angle, const TDgrGraphic* graphic) {
    // Nothing is drawn without a diagram or with an empty graphic.
    if (!Diagram() || dgrGraphicIsEmpty(graphic)) return;
    TGPCanvas& gc = *drawer.Canvas();
    Graphics* g = gc.GetGraphics();
    if (!g) return;
    // The saved state is restored by the guard, even on a throw, so the rotation set below never
    // leaks into later layers.
    const GraphicsState state = g->Save();
    struct Restore {
        Graphics* g;
        GraphicsState s;
        ~Restore() { g->Restore(s); }
    } restore{g, state};
    // Translating to the pivot, rotating and translating back turns the picture about the pivot
    // rather than the canvas origin.
    const TPointX pv = drawer.GetPivot();
    g->TranslateTransform(pv.X, pv.Y);
    g->RotateTransform(float(angle));
    g->TranslateTransform(-pv.X, -pv.Y);
    const TRectX d = drawer.GetDestRect();
    const float w = float(graphic->Width()), h = float(graphic->Height());
    switch (mode) {
    case 0:
        gc.DrawGraphic(d, graphic, transparency);
        break;
    case 1: {
        // For example, with d spanning 0..100, offsetX 5 and w 40, left is 50 + 5 - 20 = 35,
        // giving a 35..75 span.
        const float left = (d.Left + d.Right) / 2 + offsetX() - w / 2;
        const float top = (d.Top + d.Bottom) / 2 + offsetY() - h / 2;
        gc.DrawGraphic(FloatRect(left, top, left + w, top + h), graphic, transparency);
        break;
    }
    case 2: {
        if (w <= 0 || h <= 0) break;
        const Image* image = graphic->GetImage();
        if (!image) break;
        // One textured fill in place of a draw per tile: a tiny picture on a
        // big block would otherwise cost a call per pixel.
        gp::Bitmap tile{int(w), int(h)};
        {
            Graphics tg(tile);
            TGPCanvas tc;
            tc.SetGraphics(&tg);
            tc.DrawImage(FloatRect(0, 0, w, h), image, transparency, graphic->Transparent());
        }
        TextureBrush brush(tile, WrapModeTile);
        // The brush is translated so tiling starts at the block's top-left corner instead of the
        // canvas origin.
        brush.TranslateTransform(d.Left, d.Top);
        g->FillRectangle(brush, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top);
        break;
    }
    case 3: {
        // A zoom of zero or less shows nothing; mirrored pictures are not
        // something the editor makes.
        if (scale() <= 0) break;
        // scale() is a percentage. For example, w = 200 with scale 50 gives a 100 wide picture
        // whose left edge is at d.Left - offsetX().
        const float left = d.Left - offsetX(), top = d.Top - offsetY();
        gc.DrawGraphic(
            FloatRect(left, top, left + w * scale() / 100.0f, top + h * scale() / 100.0f), graphic,
            transparency);
        break;
    }
    default:
        break;
    }
}
