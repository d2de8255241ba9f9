#include "diagram/DiagramCanvas.h"

// FIXME: takes an undo snapshot under the caption once the undo stack exists;
// delete this file then.
void TDiagram::PushUndoState(const std::string&) {}
