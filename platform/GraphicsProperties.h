#pragma once
// Names of the values of the pen, brush and font types, as documents write
// them. The published properties of TPen, TBrush and TFont are declared with
// their classes' descriptions (GraphicsProperties.cpp).
#include "platform/GdiObjects.h"
#include "platform/Properties.h"

const TEnumInfo& PenStyleInfo();
const TEnumInfo& PenModeInfo();
const TEnumInfo& BrushStyleInfo();
const TEnumInfo& FontStyleInfo();
const TEnumInfo& FontPitchInfo();
