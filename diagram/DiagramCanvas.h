#pragma once
// The canvas control of the engine: holds the diagram controls in paint
// order, knows which are selected, maps diagram units to window pixels under
// zoom and scrolling, finds what lies under a point and reports every change
// through events. It holds references to its controls; they are components
// of the canvas's owner (or of the canvas itself when it has none), and the
// canvas frees them in Clear and when it goes.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagram/ChangeStep.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramScrollBar.h"
#include "diagram/DiagramView.h"
#include "platform/CustomControl.h"
#include "platform/Region.h"

class TBitmap;
class TMetafile;
class TSnapGrid;
class TDiagramBackground;
class TPageLines;
namespace gp {
class Graphics;
}

class TCustomDiagramBlock;
class TCustomDiagramLine;
class THopIndex;
class TPaintRound;
class TRegion;
class TStream;
class TDiagramMemo;
class TDiagramUndoStack;
class TTextCell;
class TDiagramGesture;
class TSelectionBlock;

enum TMouseWheelMode { mwOff, mwHorizontal, mwVertical };
enum TDiagramKeyAction { kaEscape, kaMove, kaPage, kaResize, kaSelect };
using TDiagramKeyActions = TSet<TDiagramKeyAction>;
enum TDiagramHandlesStyle { hsClassic, hsVisio };
enum TDgrSmoothMode { smAntiAlias, smInactive, smHighSpeed, smHighQuality };
enum TDgrTextRenderingMode {
    tmAntiAlias,
    tmAntiAliasHint,
    tmDefault,
    tmNormal,
    tmNormalHint,
    tmClearType
};
enum TDiagramSelectionMode { slmMultiple, slmGroup };
// Which controls a count or a hit test looks at: all, all but group
// members, all but group blocks.
enum TSelectionFilter { sfAll, sfNoGroupMembers, sfNoGroupBlocks };
enum TBorderStyle { bsNone, bsSingle };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TDiagramEditState {
    esIdle,
    esRubberBand,
    esInserting,
    esInsertPending,
    esMoving,
    esHandleDrag,
    esPointInsertPending,
    esPointInserting,
    esLinkPointToggle
};
// Where a paint goes: the window or an export surface.
enum TPaintTarget : uint8_t { ptScreen = 0, ptExport = 3 };

extern const TEnumInfo MouseWheelModeInfo, DiagramKeyActionInfo, DiagramHandlesStyleInfo,
    DgrSmoothModeInfo, DgrTextRenderingModeInfo, DiagramSelectionModeInfo, BorderStyleInfo,
    BevelCutInfo;

using TDControlEvent = std::function<void(TObject* sender, TDiagramControl* control)>;
using TDiagramBlockEvent = std::function<void(TObject* sender, TCustomDiagramBlock* block)>;
using TDiagramLinkEvent = std::function<void(TObject* sender, TCustomDiagramLine* link)>;
using TDrawBlockEvent = std::function<void(TObject* sender, TCustomDiagramBlock* block,
                                           TCanvas* canvas, TRect rect, bool& painted)>;
using TDrawShapeEvent =
    std::function<void(TObject* sender, TCustomDiagramBlock* block, TCanvas* canvas, TRect rect,
                       double angle, bool& painted)>;
using TGetSurroundPtsEvent =
    std::function<void(TObject* sender, TCustomDiagramBlock* block, TPointArray& points)>;
using TDControlMouseEvent =
    std::function<void(TObject* sender, TDiagramControl* control, TMouseButton button,
                       TShiftState shift, int x, int y)>;
using TDControlMouseMoveEvent =
    std::function<void(TObject* sender, TDiagramControl* control, TShiftState shift, int x, int y)>;
using TDiagramLinkNotifyEvent = std::function<void(
    TObject* sender, TDiagramControl* control, TCustomDiagramLine* link, TLinkPoint* linkPoint)>;
using TAcceptAnchorEvent =
    std::function<void(TObject* sender, TLinkPoint* link, TLinkPoint* anchor, bool& accept)>;
using TAcceptLinkEvent =
    std::function<void(TObject* sender, TCustomDiagramLine* link, TLinkPoint* anchor1,
                       TLinkPoint* anchor2, bool& accept)>;
using TDiagramMovingEvent = std::function<void(TObject* sender, int x, int y)>;
using TDiagramPaintEvent = std::function<void(TObject* sender, TCanvas* canvas)>;
using TDrawLinkPointEvent = std::function<void(TObject* sender, TCanvas* canvas,
                                               TLinkPoint* linkPoint, TPoint point, bool& done)>;
using TCloseEditorEvent = std::function<void(TObject* sender, TTextCell* cell, bool update)>;

class TDiagram : public TCustomControl, public TDiagramView {
    PLATFORM_CLASS(TDiagram)
    TDiagram();
    ~TDiagram() override;

    // --- furniture: owned; the setters copy
    TSnapGrid* SnapGrid() const { return snapGrid_.get(); }
    void SetSnapGrid(const TSnapGrid* v);
    TDiagramBackground* Background() const { return background_.get(); }
    void SetBackground(const TDiagramBackground* v);
    TPageLines* PageLines() const { return pageLines_.get(); }
    void SetPageLines(const TPageLines* v);
    TDiagramRuler* TopRuler() const override { return topRuler_.get(); }
    void SetTopRuler(const TDiagramRuler* v);
    TDiagramRuler* LeftRuler() const override { return leftRuler_.get(); }
    void SetLeftRuler(const TDiagramRuler* v);
    TDiagramScrollBar* HorzScrollBar() const { return horzScrollBar_.get(); }
    void SetHorzScrollBar(const TDiagramScrollBar* v);
    TDiagramScrollBar* VertScrollBar() const { return vertScrollBar_.get(); }
    void SetVertScrollBar(const TDiagramScrollBar* v);

    // --- painting
    // Runs the paint pipeline on canvas for target, offset by offset on an
    // export; the target is the screen again afterwards, also on failure.
    void PaintForTarget(TCanvas& canvas, TPaintTarget target, TPoint offset = TPoint{0, 0});
    void PaintTo(TCanvas& canvas, TPaintTarget target, TPoint offset = TPoint{0, 0}) {
        PaintForTarget(canvas, target, offset);
    }
    TRect GetPaintRect(TCanvas& canvas) const override;
    bool PaintsToScreen() const override { return paintTarget_ == ptScreen; }
    void PaintRulers(TCanvas& canvas, bool drawGrid);
    // An inverting dotted frame: drawing it twice leaves the pixels as they were.
    void DrawXorDottedRect(TCanvas& canvas, const TRect& rect);
    // While a move is dragged, the scene painted once and shown as is.
    void TakeMoveSnapshot();
    void ReleaseMoveSnapshot();
    bool UsingSnapshot() const { return useSnapshot_; }
    // Moves the selection back out of negative coordinates after a gesture,
    // and back inside the stored range (KeepInRange).
    void KeepInBounds();
    // Moves the selection back inside the range a page stores coordinates
    // in, when an edit carried it past an edge.
    void KeepInRange();
    // The part of the step (dx, dy) that keeps the controls inside that
    // range; controls already past an edge may come back, not go further.
    TPoint StepWithinRange(const std::vector<TDiagramControl*>& controls, int dx, int dy) const;
    // The point brought inside that range.
    static TPoint PointWithinRange(TPoint p);
    void UpdateScrollBars();
    void RulerChanged() override;
    int GetScreenDPI() const override;
    bool IsLoading() const override { return Loading(); }
    bool StreamingLoad() const { return Loading(); }
    // What the window's bars show; the canvas scrolls itself.
    bool HasWindowBorder() const { return !Ctl3D() && borderStyle_ == bsSingle; }
    virtual void ShowScrollBar(TScrollBarKind kind, bool shown, int max, int page, int position);
    virtual void ScrollPositionChanged(TScrollBarKind kind);
    TColor ExportColor() const { return exportColor_; }

    // --- published settings
    // Elements that take their hint setting from the canvas follow it.
    void SetShowHint(bool v);
    bool PaintLinesFirst() const { return paintLinesFirst_; }
    void SetPaintLinesFirst(bool v) { paintLinesFirst_ = v; }
    int32_t NettoExportOffset() const { return nettoExportOffset_; }
    void SetNettoExportOffset(int32_t v) { nettoExportOffset_ = v; }
    bool AutomaticNodes() const { return automaticNodes_; }
    void SetAutomaticNodes(bool v);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool v);
    bool AutoPage() const { return autoPage_; }
    void SetAutoPage(bool v);
    bool ShowLinkPoints() const { return showLinkPoints_; }
    void SetShowLinkPoints(bool v);
    // Percent. Reads back Round(factor x 100), so writing what it reads
    // changes nothing.
    int32_t Zoom() const;
    // The window's next frames show the pictures stretched from their copies
    // at the previous zoom; the exact frame follows once no zoom step has
    // come for kZoomRestMilliseconds.
    void SetZoom(int32_t value);
    static constexpr int kZoomRestMilliseconds = 150;
    double GetZoomFactor() const override { return zoomFactor_; }
    // The zoom the rulers show; Clear leaves it until the next zoom change.
    int32_t RulerZoom() const { return rulerZoom_; }
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor v);
    TMouseWheelMode MouseWheelMode() const { return mouseWheelMode_; }
    void SetMouseWheelMode(TMouseWheelMode v) { mouseWheelMode_ = v; }
    int32_t ActiveLayers() const { return activeLayers_; }
    void SetActiveLayers(int32_t v);
    TCursor LinkCursor() const { return linkCursor_; }
    void SetLinkCursor(TCursor v) { linkCursor_ = v; }
    TCursor PanCursor() const { return panCursor_; }
    void SetPanCursor(TCursor v) { panCursor_ = v; }
    TCursor ZoomCursor() const { return zoomCursor_; }
    void SetZoomCursor(TCursor v) { zoomCursor_ = v; }
    bool IgnoreScreenDPI() const { return ignoreScreenDPI_; }
    void SetIgnoreScreenDPI(bool v) { ignoreScreenDPI_ = v; }
    bool ShowCrossIndicators() const { return showCrossIndicators_; }
    // The paint under way, numbered afresh for each (0 outside a paint): no
    // line's geometry changes while its elements are drawn, so what a line
    // checked once in a paint still holds later in that paint.
    uint64_t PaintPass() const { return paintPass_; }
    // The side lines of the paint under way, found by where they lie (null
    // outside a paint).
    THopIndex* PaintHopIndex() const { return paintHopIndex_; }
    // Whether control, drawn in the paint under way, was freed by a handler
    // meanwhile: what draws it then reads nothing more of it.
    bool FreedWhilePainting(const TDiagramControl* control) const;
    void SetShowCrossIndicators(bool v);
    TDiagramKeyActions KeyActions() const { return keyActions_; }
    void SetKeyActions(TDiagramKeyActions v) { keyActions_ = v; }
    TDiagramHandlesStyle HandlesStyle() const { return handlesStyle_; }
    void SetHandlesStyle(TDiagramHandlesStyle v);
    TDgrSmoothMode SmoothMode() const { return smoothMode_; }
    void SetSmoothMode(TDgrSmoothMode v);
    TDgrTextRenderingMode TextRenderingMode() const { return textRenderingMode_; }
    void SetTextRenderingMode(TDgrTextRenderingMode v);
    TDiagramSelectionMode SelectionMode() const { return selectionMode_; }
    void SetSelectionMode(TDiagramSelectionMode v);
    bool CanMoveOutOfBounds() const { return canMoveOutOfBounds_; }
    void SetCanMoveOutOfBounds(bool v) { canMoveOutOfBounds_ = v; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);
    // Kept for documents; the canvas draws no bevel.
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut v) { bevelInner_ = v; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v) { bevelOuter_ = v; }

    // --- membership, called by the controls
    void AddDControl(TDiagramControl* control);
    void RemoveDControl(TDiagramControl* control);
    // RemoveDControl in two halves, for a control leaving while what hangs
    // on it is let go between them: first out of every list (nothing a
    // handler does meanwhile finds it there), then the removal is told.
    bool UnlistDControl(TDiagramControl* control);
    void DControlRemoved(TDiagramControl* control);
    void AddBlock(TCustomDiagramBlock* block);
    void RemoveBlock(TCustomDiagramBlock* block);
    void AddLink(TCustomDiagramLine* link);
    void RemoveLink(TCustomDiagramLine* link);

    // --- lists; an index outside a list raises EListError
    int DControlCount() const { return controls_.Count(); }
    TDiagramControl* GetDControl(int i) const { return controls_[i]; }
    // Whether control is one of the page's controls: also whether a control
    // a handler may have freed still is.
    bool ListsDControl(const TDiagramControl* control) const { return controls_.Contains(control); }
    int BlockCount() const { return blocks_.Count(); }
    TCustomDiagramBlock* GetBlock(int i) const { return blocks_[i]; }
    int LinkCount() const { return links_.Count(); }
    TCustomDiagramLine* GetLink(int i) const { return links_[i]; }
    TDiagramControl* GetSelected(int i) const { return selection_[i]; }
    int SelectedCount(TSelectionFilter filter = sfAll) const;
    int SelectedBlockCount(TSelectionFilter filter = sfAll) const;
    bool IsGroupSelection() const;
    int ContentLeft() const;
    int ContentTop() const;
    int ContentRight() const;
    int ContentBottom() const;

    // --- creating controls
    // A new, unattached control of cls named by UniqueDControlName, owned by
    // the canvas's owner (by the canvas when it has none).
    TDiagramControl* CreateDControl(const TClass& cls, const std::string& id);
    std::string UniqueDControlName(const TDiagramControl* control, std::string base = {}) const;
    void CancelInsertion();
    // Frees a control through its owner; a control without one is only
    // detached, since whoever holds it owns it.
    void FreeDControl(TDiagramControl* control);
    void Clear();

    // --- selection
    void DoSelectDControl(TDiagramControl* control);
    void DoUnselectDControl(TDiagramControl* control);
    void SelectGroupMembers(TDiagramControl* control, bool selected);
    void GroupChanged(TDiagramControl* group, TDiagramControl* member);
    void GroupLeft(TDiagramControl*, TDiagramControl*) {}
    void SelectAll();
    void UnselectAll();
    void SelectInRect(const TRect& rect);
    // 0 up, 1 left, 2 down, 3 right.
    void SelectNearest(int direction);
    TRect GetSelectionRect(bool blocksOnly, double angle) const;
    bool IsLayerActive(int32_t layer) const;

    // --- z-order
    void BringToFront(TDiagramControl* control);
    void SendToBack(TDiagramControl* control);
    void BringSelectedToFront();
    void SendSelectedToBack();

    // --- change reporting
    virtual void Modified();
    // The page changed in a way nothing else announces (a line laid out, a
    // group measured, a turn): Modified is said once the operation's step
    // finishes, unless it is said anyway. Nothing while the page is read.
    void PageChanged();
    void Redraw() override;
    // Only the client rectangle r changed its look: the window paints that
    // part again, the way a whole paint draws it.
    void RedrawRect(const TRect& r);
    // Has the part of the window control paints drawn again; false, and
    // nothing done, when where it paints is not known.
    bool RedrawPainted(TDiagramControl* control);
    // Where control draws at the view shown (client pixels): its look, its
    // text as last painted, its link points and its handles. False when that
    // is not known short of painting everything (lines, turned blocks,
    // groups, a text not yet painted at this view, or a drawing event
    // assigned: a handler may draw anywhere, after what is selected too).
    bool PaintedArea(TDiagramControl* control, TRect& area);
    void BeginUpdate() {
        ++updateCount_;
        BeginMoveStep();
    }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // What moves inside one outermost bracket (an update bracket opens one
    // too) moves in the same step; MoveStep tells one step from the next,
    // and is 0 outside any.
    void BeginMoveStep() { changeStep_.BeginMove(); }
    void EndMoveStep() { changeStep_.EndMove(); }
    unsigned MoveStep() const { return changeStep_.MoveStep(); }
    // A group one of whose members followed its anchor inside a move step is
    // measured again once the outermost step is over: once, however many of
    // its members followed.
    void MeasureAfterMoveStep(TDiagramControl* group) { changeStep_.MeasureAfterMove(group); }
    // The change step every operation that changes many controls runs in.
    TChangeStep& ChangeStep() { return changeStep_; }
    void LockRedraw() { ++redrawLock_; }
    void UnlockRedraw();
    void BeginSelectionChange();
    void EndSelectionChange();
    void BeginStreaming() { ++streamingCount_; }
    void EndStreaming() { --streamingCount_; }
    int StreamingCount() const { return streamingCount_; }
    // Grows or shrinks the scrollable area to the content, moving it out of
    // negative coordinates. Inside an operation, once, as its change step
    // finishes.
    void UpdateScrollRange();
    void UpdateSelectionBlock();
    // The invisible group that carries a group selection; never in the lists.
    TSelectionBlock* SelectionBlock() const { return selectionBlock_.get(); }

    // --- coordinates
    TPoint CanvasToClientF(TPointX p) const;
    TPoint CanvasToClient(TPoint p) const override;
    TRect CanvasToClientRect(const TRect& r) const override;
    TPointArray CanvasToClientPoints(const TPointArray& points) const;
    TPoint ClientToCanvas(TPoint p) const;
    TRect ClientToCanvasRect(const TRect& r) const;
    TPoint GetCanvasOrigin() const override;
    TPoint GetRulerOffset() const override;
    // True on the ruler band at the top or left of the client area.
    bool RulerAt(TPoint clientPoint) const;
    TPaintTarget PaintTarget() const { return paintTarget_; }

    // --- hit tests (diagram coordinates)
    TDiagramControl* FindDControlAt(TPoint p, bool blocksOnly = false,
                                    TSelectionFilter filter = sfAll);
    TDiagramControl* FindBackmostDControlAt(TPoint p, bool blocksOnly = false,
                                            TSelectionFilter filter = sfAll);
    virtual bool AcceptLink(TCustomDiagramLine* link, TLinkPoint* anchor1, TLinkPoint* anchor2);
    // Handles within 5 units (5 pixels when scaled) and link points within
    // 5 units of p, on both axes.
    TStretchHandle* FindHandleAt(TPoint p, bool scaled);
    TLinkPoint* FindLinkPointAt(TPoint p, TDiagramControl* exclude, bool acceptingOnly,
                                bool collapsibleOnly, bool skipSelected);
    TLinkPoint* FindLinkPointAt(TPoint p) {
        return FindLinkPointAt(p, nullptr, false, true, false);
    }
    bool AcceptAnchor(TLinkPoint* linkPoint, TLinkPoint* anchor);
    virtual void ToggleLinkPointCollapsed(TLinkPoint* linkPoint);
    void EditTextCell(TTextCell* cell);
    void ShowEditor(TTextCell* cell);
    void CloseEditor(bool update);
    bool IsEditing() const;
    void PushUndoState(const std::string& caption);
    void ClearUndoStack();
    TDiagramUndoStack* UndoStack() const { return undoStack_.get(); }

    // --- hooks of the controls' drawing and events
    bool DoDrawBlock(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect);
    bool DoDrawShape(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect, double angle);
    virtual bool DoAfterDrawBlock(TCustomDiagramBlock* block, TCanvas* canvas, TRect rect);
    void DoGetSurroundPts(TCustomDiagramBlock* block, TPointArray& points);
    void DoDControlMouseDown(TDiagramControl* c, TMouseButton b, TShiftState s, int x, int y);
    void DoDControlMouseUp(TDiagramControl* c, TMouseButton b, TShiftState s, int x, int y);
    void DoDControlMouseMove(TDiagramControl* c, TShiftState s, int x, int y);
    void DoDControlClick(TDiagramControl* c);
    void DoDControlDblClick(TDiagramControl* c);
    // Blocks call these after their own enter and leave hooks.
    void DoBlockMouseEnter(TCustomDiagramBlock* block);
    void DoBlockMouseLeave(TCustomDiagramBlock* block);
    // True when the handler drew the link point itself; point in client pixels.
    bool DoDrawLinkPoint(TCanvas* canvas, TLinkPoint* linkPoint, TPoint point);
    // Confines drawing on canvas to region (client pixels) until reset.
    void SetClipRegion(TCanvas& canvas, const TRegion& region);
    void ResetClipRegion(TCanvas& canvas);
    void DoLinkAdded(TDiagramControl* c, TCustomDiagramLine* link, TLinkPoint* linkPoint);
    void DoLinkRemoved(TDiagramControl* c, TCustomDiagramLine* link, TLinkPoint* linkPoint);
    // Opens the in-place editor on the control's text.
    void EditDControlText(TDiagramControl* control);
    // The in-place editor; null until first used.
    TDiagramMemo* Editor() const { return editor_.get(); }
    bool CanEditTextCell(TTextCell* cell) const;
    bool GdiPlusAllowed() const { return gdiPlusAllowed_; }

    // The class of the holder of settings while pasting.
    virtual const TClass& TempDiagramClass() const;
    void Loaded() override;
    void Assign(const TPersistent* source) override;

    // --- documents: the text form on disk, the binary form in memory
    virtual void SaveToStream(TStream& stream, bool textForm);
    virtual void LoadFromStream(TStream& stream, bool textForm);
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    // Hands out the controls only while a document is written or at design time.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return Owner(); }

    // --- clipboard (DiagramClipboard.cpp); with the in-place editor open,
    // copy, cut and paste work on its text
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool CanCopy() const;
    bool CanPaste() const;

    // --- export (DiagramExport.cpp). Mode 1: the content with a right and
    // bottom margin equal to its left and top ones; 2: the content alone
    // with NettoExportOffset round it; any other: the scrollable page.
    std::unique_ptr<TBitmap> RenderBitmap(int mode);
    std::unique_ptr<TMetafile> RenderMetafile(int mode);
    void ExportAsBMP(const std::string& fileName, int mode);
    void ExportAsBMPStream(TStream& stream, int mode);
    void ExportAsWMF(const std::string& fileName, int mode);

    // --- editing by mouse and keyboard (DiagramMouse.cpp, DiagramKeys.cpp)
    // What the mouse editing keeps pointing at; each is cleared when its
    // control leaves the canvas.
    TDiagramEditState EditState() const;
    TDiagramControl* HoverBlock() const { return hoverBlock_; }
    TDiagramControl* ClickControl() const { return clickControl_; }
    // The gesture in progress, or null when idle.
    TDiagramGesture* Gesture() const { return gesture_.get(); }
    // The control waiting to be placed by the mouse, or null.
    TDiagramControl* InsertControl() const;
    // Arms the insertion of a control registered under id (a plain block
    // when none is) and returns the state entered.
    TDiagramEditState BeginInsert(const std::string& id, bool keepInserting = false);
    // Quantises a point or a delta to the grid when the grid is on; an axis
    // whose size is 0 or not finite is left as is.
    TPoint SnapToGrid(TPoint p) const;
    // A client point put on the grid (through diagram units).
    TPoint SnapClientPoint(TPoint p) const;
    // Cancels the gesture in progress as Escape does.
    void CancelGesture();
    void MoveSelection(int dx, int dy);
    void DeleteSelection();
    // Frees every selected control sharing no restriction with mask, then
    // records "delete".
    void DeleteSelected(TControlRestrictions mask);
    // The owner frees what it holds, this canvas and its controls among it:
    // each control goes without the others following it.
    void AwaitTeardown();
    // Whether control waits, among others, to be freed by DeleteSelected.
    bool AwaitsDeletion(const TDiagramControl* control) const {
        return changeStep_.AwaitsDeletion(control);
    }
    // Screen cursor taken at the last press, given back when a drag ends.
    TCursor SavedCursor() const { return savedCursor_; }
    // The front-most control under a client point as a press sees it.
    TDiagramControl* PressTarget(TPoint p);

    TDiagramBlockEvent OnInsertBlock;
    TDControlEvent OnInsertDControl, OnRemoveDControl, OnSelectDControl, OnUnselectDControl;
    TDiagramLinkEvent OnInsertLink;
    TNotifyEvent OnSelectionChanging, OnSelectionChanged, OnModified;
    TDrawBlockEvent OnDrawBlock, OnAfterDrawBlock;
    TDrawShapeEvent OnDrawShape;
    TGetSurroundPtsEvent OnGetSurroundPts;
    TDControlMouseEvent OnDControlMouseDown, OnDControlMouseUp;
    TDControlMouseMoveEvent OnDControlMouseMove;
    TDiagramBlockEvent OnBlockMouseEnter, OnBlockMouseLeave;
    TDControlEvent OnDControlClick, OnDControlDblClick;
    TDiagramLinkNotifyEvent OnLinkAdded, OnLinkRemoved;
    TAcceptAnchorEvent OnAcceptAnchor;
    TAcceptLinkEvent OnAcceptLink;
    TNotifyEvent OnBeforeMove, OnAfterMove;
    TDiagramMovingEvent OnMoving, OnDControlResizing;
    TNotifyEvent OnBeforeResize, OnAfterResize;
    TDiagramPaintEvent OnBeforePaint, OnAfterPaint;
    TDrawLinkPointEvent OnDrawLinkPoint;
    TCloseEditorEvent OnCloseEditor;

protected:
    void Paint() override;
    void EraseBackground(TCanvas&) override {}
    void Resize() override;
    void PaintWindow() override;
    void Rested() override;
    void Ctl3DChanged() override;
    // The frame round the window follows Ctl3D, BorderStyle and BorderColor.
    virtual void UpdateWindowFrame();
    void ScrollBarMessage(TScrollBarKind kind, TScrollCode code, int pos) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseLeave() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
    bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
    bool HintShow(TPoint pos, std::string& hint, TRect& cursorRect) override;
    void PaintDControl(TCanvas& canvas, TDiagramControl* control);
    void ResetDiagramState();
    bool Loading() const { return ComponentState().Contains(csLoading); }
    bool Destroying() const { return destroying_ || ComponentState().Contains(csDestroying); }
    TDiagramControl* findAt(TPoint p, bool blocksOnly, TSelectionFilter filter, bool frontFirst);
    void fitSelectionBlock();
    // Forgets a control that is leaving: every reference the editing state
    // keeps, and the gesture that involves it.
    void forgetDControl(TDiagramControl* control);
    void forgetInGestures(const TComponent* component);

    // Mouse editing state, driven by the editing code.
    TDiagramControl* hoverBlock_ = nullptr;
    TDiagramControl* clickControl_ = nullptr;
    TCursor savedCursor_ = crDefault;
    std::unique_ptr<TDiagramGesture> gesture_;
    // Gestures taken off the canvas while one of their steps may still be
    // running (an event handler replaced them, or they are ending); freed
    // once no step runs.
    std::vector<std::unique_ptr<TDiagramGesture>> retiredGestures_;
    int gestureRuns_ = 0;
    void setGesture(std::unique_ptr<TDiagramGesture> gesture);
    // The rulers take the canvas's zoom.
    void zoomRulers();
    // The rulers' grid colour and size, as painting them sets them.
    void layoutRulers();
    // Takes the gesture off the canvas, keeping it alive while it ends.
    TDiagramGesture* retireGesture();
    void freeRetiredGestures();
    void pressIdle(TMouseButton button, TShiftState shift, int x, int y);
    void hover(TShiftState shift, int x, int y, TCursor& cursor);
    void releaseEvents(TDiagramControl* c, TMouseButton button, TShiftState shift, int x, int y);
    std::unique_ptr<TSnapGrid> snapGrid_;
    std::unique_ptr<TDiagramBackground> background_;
    std::unique_ptr<TPageLines> pageLines_;
    std::unique_ptr<TDiagramRuler> topRuler_, leftRuler_;
    std::unique_ptr<TDiagramScrollBar> horzScrollBar_, vertScrollBar_;
    std::unique_ptr<TBitmap> moveSnapshot_;
    bool useSnapshot_ = false, hideSelectionFrame_ = false, scrollBarsUpdating_ = false;
    bool snapshotShared_ = false; // the snapshot holds the window's own pixels
    // A zoom changed and the window may still show pictures drawn for the
    // previous one (see SetZoom).
    bool zoomSettling_ = false;
    TPoint paintOffset_;
    TPaintTarget paintTarget_ = ptScreen;
    bool painting_ = false;
    uint64_t paintPass_ = 0, paintPasses_ = 0;
    gp::Graphics* paintGraphics_ = nullptr; // lent to the controls for one paint
    THopIndex* paintHopIndex_ = nullptr;    // likewise
    TPaintRound* paintRound_ = nullptr;     // likewise
    std::unique_ptr<TDiagramMemo> editor_;
    std::unique_ptr<TDiagramUndoStack> undoStack_;
    std::unique_ptr<TSelectionBlock> selectionBlock_;

private:
    // Runs change between the two: the selection's change is told as an
    // ordinary call, also when change threw, and the first exception goes on
    // to the caller.
    void changeSelection(const std::function<void()>& change);
    void paintPipeline(TCanvas& canvas);
    // Whether the control's client bounds (set) meet the area painted.
    bool meetsPaintArea(TCanvas& canvas, TDiagramControl* control, TRect& client);
    void decodePicturesAhead(TCanvas& canvas);
    // Moves the controls by (dx, dy) as one step, then lets anchored lines
    // follow.
    void shiftControls(const std::vector<TDiagramControl*>& controls, int dx, int dy);
    // After a shift of the page: every line end back on the point it hangs on.
    void endsBackOnAnchors();
    void setAndRedraw(bool& field, bool v);
    // A handler is assigned that draws on the window.
    bool drawingHooked() const;
    // Stops the drawing of control when a handler of the paint under way
    // took it off the canvas (TPaintAbandoned).
    void abandonIfGone(const TDiagramControl* control) const;
    TList<TCustomDiagramBlock> blocks_;
    TList<TCustomDiagramLine> links_;
    TList<TDiagramControl> controls_;
    TList<TDiagramControl> selection_;
    bool paintLinesFirst_ = false;
    int32_t nettoExportOffset_ = 3;
    bool automaticNodes_ = false, autoScroll_ = true, autoPage_ = false;
    bool showLinkPoints_ = true;
    double zoomFactor_ = 1.0;
    int32_t rulerZoom_ = 100;
    TColor borderColor_ = clGray;
    TMouseWheelMode mouseWheelMode_ = mwOff;
    int32_t activeLayers_ = 0;
    TCursor linkCursor_ = crHandPoint, panCursor_ = crHandPoint, zoomCursor_ = crDefault;
    bool ignoreScreenDPI_ = false, showCrossIndicators_ = false;
    TDiagramKeyActions keyActions_{kaEscape, kaMove, kaPage, kaResize, kaSelect};
    TDiagramHandlesStyle handlesStyle_ = hsClassic;
    TDgrSmoothMode smoothMode_ = smAntiAlias;
    TDgrTextRenderingMode textRenderingMode_ = tmAntiAlias;
    TDiagramSelectionMode selectionMode_ = slmMultiple;
    bool canMoveOutOfBounds_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    TBevelCut bevelInner_ = bvRaised, bevelOuter_ = bvLowered;
    int streamingCount_ = 0, updateCount_ = 0, selectionChangeCount_ = 0, redrawLock_ = 0;
    TChangeStep changeStep_{[this] { setScrollRange(); }, [this] { Modified(); }};
    bool tearingDown_ = false;
    // Frees the controls of doomed still on the canvas, each with the others
    // in the delete set; the first exception a handler throws is kept in
    // first, and the rest go all the same, also one whose leaving threw
    // (FreeDControl).
    void freeControls(const std::vector<TDiagramControl*>& doomed, std::exception_ptr& first);
    // Frees doomed in one change step and records the deletion, whatever a
    // handler throws; the first exception then reaches the caller.
    void deleteControls(const std::vector<TDiagramControl*>& doomed);
    void setScrollRange();
    // c moves with a group that is on this canvas.
    bool carriedByGroup(const TDiagramControl* c) const;
    bool gdiPlusAllowed_ = true;
    bool destroying_ = false;
    bool writeAllControls_ = false;
    // While a copy writes: only the controls marked with clipPrefix_.
    bool writeClipControls_ = false;
    // The copied controls, in the order written; names come back on return.
    std::vector<TDiagramControl*> copySelection();
    // Gathers into pasted the controls a paste created, attached and
    // renamed, as soon as they are built; none when the clipboard holds no
    // controls. Raises when they cannot all be placed within the range a
    // page stores.
    void readClipboard(std::vector<TDiagramControl*>& pasted);
    // Selects and places what a paste read, lets what hangs on it follow and
    // announces its arrival; announced gathers those whose arrival was said.
    void placePasted(const std::vector<TDiagramControl*>& pasted,
                     const std::shared_ptr<std::unordered_set<const TDiagramControl*>>& announced);
    // Frees the pasted controls still on the page, silently those whose
    // arrival was not announced.
    void takeBackPaste(const std::vector<TDiagramControl*>& pasted,
                       const std::unordered_set<const TDiagramControl*>& announced);
    TPoint exportSize(int mode, TPoint& offset) const;
    // The area an export paints, in target pixels; culling uses it.
    TRect exportArea_;
    // The window's own canvas during its paint, which lays every step out
    // for the whole window even when clipped to what was invalidated; the
    // clip it came with, which the controls' own clips stay inside.
    TCanvas* windowCanvas_ = nullptr;
    std::optional<TRegion> windowClip_;
    int pageMargins_[4] = {50, 50, 50, 50};
    std::string clipPrefix_ = "___clip___";
    // Pastes reading on this canvas: one a handler starts while another
    // reads marks its controls apart (readClipboard).
    int pastesReading_ = 0;
    TColor exportColor_ = 0xFFFFFF;
};

// Holds canvas settings while pasting: sized 0 x 0, paints nothing.
class TStreamDiagram : public TDiagram {
    PLATFORM_CLASS(TStreamDiagram)
    TStreamDiagram();

protected:
    void Paint() override {}
    void EraseBackground(TCanvas&) override {}
    void UpdateWindowFrame() override {}
};
