#pragma once
// The canvas unit: the canvas control, the element base and the element
// class registry.
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGradient.h"
#include "diagram/DiagramRulers.h"
#include "diagram/DiagramRegistry.h"
