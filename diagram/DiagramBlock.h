#pragma once
// The rectangular, rotatable element of the canvas. Its rectangle is kept
// unrotated in diagram units; Angle turns it about the rectangle's centre
// when drawn and hit, while RotationCenter (percent of the rectangle) is the
// pivot of rotation by handle.
#include <memory>
#include <string>

#include "diagram/DiagramControl.h"
#include "diagram/DiagramGradient.h"
#include "diagram/TextCells.h"
#include "platform/Classes.h"
#include "platform/GdiObjects.h"
#include "platform/Region.h"

class TBitmap;
class TMetafile;
class TPicture;
class TGraphic;
class TDgrGraphic;
class TGPBlockDrawer;
namespace gp {
class GraphicsPath;
}

enum TBlockShape : uint8_t {
    bsNoShape,
    bsRectangle,
    bsEllipse,
    bsRoundRect,
    bsDiamond,
    bsSquareRound
};
enum TBitmapMode : uint8_t { bmStretch, bmCenter, bmTile, bmScaled };
enum TPictureMode : uint8_t { pmStretch, pmCenter, pmTile, pmScaled };
extern const TEnumInfo BlockShapeInfo, BitmapModeInfo, PictureModeInfo;

// Two translucent layers on top of each other, in percent. Values outside
// 0..100 count as the nearest end.
int CombineTransparency(int a, int b);

// Turns (or stops turning) the text of the control's first cell with the
// control; the cell is created when the control has none yet.
void SetFirstCellRotateFont(TDiagramControl& control, bool value);

// Rotation by handle: the angle reduced below 360 and snapped to step.
double SnapRotation(double angle, int step);

class TCustomDiagramBlock : public TDiagramControl {
    PLATFORM_CLASS(TCustomDiagramBlock)
protected:
    // Only its kinds are made: documents never hold a bare block.
    TCustomDiagramBlock();

public:
    // Leaves the canvas while still a block, so it leaves the block list too.
    ~TCustomDiagramBlock() override;

    // --- rectangle
    int32_t Left() const { return left_; }
    int32_t Top() const { return top_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Right() const { return left_ + width_; }
    int32_t Bottom() const { return top_ + height_; }
    void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    TRect GetBlockRect() const { return Rect(left_, top_, Right(), Bottom()); }
    TRect BlockRect() const { return GetBlockRect(); }
    // Normalised; an unchanged rectangle changes nothing.
    void SetBlockRect(const TRect& r);
    // The block rectangle in client pixels as last painted.
    TRect PaintedClientRect() const { return Drawer().BlockRect; }

    // --- rotation
    TPointX RotationCenter() const { return rotationCenter_; }
    void SetRotationCenter(TPointX p);
    int32_t RotationStep() const { return rotationStep_; }
    TPointX RotationCenterToPoint(const TRect& r, TPointX p, double angle) const;
    virtual TPointX GetRotationCenter() const;
    // Corners top-left, bottom-right, top-right, bottom-left, turned by
    // angle about the rectangle's centre, like the painted block.
    TPointXArray GetRotatedCorners(double angle) const;

    // --- appearance
    TBlockShape Shape() const { return shape_; }
    void SetShape(TBlockShape v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    TColor SelColor() const { return selColor_; }
    void SetSelColor(TColor v);
    bool ClipText() const { return clipText_; }
    void SetClipText(bool v);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v);
    TBitmapMode BitmapMode() const { return bitmapMode_; }
    void SetBitmapMode(TBitmapMode v);
    TPictureMode PictureMode() const { return pictureMode_; }
    void SetPictureMode(TPictureMode v);
    TBrush* Brush() const { return brush_.get(); }
    void SetBrush(const TBrush* v) { brush_->Assign(v); }
    TBrush* SelBrush() const { return selBrush_.get(); }
    void SetSelBrush(const TBrush* v) { selBrush_->Assign(v); }
    TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* v) { pen_->Assign(v); }
    TBitmap* Bitmap() const { return bitmap_.get(); }
    void SetBitmap(const TBitmap* v);
    TMetafile* Metafile() const { return metafile_.get(); }
    void SetMetafile(const TMetafile* v);
    TPicture* Picture() const { return picture_.get(); }
    void SetPicture(const TPicture* v);
    bool BitmapTransparent() const;
    void SetBitmapTransparent(bool v);
    TDgrGraphic* BitmapGraphic() const { return bitmapGraphic_.get(); }
    TDgrGraphic* MetafileGraphic() const { return metafileGraphic_.get(); }
    TDgrGraphic* PictureGraphic() const { return pictureGraphic_.get(); }
    TColor CurrentColor() const { return IsSelected() ? selColor_ : color_; }
    TBrush* CurrentBrush() const { return IsSelected() ? selBrush_.get() : brush_.get(); }
    bool DrawShapeOutline() const { return drawShapeOutline_; }
    void SetDrawShapeOutline(bool v) { drawShapeOutline_ = v; }
    // Reading has no side effect; writing hands the text to the first cell.
    TStringList* Strings() const { return strings_.get(); }
    void SetStrings(const TStringList* v) { strings_->Assign(v); }
    // Views of the first text cell; reading never creates one.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment v);
    TVertAlign VertAlign() const;
    void SetVertAlign(TVertAlign v);
    bool WordWrap() const;
    void SetWordWrap(bool v);
    void DrawTextCellsClipped(TCanvas& canvas);

    int32_t MinWidth() const { return minWidth_; }
    void SetMinWidth(int32_t v);
    int32_t MinHeight() const { return minHeight_; }
    void SetMinHeight(int32_t v);

    // Panel picture pan and zoom: stored only, the editor repaints itself.
    int32_t offsetX() const { return offsetX_; }
    void SetOffsetX(int32_t v) { offsetX_ = v; }
    int32_t offsetY() const { return offsetY_; }
    void SetOffsetY(int32_t v) { offsetY_ = v; }
    int32_t scale() const { return scale_; }
    void SetScale(int32_t v) { scale_ = v; }
    bool isLocked() const { return isLocked_; }
    void SetIsLocked(bool v) { isLocked_ = v; }

    TBlockShadow* Shadow() const { return shadow_.get(); }
    void SetShadow(const TBlockShadow* v);
    TDiagramGradient* Gradient() const { return gradient_.get(); }
    void SetGradient(const TDiagramGradient* v);

    // --- shapes (in diagram units)
    virtual void GetOutlinePoints(TPointArray& points);
    // The canvas's handler first, else GetOutlinePoints.
    virtual TPointArray GetSurroundPoints();
    virtual void GetShapePath(gp::GraphicsPath& path);
    virtual void GetDrawPath(gp::GraphicsPath& path);
    virtual void GetSurroundPath(gp::GraphicsPath& path);
    virtual void DrawShape(TCanvas& canvas, const TRect& rect, double angle);
    TRegion GetShapeRegion();
    void ClipToShape(TCanvas& canvas);
    void UnclipShape(TCanvas& canvas);

    // --- painting
    virtual void DrawBlock(TCanvas& canvas, const TRect& rect);
    void DrawGraphicGdiPlus(TGPBlockDrawer& drawer, int transparency, int mode, double angle,
                            const TDgrGraphic* graphic);
    // The raster pictures DrawBlock would draw that are still undecoded.
    void UndecodedPictures(std::vector<const TDgrGraphic*>& out) const;

    // --- handles and drag steps
    void UpdateHandles();
    // Diagram position of the handle with that data number in the block's
    // current layout, or the undefined point (100000, 100000).
    TPoint HandlePositionByData(int data) const;
    double AngleFromHandle(int data, int dx, int dy) const;
    TRect RotateByHandle(int data, int dx, int dy) const;
    TPointX MoveRotationCenter(int dx, int dy) const;
    TRect ResizeByHandle(int data, int dx, int dy) const;
    // The size-handle cursor of handle 1..8 at the block's angle.
    TCursor SizeCursorFor(int data) const;
    void DrawRotatedFocusRect(TCanvas& canvas, const TRect& clientRect, double angle);
    void GetHandlePosition(TStretchHandle* handle, TPoint& p) override;
    void GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p) override;
    // The canvas's visio-style selection frame, then the handles.
    void DrawHandles(TCanvas& canvas) override;

    // --- element overrides
    void HandlesChanged() override {}
    void AnchorChanged(TLinkPoint*) override {}
    void AnchorUpdated(TLinkPoint*, int) override {}
    void Paint(TCanvas& canvas, const TRect& clientRect) override;
    bool HitTest(TPoint p) override;
    void MoveBy(int dx, int dy) override;
    void GetBoundsRect(TRect& rect) override { rect = GetBlockRect(); }
    void GetExtentRect(TRect& rect) override;
    TRect GetPaintedRect(float onePixel) override;
    void StartMove() override {}
    void UpdateMove(TControlMoveInfo& info) override;
    void UpdateInsert(TInsertInfo& info) override;
    void UpdatePointInsert(TPointInsertInfo&) override {}
    void StartHandleDrag() override {}
    void UpdateHandleDrag(THandleDragInfo& info) override;
    void UpdateDrawer(TBlockDrawer& drawer) override;
    void UpdateGPDrawer(TGPBlockDrawer& drawer) override;
    void DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) override;
    void SelectedChanged() override;
    // A member turned alone is framed again by its groups.
    void AngleChanged(double newAngle, double oldAngle) override;
    void Loaded() override;
    // Adds CollapsedNodes: bit (i mod 32) for every collapsed link point i,
    // so points 32 apart share a bit.
    void DefineProperties(TFiler& filer) override;
    bool HasCollapsedNodes() const;
    int32_t CollapsedNodesMask() const;
    void SetCollapsedNodesMask(int32_t mask);
    void UpdateLayout() override;
    void MapTextCellRect(TTextCell*, const TRect& rect, TRect& out) override;
    bool NeverStored() const { return false; }

    // --- hooks
    virtual void PenChanged() {}
    virtual void BoundsChanged(const TRect& oldRect, const TRect& newRect);
    virtual void AfterBoundsChanged() {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual bool ReservedTrue() { return true; }

protected:
    // Stored as is, without the bounds-changed path.
    void StoreBlockRect(const TRect& r);
    // A member moved or turned other than by its group placing it (by code,
    // or following what it hangs on): its groups frame it again, as a page
    // read back frames them.
    void groupMemberMoved();
    void StoreRotationCenter(TPointX p) { rotationCenter_ = p; }
    void GraphicsObjectChanged(TObject* sender);
    void StringsChanged();
    void BitmapChanged();
    void MetafileChanged();
    void PictureChanged();
    TBlockShape shape_ = bsNoShape;

private:
    void setAndChange(auto& field, auto v);
    void setHandle(int data, double orX, double orY, TCursor cursor, int style);
    TRect anchorResizedRect(int data, TRect n) const;
    // The drag outline of r (diagram units) in the diagram's client pixels.
    void drawDragOutline(TCanvas* canvas, TDiagram* diagram, const TRect& r, double angle);
    TPointX unrotatedHandlePoint(int data) const;

    int32_t height_ = 0, width_ = 0, left_ = 0, top_ = 0;
    std::unique_ptr<TBrush> brush_, selBrush_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TStringList> strings_;
    bool clipText_ = false;
    int32_t minWidth_ = 40, minHeight_ = 40;
    int32_t offsetX_ = 0, offsetY_ = 0, scale_ = 100;
    bool isLocked_ = false;
    std::unique_ptr<TBitmap> bitmap_;
    TBitmapMode bitmapMode_ = bmStretch;
    std::unique_ptr<TDgrGraphic> bitmapGraphic_, metafileGraphic_, pictureGraphic_;
    TPictureMode pictureMode_ = pmStretch;
    std::unique_ptr<TMetafile> metafile_;
    std::unique_ptr<TPicture> picture_;
    bool drawShapeOutline_ = false;
    TColor selColor_ = TColor(0xFFFFFF), color_ = TColor(0xFFFFFF);
    bool transparent_ = false;
    int32_t rotationStep_ = 5;
    TPointX rotationCenter_{50, 50};
    // Shadow and gradient report their changes through this.
    struct ChangeSink : TDiagramChangeSink {
        TCustomDiagramBlock* block;
        explicit ChangeSink(TCustomDiagramBlock* b) : block(b) {}
        void Changed() override { block->Changed(); }
    } sink_{this};
    std::unique_ptr<TBlockShadow> shadow_;
    std::unique_ptr<TDiagramGradient> gradient_;
};

// The plain block the comic editor makes its panels and bubbles of.
class TDiagramBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TDiagramBlock)
    TDiagramBlock();
};

// A block of text without a shape, not turned by the mouse.
class TTextBlock : public TCustomDiagramBlock {
    PLATFORM_CLASS(TTextBlock)
    TTextBlock();
};

// Lines lived in this header before they had files of their own; code that
// reaches them through it keeps doing so.
#include "diagram/DiagramLine.h"
