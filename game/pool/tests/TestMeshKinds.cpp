/*
 * Turns scene records into plain test objects in two steps: a create function makes an empty
 * object, then its configure partner fills it from the record and looks up referenced objects
 * through the builder. Triangles pass from a source object's bytes into mesh data, which nodes
 * point to and report for collection and bounds.
 */
#include "game/pool/tests/TestMeshKinds.h"

#include "engine/modelgroup/MeshTriangles.h"
#include "engine/modelgroup/ModelGroupFormat.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneFormat.h"

namespace Tk3D::Testing {

using namespace SceneFile;

namespace {

JPtr<JClass> createData(CSceneBuild&, uint32_t)
{
    return makeJ<CTestMeshData>();
}

void configureData(CSceneBuild& build, JClass& object, uint32_t record)
{
    const ModelGroupDataRecord& r = build.records().modelGroupData[record];
    JClass* source = build.object(r.source);
    // A record without a source object leaves the mesh data with no triangles.
    if (!source)
        return;
    const std::span<const uint8_t> bytes = build.resources().blockBytes()(*source);
    const CModelGroupBlock block = readModelGroupBlock(bytes.data(), bytes.size());
    for (const CMeshBlock& mesh : block.meshes)
        appendMeshTriangles(mesh, CMatrix(), static_cast<CTestMeshData&>(object).triangles);
}

JPtr<JNode> createMeshNode(const NodeRecord&)
{
    return makeJ<CTestMeshNode>();
}

void configureMeshNode(CSceneBuild& build, JNode& node, const NodeRecord& record)
{
    const auto& body = std::get<ModelGroupBody>(record.body);
    auto& mesh = static_cast<CTestMeshNode&>(node);
    mesh.data = build.objectAs<CTestMeshData>(body.data);
    // Each index adds one entry, so the node's materials keep the order of the record's list.
    for (int32_t material : body.materials)
        mesh.materials.emplace_back(build.objectAs<CTestMaterial>(material));
}

JPtr<JClass> createMaterial(CSceneBuild&, uint32_t)
{
    return makeJ<CTestMaterial>();
}

void configureMaterial(CSceneBuild& build, JClass& object, uint32_t record)
{
    const Material2Record& r = build.records().materials[record];
    auto& material = static_cast<CTestMaterial&>(object);
    for (const NamedRef& map : r.textureMaps)
        material.textureMaps.emplace_back(map.name);
    // A negative effect means none. Otherwise two lookups follow: effect 5 reads table[5], and if
    // that entry's record is 2, the name comes from resources[2].
    if (r.effect >= 0) {
        const TableEntry& entry = build.records().table[size_t(r.effect)];
        material.effect = std::string(build.records().resources[entry.record].name);
    }
}

} // namespace

// The clone shares the mesh data by pointer but copies the node's own triangles.
CTestMeshNode::CTestMeshNode(const CTestMeshNode& source, CloneMap* map)
    : JGroup(source, map), data(source.data), triangles(source.triangles)
{
    for (const JPtr<CTestMaterial>& material : source.materials)
        materials.push_back(cloneComponent(material.get(), map));
}

// Appends without clearing, so corners gathered earlier stay; returns true even when nothing was
// added.
bool CTestMeshNode::collectStaticTriangles(std::vector<CVector3f>& corners)
{
    if (data)
        corners.insert(corners.end(), data->triangles.begin(), data->triangles.end());
    corners.insert(corners.end(), triangles.begin(), triangles.end());
    return true;
}

void CTestMeshNode::computeBounds(CBoundingBoxf& box)
{
    std::vector<CVector3f> corners;
    collectStaticTriangles(corners);
    for (const CVector3f& p : corners)
        box.extend(p);
    // The box is only extended, never reset, before the base class adds its part.
    JGroup::computeBounds(box);
}

void installTestMeshKinds()
{
    // Keep each pair together: a configure function casts, unchecked, to the type its create
    // partner makes.
    registerObjectKind(EntryKind::ModelGroupData, {&createData, &configureData});
    registerObjectKind(EntryKind::Material2, {&createMaterial, &configureMaterial});
    registerNodeKind(Tag::ModelGroup, {&createMeshNode, &configureMeshNode});
}

} // namespace Tk3D::Testing
