#pragma once
// The canvas unit: the canvas control, the element base and the element
// class registry.
#include "diagram/DiagramBlock.h"
#include "diagram/DiagramCanvas.h"
#include "diagram/DiagramControl.h"
#include "diagram/DiagramFurniture.h"
#include "diagram/DiagramGradient.h"
#include "diagram/DiagramLine.h"
#include "diagram/DiagramRulers.h"
#include "diagram/DiagramMemo.h"
#include "diagram/DiagramRegistry.h"
#include "diagram/DiagramUndo.h"
#include "diagram/ElementDrawing.h"
#include "diagram/GroupBlock.h"
#include "diagram/LineArrow.h"
#include "diagram/LinkPoints.h"
#include "diagram/StretchHandles.h"
#include "diagram/TextCells.h"
