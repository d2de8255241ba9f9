/*
 * Implements the canvas's rectangular, rotatable block: its published properties, its owned pen,
 * brushes, pictures and strings, and setters that call Changed only on a real change. A new
 * rectangle goes through SetBlockRect to BoundsChanged, which runs inside the canvas's change step
 * so that groups and anchored links follow and the announcements come after them. Hit testing,
 * regions and the painted extent come from the canvas's surround-points handler when it gives
 * points, and otherwise from a GDI+ path built on the GP drawer. Calls that may run that handler
 * watch whether it freed the block, and stop touching the block if it did.
 */
#include "diagram/DiagramBlock.h"
#include "diagram/BlockPropertyLists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

#include "diagram/ChangeStep.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/GdipClasses.h"
#include "diagram/GroupBlock.h"
#include "diagram/LinkPoints.h"
#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "platform/Picture.h"
#include "platform/Properties.h"
#include "platform/Region.h"
#include "platform/ScopeExit.h"

using namespace gp;

// The names follow the order of the enumerators in the header, so each name's position in the list
// is its value.
const TEnumInfo BlockShapeInfo("TBlockShape", {"bsNoShape", "bsRectangle", "bsEllipse",
                                               "bsRoundRect", "bsDiamond", "bsSquareRound"});
const TEnumInfo BitmapModeInfo("TBitmapMode", {"bmStretch", "bmCenter", "bmTile", "bmScaled"});
const TEnumInfo PictureModeInfo("TPictureMode", {"pmStretch", "pmCenter", "pmTile", "pmScaled"});

// Worked example: 50 over 50 gives 100 - 50*50/100 = 75; 33 over 33 gives 100 - 4489/100 = 100 -
// 44 = 56, since the division truncates. 100 on either side gives 100, and 0 on one side returns
// the other.
int CombineTransparency(int a, int b) {
    a = std::clamp(a, 0, 100);
    b = std::clamp(b, 0, 100);
    return 100 - (100 - a) * (100 - b) / 100;
}

void SetFirstCellRotateFont(TDiagramControl& control, bool value) {
    control.FirstTextCell()->SetRotateFont(value);
}

namespace {
// The published properties every plain block class shares, in stream order.
template <class T> void describePlainBlock(TPropertyBuilder<T>& p, bool capitalOffsets) {
    // TDiagramBlock passes true, so it publishes the pan offsets again under capitalised names,
    // next to the lowercase ones of the base class; both names read and write the same fields.
    // TTextBlock passes false.
    if (capitalOffsets) {
        p.Integer("OffsetX", &T::offsetX, &T::SetOffsetX).Magnitude(MaxStoredMagnitude);
        p.Integer("OffsetY", &T::offsetY, &T::SetOffsetY).Magnitude(MaxStoredMagnitude);
        p.Integer("scale", &T::scale, &T::SetScale).Magnitude(MaxStoredMagnitude);
    }
    DescribeBlockProperties(p, {});
}
} // namespace

const TClass& TCustomDiagramBlock::StaticClass() {
    using T = TCustomDiagramBlock;
    // Built once, on the first call. The two descriptions below name this class as their parent.
    static const TClass c =
        DescribeClass<T>("TCustomDiagramBlock", &TDiagramControl::StaticClass(), [](auto& p) {
            p.Integer("Left", &T::Left, &T::SetLeft).Magnitude(MaxStoredMagnitude);
            p.Integer("Top", &T::Top, &T::SetTop).Magnitude(MaxStoredMagnitude);
            p.Integer("Width", &T::Width, &T::SetWidth).Magnitude(MaxStoredMagnitude);
            p.Integer("Height", &T::Height, &T::SetHeight).Magnitude(MaxStoredMagnitude);
            p.Integer("offsetX", &T::offsetX, &T::SetOffsetX).Magnitude(MaxStoredMagnitude);
            p.Integer("offsetY", &T::offsetY, &T::SetOffsetY).Magnitude(MaxStoredMagnitude);
            p.Integer("scale", &T::scale, &T::SetScale).Magnitude(MaxStoredMagnitude);
            p.Boolean("isLocked", &T::isLocked, &T::SetIsLocked);
        });
    return c;
}

const TClass& TDiagramBlock::StaticClass() {
    static const TClass c =
        DescribeClass<TDiagramBlock>("TDiagramBlock", &TCustomDiagramBlock::StaticClass(),
                                     [](auto& p) { describePlainBlock(p, true); });
    return c;
}

const TClass& TTextBlock::StaticClass() {
    static const TClass c =
        DescribeClass<TTextBlock>("TTextBlock", &TCustomDiagramBlock::StaticClass(),
                                  [](auto& p) { describePlainBlock(p, false); });
    return c;
}

TCustomDiagramBlock::TCustomDiagramBlock() {
    rotationCenter_ = FloatPoint(50, 50);
    strings_ = std::make_unique<TStringList>();
    brush_ = std::make_unique<TBrush>();
    selBrush_ = std::make_unique<TBrush>();
    // Both brushes start clear, so a new block fills nothing until a brush is set.
    for (TBrush* b : {brush_.get(), selBrush_.get()}) {
        b->SetColor(clBlack);
        b->SetStyle(bsClear);
    }
    pen_ = std::make_unique<TPen>();
    pen_->SetStyle(psSolid);
    pen_->SetColor(clBlack);
    // sink_ is declared before shadow_ and gradient_. Members are destroyed in reverse order, so
    // the shadow and the gradient go before the sink they report to.
    shadow_ = std::make_unique<TBlockShadow>(&sink_);
    // The change handlers are hooked only after the initial styles and colours are set, so the
    // setup calls no Changed on a half-built block.
    pen_->OnChange = [this](TObject* s) { GraphicsObjectChanged(s); };
    brush_->OnChange = [this](TObject* s) { GraphicsObjectChanged(s); };
    selBrush_->OnChange = [this](TObject* s) { GraphicsObjectChanged(s); };
    gradient_ = std::make_unique<TDiagramGradient>(&sink_, nullptr);
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->OnChange = [this](TObject*) { BitmapChanged(); };
    metafile_ = std::make_unique<TMetafile>();
    metafile_->OnChange = [this](TObject*) { MetafileChanged(); };
    picture_ = std::make_unique<TPicture>();
    picture_->OnChange = [this](TObject*) { PictureChanged(); };
    bitmapGraphic_ = std::make_unique<TDgrGraphic>();
    metafileGraphic_ = std::make_unique<TDgrGraphic>();
    pictureGraphic_ = std::make_unique<TDgrGraphic>();
    strings_->OnChange = [this](TObject*) { StringsChanged(); };
    // The one text cell spans the whole design rectangle, 0..100; StringsChanged writes the text
    // into it.
    TextCells()->Add()->SetBounds(0, 0, 100, 100);
    // Each call goes through SetBlockRect: the rectangle moves from (0,0,0,0) to (0,0,50,0) and
    // then to (0,0,50,50). BoundsChanged returns at once because there is no canvas yet.
    SetWidth(50);
    SetHeight(50);
    // The handles are placed only once the size is known.
    UpdateHandles();
}

TCustomDiagramBlock::~TCustomDiagramBlock() {
    // Leave while still a block, so the block list is left too; a handler's
    // exception cannot leave a destructor.
    try {
        SetDiagram(nullptr);
    } catch (...) {
    }
}

TDiagramBlock::TDiagramBlock() {
    // The base class starts with bsNoShape; a plain block is a rectangle.
    shape_ = bsRectangle;
}

TTextBlock::TTextBlock() {
    // SetText fires the strings' OnChange, so StringsChanged copies the default text into the
    // first cell.
    SetRestrictions(TControlRestrictions{crNoRotation});
    Strings()->SetText("Text block");
}

// An equal value returns early, so setting the current value never calls Changed.
void TCustomDiagramBlock::setAndChange(auto& field, auto v) {
    if (field == v) return;
    field = v;
    Changed();
}

void TCustomDiagramBlock::SetShape(TBlockShape v) {
    setAndChange(shape_, v);
}
void TCustomDiagramBlock::SetColor(TColor v) {
    setAndChange(color_, v);
}
void TCustomDiagramBlock::SetSelColor(TColor v) {
    setAndChange(selColor_, v);
}
void TCustomDiagramBlock::SetClipText(bool v) {
    setAndChange(clipText_, v);
}
void TCustomDiagramBlock::SetTransparent(bool v) {
    setAndChange(transparent_, v);
}
void TCustomDiagramBlock::SetBitmapMode(TBitmapMode v) {
    setAndChange(bitmapMode_, v);
}
void TCustomDiagramBlock::SetPictureMode(TPictureMode v) {
    setAndChange(pictureMode_, v);
}
void TCustomDiagramBlock::SetShadow(const TBlockShadow* v) {
    shadow_->Assign(v);
}
void TCustomDiagramBlock::SetGradient(const TDiagramGradient* v) {
    gradient_->Assign(v);
}
void TCustomDiagramBlock::SetBitmap(const TBitmap* v) {
    bitmap_->Assign(v);
}
void TCustomDiagramBlock::SetMetafile(const TMetafile* v) {
    metafile_->Assign(v);
}
void TCustomDiagramBlock::SetPicture(const TPicture* v) {
    picture_->Assign(v);
}

bool TCustomDiagramBlock::BitmapTransparent() const {
    return bitmap_->Transparent();
}

// Compared first, because Changed is called here directly and not through the bitmap's own change
// handler.
void TCustomDiagramBlock::SetBitmapTransparent(bool v) {
    if (bitmap_->Transparent() == v) return;
    bitmap_->SetTransparent(v);
    Changed();
}

TAlignment TCustomDiagramBlock::Alignment() const {
    // With no cell, the getters report taCenter, vaTop and wrapping on.
    return HasTextCells() ? TextCells()->Items(0)->Alignment() : taCenter;
}
void TCustomDiagramBlock::SetAlignment(TAlignment v) {
    FirstTextCell()->SetAlignment(v);
}
TVertAlign TCustomDiagramBlock::VertAlign() const {
    return HasTextCells() ? TextCells()->Items(0)->VertAlign() : vaTop;
}
void TCustomDiagramBlock::SetVertAlign(TVertAlign v) {
    FirstTextCell()->SetVertAlign(v);
}
bool TCustomDiagramBlock::WordWrap() const {
    return HasTextCells() ? TextCells()->Items(0)->WordWrap() : true;
}
void TCustomDiagramBlock::SetWordWrap(bool v) {
    FirstTextCell()->SetWordWrap(v);
}

void TCustomDiagramBlock::SetMinWidth(int32_t v) {
    // The value is floored at 5: SetMinWidth(2) stores 5. The current width is not checked against
    // it here.
    minWidth_ = std::max(v, 5);
}
void TCustomDiagramBlock::SetMinHeight(int32_t v) {
    minHeight_ = std::max(v, 5);
}

void TCustomDiagramBlock::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    // A negative width or height is allowed: SetBounds(10,10,-4,6) gives the rectangle
    // (10,10,6,16), which SetBlockRect turns into (6,10,10,16), 4 wide.
    SetBlockRect(Rect(left, top, left + width, top + height));
}

void TCustomDiagramBlock::SetBlockRect(const TRect& r) {
    const TRect n = Rect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom),
                         std::max(r.Left, r.Right), std::max(r.Top, r.Bottom));
    // The old rectangle is read before the fields are overwritten, because BoundsChanged receives
    // both rectangles.
    const TRect old = GetBlockRect();
    if (n == old) return;
    left_ = n.Left;
    top_ = n.Top;
    width_ = n.Right - n.Left;
    height_ = n.Bottom - n.Top;
    BoundsChanged(old, n);
}

// Unlike SetBlockRect, this neither normalises nor compares, so a reversed rectangle is stored
// with a negative width or height.
void TCustomDiagramBlock::StoreBlockRect(const TRect& r) {
    left_ = r.Left;
    top_ = r.Top;
    width_ = r.Right - r.Left;
    height_ = r.Bottom - r.Top;
}

void TCustomDiagramBlock::BoundsChanged(const TRect&, const TRect&) {
    TDiagram* d = Diagram();
    // With no canvas, as during construction, there is no step and nothing to tell.
    if (!d) return;
    // A move made by code is a step of its own: what hangs on the block
    // follows once, and the words are said after that.
    TChangeStep& step = d->ChangeStep();
    step.Run([&] {
        // What is said is decided as the change happens, also when it waits
        // for the following: a move made in silence stays silent. Each word
        // is its own, so that one whose handler frees the block is the last.
        // Queued before the following starts, they are said after the words
        // of what hangs on the block, and also when a follower throws.
        if (d->StreamingCount() == 0) step.AnnounceModified(this);
        // No AfterBoundsChanged hook is announced while the block is being loaded.
        if (!ComponentState().Contains(csLoading))
            step.Announce(this, [this] { AfterBoundsChanged(); });
        // The redraw is queued only when no update is pending on the canvas.
        if (d->UpdateCount() == 0) step.Announce(this, [d] { d->Redraw(); });
        // The groups and the anchored links follow inside the same step, so their words are queued
        // behind the ones above.
        groupMemberMoved();
        UpdateAnchoredLinks(0);
    });
}

void TCustomDiagramBlock::AngleChanged(double newAngle, double oldAngle) {
    TDiagramControl::AngleChanged(newAngle, oldAngle);
    // The base class handles the turn first; the groups then frame the member again.
    groupMemberMoved();
}

void TCustomDiagramBlock::groupMemberMoved() {
    // Only a TGroupBlock parent is told; any other parent, or none, is skipped.
    if (auto* group = dynamic_cast<TGroupBlock*>(ParentGroup())) group->MemberFollowed();
}

void TCustomDiagramBlock::MoveBy(int dx, int dy) {
    TRect r = GetBlockRect();
    // Goes through SetBlockRect, so MoveBy(0, 0) changes nothing and announces nothing.
    OffsetRect(r, dx, dy);
    SetBlockRect(r);
}

void TCustomDiagramBlock::SetRotationCenter(TPointX p) {
    // Exact comparison of the two coordinates. A change does not run the change step or call
    // Changed; it only marks the canvas modified and redraws it.
    if (p.X == rotationCenter_.X && p.Y == rotationCenter_.Y) return;
    rotationCenter_ = p;
    if (TDiagram* d = Diagram()) {
        d->Modified();
        if (d->UpdateCount() == 0) d->Redraw();
    }
}

namespace {
// Push on entry, pop on every way out.
struct PushedDrawer {
    // The destructor pops even when the body throws, so the shared temporary drawer gets its
    // earlier state back.
    TBlockDrawer& d;
    explicit PushedDrawer(TBlockDrawer& drawer) : d(drawer) { d.Push(); }
    ~PushedDrawer() { d.Pop(); }
};
} // namespace

TPointX TCustomDiagramBlock::RotationCenterToPoint(const TRect& r, TPointX p, double angle) const {
    PushedDrawer t(TempDrawer());
    // With a design rectangle of 0..100, p is read as percent of r: (50,50) on (0,0,200,100) lands
    // at (100,50) before the turn.
    t.d.DesignRect = Rect(0, 0, 100, 100);
    t.d.BlockRect = r;
    t.d.SetAngle(angle);
    t.d.PivotKind = 0;
    // The turned point is a whole-unit TPoint, so fractions are lost before it is returned as a
    // float point.
    const TPoint q = t.d.RotatePoint(t.d.MapPoint(p.X, p.Y));
    return FloatPoint(q.X, q.Y);
}

TPointX TCustomDiagramBlock::GetRotationCenter() const {
    return RotationCenterToPoint(GetBlockRect(), rotationCenter_, Angle());
}

TPointXArray TCustomDiagramBlock::GetRotatedCorners(double angle) const {
    PushedDrawer t(TempDrawer());
    // The design rectangle is taken from the block's own drawer, so the corners match what that
    // drawer paints.
    t.d.DesignRect = Drawer().DesignRect;
    t.d.BlockRect = GetBlockRect();
    t.d.SetAngle(angle);
    // The painted and hit block turns about its rectangle's centre; the
    // extent must hold what is painted, whatever the rotation centre.
    t.d.PivotKind = 0;
    const TRect& r = t.d.BlockRect;
    return {t.d.RotateXY(r.Left, r.Top), t.d.RotateXY(r.Right, r.Bottom),
            t.d.RotateXY(r.Right, r.Top), t.d.RotateXY(r.Left, r.Bottom)};
}

void TCustomDiagramBlock::GetExtentRect(TRect& rect) {
    const TPointXArray c = GetRotatedCorners(Angle());
    // The box is started from the first corner, so the min and max loop needs no sentinel values.
    // Worked example: (0,0,100,50) turned 90° about (50,25) gives (25,-25,75,75).
    double x0 = c[0].X, y0 = c[0].Y, x1 = c[0].X, y1 = c[0].Y;
    for (const TPointX& p : c) {
        x0 = std::min(x0, double(p.X));
        y0 = std::min(y0, double(p.Y));
        x1 = std::max(x1, double(p.X));
        y1 = std::max(y1, double(p.Y));
    }
    rect = Rect(Round(x0), Round(y0), Round(x1), Round(y1));
}

TRect TCustomDiagramBlock::GetPaintedRect(float onePixel) {
    TRect rect;
    GetExtentRect(rect);
    // The paths the layers draw (Paint): the shape filled and outlined, and
    // its shadow, the same shape placed on the rectangle moved by the
    // shadow's offsets.
    UpdateGPDrawer(GPDrawer());
    GraphicsPath shape;
    GetDrawPath(shape);
    // The shape is passed with its pen, so the outline's width can widen the rectangle; the shadow
    // below is passed no pen.
    UnionPaintedPath(rect, shape, Pen(), onePixel);
    if (Shadow()->Visible()) {
        const TRectX dest = GPDrawer().GetDestRect();
        // The placed rectangle is restored on every way out, because later drawing reads it.
        ScopeExit back([&] { GPDrawer().SetDestRect(dest); });
        const float h = float(Shadow()->HOffset()), v = float(Shadow()->VOffset());
        GPDrawer().SetDestRect(
            FloatRect(dest.Left + h, dest.Top + v, dest.Right + h, dest.Bottom + v));
        GraphicsPath shadow;
        GetDrawPath(shadow);
        UnionPaintedPath(rect, shadow, nullptr, onePixel);
    }
    return rect;
}

void TCustomDiagramBlock::UpdateDrawer(TBlockDrawer& drawer) {
    const TRect r = GetBlockRect();
    // With a canvas, the drawer works in client pixels; without one, the diagram rectangle is used
    // as it is.
    drawer.BlockRect = Diagram() ? Diagram()->CanvasToClientRect(r) : r;
    drawer.SetAngle(Angle());
    drawer.PivotKind = 0;
}

void TCustomDiagramBlock::UpdateGPDrawer(TGPBlockDrawer& drawer) {
    const TRect r = GetBlockRect();
    // The pivot is the centre in double: (0,0,5,4) pivots at (2.5,2), where integer division would
    // give 2 on both axes.
    drawer.SetPivot(FloatPoint((double(r.Left) + r.Right) / 2, (double(r.Top) + r.Bottom) / 2));
    drawer.SetAngle(float(Angle()));
    drawer.SetDestRect(FloatRect(r.Left, r.Top, r.Right, r.Bottom));
}

void TCustomDiagramBlock::DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) {
    // Leaving, the block lets go of what hangs on it and leaves the
    // canvas's lists, and joining it joins them, whatever a handler told of
    // it throws; the first exception goes on once it is done.
    std::exception_ptr first;
    // Every step after this one runs even when an earlier one throws; only the first exception is
    // kept and rethrown at the end.
    try {
        UpdateHandles();
    } catch (...) {
        first = std::current_exception();
    }
    if (oldDiagram) {
        try {
            UpdateAnchoredLinks(1);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
        oldDiagram->RemoveBlock(this);
    }
    // The base class's change lies between the two parts, after this block has left the old
    // canvas's lists and before it joins the new one's.
    TDiagramControl::DiagramChanged(oldDiagram, newDiagram);
    if (newDiagram) {
        UpdateDiagramFont();
        UpdateParentShowHint();
        // Last: the handler told of it may free the block.
        try {
            newDiagram->AddBlock(this);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void TCustomDiagramBlock::SelectedChanged() {
    TDiagram* d = Diagram();
    if (!d) return;
    // The selection colours and the handles: nothing beyond where it draws.
    if (!d->RedrawPainted(this)) Changed();
}

void TCustomDiagramBlock::Loaded() {
    TDiagramControl::Loaded();
    UpdateParentShowHint();
}

void TCustomDiagramBlock::DefineProperties(TFiler& filer) {
    TDiagramControl::DefineProperties(filer);
    filer.DefineProperty(
        "CollapsedNodes",
        [this](const TPropValue& v) { SetCollapsedNodesMask(int32_t(PropValueInt(v))); },
        [this]() -> TPropValue { return int64_t(CollapsedNodesMask()); }, HasCollapsedNodes());
}

bool TCustomDiagramBlock::HasCollapsedNodes() const {
    for (int i = 0; i < LinkPoints()->Count(); ++i)
        if (LinkPoints()->Items(i)->Collapsed()) return true;
    return false;
}

int32_t TCustomDiagramBlock::CollapsedNodesMask() const {
    uint32_t mask = 0;
    for (int i = 0; i < LinkPoints()->Count(); ++i)
        if (LinkPoints()->Items(i)->Collapsed()) mask |= 1u << (i % 32);
    return int32_t(mask);
}

void TCustomDiagramBlock::SetCollapsedNodesMask(int32_t mask) {
    // Read while loading, when the flag is stored without the collapse walk;
    // a clear bit never unsets a flag.
    for (int i = 0; i < LinkPoints()->Count(); ++i)
        if (uint32_t(mask) & (1u << (i % 32))) LinkPoints()->Items(i)->SetCollapsed(true);
}

void TCustomDiagramBlock::GraphicsObjectChanged(TObject* sender) {
    // The pen alone also runs the PenChanged hook, before Changed.
    if (sender == pen_.get()) PenChanged();
    Changed();
}

void TCustomDiagramBlock::StringsChanged() {
    // The whole text is copied to the first cell on every change.
    FirstTextCell()->SetText(strings_->Text());
    Changed();
}

void TCustomDiagramBlock::BitmapChanged() {
    // Each drawable wrapper is reloaded from its source on every change; the picture gives its
    // current graphic.
    bitmapGraphic_->Assign(bitmap_.get());
    Changed();
}

void TCustomDiagramBlock::MetafileChanged() {
    metafileGraphic_->Assign(metafile_.get());
    Changed();
}

void TCustomDiagramBlock::PictureChanged() {
    pictureGraphic_->Assign(picture_->Graphic());
    Changed();
}

// ---------------------------------------------------------------------------
// Shapes and hit testing

void TCustomDiagramBlock::GetOutlinePoints(TPointArray&) {}

namespace {
// Whether a block was freed by a call that may run the canvas's outline
// handler; watched only while such a handler is set.
class OutlineWatch {
public:
    explicit OutlineWatch(TCustomDiagramBlock* b) : b_(b) {
        // Without a handler nothing is watched, and Freed stays false.
        if (b->Diagram() && b->Diagram()->OnGetSurroundPts) watch_.emplace().Watch(b);
    }
    bool Freed() const { return watch_ && watch_->Freed(b_); }

private:
    TCustomDiagramBlock* b_;
    std::optional<TFreeWatch> watch_;
};
} // namespace

TPointArray TCustomDiagramBlock::GetSurroundPoints() {
    TBlockDrawer& d = Drawer();
    // The handler may free the block, and its drawer with it.
    const OutlineWatch watch(this);
    // The drawer's state is pushed before its fields are set for the handler. The pop is skipped
    // if the handler freed the block, because the drawer went with it.
    d.Push();
    ScopeExit pop([&] {
        if (!watch.Freed()) d.Pop();
    });
    d.BlockRect = GetBlockRect();
    d.SetAngle(Angle());
    d.PivotKind = 0;
    TPointArray points;
    if (Diagram()) Diagram()->DoGetSurroundPts(this, points);
    if (watch.Freed()) return {};
    // GetOutlinePoints is empty in this class, so here an empty result from the handler stays
    // empty.
    if (points.empty()) GetOutlinePoints(points);
    return points;
}

void TCustomDiagramBlock::GetShapePath(GraphicsPath& path) {
    const TRectX s = GPDrawer().GetSourceRect();
    const float l = s.Left, t = s.Top, r = s.Right, b = s.Bottom;
    switch (shape_) {
    case bsRectangle:
        // RectF takes a width and a height, not a right and a bottom edge.
        path.AddRectangle(RectF{l, t, r - l, b - t});
        break;
    case bsEllipse:
        path.AddEllipse(l, t, r - l, b - t);
        break;
    case bsRoundRect:
        // The corner radii are a quarter of each side: a 100x40 rectangle gets 25 and 10.
        GPDrawer().Canvas()->RoundRectPath(path, l, t, r, b, (r - l) / 4, (b - t) / 4);
        break;
    case bsDiamond: {
        const PointF pts[] = {
            {l, (t + b) / 2}, {(l + r) / 2, t}, {r, (t + b) / 2}, {(l + r) / 2, b}};
        path.AddPolygon(pts);
        break;
    }
    case bsSquareRound:
        // Both radii are half the height: 100x40 gets 20 and 20, so the two ends are half circles.
        GPDrawer().Canvas()->RoundRectPath(path, l, t, r, b, (b - t) / 2, (b - t) / 2);
        break;
    // bsNoShape leaves the path empty.
    default:
        break;
    }
}

void TCustomDiagramBlock::GetDrawPath(GraphicsPath& path) {
    if (shape_ == bsSquareRound) {
        // Built on the placed rectangle so the corners stay round however
        // wide the block is.
        const TRectX d = GPDrawer().GetDestRect();
        GPDrawer().Canvas()->RoundRectPath(path, d.Left, d.Top, d.Right, d.Bottom,
                                           (d.Bottom - d.Top) / 2, (d.Bottom - d.Top) / 2);
        GPDrawer().RotatePath(path);
        return;
    }
    GetShapePath(path);
    // The other shapes are built on the source rectangle, then mapped onto the placed rectangle
    // and rotated.
    GPDrawer().TransformPath(path);
}

void TCustomDiagramBlock::GetSurroundPath(GraphicsPath& path) {
    GetDrawPath(path);
    // An empty path, as from bsNoShape, falls back to the whole rectangle, so a shapeless block is
    // still hit inside its rectangle.
    if (path.GetPointCount() > 0) return;
    path.Reset();
    path.AddRectangle(FloatRectToXYWH(GPDrawer().GetSourceRect()));
    GPDrawer().TransformPath(path);
}

void TCustomDiagramBlock::DrawShape(TCanvas& canvas, const TRect& rect, double angle) {
    // A handler that returns true has drawn the shape itself, and nothing else is drawn.
    if (Diagram() && Diagram()->DoDrawShape(this, &canvas, rect, angle)) return;
    if (UseGdiPlus()) {
        GraphicsPath path;
        GetDrawPath(path);
        GPDrawer().Canvas()->DrawPath(path);
        return;
    }
    // GDI drawing works in design coordinates through the drawer.
    TBlockDrawer& d = Drawer();
    const TRect& dr = d.DesignRect;
    switch (shape_) {
    case bsRectangle:
        d.DesignRectangle(dr.Left, dr.Top, dr.Right, dr.Bottom);
        break;
    case bsEllipse:
        d.DesignEllipse(dr.Left, dr.Top, dr.Right, dr.Bottom);
        break;
    case bsRoundRect:
        d.DesignRoundRect(dr.Left, dr.Top, dr.Right, dr.Bottom, (dr.Right - dr.Left) / 4,
                          (dr.Bottom - dr.Top) / 4);
        break;
    case bsDiamond: {
        const int mx = (rect.Left + rect.Right) / 2, my = (rect.Top + rect.Bottom) / 2;
        d.Polygon({Point(rect.Left, my), Point(mx, rect.Top), Point(rect.Right, my),
                   Point(mx, rect.Bottom)});
        break;
    }
    case bsSquareRound: {
        // The radius comes from the mapped height h, so the ends stay half circles after scaling;
        // the points are then turned by the drawer.
        const TPoint a = d.MapPoint(dr.Left, dr.Top), b = d.MapPoint(dr.Right, dr.Bottom);
        const int h = b.Y - a.Y;
        d.Polygon(d.RotatePoints(RoundRectPoints(a.X, a.Y, b.X, b.Y, h, h)));
        break;
    }
    default:
        break;
    }
}

bool TCustomDiagramBlock::HitTest(TPoint p) {
    // A block freed by the outline's handler meets nothing.
    const OutlineWatch watch(this);
    const TPointArray points = GetSurroundPoints();
    if (watch.Freed()) return false;
    // A handler's outline of fewer than three points encloses nothing.
    if (!points.empty()) return points.size() >= 3 && TRegion(points).Contains(p);
    // Set first, because GetSurroundPath reads the GP drawer.
    UpdateGPDrawer(GPDrawer());
    GraphicsPath path;
    GetSurroundPath(path);
    return path.IsVisible(float(p.X), float(p.Y));
}

TRegion TCustomDiagramBlock::GetShapeRegion() {
    const OutlineWatch watch(this);
    TPointArray points = GetSurroundPoints();
    if (watch.Freed()) return TRegion();
    if (points.empty()) {
        GraphicsPath path;
        GetSurroundPath(path);
        Graphics* g = GPDrawer().Canvas()->GetGraphics();
        // A path region needs a GDI+ Graphics object; without one the region is empty.
        if (!g) return TRegion();
        return Region(path).GetHRGN(*g);
    }
    if (points.size() < 3) return TRegion();
    // Handler points are in diagram units; the canvas converts them to client pixels when the
    // block has a canvas.
    if (Diagram()) points = Diagram()->CanvasToClientPoints(points);
    return TRegion(points);
}

void TCustomDiagramBlock::ClipToShape(TCanvas& canvas) {
    const OutlineWatch watch(this);
    const TRegion r = GetShapeRegion();
    if (watch.Freed()) return;
    if (Diagram()) Diagram()->SetClipRegion(canvas, r);
    // With GDI+, the same region clips the GDI+ surface too, replacing any clip it had.
    if (UseGdiPlus())
        if (Graphics* g = GPDrawer().Canvas()->GetGraphics()) g->SetClip(r, CombineModeReplace);
}

void TCustomDiagramBlock::UnclipShape(TCanvas& canvas) {
    if (Diagram()) Diagram()->ResetClipRegion(canvas);
    // Both clips are reset whatever UseGdiPlus says, so this undoes ClipToShape in either mode.
    if (Graphics* g = GPDrawer().Canvas()->GetGraphics()) g->ResetClip();
}
