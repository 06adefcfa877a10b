/*
 * Serves the game's files, scenes and ball materials from the engine, through one object that
 * becomes the target of gameResources(). File and scene requests pass on to the engine's resource
 * functions, while dressBallMaterial() sets the effect, the room reflection and the image in turn.
 * The room reflection is shared state: setBallRoomReflection() stores it and later dressings read
 * it, so it has to be set before the balls that should show it are dressed.
 */
#include "game/pool/GameResources_win.h"

#include <stdexcept>

#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/resource/ResourceName.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

struct CBallRoomReflection {
    JPtr<JMaterialTexture> map;
    CMatrix worldToMap;
};

CBallRoomReflection& ballRoomReflection()
{
    static CBallRoomReflection reflection;
    return reflection;
}

} // namespace

void setBallRoomReflection(JMaterialTexture* map, const CMatrix& worldToMap)
{
    // The stored JPtr holds a reference to the map until the next call replaces it; with null,
    // later dressings skip the room parameters.
    ballRoomReflection() = {JPtr<JMaterialTexture>(map), worldToMap};
}

JPtr<CResourceBytes> CEngineGameResources::open(const std::string& name, const char* folder)
{
    // The mapping goes along as the owner of the result, so the data pointer stays valid for as
    // long as the CResourceBytes lives.
    JPtr<JMappedMemory> file = openResource(name, folder);
    const JMappedMemory& readOnly = *file;
    return makeJ<CResourceBytes>(file->getName(), JPtr<JClass>(file.get()), readOnly.getData(), file->getSize());
}

bool CEngineGameResources::exists(const std::string& name, const char* folder)
{
    return resourceExists(name, folder);
}

void CEngineGameResources::forget(const std::string& name)
{
    forgetResource(makeResourcePath(name));
}

JPtr<JScene> CEngineGameResources::openScene(const std::string& name, const char* folder)
{
    return Tk3D::openScene(name, folder);
}

std::string CEngineGameResources::storagePath(const std::string& fileName)
{
    return "storage\\" + fileName;
}

void CEngineGameResources::dressBallMaterial(JSceneGraphObject& object, const std::string& textureName)
{
    auto* material = dynamic_cast<JMaterial2*>(&object);
    if (!material)
        throw std::runtime_error("The ball material is not an effect material");
    material->invalidate();
    material->setEffect(loadEffectValue("ball.fx", "shaders").get());
    if (const CBallRoomReflection& room = ballRoomReflection(); room.map) {
        material->setTexture("roomMap", room.map.get());
        material->setMatrix("worldToRoomMap", room.worldToMap);
    }
    // A named image that does not exist is no error: the material keeps the main texture it came
    // with, and its effect and room reflection are already set.
    if (textureName.empty() || !resourceExists(textureName, "pool_tex"))
        return;
    auto* mainMap = dynamic_cast<JModelTextureMap*>(material->getTextureMap("mainMap"));
    if (!mainMap)
        throw std::runtime_error("The ball material has no texture map \"mainMap\" for the image \"" + textureName +
                                 "\"");
    // A copy of the map shows the image, so the scene's own map (shared by the classes that use
    // the same model) keeps its texture.
    JPtr<JClass> image = loadTextureValue(textureName, "pool_tex");
    auto* texture = dynamic_cast<JTextureValue*>(image.get());
    if (!texture)
        throw std::runtime_error("The ball image \"" + textureName + "\" is not a texture");
    JPtr<JModelTextureMap> own(static_cast<JModelTextureMap*>(mainMap->clone().get()));
    own->setTextureValue(texture);
    material->setTextureMap("mainMap", own.get());
}

void installEngineGameResources()
{
    // Static because setGameResources() keeps only the address, which must stay valid after this
    // function returns.
    static CEngineGameResources resources;
    setGameResources(&resources);
}

} // namespace Tk3D
