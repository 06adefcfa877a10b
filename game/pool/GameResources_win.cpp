#include "game/pool/GameResources_win.h"

#include <stdexcept>

#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/resource/ResourceName.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"

namespace Tk3D {

JPtr<CResourceBytes> CEngineGameResources::open(const std::string& name, const char* folder)
{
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
    if (textureName.empty() || !resourceExists(textureName, "pool_tex"))
        return;
    if (!material->getTextureMap("mainMap"))
        throw std::runtime_error("The ball material has no texture map \"mainMap\" for the image \"" + textureName +
                                 "\"");
}

void installEngineGameResources()
{
    static CEngineGameResources resources;
    setGameResources(&resources);
}

} // namespace Tk3D
