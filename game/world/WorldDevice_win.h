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
#include "engine/scene/Value.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/sky/Horizon_win.h"
#include "engine/sky/SunLight_win.h"
#include "engine/sound/MappedSoundData_win.h"
#include "engine/texture/FontValue_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIObject.h"
#include "engine/viewport/Viewport_win.h"
#include "game/pool/World.h"
#include "game/world/Commentary.h"

namespace Tk3D {

// One commentary line: its time once it is the oldest, its node (a copy of the template scene) and
// its own material, whose "color" fades it.
struct CMessageLine {
    int32_t duration = 0;
    JPtr<JNode> line;
    JPtr<JMaterial2> material;
};

// The sound lists of the events, by name (case-insensitive).
using CNamedSounds = std::map<std::string, std::vector<JPtr<JMappedSoundData>>, CNameLess>;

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
    // ---- Balls reflecting the room: a paraboloid map of the room seen from above the table's
    // centre, +y up (the world's child after envMapGen). It lists the current room only and is
    // rendered once after every room or table load; every ball material reads it (ball.fx,
    // setBallRoomReflection of game/pool/GameResources_win.h).
    JPtr<JEnvMapGen> ballRoomMapGen;
    // The cue tip's aim spot, bound as "cueTipMap" on the cue ball; its texture matrix is the
    // world's cueTipAimMatrix.
    JPtr<JModelTextureMap> cueTipAimMap;
    // Ball shadows and aim traces.
    JPtr<JMaterial2> ballShadowMaterial;
    JPtr<JMaterial2> tracesMaterial;
    // The group of the one-shot sounds (handed to the sound module), held by sceneGroup.
    JPtr<JGroup> oneShotSounds;
    // The options page's selectors in the page's order, its "apply", and the key page's table.
    JPtr<UI::JPrevNextLine> modeSelector, antialiasSelector, detailSelector, vsyncSelector, postSelector,
        invertSelector, sensitivitySelector, hwSoundSelector, soundQualitySelector, volumeSelector, musicVolumeSelector;
    JPtr<UI::JButton> applyButton;
    JPtr<UI::JScrollTable> keyTable;

    // ---- Targets and markers: the special-action line's text, found by the menus' set-up (may be
    // null); the world's portable half reaches it through IWorldEffects::showTargetActions.
    JPtr<JTextSheet> targetActionText;
    // ---- Commentary lines and sound events ----
    // The text layer of the commentary's template (JWorld::subtitleScene's "Layers\\subtitlelinetext"),
    // set by the menu set-up, how wide a line may be in that text's pixels from its start (0: no
    // limit), and the lines on screen.
    JPtr<JTextSheet> subtitleText;
    int32_t subtitleWidth = 0;
    CMessageQueue<CMessageLine> messages;
    // The sound events of "Events.txt", and the lists of the events the game plays by name.
    CNamedSounds namedSounds;
    std::vector<JPtr<JMappedSoundData>>* ballPitSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* ballOutSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* cueBallSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* miscueSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* ballSlateSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* foulSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* rackingSounds = nullptr;
    std::vector<JPtr<JMappedSoundData>>* turnStartSounds = nullptr;
    // The current statistics page's table (the statistics page keeps it).
    JPtr<UI::JScrollTable> statsTable;
};

// The world's device members; std::logic_error before JWorld::initialise made them.
CWorldDevice& worldDevice(JWorld& world);

// A table scene of the folder "Models" as JWorld::loadTableModels takes it (the scene cache's);
// std::runtime_error when it cannot be opened.
JPtr<JScene> openTableScene(const std::string& name);

// Start-up after the device exists: JWorld::initialise on the one world, which then becomes the
// engine's root scene.
void startWorld();
// Shutdown after the main loop: JWorld::release on the one world.
void shutdownWorld();

} // namespace Tk3D
