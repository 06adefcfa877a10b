/*
 * Turns a scene graph into a stream of reference words, tags and field values by walking it depth
 * first. Each value and node goes through a reference step that looks the object up by address,
 * writes its index, and lets the body follow when the object is new. Bodies call back into the
 * same step for whatever they hold, so one index table and one depth counter, both kept in the
 * writer, span the whole walk. Node and object-kind bodies come from a registry shared by the
 * process, which must be filled before a scene that needs them is written; value bodies are chosen
 * here by exact class.
 */
#include "engine/scenefile/SceneWriter.h"

#include <map>
#include <stdexcept>
#include <string>
#include <typeindex>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/animation/PathInterpolator.h"
#include "engine/core/ClassName.h"
#include "engine/material/Material.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Path3D.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneRecordReader.h"

namespace Tk3D {

namespace {

using SceneFile::EntryKind;
namespace Tag = SceneFile::Tag;

struct CNodeWriter {
    uint32_t tag = 0;
    // Null means the class has no fields of its own: the common tail then follows the tag
    // directly, as for a plain JNode.
    SceneFile::NodeBodyWriter body = nullptr;
};

// Both pointers are null in a default entry, which stands for a kind nobody registered;
// registration sets them together, so a non-null body implies a usable type.
struct CObjectWriter {
    const std::type_info* type = nullptr;
    SceneFile::ObjectBodyWriter body = nullptr;
};

void writeGroupBody(CSceneWriter& w, const JNode& node);
void writeCameraBody(CSceneWriter& w, const JNode& node);
void writePolylinesBody(CSceneWriter& w, const JNode& node);

struct CWriterRegistry {
    // Keyed by exact class: a class derived from JGroup does not find the JGroup entry and needs
    // its own registration.
    std::map<std::type_index, CNodeWriter> nodes{
        {typeid(JNode), {Tag::Node, nullptr}},
        {typeid(JGroup), {Tag::Group, &writeGroupBody}},
        {typeid(JCamera), {Tag::Camera, &writeCameraBody}},
        {typeid(J3DPath), {Tag::Polylines, &writePolylinesBody}},
    };
    std::map<EntryKind, CObjectWriter> objects;
};

CWriterRegistry& writerRegistry()
{
    // Built on the first call, so a module that registers during static initialisation finds the
    // four built-in node entries already in place.
    static CWriterRegistry writers;
    return writers;
}

const char* kindName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::TextureMap:
        return "texture map";
    case EntryKind::Material2:
        return "effect material";
    case EntryKind::ModelGroupData:
        return "model-group data";
    default:
        return "object";
    }
}

[[noreturn]] void unsupported(const char* prefix, const JClass& object)
{
    throw std::runtime_error(std::string(prefix) + ": Unsupported class '" + classNameOf(object) + "'");
}

// Compares the dynamic class, so a derived object fails here although a dynamic_cast would accept
// it. Saving it as its base would drop whatever the derived class adds.
template <class T>
bool isExactly(const JClass& object)
{
    return typeid(object) == typeid(T);
}

// The static_cast here and in the other node bodies relies on the registry lookup by exact class.
// Calling one of them directly with another node class would be undefined behaviour.
void writeGroupBody(CSceneWriter& w, const JNode& node)
{
    const auto& group = static_cast<const JGroup&>(node);
    w.writeChildren(group);
    w.writeValueOrConstant(group.boundsProperty());
}

void writeCameraBody(CSceneWriter& w, const JNode& node)
{
    const auto& camera = static_cast<const JCamera&>(node);
    w.writeValueOrConstant(camera.fovProperty());
    w.out().u32(uint32_t(camera.getFOVMode()));
    w.writeValueOrConstant(camera.nearPlaneProperty());
    w.writeValueOrConstant(camera.farPlaneProperty());
}

// Counts precede the data at both levels, and the closed flag takes a full 4-byte word. One closed
// line of 3 points gives 4 bytes for the line count, 4 for the flag, 4 for the point count and 3 *
// 12 for the points: 48 bytes.
void writePolylinesBody(CSceneWriter& w, const JNode& node)
{
    const auto& path = static_cast<const J3DPath&>(node);
    w.out().u32(uint32_t(path.getPolylines().size()));
    for (const J3DPath::CPolyline& line : path.getPolylines()) {
        w.out().i32(line.closed ? 1 : 0);
        w.out().u32(uint32_t(line.points.size()));
        for (const CVector3f& point : line.points)
            w.writeRaw(point);
    }
}

// Follows the body of every new node, also of one stored as a reference to another scene file, so
// such a node still carries its own transform, masks and visibility.
void writeTail(CSceneWriter& w, const JNode& node)
{
    w.writeValueOrConstant(node.transformProperty());
    for (int i = 0; i < JNode::kMaskCount; ++i)
        w.writeValueOrConstant(node.maskProperty(i));
    w.writeValueOrConstant(node.visibleProperty());
}

// The body of a "PATH" record after its tag.
template <class T>
void writePathInterpolator(CSceneWriter& w, const JPathInterpolator<T>& interpolator)
{
    w.writeTag(Tag::Path);
    w.writeValueOrConstant(interpolator.input());
    w.writePath(interpolator.getPath());
}

// The value types whose only record is "PATH".
template <class T>
void savePathValue(CSceneWriter& w, const JAbstractValue<T>* value)
{
    // The class is checked before writeRecord, so an unsupported value throws without taking an
    // index or writing a reference word. Null passes through: writeRecord writes -1 and never runs
    // the body that dereferences the pointer.
    if (value && !isExactly<JPathInterpolator<T>>(*value))
        unsupported("Tk3D::saveValue<T>", *value);
    w.writeRecord(value, [&] { writePathInterpolator(w, static_cast<const JPathInterpolator<T>&>(*value)); });
}

} // namespace

namespace SceneFile {

void registerNodeWriter(const std::type_info& type, uint32_t tag, NodeBodyWriter body)
{
    // Assignment replaces an earlier entry for the same class, the built-in ones included, so the
    // last registration wins.
    writerRegistry().nodes[std::type_index(type)] = {tag, body};
}

void registerObjectWriter(EntryKind kind, const std::type_info& type, ObjectBodyWriter body)
{
    writerRegistry().objects[kind] = {&type, body};
}

} // namespace SceneFile

CSceneWriter::CNesting::CNesting(CSceneWriter& writer) : m_writer(writer)
{
    // The reader refuses records nested deeper; nothing it would refuse is written.
    if (++m_writer.m_depth > SceneFile::kMaxRecordNesting) {
        // A constructor that throws gets no destructor call, so the increment has to be undone
        // here. Otherwise the counter would stay one too high after the error.
        --m_writer.m_depth;
        throw std::runtime_error("Tk3D::CSceneWriter: records nested deeper than " +
                                 std::to_string(SceneFile::kMaxRecordNesting) + " levels");
    }
}

CSceneWriter::CSceneWriter(CByteWriter& out, const JScene& scene, const CExternalReferenceMap& externals)
    : m_out(out), m_scene(scene), m_externals(externals)
{
    // The scene holds index 0 from the start although no reference word is written for it; that is
    // why the first new object gets index 1.
    m_written.emplace(&scene, 0);
}

int32_t CSceneWriter::externalOffset(const JClass* object) const
{
    auto it = m_externals.find(object);
    // Offset 0 is a valid name position, so callers test for >= 0 rather than for non-zero.
    return it == m_externals.end() ? -1 : it->second;
}

bool CSceneWriter::writeObjectRef(const JClass* object, bool external)
{
    if (!object) {
        m_out.i32(-1);
        return true;
    }
    if (auto it = m_written.find(object); it != m_written.end()) {
        m_out.i32(it->second);
        return true;
    }
    const int32_t index = m_nextIndex++;
    // Entered before the caller writes the body, so a body that leads back to this object finds it
    // and writes its index instead of recursing forever. It also numbers parents before their
    // contents: a new node takes 1, its first new value 2, and a second use of the node writes 1
    // again.
    m_written.emplace(object, index);
    m_out.i32(index);
    if (!external)
        return false;
    const int32_t offset = externalOffset(object);
    m_out.i32(offset);
    return offset >= 0;
}

void CSceneWriter::writeExternalRef(const JClass* object, const char* what)
{
    // Null and repeated objects need the reference word alone; the name offset is written once, at
    // the first use.
    if (!object || isWritten(object)) {
        writeObjectRef(object);
        return;
    }
    // A new object the map lacks would be read as null and take no table entry, which would shift
    // every later index: it is refused before anything of it is written.
    if (externalOffset(object) < 0)
        throw std::runtime_error(std::string("Tk3D::CSceneWriter: the ") + what + " '" + classNameOf(*object) +
                                 "' is not in the external-reference map");
    // Takes a record level although nothing nests inside. It comes before the reference, so at the
    // depth limit this throws with nothing of the object written.
    CNesting nesting(*this);
    writeObjectRef(object, true);
}

void CSceneWriter::writeObjectRecord(EntryKind kind, const JClass* object)
{
    CObjectWriter writer;
    if (auto it = writerRegistry().objects.find(kind); it != writerRegistry().objects.end())
        writer = it->second;
    // Null and already written objects need no body, so they are accepted even when no module
    // registered the kind. Both checks run before writeRecord, so a refused object takes no index.
    if (object && !isWritten(object)) {
        if (!writer.body)
            throw std::runtime_error(std::string("Tk3D::CSceneWriter: no writer for the ") + kindName(kind) + " '" +
                                     classNameOf(*object) + "'");
        // The body is written for its class alone: another class in the same position (a derived
        // one too) has no record.
        if (typeid(*object) != *writer.type)
            throw std::runtime_error(std::string("Tk3D::CSceneWriter: Unsupported ") + kindName(kind) + " class '" +
                                     classNameOf(*object) + "'");
    }
    writeRecord(object, [&] { writer.body(*this, *object); });
}

void CSceneWriter::writeString(std::string_view text)
{
    // The padding counts from the start of the file, not of the text. From an aligned position
    // "Table" takes 5 + 1 + 2 = 8 bytes, and an empty text takes 4 zero bytes.
    m_out.cstring(text);
    m_out.align(4);
}

void CSceneWriter::writeDataBlock(const JClass* block, std::span<const uint8_t> bytes)
{
    writeRecord(block, [&] {
        // The count excludes the padding: 5 bytes from an aligned position are stored as the count
        // 5, the bytes, and 3 bytes of fill.
        m_out.u32(uint32_t(bytes.size()));
        m_out.append(bytes);
        m_out.align(4);
    });
}

void CSceneWriter::writeChildren(const JGroup& group)
{
    m_out.i32(int32_t(group.getNumChildren()));
    for (std::size_t i = 0; i < group.getNumChildren(); ++i)
        saveNode(*this, group.getChild(i));
}

void CSceneWriter::writeUnindexedRecordStart()
{
    // Writes the next free index without advancing it or recording an object. If the next index is
    // 7, the matrix record carries 7 and the next new object carries 7 as well.
    m_out.i32(m_nextIndex);
}

void CSceneWriter::writeBody()
{
    const JScene& scene = m_scene;
    m_out.i32(SceneFile::kLastVersion);
    writeValueOrConstant(scene.transformProperty());
    for (int i = 0; i < JNode::kMaskCount; ++i)
        writeValueOrConstant(scene.maskProperty(i));
    // An object's full record lands wherever the walk meets it first. Children come first, so a
    // named node that is also in the tree becomes a back reference further down; changing the
    // order of these sections would move records and renumber them.
    writeChildren(scene);

    m_out.u32(uint32_t(scene.namedNodes.size()));
    for (const auto& [name, node] : scene.namedNodes) {
        writeString(name);
        saveNode(*this, node.get());
    }
    m_out.u32(uint32_t(scene.namedTextureMaps.size()));
    for (const auto& [name, map] : scene.namedTextureMaps) {
        writeString(name);
        writeObjectRecord(EntryKind::TextureMap, map.get());
    }
    m_out.u32(uint32_t(scene.namedMaterials.size()));
    for (const auto& [name, material] : scene.namedMaterials) {
        writeString(name);
        writeObjectRecord(EntryKind::Material2, material.get());
    }

    // The time and the animation objects have no constant form.
    saveValue<float>(*this, scene.time.get());
    m_out.i32(int32_t(scene.animationObjects.size()));
    // Four reference positions per object, in this fixed order; a missing value still takes its
    // place as -1.
    for (const JScene::CAnimationObject& object : scene.animationObjects) {
        saveValue<CVector3f>(*this, object.vector0.get());
        saveValue<CQuaternionf>(*this, object.rotation.get());
        saveValue<CVector3f>(*this, object.vector1.get());
        saveValue<CVector3f>(*this, object.vector2.get());
    }

    // Named animations are plain fields, with no reference word, and leave the index table
    // untouched.
    m_out.u32(uint32_t(scene.namedAnimations.size()));
    for (const auto& [name, animation] : scene.namedAnimations) {
        writeString(name);
        m_out.f32(animation.begin);
        m_out.f32(animation.end);
    }
    m_out.u32(uint32_t(scene.nodeSets.size()));
    for (const auto& [name, set] : scene.nodeSets) {
        writeString(name);
        m_out.u32(uint32_t(set.size()));
        for (const JPtr<JNode>& node : set)
            saveNode(*this, node.get());
    }
    writeString(scene.text);
}

// ---- values ----

template <class T>
void saveValue(CSceneWriter& w, const JAbstractValue<T>* value)
{
    savePathValue<T>(w, value);
}

template <>
void saveValue<float>(CSceneWriter& w, const JAbstractValue<float>* value)
{
    if (value && !isExactly<JAlpha>(*value) && !isExactly<JPathInterpolator<float>>(*value))
        unsupported("Tk3D::saveValue<float>", *value);
    w.writeRecord(value, [&] {
        // The exact-class check above leaves two possibilities for a non-null value, so whatever
        // is not a JAlpha must be a path interpolator and the static_cast below holds.
        if (const auto* alpha = dynamic_cast<const JAlpha*>(value)) {
            w.writeTag(Tag::Alpha);
            w.out().u32(uint32_t(alpha->getIncreasingAlphaDuration()));
        } else {
            writePathInterpolator(w, static_cast<const JPathInterpolator<float>&>(*value));
        }
    });
}

template <>
void saveValue<CMatrix>(CSceneWriter& w, const JAbstractValue<CMatrix>* value)
{
    if (!value) {
        w.writeObjectRef(nullptr);
        return;
    }
    // A constant matrix value takes no table entry when it is read: it is written in full at every
    // use, and the indices of the objects after it stay those the reader counts.
    if (isExactly<JValue<CMatrix>>(*value)) {
        // Skipping the table also means that two uses of the same constant object give two full
        // copies, never a back reference.
        w.writeUnindexedRecordStart();
        w.writeTag(Tag::MatrixConstant);
        // A constant is always valid: reading it evaluates nothing.
        w.writeRaw(const_cast<JAbstractValue<CMatrix>*>(value)->getValue());
        return;
    }
    if (!isExactly<JPRSTransform>(*value) && !isExactly<JMulValue<CMatrix, CMatrix, CMatrix>>(*value) &&
        !isExactly<JConvertTransform3D2D>(*value))
        unsupported("Tk3D::saveValue<CMatrix>", *value);
    w.writeRecord(value, [&] {
        if (const auto* prs = dynamic_cast<const JPRSTransform*>(value)) {
            w.writeTag(Tag::PRSTransform);
            w.writeValueOrConstant(prs->position());
            w.writeValueOrConstant(prs->rotation());
            w.writeValueOrConstant(prs->scale());
            w.writeValueOrConstant(prs->shear());
        } else if (const auto* product = dynamic_cast<const JMulValue<CMatrix, CMatrix, CMatrix>*>(value)) {
            w.writeTag(Tag::MatrixProduct);
            // The order of the operands matters, since a matrix product is not commutative.
            w.writeValueOrConstant(product->left());
            w.writeValueOrConstant(product->right());
        } else {
            w.writeTag(Tag::Convert3D2D);
            w.writeValueOrConstant(static_cast<const JConvertTransform3D2D&>(*value).source());
        }
    });
}

template <>
void saveValue<D3DMATERIAL9>(CSceneWriter& w, const JAbstractValue<D3DMATERIAL9>* value)
{
    if (value && !isExactly<JMaterial>(*value))
        unsupported("Tk3D::saveValue<D3DMATERIAL9>", *value);
    w.writeRecord(value, [&] {
        const auto& material = static_cast<const JMaterial&>(*value);
        w.writeTag(Tag::Material);
        w.writeValueOrConstant(material.ambient());
        w.writeValueOrConstant(material.diffuse());
        w.writeValueOrConstant(material.specular());
        w.writeValueOrConstant(material.emissive());
        w.writeValueOrConstant(material.glossiness());
        w.writeValueOrConstant(material.opacity());
    });
}

// Bounds have no value record: a bounds value object must have been written before.
template <>
void saveValue<CBoundingBoxf>(CSceneWriter& w, const JAbstractValue<CBoundingBoxf>* value)
{
    // With this check passed the value is null or known, so writeObjectRef writes -1 or an earlier
    // index and never hands out a new one that would need a body.
    if (value && !w.isWritten(value))
        throw std::runtime_error("Tk3D::saveValue<T>: Unsupported class 'CBoundingBoxf'");
    w.writeObjectRef(value);
}

// The header only declares the general template, so other source files link against these
// instantiations. A further path-only value type needs a line here.
template void saveValue<unsigned long>(CSceneWriter&, const JAbstractValue<unsigned long>*);
template void saveValue<bool>(CSceneWriter&, const JAbstractValue<bool>*);
template void saveValue<CVector3f>(CSceneWriter&, const JAbstractValue<CVector3f>*);
template void saveValue<CVector4f>(CSceneWriter&, const JAbstractValue<CVector4f>*);
template void saveValue<CQuaternionf>(CSceneWriter&, const JAbstractValue<CQuaternionf>*);

// ---- nodes ----

void saveNode(CSceneWriter& w, const JNode* node)
{
    // The scene is in the table with index 0, so without this test it would quietly be written as
    // a back reference to itself.
    if (node == &w.scene())
        throw std::runtime_error("Tk3D::saveNode: the scene cannot be a node of itself");
    w.writeRecord(node, [&] {
        w.writeString(node->getName());
        // The external map is asked before the registry, so a node stored by reference needs no
        // registered writer, and its children and other class fields are not written.
        if (const int32_t offset = w.externalOffset(node); offset >= 0) {
            w.writeTag(Tag::ExternalScene);
            w.out().i32(offset);
        } else {
            auto it = writerRegistry().nodes.find(std::type_index(typeid(*node)));
            if (it == writerRegistry().nodes.end())
                throw std::runtime_error("Tk3D::saveNode: Unsupported node class '" + classNameOf(*node) + "'");
            // The tag tells which body follows, so it must be the one registered together with
            // that body.
            w.writeTag(it->second.tag);
            if (it->second.body)
                it->second.body(w, *node);
        }
        writeTail(w, *node);
    });
}

// ---- the scene ----

void writeScene(const JScene& scene, CByteWriter& out, const CExternalReferenceMap& externals)
{
    // A fresh writer for each call restarts the numbering at 1, so indices have no meaning across
    // two scenes. It keeps references to all three arguments, which must outlive it.
    CSceneWriter writer(out, scene, externals);
    writer.writeBody();
}

} // namespace Tk3D
