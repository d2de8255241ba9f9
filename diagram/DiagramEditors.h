// The gradient and shadow editor dialogs are widgets, so the engine only
// declares how to reach them; the widget library installs them. Without an
// editor installed (a tool or a test without widgets) editing answers as
// Cancel: nothing changes.
#pragma once

#include <functional>

class TDiagramGradient;
class TBlockShadow;

// Each returns true when the user confirmed; only then was the argument
// changed.
using TGradientEditHook = std::function<bool(TDiagramGradient& gradient)>;
using TShadowEditHook = std::function<bool(TBlockShadow& shadow)>;

void SetGradientEditHook(TGradientEditHook hook);
void SetShadowEditHook(TShadowEditHook hook);
bool RunGradientEditor(TDiagramGradient& gradient);
bool RunShadowEditor(TBlockShadow& shadow);
