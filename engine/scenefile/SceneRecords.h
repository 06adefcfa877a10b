// The records of one scene file as plain data: what every record says, before any engine object is
// made. Names point into the file's bytes, literals and raw arrays are given by their file offset,
// data blocks by offset and size; nothing of the file is copied. Table indices are those of the
// object table the format defines (entry 0 is the scene), so a builder that creates one object per
// entry resolves every reference by index.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/bytes/ByteOrder.h"

namespace Tk3D::SceneFile {

// The value types of value references, and the key types of paths (the first six).
enum class ValueType : uint8_t { Float, U32, Bool, Vector3, Vector4, Quaternion, Matrix, Material, Box };

// Byte size of a literal of the type.
constexpr uint32_t literalSize(ValueType type)
{
    constexpr uint32_t sizes[] = {4, 4, 1, 12, 16, 16, 64, 68, 24};
    return sizes[unsigned(type)];
}
// Byte size of one key record of a path of the type (times plus values, padded).
constexpr uint32_t keySize(ValueType type)
{
    constexpr uint32_t sizes[] = {8, 8, 8, 16, 20, 20, 0, 0, 0};
    return sizes[unsigned(type)];
}
const char* valueTypeName(ValueType type);

constexpr int32_t kNoEntry = -1;

// One value position: a literal in place, no value, a table entry (a record read here or a back
// reference), or a "VALU" matrix constant (a value object that takes no table entry).
struct ValueRef {
    enum class Form : uint8_t { None, Mismatch, Literal, Entry, MatrixConstant };
    Form form = Form::None;
    int32_t entry = kNoEntry;   // Entry
    uint32_t literalOffset = 0; // Literal and MatrixConstant: file offset of the bytes

    bool isNone() const { return form == Form::None || form == Form::Mismatch; }
};

// A name read from the body of the file, with the table entry it names (kNoEntry for null).
struct NamedRef {
    std::string_view name;
    int32_t entry = kNoEntry;
    // Table size when the entry was complete: orders it against the merging of external scenes.
    uint32_t mark = 0;
};

struct NamedValue {
    std::string_view name;
    ValueRef value;
};

// Records of values ("ALPH", "PATH", "CT32", "PRST", "MULV", "MATE").
struct ValueRecord {
    uint32_t tag = 0;
    ValueType type = ValueType::Float;
    int32_t duration = 0;           // ALPH
    int32_t path = kNoEntry;        // PATH: the path entry
    std::array<ValueRef, 6> inputs; // PATH input; CT32 source; PRST P,R,S,Sh; MULV left,right; MATE six
};

struct PathRecord {
    ValueType keyType = ValueType::Float;
    uint32_t keyCount = 0;
    uint32_t keysOffset = 0; // keyCount * keySize(keyType) raw bytes
};

struct DataBlockRecord {
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct CollisionDataRecord {
    int32_t dataBlock = kNoEntry;
};

struct ModelGroupSubset {
    int32_t dataBlock = kNoEntry;
    uint32_t transformOffset = 0; // 64-byte matrix
    uint32_t materialCount = 0;
    uint32_t materialMapOffset = 0; // materialCount u32
};

struct ModelGroupDataRecord {
    int32_t format = 0; // the file's version
    int32_t source = kNoEntry;
    std::vector<ModelGroupSubset> subsets;
};

struct TextureMapRecord {
    // MagFilter, MinFilter, MipFilter, WrapModeU, WrapModeV, CoordTransformFlags.
    std::array<uint32_t, 6> sampler{};
    ValueRef coordTransform;
    uint32_t coordSource = 0;
    int32_t texture = kNoEntry;
};

// A texture, effect or sound named by the resource it is made from.
struct ResourceRecord {
    enum class Kind : uint8_t { Texture, Effect, Sound };
    Kind kind = Kind::Texture;
    std::string_view name;
};

struct Material2Record {
    std::vector<NamedRef> textureMaps;
    ValueRef material;
    ValueRef lightingFlatness;
    // blendMode, fillMode, cullMode, normalizeMode as read.
    std::array<uint32_t, 4> settings{};
    std::vector<NamedValue> vector4s, vector3s, matrices, floats;
    std::vector<NamedRef> textures;
    int32_t effect = kNoEntry; // null keeps the default effect
};

// Node bodies, by tag.
struct GroupBody {
    std::vector<int32_t> children; // null entries left out
    ValueRef bounds;               // version 18 on
};
struct ModelGroupBody {
    int32_t data = kNoEntry;
    int32_t collisionData = kNoEntry; // version 15 on
    std::vector<int32_t> materials;   // per subset, kNoEntry for null
    std::vector<int32_t> children;
};
struct SkinBody {
    std::vector<int32_t> materials;
    std::vector<int32_t> bones; // null slots kept as kNoEntry
    int32_t mesh = kNoEntry;
};
struct CameraBody {
    ValueRef fov;
    uint32_t fovMode = 0;
    ValueRef nearPlane, farPlane;
};
struct LightBody {
    // ambient, diffuse, specular; position, attenuation (PLIG, SLIG); theta, phi, falloff (SLIG)
    std::array<ValueRef, 8> values;
    std::vector<int32_t> litNodes; // null references left out
};
struct SoundBody {
    int32_t sound = kNoEntry;
    bool looping = true;
    // volume, minimum distance, inside cone angle, outside cone angle, outside cone volume
    std::array<ValueRef, 5> values;
};
struct Polyline {
    bool closed = false;
    uint32_t pointCount = 0;
    uint32_t pointsOffset = 0; // pointCount * 12 bytes
};
struct PolylineBody {
    std::vector<Polyline> polylines;
};
struct ExternalSceneBody {
    std::string_view resourceName;
};

struct NodeRecord {
    uint32_t tag = 0;
    std::string_view name;
    std::variant<std::monostate, GroupBody, ModelGroupBody, SkinBody, CameraBody, LightBody, SoundBody, PolylineBody,
                 ExternalSceneBody>
        body;
    ValueRef transform;
    std::array<ValueRef, 4> masks;
    ValueRef visible;
};

// The kinds of object-table entries.
enum class EntryKind : uint8_t {
    Scene,
    Node,
    Value,
    Path,
    DataBlock,
    CollisionData,
    ModelGroupData,
    TextureMap,
    Resource,
    Material2
};

struct TableEntry {
    EntryKind kind = EntryKind::Scene;
    ValueType valueType = ValueType::Float; // Value and Path
    uint32_t record = 0;                    // index into the list of its kind
};

struct AnimationObject {
    std::array<ValueRef, 4> values; // CVector3, CQuaternion, CVector3, CVector3
};
struct NamedAnimation {
    std::string_view name;
    float begin = 0, end = 0;
    uint32_t mark = 0; // table size when the entry was read
};
struct NamedNodeSet {
    std::string_view name;
    std::vector<int32_t> nodes; // null entries left out
    uint32_t mark = 0;          // table size when the set's list was complete
};

struct SceneBody {
    ValueRef transform;
    std::array<ValueRef, 4> masks;
    std::vector<int32_t> children;
    std::vector<NamedRef> namedNodes, namedTextureMaps, namedMaterials;
    ValueRef time;
    std::vector<AnimationObject> animationObjects;
    std::vector<NamedAnimation> namedAnimations;
    std::vector<NamedNodeSet> nodeSets;
    bool hasText = false;
    std::string_view text;
};

// Everything one file holds. The views and offsets refer to the bytes the file was read from.
struct SceneRecords {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int32_t version = 0;
    uint32_t nameBlockSize = 0;
    std::vector<TableEntry> table;
    std::vector<NodeRecord> nodes;
    std::vector<ValueRecord> values;
    std::vector<PathRecord> paths;
    std::vector<DataBlockRecord> dataBlocks;
    std::vector<CollisionDataRecord> collisionData;
    std::vector<ModelGroupDataRecord> modelGroupData;
    std::vector<TextureMapRecord> textureMaps;
    std::vector<ResourceRecord> resources;
    std::vector<Material2Record> materials;
    SceneBody scene;

    // A literal or raw element at a file offset, decoded little endian.
    template <StoredValue T>
    T read(uint32_t offset) const
    {
        return loadLittle<T>(bytes + offset);
    }
    bool readBool(uint32_t offset) const { return bytes[offset] != 0; }
    const TableEntry& entry(int32_t index) const { return table[std::size_t(index)]; }
};

} // namespace Tk3D::SceneFile
