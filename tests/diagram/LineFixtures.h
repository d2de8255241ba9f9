#pragma once
// Lines and linkable blocks for the line tests.
#include "DiagramFixtures.h"

// A line of kind T from a to b, a component of the form, put on its canvas
// unless attach is false.
template <class T = TDiagramLine>
T* AddLine(TTestForm& form, TPoint a, TPoint b, bool attach = true) {
    T* l = form.CreateComponent<T>();
    l->SetName(form.diagram->UniqueDControlName(l));
    TLineEnds ends;
    ends.SourcePoint = a;
    ends.TargetPoint = b;
    l->BuildHandles(l->Handles(), ends);
    if (attach) l->SetDiagram(form.diagram);
    return l;
}

// A block on the form's canvas with link points at the middle of its left
// (0) and right (1) sides.
inline TDiagramBlock* AddLinkedBlock(TTestForm& form, TRect r) {
    TDiagram& d = *form.diagram;
    auto* b = static_cast<TDiagramBlock*>(d.CreateDControl(TDiagramBlock::StaticClass(), ""));
    b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    b->LinkPoints()->AddLinkPoint(0, 50);
    b->LinkPoints()->AddLinkPoint(100, 50);
    b->SetDiagram(&d);
    return b;
}

// Where a control's handles stand, in their order.
inline std::vector<TPoint> handlePoints(TStretchHandles* h) {
    std::vector<TPoint> out;
    for (int i = 0; i < h->Count(); ++i) {
        TPoint p;
        h->Items(i)->GetPosition(p);
        out.push_back(p);
    }
    return out;
}

// The path a line draws, rounded to whole units.
inline std::vector<TPoint> LinePath(TCustomDiagramLine* l) {
    l->UpdatePoints(l->Handles());
    std::vector<TPoint> out;
    for (TPointX p : l->PathPoints())
        out.push_back(RoundFloatPoint(p));
    return out;
}
