// The device half of the markers and the special-action line: the markers' colours in their
// "Mtl" materials, and the line's panel, text and previous/next arrows.
#include "engine/effectmaterial/Material2_win.h"
#include "engine/scene/Scene.h"
#include "game/input/ActionMap_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

namespace Tk3D {

// A marker that is no scene, or has no "Mtl" material, is left as it is. The two goal arrows can
// hold different colours because initialise marks their "Mtl" for duplication before cloning the
// arrow.
void CDeviceWorldEffects::setMarkerColour(JNode& marker, const CVector4f& colour)
{
    auto* scene = dynamic_cast<JScene*>(&marker);
    auto* material = scene ? scene->getNamedMaterial<JMaterial2>("Mtl") : nullptr;
    if (!material)
        return;
    // Starts from the material's present values, so Specular and Power are kept and only the three
    // colours below are replaced.
    D3DMATERIAL9 m = material->materialProperty().get();
    const D3DCOLORVALUE c{colour.x, colour.y, colour.z, colour.w};
    m.Diffuse = c;
    m.Ambient = c;
    m.Emissive = c;
    material->setMaterial(m);
}

void CDeviceWorldEffects::hideTargetActions()
{
    JWorld& world = JWorld::instance();
    if (world.targetActions)
        world.targetActions->setVisible(false);
}

void CDeviceWorldEffects::showTargetActions(const std::string& text, bool withPrevNext)
{
    JWorld& world = JWorld::instance();
    if (!world.device)
        return;
    CWorldDevice& d = *world.device;
    if (world.targetActions)
        world.targetActions->setVisible(true);
    // Set on every call, since hideTargetActions hides only the panel and leaves the arrows as the
    // last call had them.
    if (world.targetActionPrevNext)
        world.targetActionPrevNext->setVisible(withPrevNext);
    JTextSheet::setText(d.targetActionText.get(), text, true);
}

std::string CDeviceWorldEffects::actionKeyName(uint32_t code)
{
    return getActionKeyNameOfCode(code);
}

} // namespace Tk3D
