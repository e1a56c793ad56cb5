// The whole dx library in one include: every public header of its modules.
#pragma once

#include "dx/core/clock.h"
#include "dx/core/state.h"
#include "dx/data/data.h"
#include "dx/data/resources.h"
#include "dx/effects/effects.h"
#include "dx/effects/fill.h"
#include "dx/gfx/surface.h"
#include "dx/midi/midi.h"
#include "dx/shell/cursor.h"
#include "dx/shell/display.h"
#include "dx/shell/error.h"
#include "dx/shell/icon.h"
#include "dx/shell/input.h"
#include "dx/shell/shell.h"
#include "dx/shell/testmode.h"
#include "dx/text/text.h"
