// The program's unattended run for automated checks, switched on by the environment variable
// POOL_SMOKE_DIR (a folder): the loading screen and one frame are saved there as "loading.bmp"
// and "frame.bmp", the window closes itself after POOL_SMOKE_FRAMES frames (default 30), and no
// message box waits for a user.
#pragma once

namespace Tk3D {

class CApplication;

bool isSmokeRun();
// Hooks the saving and the closing into the application frame.
void startSmokeRun(CApplication& app);

} // namespace Tk3D
