#pragma once
// The base of every element that lies on a diagram canvas: blocks, lines,
// groups. Elements are components (name, owner, tag, streaming) but not
// windows: the canvas paints them, hit-tests them and routes the mouse to
// them through the virtual operations below.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagram/DiagramUtils.h"
#include "diagram/DragInfo.h"
#include "diagram/LinkPoints.h"
#include "diagram/StretchHandles.h"
#include "diagram/TextCells.h"
#include "platform/Components.h"
#include "platform/Controls.h"
#include "platform/GdiObjects.h"

class TCanvas;
class TDiagram;
class TCustomDiagramLine;
class TLinkPoint;
class TStretchHandle;
class TTextCell;
class TGPBlockDrawer;
namespace gp {
class Graphics;
}

enum TControlRestriction {
    crNoMove,
    crNoResize,
    crNoRotation,
    crNoEdit,
    crNoDelete,
    crKeepRatio,
    crNoClipboard,
    crNoSelect
};
using TControlRestrictions = TSet<TControlRestriction>;
extern const TEnumInfo ControlRestrictionInfo;

using TControlLinkEvent =
    std::function<void(TObject* sender, TCustomDiagramLine* link, TLinkPoint* linkPoint)>;

class TDiagramControl : public TComponent {
    PLATFORM_CLASS(TDiagramControl)
    TDiagramControl();
    ~TDiagramControl() override;

    // --- binding to a canvas
    TDiagram* Diagram() const { return diagram_; }
    void SetDiagram(TDiagram* value);
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* value) override;
    void ReadState(const std::function<void()>& readData, TComponent* parent) override;
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;
    const std::string& DControlID() const { return dControlID_; }
    void SetDControlID(const std::string& v) { dControlID_ = v; }
    std::string GetDControlID() const;

    // --- selection and visibility
    bool IsSelected() const;
    bool Selected() const { return IsSelected(); }
    // The raw flag, which crNoSelect added after selecting does not clear.
    bool SelectedFlag() const { return selected_; }
    void SetSelected(bool value);
    bool IsDrawable() const;
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    int32_t Layer() const { return layer_; }
    void SetLayer(int32_t value);
    bool Collapsed() const { return collapsed_; }
    void SetCollapsed(bool value) { collapsed_ = value; }
    TControlRestrictions Restrictions() const { return restrictions_; }
    void SetRestrictions(TControlRestrictions value) { restrictions_ = value; }

    // --- other state
    double Angle() const { return angle_; }
    // Stored normalised to [0, 360). Non-finite angles are refused with
    // EConvertError: nothing sensible turns by them. An element that keeps
    // no angle of its own stays unturned.
    void SetAngle(double value);
    // Whether the element has an angle of its own, kept with the page.
    virtual bool KeepsAngle() const { return true; }
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont* value) { font_->Assign(value); }
    bool DiagramFont() const { return diagramFont_; }
    void SetDiagramFont(bool value);
    void UpdateDiagramFont();
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& v) { hint_ = v; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool value);
    void UpdateParentShowHint();
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor v) { cursor_ = v; }
    // The stored value is kept as written; drawing clamps it to 0..100.
    int32_t Transparency() const { return transparency_; }
    void SetTransparency(int32_t value);
    int32_t ClampedTransparency() const;
    const std::string& StringData() const { return stringData_; }
    void SetStringData(const std::string& v) { stringData_ = v; }
    uint8_t InsertMode() const { return insertMode_; }
    void SetInsertMode(uint8_t v) { insertMode_ = v; }
    bool GdiPlusEnabled() const { return gdiPlusEnabled_; }
    void SetGdiPlusEnabled(bool v) { gdiPlusEnabled_ = v; }
    uint8_t LinkPointShape() const { return linkPointShape_; }
    void SetLinkPointShape(uint8_t v) { linkPointShape_ = v; }
    TBrush* LinkPointFill() const { return linkPointFill_.get(); }
    TPen* LinkPointOutline() const { return linkPointOutline_.get(); }
    TBlockDrawer& Drawer() const { return *drawer_; }
    TBlockDrawer& TempDrawer() const { return *tempDrawer_; }
    TGPBlockDrawer& GPDrawer() const { return *gpDrawer_; }
    int LinkUpdateDepth() const { return linkUpdateDepth_; }
    // The group holding the element (a TGroupBlock), not owned.
    TDiagramControl* ParentGroup() const { return parentGroup_; }

    // The paint pass's entry: lends graphics to the GDI+ drawer for the
    // duration of Paint (taken back also when painting fails).
    void PaintControl(TCanvas& canvas, const TRect& clientRect, gp::Graphics* graphics);
    // --- owned collections
    TStretchHandles* Handles() const { return handles_.get(); }
    TLinkPoints* LinkPoints() const { return linkPoints_.get(); }
    void SetLinkPoints(const TLinkPoints* v) { linkPoints_->Assign(v); }
    TTextCells* TextCells() const { return textCells_.get(); }
    void SetTextCells(const TTextCells* v) { textCells_->Assign(v); }
    // True from the start of the destructor on.
    bool IsDestroying() const { return destroying_; }

    // --- requests to the canvas; each does nothing without one
    virtual void Changed();
    void BringToFront();
    void EditText();
    // The edit state the canvas enters when this kind is inserted by ID.
    int InsertHandleKind() const { return insertMode_ == 1 ? 7 : 3; }
    bool UseGdiPlus() const;

    // --- link notifications
    void BeginLinkUpdate() { ++linkUpdateDepth_; }
    void EndLinkUpdate() { --linkUpdateDepth_; }

    // --- text cells
    // Members of a group block in member order; nothing for other elements.
    virtual void GroupMembers(std::vector<TDiagramControl*>&) const {}

    // --- painting
    void DrawLinkPoints(TCanvas& canvas, bool collapsibleOnly);
    void DrawLinkPoint(TCanvas& canvas, TLinkPoint* linkPoint, TPoint p);
    void MeasureCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                         const std::string& text, TAlignment alignment, TVertAlign vertAlign,
                         bool wordWrap, double angle, int centreX, int centreY, bool keepFontSize,
                         TRect& out);

    // target is one of this element's link points; linkPoint anchors to it.
    void AddAnchoredLink(TLinkPoint* linkPoint, TLinkPoint* target);
    void RemoveAnchoredLink(TLinkPoint* linkPoint, TLinkPoint* target);
    // 0: the element moved; 1: it is going away. With 0, everything that
    // hangs on the element, directly or through others, follows once.
    void UpdateAnchoredLinks(int action);
    bool HasLinkedPoints() const;
    TTextCell* FirstTextCell();
    bool HasTextCells() const;
    // The next (or previous) visible cell of the element, or of all members
    // of its outermost group, wrapping; null when cell is not among them.
    TTextCell* NextTextCell(TTextCell* cell, bool forward);

    // --- groups
    void JoinGroup(TDiagramControl* group);
    void LeaveGroup();
    bool IsGroupMember() const { return parentGroup_ != nullptr; }
    bool IsGrouped() const;
    TDiagramControl* OutermostGroup() const;

    // --- virtual operations
    virtual void HandleDestroying(TStretchHandle*) {}
    virtual void TextCellDestroying(TTextCell*) {}
    virtual void DetachUnselectedAnchors();
    virtual TLinkPoint* HandleLinkPoint(TStretchHandle*) { return nullptr; }
    virtual void BeginDragPaint() {}
    virtual void EndDragPaint() {}
    virtual void UpdateGPDrawer(TGPBlockDrawer&) {}
    virtual void UpdateDrawer(TBlockDrawer&) {}
    virtual void TextCellsUpdated();
    virtual void HandlesChanged() = 0;
    virtual void MapTextCellRect(TTextCell*, const TRect& rect, TRect& out) { out = rect; }
    virtual void DrawCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                              const std::string& text, TAlignment alignment, TVertAlign vertAlign,
                              bool wordWrap, double angle, int centreX, int centreY,
                              bool keepFontSize);
    virtual void LinkAdded(TCustomDiagramLine* link, TLinkPoint* linkPoint);
    virtual void LinkRemoved(TCustomDiagramLine* link, TLinkPoint* linkPoint);
    virtual void UpdateLayout();
    virtual void AngleChanged(double newAngle, double oldAngle);
    virtual void AnchorChanged(TLinkPoint* linkPoint) = 0;
    virtual void AnchorUpdated(TLinkPoint* linkPoint, int action) = 0;
    virtual void DrawTextCells(TCanvas& canvas);
    virtual void DrawTextCell(TCanvas& canvas, TTextCell* cell);
    virtual void Paint(TCanvas& canvas, const TRect& clientRect) = 0;
    // p in diagram coordinates; asked only after the extent pre-test.
    virtual bool HitTest(TPoint p) = 0;
    virtual void DblClick() {}
    virtual void Click() {}
    virtual void MouseDown(TMouseButton, TShiftState, int, int) {}
    // The handle under the press, which the hook may clear to have the
    // control moved instead.
    virtual void AfterMouseDown(TMouseButton, TShiftState, int, int, TStretchHandle*&) {}
    virtual void MouseMove(TShiftState, int, int) {}
    virtual void MouseUp(TMouseButton, TShiftState, int, int) {}
    virtual void MoveBy(int dx, int dy) = 0;
    virtual void GetBoundsRect(TRect& rect) = 0;
    virtual void GetExtentRect(TRect& rect) = 0;
    // All that painting the element covers, in diagram units rounded
    // outwards: its extent and whatever its outline, shadow or arrow heads
    // reach beyond it. onePixel is a pixel of the target in diagram units: a
    // thinner pen draws that wide.
    virtual TRect GetPaintedRect(float onePixel);
    virtual void StartMove() = 0;
    virtual void UpdateMove(TControlMoveInfo& info) = 0;
    virtual void UpdateInsert(TInsertInfo& info) = 0;
    virtual void UpdatePointInsert(TPointInsertInfo& info) = 0;
    virtual void StartHandleDrag() = 0;
    virtual void UpdateHandleDrag(THandleDragInfo& info) = 0;
    virtual void DrawHandles(TCanvas& canvas);
    virtual void DrawHandle(TCanvas& canvas, TStretchHandle* handle);
    virtual void GetHandlePosition(TStretchHandle* handle, TPoint& p);
    // The drawn handle of this element within tolerance of p (diagram units),
    // the one the element prefers where several lie there.
    virtual TStretchHandle* HandleAt(TPoint p, int tolerance);
    virtual void GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p);
    virtual void DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram);
    virtual void SelectedChanged() {}
    virtual const TClass& LinkPointClass() const { return TLinkPoint::StaticClass(); }
    virtual void BeforePaint(TCanvas&) {}

    TControlLinkEvent OnLinkAdded, OnLinkRemoved;

    // Stored-rules of the properties its descendants publish: Angle when
    // not 0, Font when not taken from the canvas, ShowHint when not taken
    // from the canvas.
    bool AngleStored() const { return angle_ != 0; }
    bool FontStored() const { return !diagramFont_; }
    bool ShowHintStored() const { return !parentShowHint_; }

protected:
    // Unselects an element that stopped being drawable.
    void UpdateSelectable();
    void FontChanged();
    // A page holds thousands of controls side by side under one owner: none
    // of them listens to the others coming and going, and none owns
    // components, so the owner passes them over. Final, so that no control
    // starts listening unheard.
    bool HearsSiblings() const final { return false; }
    void Notification(TComponent* component, TOperation operation) final {
        TComponent::Notification(component, operation);
    }

private:
    friend class TDiagram;
    friend class TLinkPoint;
    TPoint cellCentre(TTextCell* cell);
    void drawTextCellGdi(TCanvas& canvas, TTextCell* cell);
    void drawTextCellGP(gp::Graphics& graphics, TTextCell* cell);
    // Adds device pixels a text of this control covered to paintedText_.
    void noteText(const TRect& covered);
    void layoutCellText(TCanvas& canvas, const TFont& font, const TRect& rect,
                        const std::string& text, TAlignment alignment, TVertAlign vertAlign,
                        bool wordWrap, double angle, int centreX, int centreY, bool keepFontSize,
                        TRect& out, bool draw);
    std::unique_ptr<TStretchHandles> handles_;
    std::unique_ptr<TLinkPoints> linkPoints_;
    std::unique_ptr<TTextCells> textCells_;
    // Where the text cells showed at the last paint on the screen, in client
    // pixels, and the view they were laid out for: text may run out of its
    // control, and what a part of the window painted again must hold is
    // known without laying it out again.
    struct PaintedText {
        bool known = false;
        TRect area{};
        double zoom = 0;
        TPoint scroll{}, rulers{};
    } paintedText_;
    // A freed element leaves the round of following and the holds it is in.
    static void forgetFollowing(TDiagramControl* c);
    // Link points that name this element as their anchor without naming one
    // of its link points, in the order they came: they hang on no point of
    // it, yet point here, so it lets them go when it leaves its canvas and
    // when it is freed.
    std::vector<TLinkPoint*> looseAnchored_;
    void releaseLooseAnchored();
    // The link events of a point anchored to, or let go by, one of ours:
    // said at once, or once the canvas's step is over.
    void announceLinkAdded(TLinkPoint* linkPoint);
    void announceLinkRemoved(TLinkPoint* linkPoint);
    bool destroying_ = false;
    TDiagram* diagram_ = nullptr;
    bool selected_ = false;
    TControlRestrictions restrictions_;
    std::string dControlID_;
    std::unique_ptr<TBrush> linkPointFill_;
    std::unique_ptr<TPen> linkPointOutline_;
    double angle_ = 0;
    std::unique_ptr<TBlockDrawer> drawer_, tempDrawer_;
    std::unique_ptr<TGPBlockDrawer> gpDrawer_;
    uint8_t linkPointShape_ = 4;
    uint8_t insertMode_ = 0;
    std::string hint_;
    bool showHint_ = false, parentShowHint_ = true;
    TCursor cursor_ = crDefault;
    std::unique_ptr<TFont> font_;
    bool diagramFont_ = true;
    int linkUpdateDepth_ = 0;
    std::string stringData_;
    bool visible_ = true;
    int32_t layer_ = 0;
    bool collapsed_ = false;
    bool gdiPlusEnabled_ = true;
    int32_t transparency_ = 0;
    TDiagramControl* parentGroup_ = nullptr;
};

// A group block, and not the canvas's selection block.
bool IsGroupBlock(const TDiagramControl* control);

// UpdateAnchoredLinks(0) for each of the controls, in one round of their
// canvas's change step: what hangs on several of them, or on them through
// others, follows once, after all that it hangs on. What the round's moves
// announce waits for its end.
void UpdateAnchoredLinks(const std::vector<TDiagramControl*>& controls);

// While the change step of the control's canvas is open, what announces a
// change (a block's change path past its following, the link events)
// waits: it then sees what hangs on the change in place. Each waiting word
// is said once the outermost level is over, those of what hangs on an
// element before the element's own; a word about a control freed, or gone
// from the canvas, in between is dropped. On no canvas, it is said at once.
bool FollowingPending(const TDiagramControl* control);
void AnnounceAfterFollowing(TDiagramControl* control, std::function<void()> say,
                            TDiagramControl* other = nullptr);
