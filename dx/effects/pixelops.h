// The pixel loops behind the translucent fills and the picture effects live beside their SIMD
// forms, which are built on the same layout: dx/simd/pixelops.h.
#pragma once

#include "dx/simd/pixelops.h"
