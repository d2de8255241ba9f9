// The canvas's editing commands as actions a form puts on buttons and menus.
// Each action works on one canvas; without one it is disabled and does
// nothing.
#pragma once

#include "platform/Actions.h"

class TDiagram;

class TDiagramAction : public TAction {
public:
    PLATFORM_CLASS(TDiagramAction)
    TDiagramAction() = default;
    TDiagram* Diagram() const { return diagram_; }
    void SetDiagram(TDiagram* value);
    void Notification(TComponent* component, TOperation operation) override;

private:
    TDiagram* diagram_ = nullptr;
};

#define DIAGRAM_ACTION(Name)                                                                       \
    class Name : public TDiagramAction {                                                           \
    public:                                                                                        \
        PLATFORM_CLASS(Name)                                                                       \
        Name();                                                                                    \
        bool Execute() override;                                                                   \
        bool Update() override;                                                                    \
    };

DIAGRAM_ACTION(TDiagramDelete)

class TDiagramEditText : public TDiagramAction {
public:
    PLATFORM_CLASS(TDiagramEditText)
    TDiagramEditText();
    bool Execute() override;
    bool Update() override;

protected:
    // The enabling rule of the action on its canvas, for a descendant that
    // narrows it: its update computes the whole rule and sets Enabled once,
    // as a state set twice repaints the bound controls at every idle pass.
    bool CanEditText() const;
};

DIAGRAM_ACTION(TDiagramCut)
DIAGRAM_ACTION(TDiagramCopy)
DIAGRAM_ACTION(TDiagramPaste)

DIAGRAM_ACTION(TDiagramGrid)
DIAGRAM_ACTION(TDiagramShapeColor)
DIAGRAM_ACTION(TDiagramLineColor)
DIAGRAM_ACTION(TDiagramBringToFront)
DIAGRAM_ACTION(TDiagramSendToBack)
DIAGRAM_ACTION(TDiagramControlFont)
DIAGRAM_ACTION(TDiagramGradientSetting)
DIAGRAM_ACTION(TDiagramShadow)

#undef DIAGRAM_ACTION
