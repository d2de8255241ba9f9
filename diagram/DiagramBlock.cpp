#include "diagram/DiagramBlock.h"

#include "diagram/DiagramCanvas.h"
#include "platform/Properties.h"

const TClass& TCustomDiagramBlock::StaticClass() {
    using T = TCustomDiagramBlock;
    static const TClass c =
        DescribeClass<T>("TCustomDiagramBlock", &TDiagramControl::StaticClass(), [](auto& p) {
            p.Integer("Left", &T::Left, &T::SetLeft);
            p.Integer("Top", &T::Top, &T::SetTop);
            p.Integer("Width", &T::Width, &T::SetWidth);
            p.Integer("Height", &T::Height, &T::SetHeight);
        });
    return c;
}

TCustomDiagramBlock::~TCustomDiagramBlock() {
    // Leave while still a block, so the block list is left too; a handler's
    // exception cannot leave a destructor.
    try {
        SetDiagram(nullptr);
    } catch (...) {
    }
}

void TCustomDiagramBlock::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed();
}

void TCustomDiagramBlock::DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) {
    if (oldDiagram) oldDiagram->RemoveBlock(this);
    if (newDiagram) newDiagram->AddBlock(this);
    TDiagramControl::DiagramChanged(oldDiagram, newDiagram);
}

const TClass& TCustomDiagramLine::StaticClass() {
    static const TClass c = DescribeClass<TCustomDiagramLine>(
        "TCustomDiagramLine", &TDiagramControl::StaticClass(), [](auto&) {});
    return c;
}

TCustomDiagramLine::~TCustomDiagramLine() {
    try {
        SetDiagram(nullptr);
    } catch (...) {
    }
}

void TCustomDiagramLine::DiagramChanged(TDiagram* oldDiagram, TDiagram* newDiagram) {
    if (oldDiagram) oldDiagram->RemoveLink(this);
    if (newDiagram) newDiagram->AddLink(this);
    TDiagramControl::DiagramChanged(oldDiagram, newDiagram);
}
