/*
 * Renders one frame with Direct3D; the queued environment maps come first so that the root can
 * draw with maps made this frame.
 */
#include "engine/frame/Frame_win.h"

#include "engine/device/Device_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/scene/Node.h"
#include "engine/sound/SoundSystem_win.h"

namespace Tk3D {

void engineRender()
{
    JEnvMapGen::renderQueued();
    if (JPtr<JNode> root = getRootScene())
        root->render(getSoundDevice() != nullptr, nullptr);
    endScene();
    updateSounds();
    advanceRenderFrame();
}

} // namespace Tk3D
