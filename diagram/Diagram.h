#pragma once
// The canvas unit: the canvas control, the element base and the element
// class registry.
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramRegistry.h"
