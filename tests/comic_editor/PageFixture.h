#pragma once
// A page as the editor holds it: a form owning the canvas, with the panel
// class known to the streaming.
#include <string>

#include "diagram/Diagram.h"
#include "platform/Properties.h"

inline void RegisterPanelClass() {
    if (!GetClass("TDiagramBlock")) RegisterClass(TDiagramBlock::StaticClass());
}

struct TPageForm : TComponent {
    TDiagram* diagram;
    TPageForm() {
        RegisterPanelClass();
        diagram = CreateComponent<TDiagram>();
        diagram->SetName("Diagram1");
    }
    ~TPageForm() override { DestroyComponents(); }

    TDiagramBlock* panel(int left, int top, int width, int height) {
        auto* b =
            static_cast<TDiagramBlock*>(diagram->CreateDControl(TDiagramBlock::StaticClass(), ""));
        b->SetBounds(left, top, width, height);
        b->SetDiagram(diagram);
        b->SetTag(1);
        return b;
    }
};

inline std::string ResourcesFolder() {
    return std::string(GRIMASKA_SOURCE_DIR) + "/resources/";
}
