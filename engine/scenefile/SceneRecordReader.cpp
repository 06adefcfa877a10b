/*
 * Turns the bytes of one scene file into SceneRecords in a single forward pass, without building
 * engine objects. Control starts in readSceneRecords, which hands the bytes to a recursive reader:
 * each reference word in the file is null, an index into the object table, or the next free index,
 * in which case the new record follows on the spot and is read by a nested call. The object table,
 * the per-kind record lists and the flags for entries still being read are shared by these calls,
 * so fields must be read and entries appended exactly in file order; one missed or extra entry
 * shifts every later index.
 */
#include "engine/scenefile/SceneRecordReader.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/bytes/ByteReader.h"

static_assert(std::endian::native == std::endian::little, "scene records are decoded in place as little endian");

namespace Tk3D::SceneFile {

// Indexes the names by the enum's numeric value, so the order below must follow ValueType; a new
// enumerator needs a name here as well as sizes in literalSize and keySize. The index is not range
// checked.
const char* valueTypeName(ValueType type)
{
    constexpr const char* names[] = {"float",      "u32",    "bool",     "vector3", "vector4",
                                     "quaternion", "matrix", "material", "box"};
    return names[unsigned(type)];
}

namespace {

// Minimum sizes of list elements, used to check counts before anything is allocated.
constexpr uint32_t kReferenceSize = 4;
constexpr uint32_t kNamedEntrySize = 4 + kReferenceSize; // shortest padded string, then a word
// 72 bytes: a data block reference, a 64-byte matrix and a material count. The material map behind
// the count may be empty, so it adds nothing to the minimum.
constexpr uint32_t kSubsetSize = kReferenceSize + 64 + 4;
// The closed flag and the point count, 4 bytes each; a polyline with no points ends there.
constexpr uint32_t kPolylineSize = 8;
// Four reference words, 16 bytes, which is what an animation object takes when all its values are
// null or back references.
constexpr uint32_t kAnimationObjectSize = 4 * kReferenceSize;
constexpr uint32_t kNamedAnimationSize = 4 + 8;
// Stride of the point array behind each polyline, not a minimum for a count: 5 points skip 60
// bytes.
constexpr uint32_t kPointSize = 12;

// The scene file's wording of what the byte reader finds wrong, raised as CMalformedSceneFile at the
// offset where the failing read starts.
[[noreturn]] void throwMalformed(void*, const CByteFailure& failure)
{
    std::string what;
    switch (failure.fault) {
    case ByteFault::Truncated:
        what = "file ends inside a field";
        break;
    case ByteFault::PastEnd:
        what = "position past the end of the file";
        break;
    case ByteFault::ArrayTooLong:
        what = "array of " + std::to_string(failure.count) + " elements runs past the end of the file";
        break;
    case ByteFault::CountTooLarge:
        what = std::string(failure.what) + " count " + std::to_string(failure.count) + " exceeds the remaining bytes";
        break;
    case ByteFault::StringWithoutEnd:
        what = "string without end";
        break;
    case ByteFault::Format:
        what = failure.message;
        break;
    }
    // The checks in this reader carry on after m_in.fail as if it never returns, for example by
    // indexing the table right after a range check. This throw is what makes that hold.
    throw CMalformedSceneFile(what, uint32_t(failure.position));
}

// Methods ending in Ref read one reference word and, where that word introduces a record, the
// record too. Those for objects return a table index or kNoEntry; those for values return a
// ValueRef, because a value position can also hold a literal or a constant without a table entry.
class CRecordReader {
public:
    // Keeps a reference to the caller's records and stores the data pointer in them, so both must
    // outlive the reader, and the data must outlive the records as well.
    CRecordReader(const uint8_t* data, uint32_t size, SceneRecords& records) : m_in(data, size), m_r(records)
    {
        // Installed before the first read so that a failure in the header already surfaces as
        // CMalformedSceneFile.
        m_in.onFail(&throwMalformed);
        m_r.bytes = data;
        m_r.size = size;
    }

    void read()
    {
        readHeader();
        // The scene must be appended before anything else so that it becomes entry 0;
        // listedNodeRef recognises it by that index.
        append(EntryKind::Scene, ValueType::Float, 0);
        // The scene counts as open for its whole body, which lets childRef reject index 0 at any
        // depth with the same test it uses for ancestors.
        m_open[0] = true;
        readSceneBody();
        m_open[0] = false;
    }

private:
    // Counts records being read inside one another for the lifetime of a scope. Each level is a
    // chain of native calls, so without a limit a file of deeply nested groups or matrix products
    // could exhaust the stack.
    class CNesting {
    public:
        explicit CNesting(CRecordReader& reader) : m_reader(reader)
        {
            // Depth 256 is still accepted and 257 fails. When this throws, the destructor does not
            // run and the count stays raised, which has no effect because the exception ends the
            // whole read.
            if (++m_reader.m_depth > kMaxRecordNesting)
                m_reader.m_in.fail("records nested too deeply");
        }
        ~CNesting() { --m_reader.m_depth; }

    private:
        CRecordReader& m_reader;
    };

    int32_t tableSize() const { return int32_t(m_r.table.size()); }

    // A string ended by a zero byte and padded to a multiple of 4 bytes from the start of the file;
    // the view points into the file.
    std::string_view paddedString()
    {
        const std::string_view text = m_in.cstring();
        // The padding is relative to the file start, not to the string: a 5-character string at
        // offset 100 ends with its zero byte at 105, and the next field starts at 108.
        m_in.align(4);
        return text;
    }

    // Gives the next table index to a record. Callers append before reading any nested record,
    // since the file numbers objects in the order in which they begin: a group that becomes entry
    // 4 has its first new child as entry 5. The record index passed in is the position in the list
    // of its kind.
    int32_t append(EntryKind kind, ValueType type, std::size_t record)
    {
        m_r.table.push_back(TableEntry{kind, type, uint32_t(record)});
        // Grows in step with the table, so a valid table index is also a valid index here.
        m_open.push_back(false);
        return tableSize() - 1;
    }

    // A word that names an existing entry or the next one; anything past that is malformed.
    void checkNotPastTable(int32_t word) const
    {
        // Equality is allowed because it announces a new record: with 7 entries, 3 is a back
        // reference, 7 is new and 8 fails. Negative words pass, so callers deal with them first.
        if (word > tableSize())
            m_in.fail("reference " + std::to_string(word) + " past the object table");
    }

    // Reads the name block size and the version. Must run before the body, because nameAt depends
    // on the block size and many fields exist only from or up to a certain version.
    void readHeader()
    {
        const uint32_t nameBlockSize = m_in.u32();
        // The size includes its own 4-byte word, hence the lower limit. A block that fills the
        // whole file passes here, and the version read then runs out of bytes.
        if (nameBlockSize < 4 || nameBlockSize > m_in.size())
            m_in.fail("name block size " + std::to_string(nameBlockSize) + " outside the file");
        m_r.nameBlockSize = nameBlockSize;
        // Names are not parsed here; they are looked up by offset when a record asks for one. The
        // body starts directly behind the block.
        m_in.seek(nameBlockSize);
        m_r.version = m_in.i32();
        if (m_r.version < kFirstVersion || m_r.version > kLastVersion)
            throw CVersionError(m_r.version);
    }

    // The name at a name offset: inside the name block and ended by a NUL inside it.
    std::string_view nameAt(int64_t offset) const
    {
        // The offset is taken as 64 bits so that signed and unsigned words both arrive unchanged;
        // an unsigned word above 2^31 stays large and is rejected instead of turning negative.
        // Offsets 0 to 3 would point into the size word.
        if (offset < 4 || offset >= int64_t(m_r.nameBlockSize))
            m_in.fail("name offset " + std::to_string(offset) + " outside the name block");
        const uint8_t* start = m_r.bytes + offset;
        // Searches only up to the end of the block: with a block of 32 bytes and offset 28, at
        // most 4 bytes are examined. The returned view leaves the zero byte out.
        const void* nul = std::memchr(start, 0, m_r.nameBlockSize - uint32_t(offset));
        if (!nul)
            m_in.fail("name at offset " + std::to_string(offset) + " does not end inside the name block");
        return {reinterpret_cast<const char*>(start), std::size_t(static_cast<const uint8_t*>(nul) - start)};
    }

    // Reads a signed count, where zero and negative both mean an empty list. The count is checked
    // against the remaining bytes before callers size a vector with it, so a small file cannot
    // demand a huge allocation.
    int32_t listCount(uint32_t minimumSize, const char* what)
    {
        const int32_t count = m_in.i32();
        if (count <= 0)
            return 0;
        m_in.checkCount(uint32_t(count), minimumSize, what);
        return count;
    }

    // Like listCount, but the word has no negative range: 0xFFFFFFFF is checked as 4294967295
    // elements, where listCount would return an empty list. The two are not interchangeable.
    uint32_t unsignedCount(uint32_t minimumSize, const char* what)
    {
        const uint32_t count = m_in.u32();
        m_in.checkCount(count, minimumSize, what);
        return count;
    }

    // ---- values ----

    // A back reference to a value. A value of the expected type that is still being read is the
    // value itself or one that depends on this position: binding it would make it depend on itself.
    ValueRef entryRef(int32_t word, ValueType type) const
    {
        ValueRef ref;
        const TableEntry& e = m_r.table[std::size_t(word)];
        // A wrong kind or type is not an error; it gives Mismatch, which isNone() treats as no
        // value. The open flag is looked at only for a matching entry, so a vector position naming
        // the matrix that is being read also ends up as Mismatch.
        if (e.kind == EntryKind::Value && e.valueType == type) {
            if (m_open[std::size_t(word)])
                m_in.fail("a value depends on itself");
            ref.form = ValueRef::Form::Entry;
            ref.entry = word;
        } else {
            ref.form = ValueRef::Form::Mismatch;
        }
        return ref;
    }

    // Reads one value position. The word is -2 for a literal that follows in place, -1 for no
    // value, or a table index. The expected type comes from the position, not from the file, and
    // decides how many bytes a literal takes.
    ValueRef valueRef(ValueType type)
    {
        const int32_t word = m_in.i32();
        if (word == -2) {
            ValueRef ref;
            ref.form = ValueRef::Form::Literal;
            // Only the offset is kept. A Bool literal takes a single byte and no alignment
            // follows, so the next word may start at an offset that is not a multiple of 4.
            ref.literalOffset = m_in.skip(literalSize(type));
            return ref;
        }
        return nonLiteralValueRef(word, type);
    }

    // A value position without the literal form (scene time, animation objects).
    ValueRef timeRef(ValueType type)
    {
        const int32_t word = m_in.i32();
        if (word == -2)
            m_in.fail("literal where only a value object may stand");
        return nonLiteralValueRef(word, type);
    }

    // Shared end of valueRef and timeRef, which have both dealt with -2 already. Unlike object
    // references, where any negative word is null, only -1 is accepted as null here.
    ValueRef nonLiteralValueRef(int32_t word, ValueType type)
    {
        if (word == -1)
            return {};
        if (word < 0)
            m_in.fail("invalid value reference " + std::to_string(word));
        checkNotPastTable(word);
        // Must come before entryRef, which indexes the table with the word and needs it below the
        // table size.
        if (word == tableSize())
            return valueRecord(type);
        return entryRef(word, type);
    }

    static ValueRecord newValue(uint32_t tag, ValueType type)
    {
        ValueRecord record;
        record.tag = tag;
        record.type = type;
        return record;
    }

    ValueRef appendedValue(int32_t index)
    {
        ValueRef ref;
        ref.form = ValueRef::Form::Entry;
        ref.entry = index;
        return ref;
    }

    // Reads a new value record, starting at its tag. Which tags are allowed depends on the
    // expected type, and any other tag throws a runtime_error with the text for that type rather
    // than a malformed-file error.
    ValueRef valueRecord(ValueType type)
    {
        CNesting nesting(*this);
        const uint32_t tag = m_in.u32();
        switch (type) {
        case ValueType::Float:
            if (tag == Tag::Alpha) {
                const std::size_t record = m_r.values.size();
                m_r.values.push_back(newValue(tag, type));
                // Never marked open, since the record holds just a duration and no reference that
                // could lead back to it.
                const int32_t index = append(EntryKind::Value, type, record);
                m_r.values[record].duration = m_in.i32();
                return appendedValue(index);
            }
            if (tag == Tag::Path)
                return pathInterpolator(type);
            throw std::runtime_error(UnsupportedTag::Float);
        case ValueType::Matrix:
            return matrixRecord(tag);
        case ValueType::Material:
            if (tag != Tag::Material)
                throw std::runtime_error(UnsupportedTag::Material);
            return composedValue(tag, type,
                                 {ValueType::Vector3, ValueType::Vector3, ValueType::Vector3, ValueType::Vector3,
                                  ValueType::Float, ValueType::Float});
        case ValueType::Box:
            // No record can produce a Box, so no table entry ever has that type. A Box position
            // can therefore hold only a literal or nothing, and a back reference there becomes
            // Mismatch.
            throw std::runtime_error(UnsupportedTag::Other);
        default:
            if (tag != Tag::Path)
                throw std::runtime_error(UnsupportedTag::Other);
            return pathInterpolator(type);
        }
    }

    ValueRef matrixRecord(uint32_t tag)
    {
        // A constant takes no table entry: if its word was 9, the next new record in the file is
        // again introduced by 9. Appending one here would shift all later references.
        if (tag == Tag::MatrixConstant) {
            ValueRef ref;
            ref.form = ValueRef::Form::MatrixConstant;
            ref.literalOffset = m_in.skip(literalSize(ValueType::Matrix));
            return ref;
        }
        if (tag == Tag::Convert3D2D)
            return composedValue(tag, ValueType::Matrix, {ValueType::Matrix});
        if (tag == Tag::PRSTransform)
            return composedValue(tag, ValueType::Matrix,
                                 {ValueType::Vector3, ValueType::Quaternion, ValueType::Vector3, ValueType::Vector3});
        if (tag == Tag::MatrixProduct)
            return composedValue(tag, ValueType::Matrix, {ValueType::Matrix, ValueType::Matrix});
        throw std::runtime_error(UnsupportedTag::Matrix);
    }

    // A value record whose body is a list of value references of the given types.
    ValueRef composedValue(uint32_t tag, ValueType type, std::initializer_list<ValueType> inputs)
    {
        const std::size_t record = m_r.values.size();
        m_r.values.push_back(newValue(tag, type));
        const int32_t index = append(EntryKind::Value, type, record);
        // While open, this value cannot be bound as an input of itself or of anything nested in
        // it. For a matrix product at entry 5, an input word of 5 fails, and so does 5 inside a
        // further product read as its input.
        m_open[std::size_t(index)] = true;
        std::size_t slot = 0;
        for (ValueType input : inputs) {
            // Read into a local first: nested values are added to the same vector and may move its
            // elements, so the record is looked up by index again afterwards.
            const ValueRef ref = valueRef(input);
            m_r.values[record].inputs[slot++] = ref;
        }
        m_open[std::size_t(index)] = false;
        return appendedValue(index);
    }

    ValueRef pathInterpolator(ValueType type)
    {
        const std::size_t record = m_r.values.size();
        m_r.values.push_back(newValue(Tag::Path, type));
        const int32_t index = append(EntryKind::Value, type, record);
        m_open[std::size_t(index)] = true;
        const ValueRef input = valueRef(ValueType::Float);
        // Closed before the path is read, because a path holds raw keys and no value references,
        // so it cannot lead back here.
        m_open[std::size_t(index)] = false;
        m_r.values[record].inputs[0] = input;
        const int32_t path = pathRef(type);
        m_r.values[record].path = path;
        return appendedValue(index);
    }

    // ---- objects ----

    // Reads an object reference word: null, a back reference of the expected kind (null for another
    // kind), or the word that introduces a new record (returns true in `isNew`).
    int32_t objectWord(bool& isNew)
    {
        // Negative words are null. Otherwise the result is a valid entry index, or the table size
        // when isNew is set; in that case the entry does not exist until the caller appends it.
        isNew = false;
        const int32_t word = m_in.i32();
        if (word < 0)
            return kNoEntry;
        checkNotPastTable(word);
        isNew = word == tableSize();
        return word;
    }

    // Common frame of the object references: `matches` decides whether an existing entry fits, and
    // `readNew` reads a new record and returns its index. A back reference to an entry that does
    // not fit becomes kNoEntry without an error.
    template <class Matches, class ReadNew>
    int32_t objectRef(Matches matches, ReadNew readNew)
    {
        bool isNew;
        const int32_t word = objectWord(isNew);
        if (word == kNoEntry)
            return kNoEntry;
        if (isNew) {
            CNesting nesting(*this);
            return readNew();
        }
        return matches(m_r.table[std::size_t(word)]) ? word : kNoEntry;
    }

    static auto isKind(EntryKind kind)
    {
        return [kind](const TableEntry& e) { return e.kind == kind; };
    }

    int32_t pathRef(ValueType type)
    {
        // The key type must agree as well as the kind, so a Vector3 interpolator that names a path
        // of float keys gets no path.
        return objectRef([type](const TableEntry& e) { return e.kind == EntryKind::Path && e.valueType == type; },
                         [&] {
                             const std::size_t record = m_r.paths.size();
                             const int32_t index = append(EntryKind::Path, type, record);
                             PathRecord path;
                             path.keyType = type;
                             path.keyCount = m_in.u32();
                             // Ten Vector3 keys skip 160 bytes. pathInterpolator is reached only
                             // for the first six value types, the ones with a nonzero key size.
                             path.keysOffset = m_in.skipArray(path.keyCount, keySize(type));
                             m_r.paths.push_back(path);
                             return index;
                         });
    }

    int32_t dataBlockRef()
    {
        return objectRef(isKind(EntryKind::DataBlock), [&] {
            const int32_t index = append(EntryKind::DataBlock, ValueType::Float, m_r.dataBlocks.size());
            DataBlockRecord block;
            block.size = m_in.u32();
            block.offset = m_in.skip(block.size);
            // The padding is skipped but not counted in block.size: 10 bytes at offset 100 end at
            // 110, and reading goes on at 112.
            m_in.align(4);
            m_r.dataBlocks.push_back(block);
            return index;
        });
    }

    int32_t collisionDataRef()
    {
        return objectRef(isKind(EntryKind::CollisionData), [&] {
            const std::size_t record = m_r.collisionData.size();
            // The slot is taken and the entry appended before the nested data block is read, so
            // this record gets the lower index and the block the next one.
            m_r.collisionData.emplace_back();
            const int32_t index = append(EntryKind::CollisionData, ValueType::Float, record);
            const int32_t block = dataBlockRef();
            m_r.collisionData[record].dataBlock = block;
            return index;
        });
    }

    int32_t modelGroupDataRef()
    {
        return objectRef(isKind(EntryKind::ModelGroupData), [&] {
            const std::size_t record = m_r.modelGroupData.size();
            m_r.modelGroupData.emplace_back();
            const int32_t index = append(EntryKind::ModelGroupData, ValueType::Float, record);
            ModelGroupDataRecord data;
            data.format = m_r.version;
            data.source = dataBlockRef();
            const uint32_t subsetCount = unsignedCount(kSubsetSize, "subset");
            // The count was checked against 72 bytes per subset just above, which bounds this
            // allocation by the file size.
            data.subsets.resize(subsetCount);
            for (ModelGroupSubset& subset : data.subsets) {
                subset.dataBlock = dataBlockRef();
                subset.transformOffset = m_in.skip(literalSize(ValueType::Matrix));
                subset.materialCount = m_in.u32();
                subset.materialMapOffset = m_in.skipArray(subset.materialCount, 4);
            }
            m_r.modelGroupData[record] = std::move(data);
            return index;
        });
    }

    int32_t resourceRef(ResourceRecord::Kind kind)
    {
        // Textures, effects and sounds share one entry kind, so the resource's own kind is
        // compared too; an effect named where a texture belongs gives kNoEntry.
        return objectRef(
            [&](const TableEntry& e) { return e.kind == EntryKind::Resource && m_r.resources[e.record].kind == kind; },
            [&] {
                const int32_t offset = m_in.i32();
                // The word announced a new record, yet nothing is appended, so the next new record
                // uses the same index. Offsets 0 to 3 are not null and fail in nameAt.
                if (offset < 0)
                    return kNoEntry; // a null resource takes no table entry
                const std::string_view name = nameAt(offset);
                const int32_t index = append(EntryKind::Resource, ValueType::Float, m_r.resources.size());
                m_r.resources.push_back(ResourceRecord{kind, name});
                return index;
            });
    }

    int32_t textureMapRef()
    {
        return objectRef(isKind(EntryKind::TextureMap), [&] {
            const std::size_t record = m_r.textureMaps.size();
            m_r.textureMaps.emplace_back();
            const int32_t index = append(EntryKind::TextureMap, ValueType::Float, record);
            TextureMapRecord map;
            for (uint32_t& word : map.sampler)
                word = m_in.u32();
            map.coordTransform = valueRef(ValueType::Matrix);
            map.coordSource = m_in.u32();
            map.texture = resourceRef(ResourceRecord::Kind::Texture);
            m_r.textureMaps[record] = map;
            return index;
        });
    }

    // Reads name and value pairs, all of one type. Entries whose value is null stay in the list
    // with their name.
    std::vector<NamedValue> namedValues(ValueType type)
    {
        std::vector<NamedValue> list(std::size_t(listCount(kNamedEntrySize, "parameter")));
        for (NamedValue& entry : list) {
            entry.name = paddedString();
            entry.value = valueRef(type);
        }
        return list;
    }

    // Reads a material whose layout grows with the version. Every block has to be read in exactly
    // this order, even where the result is not wanted, since the position of each later field
    // depends on it.
    int32_t material2Ref()
    {
        return objectRef(isKind(EntryKind::Material2), [&] {
            const std::size_t record = m_r.materials.size();
            m_r.materials.emplace_back();
            const int32_t index = append(EntryKind::Material2, ValueType::Float, record);
            Material2Record material;
            material.textureMaps.resize(std::size_t(listCount(kNamedEntrySize, "texture map")));
            for (NamedRef& map : material.textureMaps) {
                map.name = paddedString();
                map.entry = textureMapRef();
            }
            material.material = valueRef(ValueType::Material);
            material.lightingFlatness = valueRef(ValueType::Float);
            for (uint32_t& word : material.settings)
                word = m_in.u32();
            if (m_r.version >= 12) {
                material.vector4s = namedValues(ValueType::Vector4);
                material.vector3s = namedValues(ValueType::Vector3);
                material.matrices = namedValues(ValueType::Matrix);
            }
            if (m_r.version >= 13) {
                material.floats = namedValues(ValueType::Float);
                material.textures.resize(std::size_t(listCount(kNamedEntrySize, "texture")));
                for (NamedRef& texture : material.textures) {
                    texture.name = paddedString();
                    texture.entry = resourceRef(ResourceRecord::Kind::Texture);
                }
            }
            // Present from version 12 on, but stored behind the blocks that version 13 added, so
            // it cannot be merged into the version 12 branch above.
            if (m_r.version >= 12)
                material.effect = resourceRef(ResourceRecord::Kind::Effect);
            m_r.materials[record] = std::move(material);
            return index;
        });
    }

    // ---- nodes ----

    int32_t nodeRef()
    {
        const int32_t word = m_in.i32();
        if (word < 0)
            return kNoEntry;
        checkNotPastTable(word);
        if (word == tableSize()) {
            CNesting nesting(*this);
            return nodeRecord();
        }
        const EntryKind kind = m_r.table[std::size_t(word)].kind;
        return kind == EntryKind::Node || kind == EntryKind::Scene ? word : kNoEntry;
    }

    // A child position: a node that is not the scene and not a group still being read (itself or
    // an ancestor), which would make the tree cyclic.
    int32_t childRef()
    {
        // Taken before the read so that the error points at the reference word, not behind it.
        const uint32_t at = m_in.position();
        const int32_t child = nodeRef();
        // A new child has been closed again by the time nodeRef returns, so only back references
        // can fail. If group 1 contains group 2, a child word of 1 inside group 2 is rejected;
        // once group 1 is complete, other groups may name it.
        if (child != kNoEntry && m_open[std::size_t(child)])
            throw CMalformedSceneFile("a group names itself, an ancestor or the scene as its child", at);
        return child;
    }

    std::vector<int32_t> childList()
    {
        std::vector<int32_t> children;
        const int32_t count = listCount(kReferenceSize, "child");
        children.reserve(std::size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t child = childRef();
            if (child != kNoEntry)
                children.push_back(child);
        }
        return children;
    }

    // A node the scene keeps in one of its lists: the scene itself would hold itself.
    int32_t listedNodeRef()
    {
        const uint32_t at = m_in.position();
        const int32_t node = nodeRef();
        // Comparing with 0 is enough: these lists are read directly from the scene body, when no
        // entry but the scene is open.
        if (node == 0)
            throw CMalformedSceneFile("the scene names itself in its lists", at);
        return node;
    }

    // With keepNulls the result has one element per word, so positions keep their meaning, as for
    // bones; otherwise nulls are dropped and the list can be shorter than count.
    std::vector<int32_t> nodeList(uint32_t count, bool keepNulls,
                                  int32_t (CRecordReader::*readRef)() = &CRecordReader::nodeRef)
    {
        std::vector<int32_t> nodes;
        nodes.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t node = (this->*readRef)();
            if (node != kNoEntry || keepNulls)
                nodes.push_back(node);
        }
        return nodes;
    }

    std::vector<int32_t> materialList()
    {
        const uint32_t count = unsignedCount(kReferenceSize, "material");
        // Nulls stay as kNoEntry, so the index in the list still tells which material slot is
        // meant.
        std::vector<int32_t> materials(count);
        for (int32_t& material : materials)
            material = material2Ref();
        return materials;
    }

    // Reads name and tag, then the body, then the fields common to all nodes. The record is built
    // in a local and moved into its slot at the end, because child nodes grow m_r.nodes and would
    // invalidate a reference into it.
    int32_t nodeRecord()
    {
        NodeRecord node;
        node.name = paddedString();
        node.tag = m_in.u32();
        const std::size_t record = m_r.nodes.size();
        m_r.nodes.emplace_back();
        const int32_t index = append(EntryKind::Node, ValueType::Float, record);
        // Covers only the body, the one part that can contain child nodes; the fields after it are
        // value references.
        m_open[std::size_t(index)] = true;
        readNodeBody(node);
        m_open[std::size_t(index)] = false;
        node.transform = valueRef(ValueType::Matrix);
        for (ValueRef& mask : node.masks)
            mask = valueRef(ValueType::U32);
        node.visible = valueRef(ValueType::Bool);
        m_r.nodes[record] = std::move(node);
        return index;
    }

    // Fills the variant according to the tag. A plain node has no body and leaves it at monostate;
    // an unknown tag throws, since its length is unknown and reading could not go on.
    void readNodeBody(NodeRecord& node)
    {
        switch (node.tag) {
        case Tag::Node:
            return;
        case Tag::Group: {
            GroupBody group;
            group.children = childList();
            if (m_r.version >= 18)
                group.bounds = valueRef(ValueType::Box);
            node.body = std::move(group);
            return;
        }
        case Tag::ModelGroup: {
            ModelGroupBody model;
            model.data = modelGroupDataRef();
            if (m_r.version >= 15)
                model.collisionData = collisionDataRef();
            model.materials = materialList();
            model.children = childList();
            node.body = std::move(model);
            return;
        }
        case Tag::Skin: {
            SkinBody skin;
            skin.materials = materialList();
            skin.bones = nodeList(unsignedCount(kReferenceSize, "bone"), true);
            skin.mesh = dataBlockRef();
            node.body = std::move(skin);
            return;
        }
        case Tag::Camera: {
            CameraBody camera;
            camera.fov = valueRef(ValueType::Float);
            camera.fovMode = m_in.u32();
            camera.nearPlane = valueRef(ValueType::Float);
            camera.farPlane = valueRef(ValueType::Float);
            node.body = camera;
            return;
        }
        case Tag::DirectionalLight:
        case Tag::PointLight:
        case Tag::SpotLight: {
            LightBody light;
            const int colours = 3;
            // Directional lights have 3 values, point lights 5 and spot lights 8. The first five
            // slots are vectors and the last three floats, so a spot light reads slots 5 to 7 as
            // Float; unused slots stay without a value.
            const int count = node.tag == Tag::DirectionalLight ? colours : node.tag == Tag::PointLight ? 5 : 8;
            for (int i = 0; i < count; ++i)
                light.values[std::size_t(i)] = valueRef(i < 5 ? ValueType::Vector3 : ValueType::Float);
            light.litNodes = nodeList(uint32_t(listCount(kReferenceSize, "lit node")), false);
            node.body = std::move(light);
            return;
        }
        case Tag::Sound3D: {
            SoundBody sound;
            sound.sound = resourceRef(ResourceRecord::Kind::Sound);
            sound.looping = m_in.u8() != 0;
            sound.values[0] = valueRef(ValueType::Float);
            sound.values[1] = valueRef(ValueType::Float);
            // Sits between the second and third value, so it must be consumed here or the
            // remaining three would be read from the wrong offset.
            if (m_r.version <= 13)
                skipObsoleteSoundField();
            for (std::size_t i = 2; i < sound.values.size(); ++i)
                sound.values[i] = valueRef(ValueType::Float);
            node.body = sound;
            return;
        }
        case Tag::Polylines: {
            PolylineBody body;
            body.polylines.resize(unsignedCount(kPolylineSize, "polyline"));
            for (Polyline& line : body.polylines) {
                line.closed = m_in.u32() != 0;
                line.pointCount = m_in.u32();
                line.pointsOffset = m_in.skipArray(line.pointCount, kPointSize);
            }
            node.body = std::move(body);
            return;
        }
        case Tag::ExternalScene:
            node.body = ExternalSceneBody{nameAt(m_in.u32())};
            return;
        default:
            throw std::runtime_error(UnsupportedTag::Node);
        }
    }

    // The float reference that versions 11 to 13 carry between minimum distance and inside cone
    // angle: a literal is skipped, null and back references are only the word, a record may not
    // stand there.
    void skipObsoleteSoundField()
    {
        // Reads the word itself instead of using valueRef, so nothing is bound and the type of a
        // named entry does not matter. A word of -1 passes all the checks below and consumes
        // nothing more.
        const int32_t word = m_in.i32();
        if (word == -2) {
            m_in.skip(4);
            return;
        }
        if (word < -2)
            m_in.fail("invalid value reference " + std::to_string(word));
        checkNotPastTable(word);
        if (word == tableSize())
            m_in.fail("record in the obsolete sound field");
    }

    // ---- scene body ----

    std::vector<NamedRef> namedList(int32_t (CRecordReader::*readRef)(), const char* what)
    {
        std::vector<NamedRef> list(std::size_t(listCount(kNamedEntrySize, what)));
        for (NamedRef& entry : list) {
            entry.name = paddedString();
            entry.entry = (this->*readRef)();
            // Taken after the reference, so it includes everything nested in it: with 5 entries
            // before, a new node that brings one new value leaves a mark of 7.
            entry.mark = uint32_t(tableSize());
        }
        return list;
    }

    void readSceneBody()
    {
        // The scene body is a single member and not a vector element, so this reference stays
        // valid while nested reads grow the record lists.
        SceneBody& scene = m_r.scene;
        scene.transform = valueRef(ValueType::Matrix);
        for (ValueRef& mask : scene.masks)
            mask = valueRef(ValueType::U32);
        scene.children = childList();
        scene.namedNodes = namedList(&CRecordReader::listedNodeRef, "named node");
        scene.namedTextureMaps = namedList(&CRecordReader::textureMapRef, "named texture map");
        if (m_r.version >= 16)
            scene.namedMaterials = namedList(&CRecordReader::material2Ref, "named material");
        scene.time = timeRef(ValueType::Float);
        // The count is unsigned, unlike those of the named lists around it, so a word of -1 does
        // not mean an empty list here.
        scene.animationObjects.resize(unsignedCount(kAnimationObjectSize, "animation object"));
        for (AnimationObject& object : scene.animationObjects) {
            object.values[0] = timeRef(ValueType::Vector3);
            object.values[1] = timeRef(ValueType::Quaternion);
            object.values[2] = timeRef(ValueType::Vector3);
            object.values[3] = timeRef(ValueType::Vector3);
        }
        scene.namedAnimations.resize(std::size_t(listCount(kNamedAnimationSize, "animation")));
        for (NamedAnimation& animation : scene.namedAnimations) {
            animation.name = paddedString();
            animation.begin = m_in.f32();
            animation.end = m_in.f32();
            // An animation adds no table entry, so neighbouring animations carry the same mark.
            animation.mark = uint32_t(tableSize());
        }
        if (m_r.version >= 17) {
            scene.nodeSets.resize(std::size_t(listCount(kNamedEntrySize, "node set")));
            for (NamedNodeSet& set : scene.nodeSets) {
                set.name = paddedString();
                set.nodes = nodeList(uint32_t(listCount(kReferenceSize, "node set entry")), false,
                                     &CRecordReader::listedNodeRef);
                set.mark = uint32_t(tableSize());
            }
        }
        if (m_r.version >= 19) {
            scene.hasText = true;
            scene.text = paddedString();
        }
    }

    CByteReader m_in;
    SceneRecords& m_r;
    // Also set for the scene during its body and for a value while its inputs are read. Indexed
    // like m_r.table.
    std::vector<bool> m_open; // per table entry: a node whose body is being read
    int m_depth = 0;
};

} // namespace

// On any error the exception leaves with the partly filled records discarded, so callers see
// either a complete result or none. Each call uses its own reader, so no state carries over
// between files.
SceneRecords readSceneRecords(const uint8_t* data, std::size_t size)
{
    // All offsets in the records are 32 bits wide, so a larger size has to be refused before the
    // cast below would cut it off.
    if (size > std::numeric_limits<uint32_t>::max())
        throw CMalformedSceneFile("file larger than 4 GB", 0);
    SceneRecords records;
    CRecordReader reader(data, uint32_t(size), records);
    reader.read();
    return records;
}

} // namespace Tk3D::SceneFile
