/*
 * Renders one frame: the root, if set, is drawn first, and the frame number advances last, root or
 * not.
 */
#include "engine/frame/Frame.h"

#include "engine/device/Device.h"
#include "engine/frame/EngineFrame.h"
#include "engine/scene/Node.h"
#include "engine/sound/SoundSystem.h"

namespace Tk3D {

void engineRender()
{
    if (JPtr<JNode> root = getRootScene())
        root->render(getSoundDevice() != nullptr, nullptr);
    endScene();
    updateSounds();
    advanceRenderFrame();
}

} // namespace Tk3D
