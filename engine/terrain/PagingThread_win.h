// The paging worker on Windows: its thread (CreateThread, waited for and closed once), its page
// touching (VirtualLock and VirtualUnlock, failures ignored), and the terrain's debug lines through
// OutputDebugStringA.
#pragma once

#include "engine/terrain/PagingWorker.h"

namespace Tk3D::Terrain {

IPagingPlatform& windowsPagingPlatform();
// Sends the terrain's debug lines to the system's debug output.
void installWindowsDebugOutput();

} // namespace Tk3D::Terrain
