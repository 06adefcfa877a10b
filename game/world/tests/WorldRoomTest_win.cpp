// Room, table and sky loading on a real device with the game's fixture data (the generator's
// scenes, the sky, effects and particle descriptions of the Media folders), and variants of its
// room and table saved by each case: the room and table chosen by the menu selections, the room's
// description steering the sky, particle placeholders, water, canopy, the table's cloth and
// pockets, the room lifted to the table, and missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/generator/HallLayout.h"
#include "data/generator/MediaScenes_win.h"
#include "data/generator/RoomHall.h"
#include "data/generator/TableModel.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/light/LightScopes.h"
#include "engine/light/Light_win.h"
#include "engine/particles/ParticleSystem2_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/viewport/Viewport_win.h"
#include "game/pool/Game.h"
#include "game/pool/GameResources_win.h"
#include "game/pool/NineBall.h"
#include "game/pool/Pocket.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

constexpr float kDegree = 0.0174533f;
constexpr float kBallRadius = 0.028575f;
// The lights of a generated room: one from above and one per lamp.
constexpr size_t kRoomLights = 1 + HallLayout::kLampCount;

class WorldRoom : public Testing::DeviceTest {
protected:
    explicit WorldRoom(UINT width = 64, UINT height = 64) : DeviceTest(width, height) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installTextureGenerators();
        installTextureSceneKinds();
        installRenderSceneKinds();
        installEngineGameResources();
        resetResourceSearch();
        // The case's variants first, then the game's data and what the build generated.
        ASSERT_EQ(mountResources(m_tree.path().c_str()), 1);
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
        makeWorld();
    }
    void TearDown() override
    {
        world = nullptr;
        JWorld::releaseInstance();
        JIDClass<JPocket>::registry().clear();
        clearResourceCaches();
        clearEffectCache();
        resetResourceSearch();
        DeviceTest::TearDown();
    }

    // The parts of the world the loads use, put together as the world's initialisation does.
    void makeWorld()
    {
        JWorld::releaseInstance();
        world = &JWorld::instance();
        world->device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        CWorldDevice& dev = *world->device;
        dev.sceneGroup = makeJ<JModelGroup>();
        JPtr<JClass> moon = loadTextureValue("moon.tga", "Sky");
        CStructuredDataText stars(openResource("Zvezdy.dat", "Sky"), true);
        dev.horizon = makeJ<JHorizon>(dynamic_cast<JTextureValue*>(moon.get()), stars);
        skyGroup = makeJ<JGroup>();
        skyGroup->appendChild(JPtr<JNode>(dev.horizon.get()));
        JPtr<JModelGroup> skyModels = makeJ<JModelGroup>();
        skyModels->addChild(dev.horizon.get());
        dev.sun = makeJ<JSunLight>(*dev.horizon);
        skyModels->addChild(dev.sun.get());
        dev.sun->addLitNode(dev.horizon.get());
        skyGroup->addChild(skyModels.get());
        dev.envMapGen = makeJ<JEnvMapGen>(16, JEnvMapGen::Cube);
        dev.envMapGen->setRenderMode(JEnvMapGen::Idle);
        dev.fresnelTexture = makeJ<JFresnelReflectionTex>(3, 32, dev.envMapGen->getEnvMap().get());
        world->aidsGroup = makeJ<JGroup>();
        dev.sceneGroup->addChild(world->aidsGroup.get());
        world->roomTypeGroup = makeJ<UI::JRadioGroup>();
        world->tableTypeGroup = makeJ<UI::JRadioGroup>();
        world->waitNode = makeJ<JNode>();
    }

    CWorldDevice& parts() { return *world->device; }

    // Saves a scene among the case's variants, in "Models".
    void save(const std::string& name, const CBuiltScene& built)
    {
        saveScene(std::filesystem::path(m_tree.path()) / "Models" / name, built);
    }
    // A room variant with this description.
    void saveRoom(const std::string& name, const std::string& description)
    {
        CRoomOptions options;
        options.description = description;
        save(name, roomScene(options));
    }

    JMaterial2* water() const { return world->room->getNamedMaterial<JMaterial2>("WaterMtl"); }

    Testing::TempTree m_tree;
    JWorld* world = nullptr;
    JPtr<JGroup> skyGroup;
};

std::vector<int32_t> pocketIds()
{
    std::vector<int32_t> ids;
    for (const auto& [id, pocket] : JIDClass<JPocket>::registry())
        ids.push_back(id);
    return ids;
}

bool nearMatrix(const CMatrix& a, const CMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f)
                return false;
    return true;
}

} // namespace

// The selections pick the files: room item i is "room_<i+1>.scn", table item s the style of the
// chosen game type's table (or "stol_pool"); a group without selection keeps what is loaded.
TEST_F(WorldRoom, TheSelectionsNameTheRoomAndTableFiles)
{
    saveRoom("room_1.scn", "Sky \"clear\" // the first room\r\n");
    saveRoom("room_2.scn", "");
    save("T.scn", tableScene(buildPoolTable(kBallRadius)));
    save("stol_pool_sovr.scn", tableScene(buildCaromTable(kBallRadius)));

    world->roomTypeGroup->selected = 0;
    world->tableTypeGroup->selected = 1;
    world->waitNode->setVisible(true);
    world->pendingRoomLoad = 12;
    world->loadRoom();
    ASSERT_NE(world->room, nullptr);
    EXPECT_EQ(world->room->text, "Sky \"clear\" // the first room\r\n") << "item 0 is room_1.scn";
    EXPECT_NE(world->room.get(), openScene("room_1.scn", "Models").get()) << "the room is a copy";
    EXPECT_EQ(world->table.get(), openScene("stol_pool.scn", "Models").get()) << "the table is the cached scene";
    EXPECT_FALSE(world->waitNode->isVisible());
    EXPECT_EQ(world->pendingRoomLoad, -1);

    // A game type whose table is "T"; style 2 without a game type.
    JPtr<JGame> game = makeJ<JGame_9Ball>();
    game->tableName = "T";
    world->pendingGame = game;
    world->roomTypeGroup->selected = -1;
    JScene* firstRoom = world->room.get();
    world->loadRoom();
    EXPECT_EQ(world->room.get(), firstRoom) << "no room selection keeps the room";
    EXPECT_EQ(world->table.get(), openScene("T.scn", "Models").get());
    world->pendingGame = nullptr;
    world->roomTypeGroup->selected = 1;
    world->tableTypeGroup->selected = 2;
    world->loadRoom();
    EXPECT_EQ(world->room->text, "");
    EXPECT_EQ(world->table.get(), openScene("stol_pool_sovr.scn", "Models").get());
    EXPECT_EQ(world->aidsGroup->indexOfChild(world->table.get()), 0);
    EXPECT_EQ(world->aidsGroup->getNumChildren(), 1u) << "the table replaced the one before";

    struct Case {
        const char* table;
        int32_t style;
        const char* name;
    };
    const Case names[] = {{nullptr, 0, "stol_pool_gotik.scn"},
                          {nullptr, 1, "stol_pool.scn"},
                          {nullptr, 2, "stol_pool_sovr.scn"},
                          {"T", 1, "T.scn"},
                          {"T", 0, "T_gotik.scn"},
                          {nullptr, 3, ""}};
    for (const Case& c : names) {
        game->tableName = c.table ? c.table : "";
        EXPECT_EQ(JWorld::tableSceneName(c.table ? game.get() : nullptr, c.style), c.name) << c.style;
    }
}

// The description's keys in order steer the sky: the preset, one sun flare unless the preset is
// overcast, the sun angle only right after "Sky", the sky's turn; anything else hides the sky.
TEST_F(WorldRoom, TheDescriptionSteersTheSky)
{
    struct Case {
        const char* description;
        bool shown;
        float fogDensity; // of the preset made current
        size_t flares;
        float sunDegrees;  // NAN: as it was
        float turnDegrees; // NAN: as it was
    };
    const float kept = NAN;
    const Case cases[] = {
        {"Sky \"clear\"\r\nSunAngle 30\r\nSkyAngleH 90\r\n", true, 0.0004f, 1, 30, 90},
        {"Sky \"clear\" SkyAngleH 90 SunAngle 30", true, 0.0004f, 1, kept, 90},
        {"Sky \"overcast\" SunAngle 50", true, 0.0015f, 0, 50, kept},
        {"SunAngle 30 Sky \"clear\"", false, 0, 0, kept, kept},
        {"", false, 0, 0, kept, kept},
    };
    int number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string name = "room_" + std::to_string(++number) + ".scn";
        saveRoom(name, c.description);
        parts().horizon->setVisible(!c.shown);
        parts().horizon->setActive(!c.shown);
        parts().horizon->setSunAngle(0.25f);
        parts().sun->clearFlareEntries();
        parts().envMapGen->setRenderMode(JEnvMapGen::Idle);
        skyGroup->setTransform(CMatrix::identity());

        world->loadSky(name);
        EXPECT_EQ(parts().horizon->isVisible(), c.shown);
        EXPECT_EQ(parts().horizon->isActive(), c.shown);
        EXPECT_EQ(parts().envMapGen->renderMode(), c.shown ? JEnvMapGen::Once : JEnvMapGen::Idle);
        if (c.shown) {
            EXPECT_FLOAT_EQ(parts().horizon->weather().fogDensity, c.fogDensity);
        }
        ASSERT_EQ(parts().sun->flareEntries().size(), c.flares);
        if (c.flares) {
            const CFlareEntry& flare = parts().sun->flareEntries()[0];
            EXPECT_NE(flare.texture, nullptr);
            EXPECT_FLOAT_EQ(flare.angularSize, 1.0471976f);
            ASSERT_NE(flare.colour, nullptr);
            EXPECT_EQ(flare.colour->getValue(), CVector3f(0.2f, 0.2f, 0.2f));
        }
        EXPECT_NEAR(parts().horizon->getSunAngle(), std::isnan(c.sunDegrees) ? 0.25f : c.sunDegrees * kDegree, 1e-5f);
        const CMatrix turn = std::isnan(c.turnDegrees) ? CMatrix::identity()
                                                       : CMatrix::rotationY(c.turnDegrees * kDegree);
        EXPECT_TRUE(nearMatrix(skyGroup->getTransform(), turn));
    }

    // A preset the weather file lacks is the sky's error.
    saveRoom("room_20.scn", "Sky \"fog\"");
    try {
        world->loadSky("room_20.scn");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No such weather - \"fog\" to set");
    }
}

// A room with two placeholders and water: the placeholders become particle systems in place, its
// water gets the water effect once, its lamp fixture is measured and its lights move to the scene
// group.
TEST_F(WorldRoom, TheRoomIsDressedAndLit)
{
    save("room_1.scn", roomScene({}));
    world->loadSky("room_1.scn");
    const JPtr<JScene> first = world->room;
    JScene& room = *first;
    EXPECT_EQ(parts().sceneGroup->indexOfChild(&room), 1) << "after the aids group";

    // Particles at the placeholders' places; the placeholders left the room.
    std::vector<JParticleSystem2*> systems;
    for (size_t i = 0; i < room.getNumChildren(); ++i)
        if (auto* ps = dynamic_cast<JParticleSystem2*>(room.getChild(i)))
            systems.push_back(ps);
    ASSERT_EQ(systems.size(), 2u);
    for (const char* name : {"ps smoke.txt", "ps dust.txt"}) {
        JNode* placeholder = room.getNamedNode(name);
        ASSERT_NE(placeholder, nullptr) << name;
        EXPECT_EQ(room.indexOfChild(placeholder), -1) << name;
        bool placed = false;
        for (JParticleSystem2* ps : systems)
            placed = placed || (nearMatrix(ps->getTransform(), placeholder->getTransform()) &&
                                ps->getTransformValue() == placeholder->getTransformValue());
        EXPECT_TRUE(placed) << name;
    }

    // Water: the water effect, the Fresnel texture in place of the environment map, and the bump
    // map where the device filters volumes linearly.
    JMaterial2* material = water();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getEffect(), loadEffectValue("water.fx", "shaders").get());
    EXPECT_EQ(material->getTextureMap("reflectionMap"), nullptr);
    const auto& textures = material->textures();
    auto reflection = textures.find("reflectionTex2");
    ASSERT_NE(reflection, textures.end());
    EXPECT_EQ(reflection->second.value.get(), parts().fresnelTexture.get());
    const DWORD caps = getDeviceCaps().VolumeTextureFilterCaps;
    const bool linear = (caps & D3DPTFILTERCAPS_MAGFLINEAR) && (caps & D3DPTFILTERCAPS_MINFLINEAR) &&
                        (caps & (D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR));
    JTextureMapInput* bump = material->getTextureMap("bumpMap");
    EXPECT_EQ(bump != nullptr, linear);
    if (auto* map = dynamic_cast<JModelTextureMap*>(bump)) {
        EXPECT_EQ(map->settings().coordSource, 0x11020000u);
        EXPECT_EQ(map->settings().coordTransformFlags, 3u);
        EXPECT_EQ(map->settings().mipFilter, 1u);
    }
    material->validateIfChanged();

    // Canopy in room coordinates: the lamp fixture from the shades' rims up to the ceiling.
    ASSERT_EQ(world->canopy.get(), room.getNamedNode("naves"));
    const CHallModel hall = buildHall(1);
    EXPECT_NEAR(world->canopyBox.min.y, HallLayout::kFloorBelowCloth + HallLayout::kLampHeight - 0.012f, 1e-4f);
    EXPECT_NEAR(world->canopyBox.max.y, hall.height, 1e-4f);

    // The room's lights (one from above and one per lamp) light the scene group, not the room.
    std::vector<JPtr<JLight>> lights;
    for (const JPtr<JNode>& node : parts().sceneGroup->lights())
        lights.push_back(dynamic_cast<JLight*>(node.get()));
    ASSERT_EQ(lights.size(), kRoomLights);
    for (const JPtr<JLight>& light : lights) {
        ASSERT_NE(light, nullptr);
        EXPECT_FALSE(light->isLitNode(&room));
    }

    // Loading the room again: a new copy, whose water (shared with the cached scene) is left as
    // it is; the first room's lights let go of the scene group.
    world->loadSky("room_1.scn");
    EXPECT_NE(world->room.get(), &room);
    EXPECT_EQ(parts().sceneGroup->indexOfChild(&room), -1);
    EXPECT_EQ(water(), material);
    EXPECT_FALSE(material->isChanged()) << "nothing of the water is done again";
    EXPECT_EQ(material->getTextureMap("bumpMap"), bump);
    EXPECT_EQ(parts().sceneGroup->lights().size(), kRoomLights);
    for (const JPtr<JLight>& light : lights)
        EXPECT_FALSE(light->isLitNode(parts().sceneGroup.get()));
}

// The table: cloth, pockets 1 to 16 as ids 0 to 15, the room at the table's lower bound with the
// canopy's world box moved alike; a room without canopy keeps the box measured before.
TEST_F(WorldRoom, TheTableIsMeasuredAndLiftsTheRoom)
{
    CBuiltScene seventeen = tableScene(buildPoolTable(kBallRadius));
    JPtr<JNode> extra = makeJ<JNode>();
    extra->setName("luza_17");
    seventeen.scene->addChild(extra.get());
    seventeen.scene->namedNodes["luza_17"] = extra;
    save("pockets17.scn", seventeen);
    CBuiltScene bare = tableScene(buildPoolTable(kBallRadius));
    for (const char* name : {"sukno", "luza_1", "luza_2", "luza_3", "luza_4", "luza_5", "luza_6"})
        bare.scene->namedNodes.erase(name);
    save("bare.scn", bare);
    CRoomOptions roofless;
    roofless.canopy = false;
    save("room_2.scn", roomScene(roofless));

    world->loadSky("room_1.scn");
    const CBoundingBoxf canopy = world->canopyBox;
    world->loadTableModels("pockets17.scn");
    EXPECT_EQ(pocketIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << "luza_17 is never looked for";
    EXPECT_EQ(JIDClass<JPocket>::find(0)->getNode(), world->table->getNamedNode("luza_1"));
    EXPECT_TRUE(world->clothBox.isNonEmpty());
    EXPECT_NEAR(world->clothBox.max.y, 0.0f, 1e-4f) << "the cloth lies at y = 0";
    const float lift = world->tableBox.min.y;
    EXPECT_NEAR(lift, -0.76f, 1e-4f) << "the table's feet";
    EXPECT_TRUE(nearMatrix(world->room->getTransform(), CMatrix::translation(0, lift, 0)));
    EXPECT_FLOAT_EQ(world->canopyWorldBox.min.y, canopy.min.y + lift);
    EXPECT_FLOAT_EQ(world->canopyWorldBox.max.y, canopy.max.y + lift);
    EXPECT_EQ(world->canopyWorldBox.min.x, canopy.min.x);
    EXPECT_EQ(world->aidsGroup->indexOfChild(world->table.get()), 0);

    // No canopy: canopy empty, its box kept; the next table still moves the world box from it.
    world->loadSky("room_2.scn");
    EXPECT_EQ(world->canopy, nullptr);
    EXPECT_EQ(world->canopyBox, canopy);
    world->canopyWorldBox = CBoundingBoxf::empty();
    world->loadTableModels("bare.scn");
    EXPECT_FLOAT_EQ(world->canopyWorldBox.min.y, canopy.min.y + lift);
    EXPECT_FALSE(world->clothBox.isNonEmpty()) << "no cloth, no cloth box";
    EXPECT_TRUE(pocketIds().empty());
    EXPECT_EQ(world->aidsGroup->getNumChildren(), 1u) << "the table before was removed";
}

// Missing files raise the resource search's error; what is loaded stays.
TEST_F(WorldRoom, AMissingFileRaisesTheResourceError)
{
    world->loadSky("room_1.scn");
    world->loadTableModels("stol_pool.scn");
    JScene* room = world->room.get();
    JScene* table = world->table.get();
    for (const char* name : {"room_9.scn", "stol_none.scn"}) {
        try {
            if (name[0] == 'r')
                world->loadSky(name);
            else
                world->loadTableModels(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(world->room.get(), room);
    EXPECT_EQ(parts().sceneGroup->indexOfChild(room), 1);
    EXPECT_EQ(parts().sceneGroup->lights().size(), kRoomLights);
    EXPECT_EQ(world->table.get(), table);
    EXPECT_EQ(pocketIds().size(), 6u);

    // A particle description that cannot be opened is the resource search's error too.
    CRoomOptions options;
    options.particles = {"nothing.txt"};
    save("room_3.scn", roomScene(options));
    EXPECT_THROW(world->loadSky("room_3.scn"), std::runtime_error);
}

namespace {

// The world's two viewports over the loaded room, table and sky, with the camera behind the
// table's head end looking down the table.
class WorldRoomDraw : public WorldRoom {
protected:
    static constexpr UINT kWidth = 160, kHeight = 120;
    WorldRoomDraw() : WorldRoom(kWidth, kHeight) {}

    void SetUp() override
    {
        WorldRoom::SetUp();
        installDeviceCameraLink();
        installLightServices();
    }
    void TearDown() override
    {
        setRootScene(nullptr);
        JCamera::applyViewProjection(nullptr);
        WorldRoom::TearDown();
    }

    // Draws one frame of the viewports with the camera at `view` (by default behind the table's
    // head end looking down the table), saved as the shot `shotName`.
    void draw(const CMatrix& view = CMatrix::rotationX(0.2f) * CMatrix::translation(0, 0.75f, -2.4f),
              const std::string& shotName = "world_room")
    {
        camera = makeJ<JCamera>(0.610865f, 0.01f, 2000.0f);
        camera->setTransform(view);
        JPtr<JCamera> skyCamera = makeJ<JCamera>(0.610865f, 0.01f, 100000.0f);
        skyCamera->setTransform(view);
        world->aidsGroup->addChild(camera.get());
        world->aidsGroup->addChild(skyCamera.get());
        JPtr<JViewport> skyViewport = makeJ<JViewport>();
        skyViewport->setCamera(skyCamera.get());
        skyViewport->addChild(skyGroup.get());
        JPtr<JViewport> sceneViewport = makeJ<JViewport>();
        sceneViewport->setCamera(camera.get());
        sceneViewport->setClearDepth(1.0f);
        sceneViewport->addChild(parts().sceneGroup.get());
        root = makeJ<JViewport>();
        root->setClearDepth(1.0f);
        root->addChild(skyViewport.get());
        root->addChild(sceneViewport.get());
        setRootScene(root.get());
        engineFrameMove(16);
        viewportRecord().viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
        setViewport();
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        root->render(false, nullptr);
        endScene();
        dev.saveShot(shotName);
    }
    uint32_t pixel(UINT x, UINT y) { return dev.readBackBufferPixel(x, y); }

    JPtr<JCamera> camera;
    JPtr<JViewport> root;
};

int red(uint32_t c)
{
    return int((c >> 16) & 0xFF);
}
int green(uint32_t c)
{
    return int((c >> 8) & 0xFF);
}
int blue(uint32_t c)
{
    return int(c & 0xFF);
}

} // namespace

// The game's first room, table and sky as the game's viewports draw them: down the table the
// far wall's wooden dado and the green cloth; turned to the hall's windows, the day's hazy sky.
TEST_F(WorldRoomDraw, RoomTableAndSkyShowWhereTheCameraLooks)
{
    world->roomTypeGroup->selected = 0;
    world->tableTypeGroup->selected = 1;
    world->loadRoom();
    draw();
    const uint32_t wall = pixel(kWidth / 2, kHeight * 3 / 8), cloth = pixel(kWidth / 2, kHeight * 3 / 4);
    EXPECT_GE(red(wall), blue(wall)) << std::hex << wall;
    EXPECT_LT(red(wall), 150) << std::hex << wall;
    EXPECT_GT(green(cloth), red(cloth) + 30) << std::hex << cloth;
    EXPECT_GT(green(cloth), blue(cloth) + 15) << std::hex << cloth;

    // Level with the middle of the window on the +x wall, looking out of it beside its upright bar.
    draw(CMatrix::rotationY(1.5708f) * CMatrix::translation(1.0f, 1.2f, 0.0f), "world_room_window");
    // The upper panes show blue sky, the lower ones the pale haze over the horizon.
    for (UINT x : {kWidth / 2 - 17, kWidth / 2 + 17}) {
        const uint32_t above = pixel(x, kHeight / 4), haze = pixel(x, kHeight / 2);
        EXPECT_GT(blue(above), red(above)) << std::hex << above;
        EXPECT_GT(std::min({red(above), green(above), blue(above)}), 120) << std::hex << above;
        EXPECT_GT(std::min({red(haze), green(haze), blue(haze)}), 150) << std::hex << haze;
    }
}

namespace {

// The aiming aids of the fixture data over the loaded table, as the world's frame places and
// colours them, seen from straight above.
class WorldMarkersDraw : public WorldRoomDraw {
protected:
    void SetUp() override
    {
        WorldRoomDraw::SetUp();
        world->roomTypeGroup->selected = 0;
        world->tableTypeGroup->selected = 1;
        world->loadRoom();
        world->setEffects(&deviceWorldEffects());
        world->ballRadius = kBallRadius;
        JPtr<JScene> arrow = openScene("goal_arrow.scn", "models");
        if (auto* material = arrow->getNamedMaterial<JNodeComponent>("Mtl"))
            material->setDuplicateOnClone(true);
        world->goalArrow = dynamic_cast<JNode*>(arrow->clone().get());
        world->goalArrow2 = dynamic_cast<JNode*>(arrow->clone().get());
        for (JNode* aid : {world->goalArrow.get(), world->goalArrow2.get()}) {
            aid->setVisible(false);
            world->aidsGroup->addChild(aid);
        }
        // One target ball on the cloth, in the table's frame.
        targetClass = makeJ<JBallClass>(3, "ball.scn", "");
        target = makeJ<JBall>(3, targetClass.get());
        target->createNode(CMatrix::translation(0.2f, kBallRadius, -0.6f));
    }
    void TearDown() override
    {
        world->setEffects(nullptr);
        target = nullptr;
        targetClass = nullptr;
        JGame::destroyAll();
        WorldRoomDraw::TearDown();
    }

    // The frame's markers at the top of the pulse.
    void placeMarkers()
    {
        for (JNode* aid : {world->goalArrow.get(), world->goalArrow2.get()})
            aid->setVisible(false);
        JWorld::CUpdateFrame frame;
        frame.state = kStateAiming;
        frame.pulse = 1;
        world->updateMarkers(frame);
    }
    // Looking straight down at `point` from `height` above it.
    static CMatrix lookDownAt(const CVector3f& point, float height)
    {
        return CMatrix::rotationX(1.5707964f) * CMatrix::translation(point.x, point.y + height, point.z);
    }
    // The pixels of the middle fifth of the picture of which `kind` holds (-1: unreadable).
    template <class Kind>
    int countMiddle(Kind kind)
    {
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        if (pixels.size() != size_t(kWidth) * kHeight)
            return -1;
        int count = 0;
        for (UINT y = kHeight * 2 / 5; y < kHeight * 3 / 5; ++y)
            for (UINT x = kWidth * 2 / 5; x < kWidth * 3 / 5; ++x)
                count += kind(pixels[size_t(y) * kWidth + x]) ? 1 : 0;
        return count;
    }

    JPtr<JBallClass> targetClass;
    JPtr<JBall> target;
};

// The markers' own colours under the fixture's dim light: yellow (red and green alike, no blue)
// and yellow-green (green twice red, no blue).
bool yellow(uint32_t c)
{
    return red(c) > 30 && std::abs(red(c) - green(c)) <= std::max(4, red(c) / 8) && blue(c) < red(c) / 4;
}
bool yellowGreen(uint32_t c)
{
    return green(c) > 30 && green(c) > red(c) * 3 / 2 && red(c) > 2 * blue(c) + 10;
}

} // namespace

// The goal arrow shows yellow over the target ball; the pocket arrow yellow-green over the called
// pocket; without a target or a pocket neither shows.
TEST_F(WorldMarkersDraw, TheGoalArrowsShowOverTheTargetBallAndThePocketInTheirColours)
{
    const CVector3f ball = target->getPosition();
    world->shot.targetClass = targetClass;
    placeMarkers();
    ASSERT_TRUE(world->goalArrow->isVisible());
    draw(lookDownAt(ball, 0.45f), "goal_arrow");
    EXPECT_GT(countMiddle(yellow), 40) << std::hex << pixel(kWidth / 2, kHeight / 2);

    world->shot.targetClass = nullptr;
    placeMarkers();
    draw(lookDownAt(ball, 0.45f), "no_goal_arrow");
    EXPECT_EQ(countMiddle(yellow), 0) << std::hex << pixel(kWidth / 2, kHeight / 2);

    JPocket* pocket = JIDClass<JPocket>::find(0);
    ASSERT_NE(pocket, nullptr);
    world->shot.targetPocket = pocket;
    placeMarkers();
    ASSERT_TRUE(world->goalArrow2->isVisible());
    const CBoundingBoxf box = pocket->getWorldBox();
    const CVector3f over((box.min.x + box.max.x) / 2, world->tableBox.max.y, (box.min.z + box.max.z) / 2);
    draw(lookDownAt(over, 0.6f), "pocket_arrow");
    EXPECT_GT(countMiddle(yellowGreen), 40) << std::hex << pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(countMiddle(yellow), 0);
}

// The special-action line on the user interface's controls: the panel shown with the action's
// text, the previous/next arrows only for more than one action, an unchanged text not rebuilt.
TEST_F(WorldRoom, TheSpecialActionLineShowsTheOfferedActionsText)
{
    CWorldDevice& d = parts();
    world->targetActions = makeJ<UI::JUIObject>();
    world->targetActionPrevNext = makeJ<JNode>();
    d.targetActionText = makeJ<JTextSheet>(makeJ<JTextSheetImage>().get());
    CDeviceWorldEffects& effects = deviceWorldEffects();

    effects.showTargetActions("Push out", false);
    EXPECT_TRUE(world->targetActions->isVisible());
    EXPECT_FALSE(world->targetActionPrevNext->isVisible());
    auto* shown = dynamic_cast<JTextSheetImage*>(d.targetActionText->getImage().get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Push out");

    effects.showTargetActions("Push out", true);
    EXPECT_TRUE(world->targetActionPrevNext->isVisible());
    EXPECT_EQ(d.targetActionText->getImage().get(), shown) << "the same text is not rebuilt";

    effects.hideTargetActions();
    EXPECT_FALSE(world->targetActions->isVisible());
}
