// Animated values: keyed paths and their interpolators, alpha timers on the engine clock, and the
// matrix values composed from position, rotation, scale and shear, products and 2D conversion.
#pragma once

#include "engine/animation/Alpha.h"
#include "engine/animation/Interpolator.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/Path.h"
#include "engine/animation/PathInterpolator.h"
