// The program's unattended run for automated checks, switched on by the environment variable
// POOL_SMOKE_DIR (a folder): the loading screen and one frame are saved there as "loading.bmp"
// and "frame.bmp", and no message box waits for a user. The frame is the one numbered
// POOL_SMOKE_FRAMES (default 30); with it "settings.txt" (the settings as the world, the action
// map and the frame hold them, in the settings file's form), "title.txt" (the window's title) and,
// last, "window.txt" are written: the client area's left, top, width and height on the screen. Then the window closes
// itself (without writing the settings file, which a close message from outside writes), or, when POOL_SMOKE_HOLD is set, once a file named "close" appears in the folder (so that a screenshot can be
// taken meanwhile).
#pragma once

namespace Tk3D {

class CApplication;

bool isSmokeRun();
// Hooks the saving and the closing into the application frame.
void startSmokeRun(CApplication& app);

} // namespace Tk3D
