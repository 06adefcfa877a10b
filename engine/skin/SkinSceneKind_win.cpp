#include "engine/skin/SkinSceneKind_win.h"

#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/skin/SkinnedModel_win.h"

namespace Tk3D {
namespace {

using namespace SceneFile;

JPtr<JNode> createSkinnedModel(const NodeRecord&)
{
    return JPtr<JNode>(new JSkinnedModel());
}

// Null material and bone references stay null slots; a record without data block leaves the model
// without mesh, which draws nothing.
void configureSkinnedModel(CSceneBuild& build, JNode& node, const NodeRecord& record)
{
    const auto& body = std::get<SkinBody>(record.body);
    auto& model = static_cast<JSkinnedModel&>(node);
    JSkinnedModel::MaterialVector& materials = model.editMaterials();
    materials.resize(body.materials.size());
    for (size_t i = 0; i < body.materials.size(); ++i)
        materials[i] = build.objectAs<JMaterial2>(body.materials[i]);
    JSkinnedModel::BoneVector& bones = model.editBones();
    bones.resize(body.bones.size());
    for (size_t i = 0; i < body.bones.size(); ++i)
        bones[i] = build.objectAs<JNode>(body.bones[i]);
    if (JMappedMemory* block = build.objectAs<JMappedMemory>(body.mesh))
        model.setMesh(makeJ<JSkinnedMesh>(block).get());
}

} // namespace

void installSkinSceneKind()
{
    registerNodeKind(Tag::Skin, {&createSkinnedModel, &configureSkinnedModel});
}

} // namespace Tk3D
