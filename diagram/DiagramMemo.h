#pragma once
// The in-place text editor a canvas opens over a text cell.
#include "diagram/ElementDrawing.h"
#include "diagram/TextCells.h"
#include "platform/MemoControl.h"

class TDiagram;
class TDiagramControl;

class TDiagramMemo : public TMemoControl {
public:
    const char* ClassName() const override { return "TDiagramMemo"; }
    explicit TDiagramMemo(TDiagram& diagram);

    TDiagram* Diagram() const { return diagram_; }
    TTextCell* Cell() const { return cell_; }
    TDiagramControl* Element() const { return element_; }
    bool Updating() const { return updating_; }
    // Called by the canvas as it loads a cell into the editor and as it
    // closes it; a closed editor refers to no cell.
    void Attach(TTextCell* cell, TDiagramControl* element);
    void Detach();
    void SetUpdating(bool v) { updating_ = v; }
    // The cell's font at the canvas's zoom.
    void TakeCellFont();

    int TextHeight() const;
    void UpdateBounds();

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Change() override;
    void CaretChanged() override;

private:
    TDiagram* diagram_;
    TTextCell* cell_ = nullptr;
    TDiagramControl* element_ = nullptr;
    bool updating_ = false;
};
