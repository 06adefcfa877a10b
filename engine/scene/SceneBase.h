// The base class of scene-graph objects. On Windows every scene-graph object is script-visible and
// derives from JDispatchClass; the host build of the portable scene library has no COM, so there
// the plain counted object stands in for it.
#pragma once

#ifdef _WIN32
#include "engine/core/JComClass_win.h"
namespace Tk3D {
using JSceneGraphBase = JDispatchClass;
}
#else
#include "engine/core/JClass.h"
namespace Tk3D {
using JSceneGraphBase = JClass;
}
#endif
