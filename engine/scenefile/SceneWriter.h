// Writing a scene graph as a binary scene file of the newest version the reader accepts (19): the
// mirror of the reader. Every object is written once; a second use is a back reference to its
// index in the object table, counted as the reader will count it. A property that holds a plain
// constant is written in place (-2 and the raw value), one bound to a value object as that value's
// record. Textures, effects, wave sounds and scenes included by reference are stored by name: the
// caller gives their names, and the file's external-reference block holds them.
//
// Programs that generate game data build the scene in memory and save it with saveSceneFile
// (SceneFileSave.h), which makes the external-reference block and writes the file:
//
//   installRenderSceneKinds();                      // Windows: lights, sounds, model groups,
//                                                   // effect materials can be written
//   installTextureSceneKinds();                     // texture maps
//   installSkinSceneKind();                         // skinned models
//   JPtr<JScene> scene = makeJ<JScene>();
//   JPtr<JMaterial2> felt = makeJ<JMaterial2>(loadEffectValue("felt.fx", "Shaders").get());
//   felt->setVector4("tint", {0.1f, 0.5f, 0.2f, 1});
//   JPtr<JModelGroup> table = makeJ<JModelGroup>(meshBlock, JModelGroup::MaterialVector{felt});
//   table->setName("Table");
//   table->setTransform(placement);                 // a constant: written in place
//   scene->addChild(table.get());
//   scene->namedNodes["Table"] = table;
//   CSceneExternals names;                          // everything stored by name
//   names.add(felt->getEffect(), "felt.fx");        // effects are looked up in "shaders"
//   saveSceneFile("Models\\table.scn", *scene, names);
//
// What can be written (by exact class; a derived class that is not listed is an error):
//   nodes      JNode, JGroup, JCamera, J3DPath, and, once their modules register them,
//              JModelGroup, JSkinnedModel, JDirectionalLight, JPointLight, JSpotLight, JSound3D;
//              any node the external-reference map holds is written as a reference to that scene
//              file
//   values     matrices: JPRSTransform, JMulValue of two matrices, JConvertTransform3D2D,
//              JValue<CMatrix>; floats: JAlpha and path interpolators; unsigned long, bool,
//              CVector3f, CVector4f, CQuaternionf: path interpolators; D3DMATERIAL9: JMaterial;
//              group bounds only as constants, or as value objects written before
//   objects    paths, data blocks, collision data, and the records registered by other modules
//              (model-group data, effect materials, texture maps)
// Errors are std::runtime_error; what was written before an error stays in the stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "engine/animation/Path.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/D3DTypes.h"
#include "engine/core/JClass.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Value.h"
#include "engine/scenefile/SceneRecords.h"

namespace Tk3D {

// Object -> byte offset of its name in the file's external-reference block.
using CExternalReferenceMap = std::unordered_map<const JClass*, int32_t>;

class CSceneWriter {
public:
    // `out` already holds the external-reference block: positions count from the file's first
    // byte, which strings and data blocks are padded against.
    CSceneWriter(CByteWriter& out, const JScene& scene, const CExternalReferenceMap& externals);

    CByteWriter& out() { return m_out; }
    const JScene& scene() const { return m_scene; }
    // The name offset of an object stored by name; -1 when the map lacks it.
    int32_t externalOffset(const JClass* object) const;
    // Whether the object has a table index already (the scene has index 0).
    bool isWritten(const JClass* object) const { return m_written.count(object) != 0; }

    // The scene body: version, transform and masks, children, named nodes, texture maps and
    // materials, time, animation objects, named animations, node sets, text.
    void writeBody();

    // Writes the reference word of `object` and returns true when nothing more is to be written
    // for it: -1 for null, its index when written before. A new object takes the next index; with
    // `external` its name offset follows (and true), or -1 and false when the map lacks it;
    // without `external` the caller writes the body (false).
    bool writeObjectRef(const JClass* object, bool external = false);
    // Writes the reference of `object` and, when it is new, `body` one record level deeper.
    template <class Body>
    void writeRecord(const JClass* object, Body&& body);
    // An object stored by name (a texture, effect or sound data): null, an earlier index, or a new
    // index and its name offset. One the map lacks is an error naming `what` and its class.
    void writeExternalRef(const JClass* object, const char* what);
    // A record of a kind another module writes (texture maps, effect materials, model-group data).
    void writeObjectRecord(SceneFile::EntryKind kind, const JClass* object);

    // A property: -2 and the raw constant when it holds a private constant, otherwise the value
    // object's record or reference (-1 without one).
    template <class T>
    void writeValueOrConstant(const CValueProperty<T>& property);
    // The same for a value object that is a private constant of its owner when `constant` is set.
    template <class T>
    void writeValueOrConstant(const JAbstractValue<T>* value, bool constant);
    // A group's child count and each child's node record.
    void writeChildren(const JGroup& group);

    // Raw fields: float, unsigned long (4 bytes), bool (1 byte, unpadded), and the float records
    // CVector3f, CVector4f, CQuaternionf, CMatrix, D3DMATERIAL9, CBoundingBoxf.
    template <class T>
    void writeRaw(const T& value);
    // The text, a zero byte, and zero bytes up to a multiple of 4.
    void writeString(std::string_view text);
    void writeTag(uint32_t tag) { m_out.u32(tag); }
    // A data block: its reference and, when new, its byte count, bytes and padding to 4.
    void writeDataBlock(const JClass* block, std::span<const uint8_t> bytes);
    // A path: its reference and, when new, its key count and key records.
    template <class T>
    void writePath(const JPath<T>* path);

    // The reference word of a "VALU" matrix record, which takes no table entry.
    void writeUnindexedRecordStart();

private:
    class CNesting;

    CByteWriter& m_out;
    const JScene& m_scene;
    const CExternalReferenceMap& m_externals;
    std::unordered_map<const JClass*, int32_t> m_written;
    int32_t m_nextIndex = 1;
    int m_depth = 0;
};

// Writes the scene body into `out`, after the external-reference block the caller wrote there.
void writeScene(const JScene& scene, CByteWriter& out, const CExternalReferenceMap& externals);

// One value position's record or reference (no constant form), for T = float, unsigned long,
// bool, CVector3f, CVector4f, CQuaternionf, CMatrix, D3DMATERIAL9 and CBoundingBoxf.
template <class T>
void saveValue(CSceneWriter& writer, const JAbstractValue<T>* value);
template <>
void saveValue<float>(CSceneWriter& writer, const JAbstractValue<float>* value);
template <>
void saveValue<CMatrix>(CSceneWriter& writer, const JAbstractValue<CMatrix>* value);
template <>
void saveValue<D3DMATERIAL9>(CSceneWriter& writer, const JAbstractValue<D3DMATERIAL9>* value);
template <>
void saveValue<CBoundingBoxf>(CSceneWriter& writer, const JAbstractValue<CBoundingBoxf>* value);

// One node record: the reference, and for a new node its name, tag, body and tail.
void saveNode(CSceneWriter& writer, const JNode* node);

namespace SceneFile {

// Writers of node classes and object kinds that live in other modules, registered by the modules
// that own them (beside the readers of the same records). A node writer writes the body after
// the tag; an object writer the body of a new record after its reference, for objects of exactly
// the class `type` (an object of another class in a position of that kind is an error).
using NodeBodyWriter = void (*)(CSceneWriter& writer, const JNode& node);
void registerNodeWriter(const std::type_info& type, uint32_t tag, NodeBodyWriter body);
using ObjectBodyWriter = void (*)(CSceneWriter& writer, const JClass& object);
void registerObjectWriter(EntryKind kind, const std::type_info& type, ObjectBodyWriter body);

} // namespace SceneFile

class CSceneWriter::CNesting {
public:
    explicit CNesting(CSceneWriter& writer);
    ~CNesting() { --m_writer.m_depth; }
    CNesting(const CNesting&) = delete;
    CNesting& operator=(const CNesting&) = delete;

private:
    CSceneWriter& m_writer;
};

template <class Body>
void CSceneWriter::writeRecord(const JClass* object, Body&& body)
{
    if (writeObjectRef(object))
        return;
    CNesting nesting(*this);
    body();
}

template <class T>
void CSceneWriter::writeValueOrConstant(const CValueProperty<T>& property)
{
    writeValueOrConstant(property.object(), !property.isShared());
}

template <class T>
void CSceneWriter::writeValueOrConstant(const JAbstractValue<T>* value, bool constant)
{
    if (constant && value) {
        m_out.i32(-2);
        // Reading a value evaluates it when it is not valid; the value itself stays as it is.
        writeRaw(const_cast<JAbstractValue<T>*>(value)->getValue());
    } else {
        saveValue<T>(*this, value);
    }
}

template <class T>
void CSceneWriter::writeRaw(const T& value)
{
    if constexpr (std::is_same_v<T, float>) {
        m_out.f32(value);
    } else if constexpr (std::is_same_v<T, unsigned long>) {
        m_out.u32(uint32_t(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        m_out.u8(value ? 1 : 0);
    } else {
        // Records of floats only, in memory order.
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0);
        float floats[sizeof(T) / sizeof(float)];
        std::memcpy(floats, &value, sizeof floats);
        for (float f : floats)
            m_out.f32(f);
    }
}

template <class T>
void CSceneWriter::writePath(const JPath<T>* path)
{
    writeRecord(path, [&] {
        m_out.u32(uint32_t(path->keys().size()));
        for (const auto& key : path->keys()) {
            const std::size_t start = m_out.position();
            m_out.f32(key.time);
            writeRaw(key.value);
            m_out.pad(JPath<T>::kRecordSize - (m_out.position() - start));
        }
    });
}

} // namespace Tk3D
