/*
 * Implements text cells and the collection that binds them to one diagram control, and registers
 * their published properties for streaming. Each setter compares the new value with the old one
 * and, only on a real change, calls changed() for a cell or FrameChanged() for a frame, so
 * assigning an equal value causes no redraw. Font, brush and pen edits reach the same paths
 * through their OnChange hooks. A cell finds its control only through its owning TTextCells, so
 * code that needs the control or the diagram does nothing while the cell is outside such a
 * collection.
 */
#include "diagram/TextCells.h"

#include <algorithm>
#include <cmath>

#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramMemo.h"

const TEnumInfo AlignmentInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
// The names follow TVertAlign's declaration order (vaTop, vaBottom, vaCenter); keep the two lists
// in step.
const TEnumInfo VertAlignInfo("TVertAlign", {"vaTop", "vaBottom", "vaCenter"});

// --- TTextCellFrame ----------------------------------------------------------

const TClass& TTextCellFrame::StaticClass() {
    using T = TTextCellFrame;
    // A function-local static, so the description is built on the first call and shared by every
    // later caller.
    static const TClass c =
        DescribeClass<T>("TTextCellFrame", &TPersistent::StaticClass(), [](auto& p) {
            p.Mapped("Color", ColorIdents, &T::Color, &T::SetColor);
            p.Object("Brush", &T::Brush);
            p.Object("Pen", &T::Pen);
            p.Boolean("Transparent", &T::Transparent, &T::SetTransparent);
            p.Boolean("AutoFrame", &T::AutoFrame, &T::SetAutoFrame);
            p.Integer("AutoFrameMargin", &T::AutoFrameMargin, &T::SetAutoFrameMargin)
                .Magnitude(MaxStoredMagnitude);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
        });
    return c;
}

// cell may be null, and FrameChanged then does nothing. The lambdas capture this, which is safe to
// use only because the frame owns the brush and pen that hold them.
TTextCellFrame::TTextCellFrame(TTextCell* cell)
    : cell_(cell), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
    brush_->OnChange = [this](TObject*) { FrameChanged(); };
    pen_->OnChange = [this](TObject*) { FrameChanged(); };
}

TTextCellFrame::~TTextCellFrame() = default;

void TTextCellFrame::Assign(const TPersistent* source) {
    // cell_ is not copied, so the frame stays bound to its own cell. The brush and pen Assign
    // calls may already fire FrameChanged through OnChange.
    if (auto* s = dynamic_cast<const TTextCellFrame*>(source)) {
        color_ = s->color_;
        transparent_ = s->transparent_;
        autoFrame_ = s->autoFrame_;
        autoFrameMargin_ = s->autoFrameMargin_;
        visible_ = s->visible_;
        brush_->Assign(s->brush_.get());
        pen_->Assign(s->pen_.get());
        // Called again explicitly because the plain field copies above notify no one.
        FrameChanged();
        return;
    }
    TPersistent::Assign(source);
}

// Equal values return early; for example, SetColor with the current color never reaches Changed.
#define FRAME_SETTER(Name, field)                                                                  \
    void TTextCellFrame::Name(decltype(field) v) {                                                 \
        if (v == field) return;                                                                    \
        field = v;                                                                                 \
        FrameChanged();                                                                            \
    }
FRAME_SETTER(SetTransparent, transparent_)
FRAME_SETTER(SetAutoFrame, autoFrame_)
FRAME_SETTER(SetAutoFrameMargin, autoFrameMargin_)
FRAME_SETTER(SetColor, color_)
FRAME_SETTER(SetVisible, visible_)
#undef FRAME_SETTER

void TTextCellFrame::FrameChanged() {
    // Both the cell and its control must exist; a frame whose cell is not in a TTextCells changes
    // silently.
    if (cell_ && cell_->DControl()) cell_->DControl()->Changed();
}

// --- TTextCell ---------------------------------------------------------------

const TClass& TTextCell::StaticClass() {
    using T = TTextCell;
    static const TClass c =
        DescribeClass<T>("TTextCell", &TCollectionItem::StaticClass(), [](auto& p) {
            // The font is written only while the cell keeps its own font, not while it follows its
            // control's font.
            p.Object("Font", &T::Font).Stored(&T::FontStored);
            p.Boolean("DControlAngle", &T::DControlAngle, &T::SetDControlAngle);
            // The angle is written only while the cell does not follow its control's angle.
            p.Float("Angle", &T::Angle, &T::SetAngle).Stored(&T::AngleStored);
            p.Integer("Left", &T::Left, &T::SetLeft).Magnitude(MaxStoredMagnitude);
            p.Integer("Top", &T::Top, &T::SetTop).Magnitude(MaxStoredMagnitude);
            p.Integer("Width", &T::Width, &T::SetWidth).Magnitude(MaxStoredMagnitude);
            p.Integer("Height", &T::Height, &T::SetHeight).Magnitude(MaxStoredMagnitude);
            p.String("Text", &T::Text, &T::SetText);
            p.Boolean("Clip", &T::Clip, &T::SetClip);
            p.Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap);
            p.Boolean("DControlFont", &T::DControlFont, &T::SetDControlFont);
            p.Enum("Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment);
            p.Enum("VertAlign", VertAlignInfo, &T::VertAlign, &T::SetVertAlign);
            p.Boolean("RotateFont", &T::RotateFont, &T::SetRotateFont);
            p.Object("CellFrame", &T::CellFrame);
            p.Boolean("Visible", &T::Visible, &T::SetVisible);
        });
    return c;
}

TTextCell::TTextCell()
    : font_(std::make_unique<TFont>()), frame_(std::make_unique<TTextCellFrame>(this)) {
    // Every font edit lands in FontChanged, which clears dControlFont_; this includes the Assign
    // done inside UpdateFont.
    font_->OnChange = [this](TObject*) { FontChanged(); };
}

TTextCell::~TTextCell() = default;

// Order matters: the font copy clears dControlFont_ through OnChange, SetAngle clears
// dControlAngle_, and SetDControlAngle then sets the source's flag, which may replace the copied
// angle with the control's angle.
void TTextCell::Assign(const TPersistent* source) {
    auto* s = dynamic_cast<const TTextCell*>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    left_ = s->left_;
    top_ = s->top_;
    width_ = s->width_;
    height_ = s->height_;
    text_ = s->text_;
    clip_ = s->clip_;
    wordWrap_ = s->wordWrap_;
    alignment_ = s->alignment_;
    vertAlign_ = s->vertAlign_;
    rotateFont_ = s->rotateFont_;
    visible_ = s->visible_;
    font_->Assign(s->font_.get());
    // The copied font is kept as the cell's own font, whatever the source's flag was.
    dControlFont_ = false;
    SetAngle(s->angle_);
    SetDControlAngle(s->dControlAngle_);
    changed();
}

TDiagramControl* TTextCell::DControl() const {
    // Null when the cell has no collection or its collection is not a TTextCells.
    auto* c = dynamic_cast<TTextCells*>(Collection());
    return c ? c->DControl() : nullptr;
}

TRect TTextCell::GetDrawRect() const {
    TRect r = BoundsRect();
    if (TDiagramControl* e = DControl()) {
        TRect out;
        // The control maps the cell rectangle into drawing coordinates. Without a control, the raw
        // bounds are returned.
        e->MapTextCellRect(const_cast<TTextCell*>(this), r, out);
        return out;
    }
    return r;
}

void TTextCell::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    // Negative extents are flipped: left 10 with width -4 gives l 6 and r 10, so the stored values
    // are left 6 and width 4.
    const int32_t l = std::min(left, left + width), r = std::max(left, left + width);
    const int32_t t = std::min(top, top + height), b = std::max(top, top + height);
    // The comparison uses the normalised values, so (10, -4) is no change when (6, 4) is already
    // stored.
    if (l == left_ && t == top_ && r - l == width_ && b - t == height_) return;
    left_ = l;
    top_ = t;
    width_ = r - l;
    height_ = b - t;
    changed();
}

#define CELL_SETTER(Name, field)                                                                   \
    void TTextCell::Name(decltype(field) v) {                                                      \
        if (v == field) return;                                                                    \
        field = v;                                                                                 \
        changed();                                                                                 \
    }
CELL_SETTER(SetClip, clip_)
CELL_SETTER(SetWordWrap, wordWrap_)
CELL_SETTER(SetVertAlign, vertAlign_)
CELL_SETTER(SetRotateFont, rotateFont_)
CELL_SETTER(SetVisible, visible_)
#undef CELL_SETTER

void TTextCell::SetText(const std::string& v) {
    if (v == text_) return;
    text_ = v;
    changed();
}

namespace {
// Null when the cell has no control or the control has no diagram.
TDiagram* diagramOf(const TTextCell* cell) {
    TDiagramControl* e = cell->DControl();
    return e ? e->Diagram() : nullptr;
}
} // namespace

void TTextCell::SetAlignment(TAlignment v) {
    if (v == alignment_) return;
    alignment_ = v;
    changed();
    // Passed to an open editor without checking which cell that editor is on.
    if (TDiagram* d = diagramOf(this); d && d->IsEditing()) d->Editor()->SetAlignment(v);
}

void TTextCell::SetAngle(double v) {
    if (v == angle_) return;
    angle_ = v;
    // Setting any angle explicitly stops the cell from following its control's angle.
    dControlAngle_ = false;
    changed();
}

double TTextCell::DrawnAngle() const {
    // fmod keeps the sign: 725 gives 5 and -725 gives -5, while 360 and -360 are left as they are
    // because the test is strictly greater than 360.
    return std::fabs(angle_) > 360 ? std::fmod(angle_, 360.0) : angle_;
}

void TTextCell::SetDControlAngle(bool v) {
    if (v == dControlAngle_) return;
    dControlAngle_ = v;
    TDiagramControl* e = DControl();
    // Only while the control is loading does turning the flag off reset the angle to 0; at other
    // times the last angle is kept.
    if (e && e->ComponentState().Contains(csLoading) && !v) angle_ = 0;
    // Does nothing when v is false or the cell has no control.
    UpdateAngle();
}

void TTextCell::UpdateAngle() {
    TDiagramControl* e = DControl();
    if (!e || !dControlAngle_) return;
    SetAngle(e->Angle());
    // SetAngle cleared the flag, so it is set back. If the angle was already equal, SetAngle
    // returned early and the flag was never cleared.
    dControlAngle_ = true;
}

void TTextCell::FontChanged() {
    // Any font change marks the font as the cell's own.
    dControlFont_ = false;
    changed();
    // Only the cell being edited passes its font to the editor, at the
    // editor's zoom.
    if (TDiagram* d = diagramOf(this); d && d->IsEditing() && d->Editor()->Cell() == this) {
        d->Editor()->TakeCellFont();
        d->Editor()->UpdateBounds();
    }
}

void TTextCell::SetDControlFont(bool v) {
    if (v == dControlFont_) return;
    dControlFont_ = v;
    UpdateFont();
}

void TTextCell::UpdateFont() {
    TDiagramControl* e = DControl();
    if (!e || !dControlFont_) return;
    font_->Assign(e->Font());
    // The Assign above cleared the flag through FontChanged, so it is restored here.
    dControlFont_ = true;
}

// --- TTextCells --------------------------------------------------------------

TTextCells::TTextCells(TDiagramControl* element)
    : TCollection(TTextCell::StaticClass(), element), element_(element) {}

TTextCells::~TTextCells() {
    // The element is going: nobody is told of the cells freed with it.
    element_ = nullptr;
}

void TTextCells::Update(TCollectionItem*) {
    // The changed item is ignored; the control is told that its cells changed as a whole.
    if (element_) element_->TextCellsUpdated();
}

void TTextCells::Notify(TCollectionItem* item, TCollectionNotification action) {
    auto* cell = static_cast<TTextCell*>(item);
    // A new cell has both follow flags set by default, so it takes its control's font and angle at
    // once.
    if (action == cnAdded) {
        cell->UpdateFont();
        cell->UpdateAngle();
        return;
    }
    // After the destructor clears element_, notifications for cells other than added ones stop
    // here.
    if (!element_) return;
    // An editor still open on the cell would write into it after it is gone.
    if (TDiagram* d = element_->Diagram(); d && d->IsEditing() && d->Editor()->Cell() == cell)
        d->CloseEditor(false);
    // Runs for every notification other than cnAdded, after any editor on the cell has been
    // closed.
    element_->TextCellDestroying(cell);
}
