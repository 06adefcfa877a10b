// Stand-in for the smoke groups, which the surface loader brings: this terrain knows none yet.
#include "engine/terrain/Terra_win.h"

namespace Tk3D {

bool JTerra::hasSmokeGroup(const std::string&) const
{
    return false;
}

void JTerra::attachSmoke(const std::string&, JGroup*, JGroup*, const CMatrix&) {}

} // namespace Tk3D
