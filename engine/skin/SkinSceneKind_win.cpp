#include "engine/skin/SkinSceneKind_win.h"

#include <span>

#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneWriter.h"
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

// The writer of the same record: the materials, the bones (null slots as -1) and the mesh's data
// block (-1 without mesh).
void writeSkinnedModel(CSceneWriter& w, const JNode& node)
{
    const auto& model = static_cast<const JSkinnedModel&>(node);
    w.out().u32(uint32_t(model.materials().size()));
    for (const JPtr<JMaterial2>& material : model.materials())
        w.writeObjectRecord(EntryKind::Material2, material.get());
    w.out().u32(uint32_t(model.bones().size()));
    for (const JPtr<JNode>& bone : model.bones())
        saveNode(w, bone.get());
    const JMappedMemory* block = model.getMesh() ? model.getMesh()->getData() : nullptr;
    std::span<const uint8_t> bytes;
    if (block && block->getData())
        bytes = {block->getData(), block->getSize()};
    w.writeDataBlock(block, bytes);
}

} // namespace

void installSkinSceneKind()
{
    registerNodeKind(Tag::Skin, {&createSkinnedModel, &configureSkinnedModel});
    registerNodeWriter(typeid(JSkinnedModel), Tag::Skin, &writeSkinnedModel);
}

} // namespace Tk3D
