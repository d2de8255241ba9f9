#pragma once
// The gesture in progress on the canvas: a rubber band, a move of the
// selection, a handle drag, an insertion by rectangle or point by point, or
// a press on a collapsible link point. The canvas owns the one in progress
// (TDiagram::Gesture), makes it at the press and drops it whole at the
// release or at Escape. Each gesture holds its own drag state, draws its
// feedback on the window with an inverting pen (drawing it again erases it)
// and forgets a control that leaves the canvas while it runs.
//
// How a line class takes part (the canvas knows lines only through these):
// - its link points with CanLink set are its ends, index 0 the source and
//   1 the target; while the selection moves, such an end is pulled to an
//   acceptable link point of another control: UpdateMove then receives
//   MovingLink and AnchorLink, and the canvas anchors MovingLink to
//   AnchorLink's control when the move applies;
// - HandleLinkPoint names the link point a handle drives; a handle drag
//   hands the acceptable link point under the mouse in AnchorLink;
// - a rectangle insertion hands the link points under the press and under
//   the mouse in StartLink and EndLink;
// - InsertMode 1 makes the control insert point by point through
//   UpdatePointInsert (dmStartPoints, dmErase/dmDraw of the rubber segment,
//   dmAddPoint, dmFinishPoints).
#include <memory>
#include <vector>

#include "diagram/DiagramCanvas.h"
#include "diagram/DragInfo.h"

// The client point that stands for "no feedback drawn yet".
inline constexpr TPoint NoDragPoint{100000, 100000};

class TDiagramGesture {
public:
    explicit TDiagramGesture(TDiagram& diagram) : diagram_(diagram) {}
    virtual ~TDiagramGesture() = default;
    TDiagramGesture(const TDiagramGesture&) = delete;
    TDiagramGesture& operator=(const TDiagramGesture&) = delete;

    virtual TDiagramEditState State() const = 0;
    // Feedback may stand on the window, so nothing may scroll or move
    // under it; false for an insertion that waits for its press.
    virtual bool Live() const { return true; }
    // A component is going away: every reference to it is dropped. True
    // when the gesture cannot go on without it.
    virtual bool Forget(const TComponent* component) = 0;
    // A mouse move; cursor holds the hover candidate, which the gesture
    // may replace.
    virtual void Step(TShiftState, int, int, TCursor&) {}
    // Ends the gesture as Escape does; the canvas has already let go of it.
    virtual void Cancel() {}

    TPoint DragStart() const { return dragStart_; }
    TPoint LastDragPoint() const { return lastDragPoint_; }
    bool Drawn() const { return lastDragPoint_ != NoDragPoint; }

protected:
    TDiagram& diagram_;
    TPoint dragStart_{0, 0};
    TPoint lastDragPoint_ = NoDragPoint;
};

class TRubberBandGesture : public TDiagramGesture {
public:
    TRubberBandGesture(TDiagram& diagram, TPoint start);
    TDiagramEditState State() const override { return esRubberBand; }
    bool Forget(const TComponent*) override { return false; }
    void Step(TShiftState, int x, int y, TCursor&) override;
    // Selects what the band meets.
    void Finish();
    // Escape: everything is unselected.
    void Cancel() override;
    TRect RubberRect() const { return rubberRect_; }

private:
    void erase();
    TRect rubberRect_;
};

class TMoveGesture : public TDiagramGesture {
public:
    // Takes one record per selected control, the move snapshot, and starts
    // each control's move.
    TMoveGesture(TDiagram& diagram, TPoint start);
    void Begin();
    TDiagramEditState State() const override { return esMoving; }
    bool Forget(const TComponent* component) override;
    void Step(TShiftState, int x, int y, TCursor& cursor) override;
    void End(bool cancel);
    void Cancel() override { End(true); }
    // The controls the move acts on, fixed at the press.
    std::vector<TDiagramControl*> Controls() const;

private:
    struct Record {
        TDiagramControl* control;
        TControlMoveInfo info;
    };
    TPoint moveDelta(const TDiagramControl* control, int x, int y) const;
    void fill(TDragStep mode, int x, int y);
    void updateAll();
    std::vector<Record> records_;
    bool anchored_ = false;
};

class THandleDragGesture : public TDiagramGesture {
public:
    THandleDragGesture(TDiagram& diagram, TStretchHandle* handle);
    void Begin();
    TDiagramEditState State() const override { return esHandleDrag; }
    bool Forget(const TComponent* component) override;
    void Step(TShiftState, int x, int y, TCursor& cursor) override;
    void End(bool cancel);
    void Cancel() override { End(true); }
    TStretchHandle* Handle() const { return handle_; }
    TDiagramControl* Control() const { return control_; }

private:
    void fill(TDragStep mode, int x, int y);
    TStretchHandle* handle_;
    TDiagramControl* control_;
    THandleDragInfo info_;
};

// What both insertions share: the control waiting to be placed. It is a
// component of the canvas's owner, named, not yet on the canvas; the
// gesture frees it unless it was placed.
class TInsertionGesture : public TDiagramGesture {
public:
    TInsertionGesture(TDiagram& diagram, TDiagramControl* control, bool keepInserting);
    ~TInsertionGesture() override;
    bool Live() const override { return started_; }
    bool Forget(const TComponent* component) override;
    TDiagramControl* Control() const { return control_; }

protected:
    bool isLine() const;
    // The first link point of the waiting line, or null.
    TLinkPoint* lineEnd(int index) const;
    // The acceptable link point under a diagram point for the line's start.
    TLinkPoint* startLinkAt(TPoint p);
    void takeStartLink(int x, int y);
    // Puts the control on the canvas, selects it and records "insert".
    void place();
    void freeControl();
    TDiagramControl* control_;
    TLinkPoint* startLink_ = nullptr;
    bool keepInserting_;
    bool started_ = false;
};

class TInsertGesture : public TInsertionGesture {
public:
    using TInsertionGesture::TInsertionGesture;
    TDiagramEditState State() const override { return started_ ? esInserting : esInsertPending; }
    bool Forget(const TComponent* component) override;
    void Press(int x, int y);
    void Step(TShiftState, int x, int y, TCursor& cursor) override;
    // Places the control for a release at (x, y), or frees it.
    void Finish(bool cancel, int x, int y);
    void Cancel() override { Finish(true, 0, 0); }
    // The acceptable end link point under a client point, for the cursor.
    TLinkPoint* EndLinkAt(int x, int y);

private:
    void fill(TDragStep mode, int x, int y);
    TInsertInfo info_;
};

class TPointInsertGesture : public TInsertionGesture {
public:
    using TInsertionGesture::TInsertionGesture;
    TDiagramEditState State() const override {
        return started_ ? esPointInserting : esPointInsertPending;
    }
    bool Forget(const TComponent* component) override;
    void Press(int x, int y);
    void Step(TShiftState, int x, int y, TCursor& cursor) override;
    // Release: adds the point under the mouse. True when the insertion is
    // to finish now: a line landed on a link point that accepts it.
    bool Release(int x, int y);
    void Finish(bool cancel, int x, int y);
    void Cancel() override { Finish(true, lastDragPoint_.X, lastDragPoint_.Y); }
    TLinkPoint* EndLinkAt(int x, int y);
    const std::vector<TPoint>& Points() const { return points_; }

private:
    void fill(TDragStep mode, int x, int y);
    TPointInsertInfo info_;
    std::vector<TPoint> points_;
};

class TLinkPointToggleGesture : public TDiagramGesture {
public:
    using TDiagramGesture::TDiagramGesture;
    TDiagramEditState State() const override { return esLinkPointToggle; }
    bool Live() const override { return false; }
    bool Forget(const TComponent*) override { return false; }
};
