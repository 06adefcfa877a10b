/*
 * Builds a scene graph from parsed records in three passes over one object table: create every
 * object, configure each from its record, then fill the scene in slot 0. Records name each other
 * by table index, so a reference may point forward, and it resolves only once the first pass is
 * over. Values reach properties through `apply`, which sets a literal or binds a value object. A
 * process-wide registry of creators is asked before the built-in choices for nodes and is the sole
 * source for three object kinds.
 */
#include "engine/scenefile/SceneBuild.h"

#include <map>
#include <stdexcept>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/Path.h"
#include "engine/animation/PathInterpolator.h"
#include "engine/collision/CollisionObject.h"
#include "engine/material/Material.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Path3D.h"
#include "engine/scenefile/SceneFormat.h"

namespace Tk3D::SceneFile {

namespace {

// Creators by node tag and by entry kind, shared by all builds in the process. Lookups go through
// `find`, so asking for an unregistered kind adds no empty entry.
struct CKindRegistry {
    std::map<uint32_t, CNodeKind> nodes;
    std::map<EntryKind, CObjectKind> objects;
};

// The registry is constructed on first use, so a registration made during static initialisation of
// another source file already finds it.
CKindRegistry& registry()
{
    static CKindRegistry kinds;
    return kinds;
}

// Copies the keys out of the file bytes into a new path. The byte count is the key count times the
// size of one key of this type, with the count widened to `size_t` before the multiplication. The
// returned pointer takes its own reference before the local one lets go, so the object survives
// the change of pointer type.
template <class T>
JPtr<JClass> newPath(const SceneRecords& r, const PathRecord& path)
{
    JPtr<JPath<T>> object(new JPath<T>());
    const std::size_t bytes = std::size_t(path.keyCount) * keySize(path.keyType);
    object->readKeyRecords(r.bytes + path.keysOffset, bytes, path.keyCount);
    return JPtr<JClass>(object.get());
}

template <class T>
JPtr<JClass> newPathInterpolator()
{
    return JPtr<JClass>(new JPathInterpolator<T>());
}

// Maps a run-time value type to the `make` function of one template instance and returns that
// function without calling it; callers add the argument list. The return type is deduced, so the
// `make` functions of one maker must share a single signature whatever their T. A type outside the
// six cases throws.
template <template <class> class Make>
auto byValueType(ValueType type)
{
    switch (type) {
    case ValueType::Float:
        return Make<float>::make;
    case ValueType::U32:
        // The engine type here is `unsigned long`, the same one `applyTail` asks for in masks.
        // `valueObject` finds its object by `dynamic_cast`, so a path made for another integer
        // type would bind as null.
        return Make<unsigned long>::make;
    case ValueType::Bool:
        return Make<bool>::make;
    case ValueType::Vector3:
        return Make<CVector3f>::make;
    case ValueType::Vector4:
        return Make<CVector4f>::make;
    case ValueType::Quaternion:
        return Make<CQuaternionf>::make;
    default:
        throw std::logic_error("no path of this value type");
    }
}

// A function template cannot be passed as a template template argument, so each maker is wrapped
// in a class template with a static `make`.
template <class T>
struct CPathMaker {
    static JPtr<JClass> make(const SceneRecords& r, const PathRecord& path) { return newPath<T>(r, path); }
};

template <class T>
struct CInterpolatorMaker {
    static JPtr<JClass> make() { return newPathInterpolator<T>(); }
};

// The cast relies on `createObject` having made the interpolator from the same `record.type`. The
// path is looked up with its key type, so a missing entry or a path with keys of another type
// gives null to `setPath`.
template <class T>
void configurePathInterpolator(CSceneBuild& build, JClass& object, const ValueRecord& record)
{
    auto& interpolator = static_cast<JPathInterpolator<T>&>(object);
    build.apply<float>(
        record.inputs[0], [&](float v) { interpolator.setInput(v); },
        [&](JAbstractValue<float>* v) { interpolator.setInputValue(v); });
    interpolator.setPath(build.objectAs<JPath<T>>(record.path));
}

template <class T>
struct CInterpolatorConfigurer {
    static void make(CSceneBuild& build, JClass& object, const ValueRecord& record)
    {
        configurePathInterpolator<T>(build, object, record);
    }
};

// The children of a group read from a node body, appended and attached in file order.
const std::vector<int32_t>* childrenOf(const NodeRecord& record)
{
    // Other bodies give null, which `configureNode` takes as nothing to attach; an empty list is a
    // valid result and adds nothing.
    if (const auto* group = std::get_if<GroupBody>(&record.body))
        return &group->children;
    if (const auto* model = std::get_if<ModelGroupBody>(&record.body))
        return &model->children;
    return nullptr;
}

// An index of -1, an entry without an object and an object that is not a node all come back null
// from `objectAs` and are skipped, so the group may end up with fewer children than the record
// lists. The order of the others is kept.
void addChildren(CSceneBuild& build, JGroup& group, const std::vector<int32_t>& children)
{
    for (int32_t index : children) {
        JNode* child = build.objectAs<JNode>(index);
        if (!child)
            continue;
        group.appendChild(JPtr<JNode>(child));
        group.attachChild(child);
    }
}

} // namespace

// A second registration for the same tag replaces both functions of the first, even where the new
// ones are null.
void registerNodeKind(uint32_t tag, CNodeKind kind)
{
    registry().nodes[tag] = kind;
}

void registerObjectKind(EntryKind kind, CObjectKind creators)
{
    registry().objects[kind] = creators;
}

void resetKindRegistry()
{
    registry() = CKindRegistry();
}

CSceneBuild::CSceneBuild(const SceneRecords& records, ISceneResources& resources)
    : m_records(records), m_resources(resources)
{
}

// No object is configured until all exist: if entry 2 names entry 7 as its input, configuring 2
// straight after its creation would find slot 7 still null. Slots left null by creation are
// skipped. The scene comes last because its name lists and children point at the finished entries.
JPtr<JScene> CSceneBuild::build()
{
    createObjects();
    for (std::size_t i = 1; i < m_objects.size(); ++i)
        if (m_objects[i])
            configureObject(m_records.table[i], *m_objects[i]);
    fillScene();
    return JPtr<JScene>(static_cast<JScene*>(m_objects[0].get()));
}

// The table must hold at least one entry, since slot 0 is filled unconditionally with the scene.
// The vector gets its full size first, so a creator called for entry 5 can look up entries 0 to 4,
// while a later index reads as null instead of out of range.
void CSceneBuild::createObjects()
{
    m_objects.resize(m_records.table.size());
    m_objects[0] = JPtr<JClass>(new JScene());
    for (std::size_t i = 1; i < m_records.table.size(); ++i)
        m_objects[i] = createObject(m_records.table[i], int32_t(i));
}

// Makes the object in its starting state. A null result is allowed: the slot stays empty, `build`
// passes over it, and references to it resolve to null.
JPtr<JClass> CSceneBuild::createObject(const TableEntry& entry, int32_t index)
{
    const SceneRecords& r = m_records;
    switch (entry.kind) {
    // The scene belongs to slot 0, made by `createObjects`; an entry of this kind further down the
    // table gets no object.
    case EntryKind::Scene:
        break;
    case EntryKind::Node:
        return JPtr<JClass>(createNode(r.nodes[entry.record], index).get());
    case EntryKind::Value: {
        const ValueRecord& value = r.values[entry.record];
        switch (value.tag) {
        case Tag::Alpha:
            // The duration has to be passed here, because `configureValue` does nothing for this
            // tag.
            return JPtr<JClass>(new JAlpha(-1, value.duration, 0));
        case Tag::Path:
            return byValueType<CInterpolatorMaker>(value.type)();
        case Tag::Convert3D2D:
            // The identity matrices here and below are only starting values; `configureValue` then
            // applies the record's inputs.
            return JPtr<JClass>(new JConvertTransform3D2D(CMatrix::identity()));
        case Tag::PRSTransform:
            return JPtr<JClass>(new JPRSTransform());
        case Tag::MatrixProduct:
            return JPtr<JClass>(new JMulValue<CMatrix, CMatrix, CMatrix>(CMatrix::identity(), CMatrix::identity()));
        case Tag::Material:
            return JPtr<JClass>(new JMaterial());
        }
        break;
    }
    case EntryKind::Path: {
        const PathRecord& path = r.paths[entry.record];
        return byValueType<CPathMaker>(path.keyType)(r, path);
    }
    case EntryKind::DataBlock: {
        const DataBlockRecord& block = r.dataBlocks[entry.record];
        return m_resources.dataBlock(block.offset, block.size);
    }
    case EntryKind::CollisionData:
        return JPtr<JClass>(new JCollisionObject::JData());
    case EntryKind::Resource: {
        const ResourceRecord& resource = r.resources[entry.record];
        const std::string name(resource.name);
        switch (resource.kind) {
        case ResourceRecord::Kind::Texture:
            return m_resources.texture(name);
        case ResourceRecord::Kind::Effect:
            return m_resources.effect(name);
        case ResourceRecord::Kind::Sound:
            return m_resources.sound(name);
        }
        break;
    }
    case EntryKind::ModelGroupData:
    case EntryKind::TextureMap:
    case EntryKind::Material2: {
        // These kinds have no built-in class. Without a registered `create` the entry stays null,
        // and the build goes on without it.
        auto it = registry().objects.find(entry.kind);
        if (it != registry().objects.end() && it->second.create)
            return it->second.create(*this, entry.record);
        break;
    }
    }
    return {};
}

// Registered creators come first, so a module can replace even a tag handled below. A registration
// that has only `configure` falls through to the built-in class and is still used later by
// `configureNode`.
JPtr<JNode> CSceneBuild::createNode(const NodeRecord& node, int32_t index)
{
    auto it = registry().nodes.find(node.tag);
    if (it != registry().nodes.end() && it->second.create)
        return it->second.create(node);
    switch (node.tag) {
    case Tag::Node:
        return JPtr<JNode>(new JNode());
    case Tag::Group:
        return JPtr<JNode>(new JGroup());
    case Tag::Camera:
        return JPtr<JNode>(new JCamera(0.5235988f, 3.0f, 2000000.0f, 0));
    case Tag::Polylines:
        return JPtr<JNode>(new J3DPath());
    case Tag::ExternalScene: {
        // The scene obtained from the resources may be shared, so the node is a clone: the
        // transform, masks and name set later by `configureNode` touch this copy alone. Two
        // records naming the same file therefore give two separate nodes. `externalScene` must
        // return a scene, as the result is used at once.
        const auto& body = std::get<ExternalSceneBody>(node.body);
        JPtr<JScene> source = m_resources.externalScene(std::string(body.resourceName));
        JPtr<JScene> copy(static_cast<JScene*>(source->clone(nullptr).get()));
        // The table is walked upwards, so this list is sorted by index; `fillScene` depends on
        // that when it interleaves merged and own names.
        m_externalScenes.emplace_back(index, copy);
        return JPtr<JNode>(copy.get());
    }
    case Tag::ModelGroup:
        // Until model groups register their kind, a model group keeps its children as a group.
        return JPtr<JNode>(new JGroup());
    default:
        // Lights, sounds and skinned models without their module: a plain node in their place.
        return JPtr<JNode>(new JNode());
    }
}

// Each static cast here and in the functions it calls relies on creation having chosen the class
// from the same kind and tag. A class changed in `createObject` must be changed here too. Paths,
// data blocks and resources are complete once created and fall to the default.
void CSceneBuild::configureObject(const TableEntry& entry, JClass& object)
{
    const SceneRecords& r = m_records;
    switch (entry.kind) {
    case EntryKind::Node:
        configureNode(r.nodes[entry.record], static_cast<JNode&>(object));
        return;
    case EntryKind::Value:
        configureValue(r.values[entry.record], object);
        return;
    case EntryKind::CollisionData: {
        JClass* block = this->object(r.collisionData[entry.record].dataBlock);
        // The function that gives the bytes goes along only with a block; without one, both
        // arguments are null.
        static_cast<JCollisionObject::JData&>(object).setDataBlock(block, block ? m_resources.blockBytes() : nullptr);
        return;
    }
    case EntryKind::ModelGroupData:
    case EntryKind::TextureMap:
    case EntryKind::Material2: {
        auto it = registry().objects.find(entry.kind);
        if (it != registry().objects.end() && it->second.configure)
            it->second.configure(*this, object, entry.record);
        return;
    }
    default:
        return;
    }
}

// The position in `inputs` fixes the meaning of each value, and the type given to `apply` must
// match it: a literal is decoded as that type, and a value object of another type binds as null.
void CSceneBuild::configureValue(const ValueRecord& record, JClass& object)
{
    switch (record.tag) {
    case Tag::Path:
        byValueType<CInterpolatorConfigurer>(record.type)(*this, object, record);
        return;
    case Tag::Convert3D2D: {
        auto& convert = static_cast<JConvertTransform3D2D&>(object);
        apply<CMatrix>(
            record.inputs[0], [&](const CMatrix& m) { convert.setSource(m); },
            [&](JAbstractValue<CMatrix>* v) { convert.setSourceValue(v); });
        return;
    }
    case Tag::PRSTransform: {
        auto& prs = static_cast<JPRSTransform&>(object);
        // The inputs are position, rotation, scale and shear, in this order; the rotation is a
        // quaternion of 16 bytes, the other three are vectors of 12.
        apply<CVector3f>(
            record.inputs[0], [&](const CVector3f& v) { prs.setPosition(v); },
            [&](JAbstractValue<CVector3f>* v) { prs.setPositionValue(v); });
        apply<CQuaternionf>(
            record.inputs[1], [&](const CQuaternionf& q) { prs.setRotation(q); },
            [&](JAbstractValue<CQuaternionf>* v) { prs.setRotationValue(v); });
        apply<CVector3f>(
            record.inputs[2], [&](const CVector3f& v) { prs.setScale(v); },
            [&](JAbstractValue<CVector3f>* v) { prs.setScaleValue(v); });
        apply<CVector3f>(
            record.inputs[3], [&](const CVector3f& v) { prs.setShear(v); },
            [&](JAbstractValue<CVector3f>* v) { prs.setShearValue(v); });
        return;
    }
    case Tag::MatrixProduct: {
        auto& product = static_cast<JMulValue<CMatrix, CMatrix, CMatrix>&>(object);
        // Input 0 is the left factor and input 1 the right one. Matrix products do not commute, so
        // swapping them would change the result.
        apply<CMatrix>(
            record.inputs[0], [&](const CMatrix& m) { product.setLeft(m); },
            [&](JAbstractValue<CMatrix>* v) { product.setLeftValue(v); });
        apply<CMatrix>(
            record.inputs[1], [&](const CMatrix& m) { product.setRight(m); },
            [&](JAbstractValue<CMatrix>* v) { product.setRightValue(v); });
        return;
    }
    case Tag::Material: {
        auto& material = static_cast<JMaterial&>(object);
        apply<CVector3f>(
            record.inputs[0], [&](const CVector3f& v) { material.setAmbient(v); },
            [&](JAbstractValue<CVector3f>* v) { material.setAmbientValue(v); });
        apply<CVector3f>(
            record.inputs[1], [&](const CVector3f& v) { material.setDiffuse(v); },
            [&](JAbstractValue<CVector3f>* v) { material.setDiffuseValue(v); });
        apply<CVector3f>(
            record.inputs[2], [&](const CVector3f& v) { material.setSpecular(v); },
            [&](JAbstractValue<CVector3f>* v) { material.setSpecularValue(v); });
        apply<CVector3f>(
            record.inputs[3], [&](const CVector3f& v) { material.setEmissive(v); },
            [&](JAbstractValue<CVector3f>* v) { material.setEmissiveValue(v); });
        apply<float>(
            record.inputs[4], [&](float v) { material.setGlossiness(v); },
            [&](JAbstractValue<float>* v) { material.setGlossinessValue(v); });
        apply<float>(
            record.inputs[5], [&](float v) { material.setOpacity(v); },
            [&](JAbstractValue<float>* v) { material.setOpacityValue(v); });
        return;
    }
    default:
        return; // ALPH takes everything in its constructor
    }
}

// Works in four steps: children, the type's own fields, the shared tail, the name. A registered
// `configure` replaces only the second step. The tail runs after it, so the record's transform,
// masks and visibility override what that function set for them.
void CSceneBuild::configureNode(const NodeRecord& record, JNode& node)
{
    if (const std::vector<int32_t>* children = childrenOf(record))
        if (auto* group = dynamic_cast<JGroup*>(&node))
            addChildren(*this, *group, *children);

    auto it = registry().nodes.find(record.tag);
    if (it != registry().nodes.end() && it->second.configure) {
        it->second.configure(*this, node, record);
    } else if (const auto* group = std::get_if<GroupBody>(&record.body)) {
        // Reached also when a kind registered `create` but no `configure`. Such a creator must
        // still return a `JGroup` for a group body, or a `JCamera` for a camera body below,
        // because these casts are unchecked.
        auto& g = static_cast<JGroup&>(node);
        apply<CBoundingBoxf>(
            group->bounds, [&](const CBoundingBoxf& box) { g.setBounds(box); },
            [&](JAbstractValue<CBoundingBoxf>* v) { g.setBoundsValue(v); });
    } else if (const auto* camera = std::get_if<CameraBody>(&record.body)) {
        auto& c = static_cast<JCamera&>(node);
        apply<float>(
            camera->fov, [&](float v) { c.setFOV(v); }, [&](JAbstractValue<float>* v) { c.setFOVValue(v); });
        c.setFOVMode(camera->fovMode);
        apply<float>(
            camera->nearPlane, [&](float v) { c.setNearPlane(v); },
            [&](JAbstractValue<float>* v) { c.setNearPlaneValue(v); });
        apply<float>(
            camera->farPlane, [&](float v) { c.setFarPlane(v); },
            [&](JAbstractValue<float>* v) { c.setFarPlaneValue(v); });
    } else if (const auto* lines = std::get_if<PolylineBody>(&record.body)) {
        if (auto* path = dynamic_cast<J3DPath*>(&node)) {
            auto& polylines = path->getPolylines();
            polylines.resize(lines->polylines.size());
            for (std::size_t i = 0; i < polylines.size(); ++i) {
                const Polyline& line = lines->polylines[i];
                polylines[i].closed = line.closed;
                polylines[i].points.resize(line.pointCount);
                // An empty vector may return a null `data()`, which `memcpy` must not be given
                // even for zero bytes. Otherwise the points are copied as they lie in the file, 12
                // bytes each: 3 points take 36 bytes. This holds only while `CVector3f` keeps the
                // size asserted in the header.
                if (line.pointCount)
                    std::memcpy(static_cast<void*>(polylines[i].points.data()), m_records.bytes + line.pointsOffset,
                                std::size_t(line.pointCount) * sizeof(CVector3f));
            }
        }
    }
    applyTail(node, record.transform, record.masks, &record.visible);
    node.setName(std::string(record.name));
}

// Shared by nodes and the scene. The scene body has no visibility value, so `fillScene` passes
// null and the scene keeps the state it was constructed with.
void CSceneBuild::applyTail(JNode& node, const ValueRef& transform, const std::array<ValueRef, 4>& masks,
                            const ValueRef* visible)
{
    apply<CMatrix>(
        transform, [&](const CMatrix& m) { node.setTransform(m); },
        [&](JAbstractValue<CMatrix>* v) { node.setTransformValue(v); });
    for (int i = 0; i < 4; ++i)
        apply<unsigned long>(
            masks[std::size_t(i)], [&](unsigned long m) { node.setMask(i, m, 0, 1); },
            [&](JAbstractValue<unsigned long>* v) { node.setMaskValue(i, v, 1); });
    if (visible)
        apply<bool>(
            *visible, [&](bool v) { node.setVisible(v); }, [&](JAbstractValue<bool>* v) { node.setVisibleValue(v); });
}

namespace {

// Adds the entries of `from` whose names `to` lacks.
template <class Map>
void mergeAbsent(Map& to, const Map& from)
{
    // `emplace` leaves a name that is already present untouched, which is what makes the first
    // merged scene win; assigning through `operator[]` would let the last one win.
    for (const auto& [name, value] : from)
        to.emplace(name, value);
}

} // namespace

void CSceneBuild::fillScene()
{
    const SceneBody& body = m_records.scene;
    auto& scene = static_cast<JScene&>(*m_objects[0]);
    applyTail(scene, body.transform, body.masks, nullptr);
    addChildren(*this, scene, body.children);

    // Own entries and the entries of included scenes in the order they were read: a scene
    // included by an XREF record is merged when the record is read, before every entry completed
    // after it. A merge only fills gaps; an own entry replaces the object under a name equal
    // without regard to case and keeps the spelling stored first. So own entries win whichever
    // comes first, the scene included first wins among merged ones, and an own node set named
    // after a merged one of the same name adds its nodes to it.
    std::size_t nextNode = 0, nextTextureMap = 0, nextMaterial = 0, nextAnimation = 0, nextSet = 0;
    const auto addOwnEntriesUpTo = [&](uint32_t mark) {
        for (; nextNode < body.namedNodes.size() && body.namedNodes[nextNode].mark <= mark; ++nextNode) {
            const NamedRef& entry = body.namedNodes[nextNode];
            // An entry that does not resolve to a node is stored as a null pointer under its name,
            // replacing whatever was there.
            scene.namedNodes[std::string(entry.name)] = JPtr<JNode>(objectAs<JNode>(entry.entry));
        }
        for (; nextTextureMap < body.namedTextureMaps.size() && body.namedTextureMaps[nextTextureMap].mark <= mark;
             ++nextTextureMap) {
            const NamedRef& entry = body.namedTextureMaps[nextTextureMap];
            scene.namedTextureMaps[std::string(entry.name)] = JPtr<JSceneGraphObject>(
                objectAs<JSceneGraphObject>(entry.entry));
        }
        for (; nextMaterial < body.namedMaterials.size() && body.namedMaterials[nextMaterial].mark <= mark;
             ++nextMaterial) {
            const NamedRef& entry = body.namedMaterials[nextMaterial];
            scene.namedMaterials[std::string(entry.name)] = JPtr<JSceneGraphObject>(
                objectAs<JSceneGraphObject>(entry.entry));
        }
        for (; nextAnimation < body.namedAnimations.size() && body.namedAnimations[nextAnimation].mark <= mark;
             ++nextAnimation) {
            const NamedAnimation& animation = body.namedAnimations[nextAnimation];
            scene.namedAnimations[std::string(animation.name)] = JScene::CAnimation{animation.begin, animation.end};
        }
        for (; nextSet < body.nodeSets.size() && body.nodeSets[nextSet].mark <= mark; ++nextSet) {
            // `operator[]` returns the set already stored under the name or creates an empty one,
            // so a set without usable nodes still exists by name. Unlike the named lists above,
            // null nodes are not stored.
            CNodeSet& set = scene.nodeSets[std::string(body.nodeSets[nextSet].name)];
            for (int32_t index : body.nodeSets[nextSet].nodes)
                if (JNode* node = objectAs<JNode>(index))
                    set.insert(node);
        }
    };
    for (const auto& [index, external] : m_externalScenes) {
        addOwnEntriesUpTo(uint32_t(index));
        mergeAbsent(scene.namedNodes, external->namedNodes);
        mergeAbsent(scene.namedTextureMaps, external->namedTextureMaps);
        mergeAbsent(scene.namedMaterials, external->namedMaterials);
        mergeAbsent(scene.namedAnimations, external->namedAnimations);
        mergeAbsent(scene.nodeSets, external->nodeSets);
    }
    // Every mark is at most this value, so the call adds all that is left, including the whole of
    // each list when no scene was included.
    addOwnEntriesUpTo(UINT32_MAX);

    // `valueObject` gives an object for a table entry, or for a matrix constant when a matrix is
    // asked for. A literal here, as in the animation objects below, therefore leaves the pointer
    // null.
    scene.time = JPtr<JAbstractValue<float>>(valueObject<float>(body.time));
    scene.animationObjects.resize(body.animationObjects.size());
    for (std::size_t i = 0; i < body.animationObjects.size(); ++i) {
        const AnimationObject& source = body.animationObjects[i];
        JScene::CAnimationObject& object = scene.animationObjects[i];
        object.vector0 = valueObject<CVector3f>(source.values[0]);
        object.rotation = valueObject<CQuaternionf>(source.values[1]);
        object.vector1 = valueObject<CVector3f>(source.values[2]);
        object.vector2 = valueObject<CVector3f>(source.values[3]);
    }
    if (body.hasText)
        scene.text = std::string(body.text);
}

// The builder keeps references to both arguments, which must stay alive for the call. Its own hold
// on the created objects ends on return, so an object survives only if the scene or another owner
// holds it.
JPtr<JScene> buildScene(const SceneRecords& records, ISceneResources& resources)
{
    CSceneBuild build(records, resources);
    return build.build();
}

} // namespace Tk3D::SceneFile
