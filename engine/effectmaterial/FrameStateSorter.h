// The frame's engine-wide state sorter: model groups and effect materials file their states and
// batches with it while the scene renders; the viewport flushes it.
#pragma once

#include "engine/render/StateSorter.h"

namespace Tk3D {

CStateSorter& frameStateSorter();

} // namespace Tk3D
