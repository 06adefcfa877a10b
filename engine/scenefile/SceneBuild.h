// Turning the records of one scene file into engine objects. The builder makes one object per
// object-table entry, then fills each from its record, then fills the scene from the scene body.
// What depends on the platform or on modules outside the scene graph comes through two seams:
//   ISceneResources  data-block windows of the file, textures, effects, wave sounds, other scenes;
//   the kind registry creators of the node tags and object kinds whose classes live elsewhere
//                    (lights, 3D sounds, model groups, skinned models, texture maps, effect
//                    materials, model-group data), registered by the modules that own them.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/D3DTypes.h"
#include "engine/core/JClass.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneRecords.h"

namespace Tk3D {

class JCollisionObject;

namespace SceneFile {

class ISceneResources {
public:
    // A counted block object over bytes [offset, offset + size) of the file being read, and the
    // function that gives its bytes (collision data reads its block through it).
    using BlockBytes = std::span<const uint8_t> (*)(JClass& block);
    virtual JPtr<JClass> dataBlock(uint32_t offset, uint32_t size) = 0;
    virtual BlockBytes blockBytes() const = 0;
    // The texture value, effect value and new sound data of a named resource.
    virtual JPtr<JClass> texture(const std::string& name) = 0;
    virtual JPtr<JClass> effect(const std::string& name) = 0;
    virtual JPtr<JClass> sound(const std::string& name) = 0;
    // The scene of another scene file (through the scene cache), not yet cloned.
    virtual JPtr<JScene> externalScene(const std::string& name) = 0;

protected:
    ~ISceneResources() = default;
};

class CSceneBuild;

// Creators of node tags: create gives the object in its constructor state, configure fills it from
// the record once every entry exists (children of a JGroup, the tail and the name are the
// builder's).
struct CNodeKind {
    JPtr<JNode> (*create)(const NodeRecord& record) = nullptr;
    void (*configure)(CSceneBuild& build, JNode& node, const NodeRecord& record) = nullptr;
};
// Creators of object kinds (texture maps, effect materials, model-group data), by record index.
struct CObjectKind {
    JPtr<JClass> (*create)(CSceneBuild& build, uint32_t record) = nullptr;
    void (*configure)(CSceneBuild& build, JClass& object, uint32_t record) = nullptr;
};

void registerNodeKind(uint32_t tag, CNodeKind kind);
void registerObjectKind(EntryKind kind, CObjectKind creators);
// Forgets every registration (tests).
void resetKindRegistry();

// What creators see while one file is built.
class CSceneBuild {
public:
    CSceneBuild(const SceneRecords& records, ISceneResources& resources);

    const SceneRecords& records() const { return m_records; }
    ISceneResources& resources() { return m_resources; }

    // The object of a table entry (null for kNoEntry and for entries without object).
    JClass* object(int32_t entry) const
    {
        return entry < 0 || std::size_t(entry) >= m_objects.size() ? nullptr : m_objects[std::size_t(entry)].get();
    }
    template <class T>
    T* objectAs(int32_t entry) const
    {
        return dynamic_cast<T*>(object(entry));
    }

    // A literal of the engine type at a file offset.
    template <class T>
    T literal(uint32_t offset) const;

    // Applies a value position: a literal goes to `setConstant`, anything else to `bind` with its
    // value object. No value (-1, or a back reference of another kind) binds null, so the property
    // is left without a value object, whatever its owner's constructor gave it.
    template <class T, class SetConstant, class Bind>
    void apply(const ValueRef& ref, SetConstant setConstant, Bind bind) const
    {
        if (ref.form == ValueRef::Form::Literal)
            setConstant(literal<T>(ref.literalOffset));
        else
            bind(valueObject<T>(ref));
    }
    // The value object of a position (a table entry or a "VALU" constant); null otherwise.
    template <class T>
    JAbstractValue<T>* valueObject(const ValueRef& ref) const;

    // Builds every object and fills the scene.
    JPtr<JScene> build();

private:
    void createObjects();
    JPtr<JClass> createObject(const TableEntry& entry, int32_t index);
    JPtr<JNode> createNode(const NodeRecord& node, int32_t index);
    void configureObject(const TableEntry& entry, JClass& object);
    void configureNode(const NodeRecord& record, JNode& node);
    void configureValue(const ValueRecord& record, JClass& object);
    void applyTail(JNode& node, const ValueRef& transform, const std::array<ValueRef, 4>& masks,
                   const ValueRef* visible);
    void fillScene();

    const SceneRecords& m_records;
    ISceneResources& m_resources;
    std::vector<JPtr<JClass>> m_objects;
    // "VALU" constants, kept until the properties hold them.
    mutable std::vector<JPtr<JClass>> m_constants;
    // Clones of external scenes by table index, for merging their name lists.
    std::vector<std::pair<int32_t, JPtr<JScene>>> m_externalScenes;
};

// Decoding of literals into the engine's value types.
template <class T>
T CSceneBuild::literal(uint32_t offset) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return m_records.readBool(offset);
    } else if constexpr (std::is_same_v<T, unsigned long>) {
        return m_records.read<uint32_t>(offset);
    } else if constexpr (std::is_same_v<T, CBoundingBoxf>) {
        return CBoundingBoxf(literal<CVector3f>(offset), literal<CVector3f>(offset + 12));
    } else {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(static_cast<void*>(&value), m_records.bytes + offset, sizeof value);
        return value;
    }
}

// Value-type sizes the file format fixes.
static_assert(sizeof(CVector3f) == 12 && sizeof(CVector4f) == 16 && sizeof(CQuaternionf) == 16);
static_assert(sizeof(CMatrix) == 64 && sizeof(D3DMATERIAL9) == 68);

template <class T>
JAbstractValue<T>* CSceneBuild::valueObject(const ValueRef& ref) const
{
    if constexpr (std::is_same_v<T, CMatrix>) {
        if (ref.form == ValueRef::Form::MatrixConstant) {
            JPtr<JValue<CMatrix>> constant(new JValue<CMatrix>(literal<CMatrix>(ref.literalOffset)));
            m_constants.emplace_back(constant.get());
            return constant.get();
        }
    }
    if (ref.form != ValueRef::Form::Entry)
        return nullptr;
    return objectAs<JAbstractValue<T>>(ref.entry);
}

// Builds the scene of parsed records. Exceptions of creators and resources pass through; nothing
// is kept on failure but what the resources cached.
JPtr<JScene> buildScene(const SceneRecords& records, ISceneResources& resources);

} // namespace SceneFile
} // namespace Tk3D
