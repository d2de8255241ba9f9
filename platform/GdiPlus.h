#pragma once
// The GDI+-like drawing layer: anti-aliased paths, gradients, hatches,
// textures, translucent images and text over the same devices as the
// GDI-like canvas.
#include "platform/GpGraphics.h"
#include "platform/GpPaint.h"
#include "platform/GpPath.h"
#include "platform/GpTypes.h"
