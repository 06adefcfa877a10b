/*
 * Connects materials, model-group data and model-group nodes to both directions of the scene file.
 * For reading, each kind has a create function that makes a bare object and a configure function
 * that fills it from an already decoded record, resolving references to other objects through
 * CSceneBuild. For writing, one function per class emits the fields through CSceneWriter, and
 * model groups reach their data and materials by nested object records. The installer at the end
 * hands these functions over as pointers; nothing else here calls them.
 */
#include "engine/scenefile/SceneKindsRender_win.h"

#include <string>

#include "engine/effectmaterial/Material2_win.h"
#include "engine/modelgroup/ModelGroupData_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneKinds_win.h"
#include "engine/scenefile/SceneWriter.h"

namespace Tk3D {

namespace {

using namespace SceneFile;

// Effect materials start as the material of the default effect; the record's effect replaces it
// only when it names one.
JPtr<JClass> createMaterial(CSceneBuild&, uint32_t)
{
    return JPtr<JClass>(new JMaterial2());
}

// One named parameter list: a literal sets the constant, a value object binds it, anything else
// (-1, or a back reference to an object of another kind) removes the name.
template <class T, class SetConstant, class Bind>
void applyNamed(CSceneBuild& build, const std::vector<NamedValue>& list, SetConstant setConstant, Bind bind)
{
    for (const NamedValue& entry : list) {
        const std::string name(entry.name);
        if (entry.value.form == ValueRef::Form::Literal)
            setConstant(name, build.literal<T>(entry.value.literalOffset));
        else
            bind(name, build.valueObject<T>(entry.value));
    }
}

// The record argument is an index into the decoded materials table, not a file offset. The
// unchecked cast holds because this function is registered in one pair with createMaterial, which
// makes nothing but JMaterial2; keep the two together.
void configureMaterial(CSceneBuild& build, JClass& object, uint32_t record)
{
    const Material2Record& r = build.records().materials[record];
    auto& material = static_cast<JMaterial2&>(object);

    for (const NamedRef& map : r.textureMaps)
        material.setTextureMap(std::string(map.name), build.objectAs<JTextureMapInput>(map.entry));
    // apply takes one lambda for a plain value and one for a value object. The first stores a
    // constant, the second binds the object, so a value shared with other parts of the scene stays
    // shared instead of being copied into the material.
    build.apply<D3DMATERIAL9>(
        r.material, [&](const D3DMATERIAL9& m) { material.setMaterial(m); },
        [&](JAbstractValue<D3DMATERIAL9>* v) { material.setMaterialValue(v); });
    build.apply<float>(
        r.lightingFlatness, [&](float v) { material.setLightingFlatness(v); },
        [&](JAbstractValue<float>* v) { material.setLightingFlatnessValue(v); });

    // The settings as stored, except that scene materials always normalise the normals of scaled
    // objects, whatever the file's fourth word says.
    material.invalidate();
    // These are direct writes to a public field, with no setter in between, which is why
    // invalidate is called explicitly beside them. Only the first three stored words are used.
    material.settings.blendMode = r.settings[0];
    material.settings.fillMode = r.settings[1];
    material.settings.cullMode = r.settings[2];
    material.settings.normalizeMode = 3;

    // The four parameter lists differ in value type alone. Each call names the type, which decides
    // how literal bytes are read and which value objects can be bound.
    applyNamed<CVector4f>(
        build, r.vector4s, [&](const std::string& n, const CVector4f& v) { material.setVector4(n, v); },
        [&](const std::string& n, JAbstractValue<CVector4f>* v) { material.setVector4Value(n, v); });
    applyNamed<CVector3f>(
        build, r.vector3s, [&](const std::string& n, const CVector3f& v) { material.setVector(n, v); },
        [&](const std::string& n, JAbstractValue<CVector3f>* v) { material.setVectorValue(n, v); });
    applyNamed<CMatrix>(
        build, r.matrices, [&](const std::string& n, const CMatrix& m) { material.setMatrix(n, m); },
        [&](const std::string& n, JAbstractValue<CMatrix>* v) { material.setMatrixValue(n, v); });
    applyNamed<float>(
        build, r.floats, [&](const std::string& n, float v) { material.setFloat(n, v); },
        [&](const std::string& n, JAbstractValue<float>* v) { material.setFloatValue(n, v); });
    for (const NamedRef& texture : r.textures)
        material.setTexture(std::string(texture.name), build.objectAs<JMaterialTexture>(texture.entry));

    // A null result skips the call, so the material keeps the effect it was constructed with.
    if (JEffectValue* effect = build.objectAs<JEffectValue>(r.effect))
        material.setEffect(effect);
}

JPtr<JClass> createModelGroupData(CSceneBuild&, uint32_t)
{
    return JPtr<JClass>(new JModelGroupData());
}

// Fills the data object from its record: format and source first, then one entry per subset. Data
// blocks are taken as JMappedMemory objects and assigned by pointer, while placements and material
// maps are read out of the file into the subset itself.
void configureModelGroupData(CSceneBuild& build, JClass& object, uint32_t record)
{
    const ModelGroupDataRecord& r = build.records().modelGroupData[record];
    auto& data = static_cast<JModelGroupData&>(object);
    data.setFormat(uint32_t(r.format));
    data.setSource(build.objectAs<JMappedMemory>(r.source));
    // This is a reference to the object's own list, so the loop edits it in place. The resize
    // comes before any element reference is taken, since a later one could move the elements and
    // leave such a reference dangling.
    std::vector<JModelGroupData::CSubsetData>& subsets = data.editSubsets();
    subsets.resize(r.subsets.size());
    for (std::size_t i = 0; i < r.subsets.size(); ++i) {
        const ModelGroupSubset& from = r.subsets[i];
        JModelGroupData::CSubsetData& to = subsets[i];
        to.data = build.objectAs<JMappedMemory>(from.dataBlock);
        to.placement = build.literal<CMatrix>(from.transformOffset);
        to.materialMap.resize(from.materialCount);
        // The map is stored as consecutive 32-bit words, hence the step of 4 bytes: with a map
        // offset of 200, entry 3 is read at byte 212.
        for (uint32_t m = 0; m < from.materialCount; ++m)
            to.materialMap[m] = build.records().read<uint32_t>(from.materialMapOffset + 4 * m);
    }
}

JPtr<JNode> createModelGroup(const NodeRecord&)
{
    return JPtr<JNode>(new JModelGroup());
}

// The children were added by the builder; the data, collision data and materials are the group's.
void configureModelGroup(CSceneBuild& build, JNode& node, const NodeRecord& record)
{
    // std::get throws std::bad_variant_access if the record holds another body type. Registering
    // this function for the model-group tag alone keeps record and body matched.
    const auto& body = std::get<ModelGroupBody>(record.body);
    auto& group = static_cast<JModelGroup&>(node);
    group.setData(build.objectAs<JModelGroupData>(body.data));
    // For versions 11 to 14 the group's collision data is left as constructed; the reference is
    // looked up from version 15 on.
    if (build.records().version >= 15)
        group.setCollisionData(build.objectAs<JCollisionObject::JData>(body.collisionData));
    JModelGroup::MaterialVector& materials = group.editMaterials();
    materials.resize(body.materials.size());
    // Every reference fills the slot of its own position and none is skipped, so the list keeps
    // the length and order of the file.
    for (std::size_t i = 0; i < body.materials.size(); ++i)
        materials[i] = build.objectAs<JMaterial2>(body.materials[i]);
}

// Writers of the same records.

std::span<const uint8_t> bytesOf(const JMappedMemory* block)
{
    // A missing block and a block without data both become an empty span, so callers can pass a
    // null pointer. The span owns nothing, and the block has to outlive its use.
    if (!block || !block->getData())
        return {};
    return {block->getData(), block->getSize()};
}

// One named parameter list: a constant set by name in place, a bound value as its record.
template <class T>
void writeNamed(CSceneWriter& w, const JMaterial2::Table<JAbstractValue<T>>& table)
{
    // The count goes first because the list has no end mark. The entries follow in the table's
    // iteration order.
    w.out().u32(uint32_t(table.size()));
    for (const auto& [name, entry] : table) {
        w.writeString(name);
        w.writeValueOrConstant<T>(entry.value.get(), !entry.shared);
    }
}

// The fields carry no tags of their own; their position alone tells what they are. Texture maps,
// the two properties, the four settings words, the four parameter lists, the textures and the
// effect must stay in this order.
void writeMaterial(CSceneWriter& w, const JClass& object)
{
    const auto& material = static_cast<const JMaterial2&>(object);
    w.out().u32(uint32_t(material.textureMaps().size()));
    for (const auto& [name, map] : material.textureMaps()) {
        w.writeString(name);
        w.writeObjectRecord(EntryKind::TextureMap, map.get());
    }
    w.writeValueOrConstant(material.materialProperty());
    w.writeValueOrConstant(material.lightingFlatnessProperty());
    w.out().u32(material.settings.blendMode);
    w.out().u32(material.settings.fillMode);
    w.out().u32(material.settings.cullMode);
    // Writes the material's current mode. For a material that came from a scene file this is 3,
    // even if that file stored something else.
    w.out().u32(material.settings.normalizeMode);
    writeNamed(w, material.vector4Parameters());
    writeNamed(w, material.vectorParameters());
    writeNamed(w, material.matrixParameters());
    writeNamed(w, material.floatParameters());
    w.out().u32(uint32_t(material.textures().size()));
    for (const auto& [name, entry] : material.textures()) {
        w.writeString(name);
        w.writeExternalRef(entry.value.get(), "texture");
    }
    w.writeExternalRef(material.getEffect(), "effect");
}

void writeModelGroupData(CSceneWriter& w, const JClass& object)
{
    const auto& data = static_cast<const JModelGroupData&>(object);
    // The local pointer holds a reference to the source block for the whole function, so the span
    // made from it below stays valid while it is written.
    const JPtr<JMappedMemory> source = data.getSource();
    w.writeDataBlock(source.get(), bytesOf(source.get()));
    w.out().u32(uint32_t(data.subsets().size()));
    for (const JModelGroupData::CSubsetData& subset : data.subsets()) {
        w.writeDataBlock(subset.data.get(), bytesOf(subset.data.get()));
        w.writeRaw(subset.placement);
        w.out().u32(uint32_t(subset.materialMap.size()));
        for (uint32_t entry : subset.materialMap)
            w.out().u32(entry);
    }
}

void writeModelGroup(CSceneWriter& w, const JNode& node)
{
    const auto& group = static_cast<const JModelGroup&>(node);
    w.writeObjectRecord(EntryKind::ModelGroupData, group.getData());
    const JCollisionObject::JData* collision = group.getCollisionData();
    // The collision pointer is dereferenced inside the lambda and not while the arguments are
    // built, so a group without collision data can still pass its null pointer to writeRecord.
    w.writeRecord(collision, [&] { w.writeDataBlock(collision->getDataBlock(), collision->blockBytes()); });
    w.out().u32(uint32_t(group.materials().size()));
    for (const JPtr<JMaterial2>& material : group.materials())
        w.writeObjectRecord(EntryKind::Material2, material.get());
    w.writeChildren(group);
}

} // namespace

void installRenderSceneKinds()
{
    // Lights and 3D sounds are registered from here too, so one call covers them along with the
    // kinds of this module.
    SceneFile::registerWindowsSceneKinds();
    registerObjectKind(EntryKind::Material2, {&createMaterial, &configureMaterial});
    registerObjectKind(EntryKind::ModelGroupData, {&createModelGroupData, &configureModelGroupData});
    // Node kinds are looked up by their tag, object kinds by their EntryKind. On the writing side
    // the key is the class's typeid, so a class derived from one of these is not covered by its
    // base's entry.
    registerNodeKind(Tag::ModelGroup, {&createModelGroup, &configureModelGroup});
    registerObjectWriter(EntryKind::Material2, typeid(JMaterial2), &writeMaterial);
    registerObjectWriter(EntryKind::ModelGroupData, typeid(JModelGroupData), &writeModelGroupData);
    registerNodeWriter(typeid(JModelGroup), Tag::ModelGroup, &writeModelGroup);
}

} // namespace Tk3D
