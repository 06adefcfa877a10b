// Room, table and sky loading: the room scene copied and dressed as its description asks (sky,
// sun, flare, particle systems, water), the table scene measured with its pockets, and the room
// lifted to the table.
#include <d3d9.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/animation/Alpha.h"
#include "engine/animation/Interpolator.h"
#include "engine/animation/MatrixValues.h"
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/light/Light_win.h"
#include "engine/particles/ParticleSystem2_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/viewport/FlareImage_win.h"
#include "game/world/MenuRules.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

constexpr float kDegrees = 0.0174533f;
constexpr float kHalfPi = 1.57079633f;
const char* const kModels = "Models";

// Takes a node out of its parent group (nothing for a node without one).
void removeFromParent(JNode& node)
{
    if (auto* parent = dynamic_cast<JGroup*>(node.getParent()))
        parent->removeChild(&node);
}

// Whether a node's name begins with "ps " (any case): a particle-system placeholder.
bool isParticlePlaceholder(const std::string& name)
{
    return name.size() > 3 && equalsIgnoringCase(name.substr(0, 3), "ps ");
}

// The room's description: "Sky" first, then optionally "SunAngle", then optionally "SkyAngleH".
// False when the sky is not shown (no description, "Sky" not first, a sky resource missing).
bool applySkyDescription(const std::string& text, CWorldDevice& device)
{
    if (text.empty())
        return false;
    CStructuredDataText in;
    in.open(text.data(), text.size());
    std::string preset;
    if (!in.readStringIf("Sky", preset))
        return false;
    for (const char* name : {"moon.tga", "zvezdy.dat", "weather.txt"})
        if (!resourceExists(name, "sky"))
            return false;

    JHorizon& horizon = *device.horizon;
    horizon.setVisible(true);
    horizon.setActive(true);
    horizon.setWeather(preset);
    if (preset.find("overcast") == std::string::npos) {
        JSunLight& sun = *device.sun;
        sun.invalidate();
        sun.clearFlareEntries();
        CFlareEntry flare;
        flare.texture = loadFlareImage("sunflare1.tga", "sky");
        flare.angularSize = 1.0471976f;
        flare.colour = makeJ<JValue<CVector3f>>(CVector3f(0.2f, 0.2f, 0.2f));
        sun.addFlareEntry(flare);
    }
    float degrees = 0;
    if (in.readFloatIf("SunAngle", degrees))
        horizon.setSunAngle(degrees * kDegrees);
    if (in.readFloatIf("SkyAngleH", degrees)) {
        JNode* holder = horizon.getParent();
        if (JNode* skyGroup = holder ? holder->getParent() : nullptr)
            skyGroup->setTransform(CMatrix::rotationY(degrees * kDegrees));
    }
    return true;
}

// Every "ps <file>" node of the room becomes a particle system read from <file> in "Particles",
// at the placeholder's place (sharing its transform) in the placeholder's parent.
void replaceParticlePlaceholders(JScene& room)
{
    std::vector<JPtr<JNode>> placeholders;
    for (const auto& [name, node] : room.namedNodes)
        if (node && isParticlePlaceholder(name))
            placeholders.push_back(node);
    for (const JPtr<JNode>& placeholder : placeholders) {
        JPtr<JParticleSystem2> particles = makeJ<JParticleSystem2>();
        CStructuredDataText description(openResource(placeholder->name().substr(3), "Particles"), true);
        particles->loadDescription(description, "Particles");
        particles->invalidate();
        if (placeholder->hasTransform())
            particles->setTransformValue(placeholder->getTransformValue());
        else
            particles->setTransform(placeholder->getTransform());
        if (auto* parent = dynamic_cast<JGroup*>(placeholder->getParent())) {
            parent->addChild(particles.get());
            parent->removeChild(placeholder.get());
        }
    }
}

// Whether the device filters volume textures linearly (the water's bump map needs it).
bool volumeFilteringIsLinear()
{
    const DWORD caps = getDeviceCaps().VolumeTextureFilterCaps;
    return (caps & D3DPTFILTERCAPS_MAGFLINEAR) && (caps & D3DPTFILTERCAPS_MINFLINEAR) &&
           (caps & (D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR));
}

// The water's scrolling normal map: "waterNMap.dds" moved along z by 16 over 512 seconds, turned a
// quarter about x and squeezed to the water's scale.
JPtr<JModelTextureMap> waterBumpMap()
{
    JPtr<JClass> image = loadTextureValue("waterNMap.dds", "Textures");
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>(dynamic_cast<JTextureValue*>(image.get()));
    map->setCoordSource(0x11020000);
    map->setCoordTransformFlags(3);
    JPtr<JPRSTransform> scroll = makeJ<JPRSTransform>();
    JPtr<JAlpha> alpha = makeJ<JAlpha>(-1, 512000, 0);
    scroll->setPositionValue(
        makeJ<JInterpolator<CVector3f>>(alpha.get(), CVector3f(0, 0, 0), CVector3f(0, 0, 16)).get());
    scroll->setRotation(CQuaternionf::rotationAxis(CVector3f(1, 0, 0), kHalfPi));
    scroll->setScale(CVector3f(0.015625f, 0, 0.00390625f));
    map->setCoordTransformValue(scroll.get());
    map->setFilters(3, 3, 1);
    map->validateIfChanged();
    return map;
}

// "WaterMtl" gets "water.fx", the bump map where the device can filter it, and the Fresnel
// reflection in place of the environment map; once only.
void dressWater(JScene& room, CWorldDevice& device)
{
    auto* water = room.getNamedMaterial<JMaterial2>("WaterMtl");
    if (!water)
        return;
    JPtr<JMappedShader> effect = loadEffectValue("water.fx", "shaders");
    if (water->getEffect() == effect.get())
        return;
    water->invalidate();
    water->setEffect(effect.get());
    if (volumeFilteringIsLinear())
        water->setTextureMap("bumpMap", waterBumpMap().get());
    water->setTextureMap("reflectionMap", nullptr);
    water->setTexture("reflectionTex2", device.fresnelTexture.get());
}

// The balls' map of the room lists the room, behind it the sky when the room shows it (the balls
// under the open sky mirror it), and is rendered again.
void showRoomToBalls(JScene& room, CWorldDevice& device, bool skyShown)
{
    JEnvMapGen* map = device.ballRoomMapGen.get();
    if (!map)
        return;
    while (size_t n = map->getNumChildren())
        map->removeChildAt(n - 1);
    if (skyShown && device.horizon)
        map->appendChild(JPtr<JNode>(device.horizon.get()));
    map->appendChild(JPtr<JNode>(&room));
    map->setRenderMode(JEnvMapGen::Once);
}

} // namespace

void JWorld::loadRoom()
{
    if (roomTypeGroup && roomTypeGroup->selected >= 0)
        loadSky(roomSceneName(roomTypeGroup->selected));
    if (tableTypeGroup && tableTypeGroup->selected >= 0) {
        const std::string name = tableSceneName(pendingGame.get(), tableTypeGroup->selected);
        if (!name.empty())
            loadTableModels(name);
    }
    if (waitNode)
        waitNode->setVisible(false);
    pendingRoomLoad = -1;
}

void JWorld::loadSky(const std::string& roomScene)
{
    CWorldDevice& dev = worldDevice(*this);
    // Opened first: a room that cannot be opened leaves the current one as it is.
    JPtr<JScene> source = openScene(roomScene, kModels);

    JModelGroup& scene = *dev.sceneGroup;
    const std::vector<JPtr<JNode>> sceneLights(scene.lights().begin(), scene.lights().end());
    for (const JPtr<JNode>& node : sceneLights)
        if (auto* light = dynamic_cast<JLight*>(node.get()))
            light->removeLitNode(&scene);
    if (room)
        removeFromParent(*room);
    room = dynamic_cast<JScene*>(source->clone().get());

    const bool skyShown = applySkyDescription(room->text, dev);
    if (!skyShown) {
        dev.horizon->setVisible(false);
        dev.horizon->setActive(false);
    } else {
        dev.envMapGen->setRenderMode(JEnvMapGen::Once);
    }
    replaceParticlePlaceholders(*room);
    dressWater(*room, dev);
    room->validateIfChanged();

    canopy = room->getNamedNode("naves");
    if (canopy) {
        CBoundingBoxf box;
        canopy->computeBounds(box);
        canopy->validateIfChanged();
        canopyBox = transformedBox(box, canopy->getWorldMatrix());
    }

    scene.addChild(room.get());
    showRoomToBalls(*room, dev, skyShown);
    const std::vector<JPtr<JNode>> roomLights(room->lights().begin(), room->lights().end());
    for (const JPtr<JNode>& node : roomLights)
        if (auto* light = dynamic_cast<JLight*>(node.get())) {
            light->removeLitNode(room.get());
            light->addLitNode(&scene);
        }
}

JPtr<JScene> openTableScene(const std::string& name)
{
    return openScene(name, kModels);
}

void JWorld::loadTableModels(const std::string& tableScene)
{
    // Opened first: a table that cannot be opened leaves the current one in place.
    JPtr<JScene> next = openTableScene(tableScene);
    if (table)
        removeFromParent(*table);
    setTableScene(next.get());

    if (room) {
        const float lift = tableBox.isNonEmpty() ? tableBox.min.y : 0.0f;
        room->setTransform(CMatrix::translation(0, lift, 0));
        canopyWorldBox = canopyBox;
        canopyWorldBox.min.y += lift;
        canopyWorldBox.max.y += lift;
    }
    table->validateIfChanged();
    if (aidsGroup)
        aidsGroup->addChild(table.get());
    if (CWorldDevice* dev = device.get(); dev && dev->ballRoomMapGen)
        dev->ballRoomMapGen->setRenderMode(JEnvMapGen::Once); // the room moved with the table
}

} // namespace Tk3D
