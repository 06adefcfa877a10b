#include <stdexcept>

#include "engine/app/Application_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Camera.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sound/Sound3D_win.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIRoot.h"
#include "game/input/ActionMap_win.h"
#include "game/input/DirectInputSource_win.h"
#include "game/net/NetMsg.h"
#include "game/pool/Billiard.h"
#include "game/pool/CameraMaths.h"
#include "game/pool/GameResources_win.h"
#include "game/pool/NineBall.h"
#include "game/pool/Pocket.h"
#include "game/saves/SavedGameSlots_win.h"
#include "game/update/FrameClock_win.h"
#include "game/world/SoundEvents_win.h"
#include "game/world/TableOverlays_win.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

namespace Tk3D {

namespace {

// The balls' map of the room: its edge in texels and its centre's height above the cloth.
constexpr int32_t kBallRoomMapSize = 256;
constexpr float kBallRoomMapHeight = 0.1f;

void destroyWorldDevice(CWorldDevice* device)
{
    if (device && device->ballRoomMapGen)
        setBallRoomReflection(nullptr, CMatrix()); // balls dressed later do not outlive the map's device
    delete device;
}

// A model of folder "models" set up as an aiming aid: identity, hidden, validated, held by
// aidsGroup.
JPtr<JNode> addAimingAid(JGroup& aidsGroup, const JPtr<JNode>& aid)
{
    aid->setTransform(CMatrix::identity());
    aid->setVisible(false);
    aid->validate();
    aidsGroup.addChild(aid.get());
    return aid;
}

template <class T>
JPtr<T> loadTexture(const std::string& name, const char* folder)
{
    JPtr<JClass> value = loadTextureValue(name, folder);
    auto* texture = dynamic_cast<T*>(value.get());
    if (!texture)
        throw std::runtime_error("\"" + name + "\" is no texture");
    return JPtr<T>(texture);
}

} // namespace

CWorldDevice& worldDevice(JWorld& world)
{
    if (!world.device)
        throw std::logic_error("The world is not initialised");
    return *world.device;
}

void JWorld::initialise()
{
    device = std::unique_ptr<CWorldDevice, CWorldDeviceDelete>(new CWorldDevice,
                                                               CWorldDeviceDelete{&destroyWorldDevice});
    CWorldDevice& d = *device;

    createInput(application().mainWindow());
    inputSource = &directInputSource();
    updateClock = &systemFrameClock();
    gameTypes().clear();
    gameTypes().push_back(makeJ<JGame_Billiard>());
    gameTypes().push_back(makeJ<JGame_9Ball>());
    aimTraces = false;
    listSavedGames();
    applyDefaultCamera();
    loadSoundEvents();
    createContactEffects();

    createOverlayMaterials(d);

    d.cueTipAimMap = makeJ<JModelTextureMap>(loadTexture<JTextureValue>("cue_tip_aim.dds", "textures").get());
    d.cueTipAimMap->setWrapU(3);
    d.cueTipAimMap->setWrapV(3);
    d.cueTipAimMap->setCoordSource(0x01020000);
    cueTipAimMatrix = makeJ<JValue<CMatrix>>(CMatrix::identity());
    d.cueTipAimMap->setCoordTransformFlags(0x103);
    d.cueTipAimMap->setCoordTransformValue(cueTipAimMatrix.get());

    d.font = makeJ<JAbstractValue<ID3DXFont>>("MS Sans Serif", 10, 400, false);

    camera = makeJ<JCamera>(kCameraFieldOfView, 0.01f, 2000.0f, 0);
    cameraGroup = makeJ<JGroup>();
    cameraGroup->addChild(camera.get());
    d.sceneGroup = makeJ<JModelGroup>();
    d.viewport = makeJ<JViewport>();
    d.viewport->setClearDepth(1.0f);
    d.viewport->setBloomRequested(postProcessing);

    JPtr<JSceneGraphObject> skyCameraCopy = camera->clone();
    JPtr<JCamera> skyCamera(dynamic_cast<JCamera*>(skyCameraCopy.get()));
    skyCamera->setFarPlane(100000.0f);
    cameraGroup->addChild(skyCamera.get());
    JPtr<JViewport> skyViewport = makeJ<JViewport>();
    skyViewport->setCamera(skyCamera.get());
    JPtr<JGroup> skyGroup = makeJ<JGroup>();
    skyViewport->addChild(skyGroup.get());

    {
        CStructuredDataText stars(openResource("Zvezdy.dat", "Sky"), true);
        d.horizon = makeJ<JHorizon>(loadTexture<JTextureValue>("moon.tga", "Sky").get(), stars);
    }
    {
        CStructuredDataText weather(openResource("weather.txt", "Sky"), true);
        d.horizon->readWeather(weather, "sky");
    }
    skyGroup->appendChild(d.horizon);

    JPtr<JModelGroup> skyModels = makeJ<JModelGroup>();
    skyModels->addChild(d.horizon.get());
    d.sun = makeJ<JSunLight>(*d.horizon);
    skyModels->addChild(d.sun.get());
    d.sun->addLitNode(d.horizon.get());
    skyGroup->addChild(skyModels.get());
    d.viewport->addChild(skyViewport.get());

    d.envMapGen = makeJ<JEnvMapGen>(512, 3);
    d.envMapGen->setNearPlane(10.0f);
    // The map the water mirrors, through the Fresnel lookup below, which takes the map's +y for the
    // water's normal. Our paraboloid maps show the hemisphere around +y of the generator's frame
    // (D3DX's own, which D3DX here does not render, around its +z): the generator is placed
    // without a turn, so that its map shows the sky straight above and all around.
    d.envMapGen->setTransform(CMatrix::translation(0.1f, -1.0f, -0.5f));
    d.envMapGen->appendChild(d.horizon);
    JPtr<JModelGroup> envSkyModels = makeJ<JModelGroup>();
    envSkyModels->appendChild(d.horizon);
    d.sun->addLitNode(envSkyModels.get());
    d.envMapGen->appendChild(envSkyModels);
    d.envMapGen->appendChild(d.sceneGroup);
    addChild(d.envMapGen.get());
    d.envMapGen->validate();

    d.fresnelTexture = makeJ<JFresnelReflectionTex>(3, 128, d.envMapGen->getEnvMap().get());
    d.fresnelTexture->setRefractionIndex(1.333f);
    d.fresnelTexture->setLight(d.sun.get());
    // The balls reflect the room through a map of their own: the sky map above starts 10 units out
    // from below the floor, so it never shows the room around them.
    d.ballRoomMapGen = makeJ<JEnvMapGen>(kBallRoomMapSize, JEnvMapGen::Paraboloid);
    d.ballRoomMapGen->setNearPlane(0.02f);
    d.ballRoomMapGen->setFarPlane(200.0f);
    d.ballRoomMapGen->setTransform(CMatrix::translation(0, kBallRoomMapHeight, 0));
    addChild(d.ballRoomMapGen.get());
    d.ballRoomMapGen->validate();
    {
        CMatrix worldToMap;
        if (!d.ballRoomMapGen->getWorldMatrix().inverse(worldToMap))
            worldToMap = CMatrix();
        setBallRoomReflection(d.ballRoomMapGen->getEnvMap().get(), worldToMap);
    }

    JPtr<JViewport> sceneViewport = makeJ<JViewport>();
    sceneViewport->setCamera(camera.get());
    sceneViewport->addChild(d.sceneGroup.get());
    d.viewport->addChild(sceneViewport.get());
    addChild(d.viewport.get());

    aidsGroup = makeJ<JGroup>();
    d.sceneGroup->addChild(aidsGroup.get());
    // The balls hang in the table's frame (the ball group shares the table's transform); they are
    // drawn after the table and before the overlays, which lay their shadows around them.
    d.sceneGroup->addChild(ballGroup.get());
    d.sceneGroup->addChild(makeJ<JTableOverlays>().get());
    aidsGroup->addChild(cameraGroup.get());
    // Sounds played once at a place hang in the scene until they end.
    d.oneShotSounds = makeJ<JGroup>();
    d.sceneGroup->addChild(d.oneShotSounds.get());
    setOneShotSoundGroup(d.oneShotSounds.get());

    loadCueModel("kiy.scn");
    JNMsg::initSession(*this);
    setupMenus();

    centerPointer = addAimingAid(*aidsGroup, openScene("center_pointer.scn", "models"));
    {
        JPtr<JScene> arrow = openScene("goal_arrow.scn", "models");
        if (auto* material = arrow->getNamedMaterial<JNodeComponent>("Mtl"))
            material->setDuplicateOnClone(true);
        goalArrow = addAimingAid(*aidsGroup, JPtr<JNode>(dynamic_cast<JNode*>(arrow->clone().get())));
        goalArrow2 = addAimingAid(*aidsGroup, JPtr<JNode>(dynamic_cast<JNode*>(arrow->clone().get())));
    }
    ballMover = addAimingAid(*aidsGroup, openScene("ball_mover.scn", "models"));

    setState(kStateStartMenus);
    validateIfChanged();
}

void createOverlayMaterials(CWorldDevice& d)
{
    d.ballShadowMaterial = makeJ<JMaterial2>(loadEffectValue("ball_Shadow.fx", "shaders").get());
    d.ballShadowMaterial->setTexture("texShadow", loadTexture<JTextureValue>("ballshadow.dds", "textures").get());
    d.ballShadowMaterial->validate();
    d.tracesMaterial = makeJ<JMaterial2>(loadEffectValue("traces.fx", "shaders").get());
    d.tracesMaterial->validate();
}

void JWorld::loadCueModel(const std::string& name)
{
    if (cue) {
        if (auto* parent = dynamic_cast<JGroup*>(cue->getParent()))
            parent->removeChild(cue.get());
    }
    cue = openScene(name, "Models");
    cue->validate();
    aidsGroup->addChild(cue.get());
}

// The pages' controls that the menu set-up kept, released before the user interface goes.
void JWorld::releaseMenuControls()
{
    resumeButton.reset();
    saveGameButton.reset();
    waitNode.reset();
    gameTypeGroup.reset();
    cueTypeGroup.reset();
    tableTypeGroup.reset();
    roomTypeGroup.reset();
    targetActions.reset();
    targetActionPrevNext.reset();
    subtitleLine.reset();
    subtitleScene.reset();
    if (device) {
        device->targetActionText.reset();
        device->subtitleText.reset();
        device->statsTable.reset();
    }
}

void JWorld::tearDown()
{
    invalidate();
    destroyPhysics();
    CWorldDevice* d = device.get();
    if (d)
        d->cueTipAimMap.reset();
    cueTipAimMatrix.reset();
    setCurrentGame(nullptr);
    JGame::clearAll();
    JGame::destroyAll();
    JPocket::registry().clear();
    ballBallContact.reset();
    ballRailContact.reset();
    clearMusicQueue();
    if (d) {
        if (d->sun) {
            for (std::vector<JNode*> lit = d->sun->litNodes(); !lit.empty(); lit = d->sun->litNodes())
                d->sun->removeLitNode(lit.front());
        }
        if (getOneShotSoundGroup() == d->oneShotSounds.get())
            setOneShotSoundGroup(nullptr);
        d->oneShotSounds.reset();
        if (d->sceneGroup)
            d->sceneGroup->removeChild(ballGroup.get()); // the world keeps it for the next start
        d->sceneGroup.reset();
        d->horizon.reset();
        setBallRoomReflection(nullptr, CMatrix());
        if (d->ballRoomMapGen) {
            while (size_t n = d->ballRoomMapGen->getNumChildren())
                d->ballRoomMapGen->removeChildAt(n - 1);
            d->ballRoomMapGen.reset();
        }
        if (d->envMapGen) {
            while (size_t n = d->envMapGen->getNumChildren())
                d->envMapGen->removeChildAt(n - 1);
            d->envMapGen.reset();
        }
        d->fresnelTexture.reset();
        d->sun.reset();
        d->viewport.reset();
    }
    cameraGroup.reset();
    keyPage.reset();
    if (d) {
        for (JPtr<UI::JPrevNextLine>* selector :
             {&d->modeSelector, &d->antialiasSelector, &d->detailSelector, &d->vsyncSelector, &d->postSelector,
              &d->invertSelector, &d->sensitivitySelector, &d->hwSoundSelector, &d->soundQualitySelector,
              &d->volumeSelector, &d->musicVolumeSelector})
            selector->reset();
        d->applyButton.reset();
        d->keyTable.reset();
    }
    // The pages' controls go before the user interface they belong to.
    savedGamePage.reset();
    playerPage.reset();
    releaseMenuControls();
    UI::JUIRoot::reset(true);
    JNMsg::closeSession(*this);
    gameTypes().clear();
    if (ComPtr<IDirectSoundBuffer> output = ComPtr<IDirectSoundBuffer>::attach(getPrimarySoundBuffer()))
        output->SetVolume(savedOutputVolume);

    // The world leaves the engine; it is destroyed here when nothing else holds it.
    if (auto* parent = dynamic_cast<JGroup*>(getParent()))
        parent->removeChild(this);
    else
        setRootScene(nullptr);
    releaseInstance(); // `this` may be gone from here on

    clearResourceCaches();
    releaseInput();
}

void startWorld()
{
    installEngineGameResources();
    JWorld& world = JWorld::instance();
    world.setEffects(&deviceWorldEffects());
    world.initialise();
    setRootScene(&world);
}

void shutdownWorld()
{
    JWorld::instance().tearDown();
}

} // namespace Tk3D
