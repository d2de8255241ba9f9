#pragma once
// Lines: the elements that connect other elements. A line's shape is given
// by its stretch handles, in diagram units; from them it computes its path,
// a list of float points, in a way that depends on its LineStyle. Its link
// point 0 is the source end and sits on the first handle, link point 1 the
// target end on the last handle; an end anchored to another element's link
// point follows that point whenever its element moves.
#include <cstdint>
#include <memory>
#include <vector>

#include "diagram/DiagramControl.h"

class TLineArrow;

enum TDiagramLineStyle : uint8_t { lsLine, lsSideLine, lsParabolicArc, lsCircularArc, lsBezier };
extern const TEnumInfo DiagramLineStyleInfo;

// Why a line's handles are rebuilt; curve styles use it to decide which
// inner handles keep their place.
enum TLineEndsMode : uint8_t { lmRebuild, lmInsert, lmMove, lmHandleDrag, lmFollow };

// What BuildHandles builds a handle collection from.
struct TLineEnds {
    TPoint SourcePoint{0, 0};
    TPoint TargetPoint{0, 0};
    // The link points of other elements the ends are (or are to be) anchored to.
    TLinkPoint* SourceAnchor = nullptr;
    TLinkPoint* TargetAnchor = nullptr;
    TStretchHandle* DragHandle = nullptr; // lmHandleDrag only
    TPoint Delta{0, 0};                   // lmMove and lmHandleDrag only
    TLineEndsMode Mode = lmRebuild;
};

// Points gathered along one segment, drawn in order of their distance from
// the segment's start: the hops over crossed lines.
class THelperLine {
public:
    void AddPoint(int x, int y) { Points.push_back(Point(x, y)); }
    // Stable: points at equal distance keep their order.
    void SortByDistance(TPointX p);
    TPointArray Points;
};

class TCustomDiagramLine : public TDiagramControl {
    PLATFORM_CLASS(TCustomDiagramLine)
    TCustomDiagramLine();
    // Leaves the canvas while still a line, so the lines anchored to its
    // ends are released and the canvas's line list is left too.
    ~TCustomDiagramLine() override;

    // --- path, recomputed from a handle collection before every use
    const TPointXArray& PathPoints() const { return pathPoints_; }
    void AddPathPoint(double x, double y);

    // --- appearance; the setters copy into the owned objects
    TPen* Pen() const { return pen_.get(); }
    void SetPen(const TPen* v) { pen_->Assign(v); }
    TPen* SelPen() const { return selPen_.get(); }
    void SetSelPen(const TPen* v) { selPen_->Assign(v); }
    TLineArrow* SourceArrow() const { return sourceArrow_.get(); }
    void SetSourceArrow(const TLineArrow* v);
    TLineArrow* TargetArrow() const { return targetArrow_.get(); }
    void SetTargetArrow(const TLineArrow* v);
    TPen* CurrentPen() const { return IsSelected() ? selPen_.get() : pen_.get(); }
    TDiagramLineStyle LineStyle() const { return lineStyle_; }
    void SetLineStyle(TDiagramLineStyle value);

    // --- layout settings
    // 0: one text cell per path segment; 1: one cell at the middle of the path.
    uint8_t CellLayout() const { return cellLayout_; }
    void SetCellLayout(uint8_t value) { cellLayout_ = value; }
    // Keeps the anchors after a move even where the anchored element stayed.
    bool StickyEnds() const { return stickyEnds_; }
    void SetStickyEnds(bool value) { stickyEnds_ = value; }
    // Leaving directions of the first and last segment, for routed lines.
    // Setting one re-routes the line (unless it is being read).
    TAnchorOrientation Orientation1() const { return orientation1_; }
    void SetOrientation1(TAnchorOrientation v);
    TAnchorOrientation Orientation2() const { return orientation2_; }
    void SetOrientation2(TAnchorOrientation v);
    // The in-progress copy of the handles while a drag is shown.
    TStretchHandles* PendingHandles() const { return pendingHandles_.get(); }

    // --- ends
    TLinkPoint* SourceLinkPoint() const;
    TLinkPoint* TargetLinkPoint() const;
    TStretchHandle* LinkPointHandle(TLinkPoint* linkPoint);
    // At least two link points (the ends) and two handles, always.
    void EnsureLinkPoints();
    void EnsureHandles();

    // --- drag feedback
    // The line through handles, inverted and dotted: drawn twice it is gone.
    void DrawDragOutline(TCanvas& canvas, TStretchHandles* handles);
    // Every handle's rounded position converted to the diagram's client pixels.
    static void MapHandlesToClient(TStretchHandles* handles, TDiagram* diagram);

    // --- operations lines add, in this order
    virtual void PenChanged() {}
    virtual void SelPenChanged() {}
    virtual void DrawLine(TCanvas& canvas, TStretchHandles* handles, bool drawArrows);
    virtual void ArrangeTextCells();
    virtual void BuildHandles(TStretchHandles* handles, TLineEnds ends);
    virtual void UpdatePoints(TStretchHandles* handles);
    virtual void UpdateAnchoredEnds();
    // Follows its anchors if an end stands off the point it hangs on, also
    // while the page is read; whether it did.
    bool EndsBackOnAnchors();
    virtual void LineStyleChanged();
    virtual const TClass& ArrowClass() const;

    // Whether the line hops over the lines of its kind painted before it
    // where the canvas shows crossing indicators (routed side lines do).
    virtual bool HopsOverCrossings() const { return false; }
    // Routed lines take the leaving directions of their ends from the
    // directions the last routing recorded on the end handles.
    virtual void TakeEndOrientations();

    // --- element overrides
    void DefineProperties(TFiler& filer) override;
    void Loaded() override;
    void TextCellDestroying(TTextCell*) override {}
    TLinkPoint* HandleLinkPoint(TStretchHandle* handle) override;
    void HandlesChanged() override;
    void AnchorChanged(TLinkPoint* linkPoint) override;
    void AnchorUpdated(TLinkPoint* linkPoint, int action) override;
    void DetachUnselectedAnchors() override;
    void Paint(TCanvas& canvas, const TRect& clientRect) override;
    // p in diagram units; 5 units of tolerance beside every segment.
    bool HitTest(TPoint p) override;
    void MoveBy(int dx, int dy) override;
    void GetBoundsRect(TRect& rect) override;
    void GetExtentRect(TRect& rect) override { GetBoundsRect(rect); }
    TRect GetPaintedRect(float onePixel) override;
    void StartMove() override;
    void UpdateMove(TControlMoveInfo& info) override;
    void UpdateInsert(TInsertInfo& info) override;
    void UpdatePointInsert(TPointInsertInfo&) override {}
    void StartHandleDrag() override;
    void UpdateHandleDrag(THandleDragInfo& info) override;
    void GetLinkPointPosition(TLinkPoint* linkPoint, TPoint& p) override;
    void DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) override;
    void SelectedChanged() override { Changed(); }

protected:
    TPointXArray pathPoints_;

private:
    void PenObjectChanged(TObject* sender);
    TLineEnds currentEnds(TLineEndsMode mode);
    void arrangeCells(TTextCells& cells);
    void placeCentreCell(TTextCell* cell);
    void drawArrowHeads(TCanvas& canvas);
    // Sets each head's tail and tip on the first and last segments of the
    // path that have a length; false for a head with none to sit on.
    void placeArrowHeads(bool& source, bool& target);
    // The line's own path, rounded, computed from its handles, and the box
    // around it, for the lines painted after it to hop over. Kept with what
    // it was computed from and computed again only when that changed: every
    // side line reads every earlier one on every paint.
    struct TCrossingPath {
        std::vector<double> from;
        TPointArray path;
        TRect box;
        // The paint in which it was last found current.
        uint64_t checkedIn = 0;
    };
    const TCrossingPath& crossingPath();
    bool crossingPathCurrent() const;
    friend class THopIndex;

    // The styles' own ways from ends to handles and from handles to a path
    // (SideLineRouting.cpp, CurvePaths.cpp).
    void buildSideLineHandles(TStretchHandles* handles, const TLineEnds& ends);
    // Puts the streamed directions back on end handles that record none.
    void recordStreamedOrientations();
    // Takes the directions the route between the line's ends, as they
    // stand, leaves them in, when that route, shaped after the line's own
    // handles or laid from its two ends alone, lays those handles.
    void takeRoutedOrientations();
    // The route between ends, its stubs shaped after the handles current.
    void routeSideLine(TStretchHandles* into, const TLineEnds& ends, TStretchHandles* current);
    void sideLinePath(TStretchHandles* handles);
    void buildArcHandles(TStretchHandles* handles, const TLineEnds& ends);
    void buildBezierHandles(TStretchHandles* handles, const TLineEnds& ends);
    void curvePath(TStretchHandles* handles);

    std::unique_ptr<TPen> pen_, selPen_;
    std::unique_ptr<TLineArrow> sourceArrow_, targetArrow_;
    std::unique_ptr<TStretchHandles> pendingHandles_;
    TCrossingPath crossing_;
    uint8_t cellLayout_ = 1;
    bool stickyEnds_ = false;
    bool endsBack_ = false;
    TAnchorOrientation orientation1_ = aoNone, orientation2_ = aoNone;
    TDiagramLineStyle lineStyle_ = lsLine;
};

// Publishes the line's properties.
class TBaseDiagramLine : public TCustomDiagramLine {
    PLATFORM_CLASS(TBaseDiagramLine)
    TBaseDiagramLine() = default;
};

// The straight line, from handle to handle.
class TDiagramLine : public TBaseDiagramLine {
    PLATFORM_CLASS(TDiagramLine)
    TDiagramLine() = default;
};
