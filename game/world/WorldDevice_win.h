// The world's members of device types. JWorld (game/pool/World.h) stays portable and holds them
// through JWorld::device, which JWorld::initialise fills and the world's destruction releases
// (members in reverse order of declaration, after the world's own).
//
//   CWorldDevice& d = worldDevice(JWorld::instance());   // throws before initialise
//   d.viewport->setBloomRequested(true);
#pragma once

#include "engine/core/ComPtr.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/envmap/EnvMapGen_win.h"
#include "engine/envmap/FresnelReflectionTex_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/scene/Value.h"
#include "engine/sky/Horizon_win.h"
#include "engine/sky/SunLight_win.h"
#include "engine/texture/FontValue_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIObject.h"
#include "engine/viewport/Viewport_win.h"
#include "game/pool/World.h"

namespace Tk3D {

struct CWorldDevice {
    // Font of the world's on-screen texts.
    JPtr<JAbstractValue<ID3DXFont>> font;
    // Main viewport (the world's second child): the sky viewport, then the scene viewport.
    JPtr<JViewport> viewport;
    // The 3D scene: aiming aids, table overlays, the one-shot sounds and the room.
    JPtr<JModelGroup> sceneGroup;
    // Sky node and its sun.
    JPtr<JHorizon> horizon;
    JPtr<JSunLight> sun;
    // Cube environment map of sky and scene (the world's first child), and the Fresnel lookup over it.
    JPtr<JEnvMapGen> envMapGen;
    JPtr<JFresnelReflectionTex> fresnelTexture;
    // The cue tip's aim spot, bound as "cueTipMap" on the cue ball; its texture matrix is the
    // world's cueTipAimMatrix.
    JPtr<JModelTextureMap> cueTipAimMap;
    // Ball shadows and aim traces.
    JPtr<JMaterial2> ballShadowMaterial;
    JPtr<JMaterial2> tracesMaterial;
    // The group of the one-shot sounds (handed to the sound module), held by sceneGroup.
    JPtr<JGroup> oneShotSounds;
    // The game settings page's selections and the start menu's wait indicator (any may be null),
    // read by the room load.
    JPtr<UI::JRadioGroup> roomTypeGroup;
    JPtr<UI::JRadioGroup> tableTypeGroup;
    JPtr<JNode> waitNode;
    // The options page's selectors in the page's order, its "apply", and the key page's table.
    JPtr<UI::JPrevNextLine> modeSelector, antialiasSelector, detailSelector, vsyncSelector, postSelector,
        invertSelector, sensitivitySelector, hwSoundSelector, soundQualitySelector, volumeSelector, musicVolumeSelector;
    JPtr<UI::JButton> applyButton;
    JPtr<UI::JScrollTable> keyTable;

    // ---- Targets and markers: the special-action line's controls, found by the menus' set-up ----
    // (any may be null). Device types: the world's portable half reaches them through
    // IWorldEffects::showTargetActions and hideTargetActions.
    JPtr<UI::JUIObject> targetActions;
    JPtr<JTextSheet> targetActionText;
    JPtr<JNode> targetActionPrevNext;
};

// The world's device members; std::logic_error before JWorld::initialise made them.
CWorldDevice& worldDevice(JWorld& world);

// Start-up after the device exists: JWorld::initialise on the one world, which then becomes the
// engine's root scene.
void startWorld();
// Shutdown after the main loop: JWorld::release on the one world.
void shutdownWorld();

} // namespace Tk3D
