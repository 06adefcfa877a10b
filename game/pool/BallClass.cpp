#include "game/pool/BallClass.h"

#include <stdexcept>

#include "game/pool/Ball.h"
#include "game/pool/GameResources.h"

namespace Tk3D {

namespace {

JNodeComponent* ballMaterialOf(const JScene& scene)
{
    auto it = scene.namedMaterials.find(kBallMaterialName);
    return it == scene.namedMaterials.end() ? nullptr : dynamic_cast<JNodeComponent*>(it->second.get());
}

} // namespace

JBallClass::JBallClass(int32_t id, const std::string& modelName, const std::string& textureName)
    : JIDClass(id), m_modelName(modelName), m_textureName(textureName)
{
    // The class's own copy of the model, with a "BallMtl" of its own; the material keeps its mark,
    // so that every ball cloned from the copy gets its own material too.
    JPtr<JScene> source = gameResources().openScene(modelName, "Models");
    JNodeComponent* sourceMaterial = ballMaterialOf(*source);
    if (!sourceMaterial)
        throw std::runtime_error("Ball model \"" + modelName + "\" has no material \"" + kBallMaterialName + "\"");
    const bool marked = sourceMaterial->duplicateOnClone();
    sourceMaterial->setDuplicateOnClone(true);
    m_model = static_pointer_cast<JScene>(source->clone());
    sourceMaterial->setDuplicateOnClone(marked); // the cached scene stays as it was read

    JNodeComponent* material = ballMaterialOf(*m_model);
    if (material == sourceMaterial)
        throw std::runtime_error("Ball model \"" + modelName + "\": no mesh of the model uses its material \"" +
                                 kBallMaterialName + "\"");
    material->setDuplicateOnClone(true);
    gameResources().dressBallMaterial(*material, textureName);
    m_model->setChanged(false);
    enterRegistry();
}

JBallClass::~JBallClass() = default;

JSceneGraphObject* JBallClass::getMaterial() const
{
    return ballMaterialOf(*m_model);
}

} // namespace Tk3D
