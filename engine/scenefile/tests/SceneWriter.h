// Writes scene files for tests and benchmarks: the name block, the version word and, through small
// helpers, every field kind of the body. The writer counts the object table as the reader will, so
// that a test writes `w.newRef()` where a record begins and `w.backRef(i)` to name entry i.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::SceneFile::Testing {

class CSceneWriter {
public:
    // Starts a file with these resource names in its name block and this version word.
    CSceneWriter(int32_t version, const std::vector<std::string>& names = {});

    int32_t version() const { return m_version; }
    // The name offset of the i-th name of the name block.
    int32_t nameOffset(std::size_t i) const { return m_nameOffsets.at(i); }
    int32_t tableSize() const { return m_tableSize; }
    std::size_t position() const { return m_out.position(); }

    // Primitive fields.
    CSceneWriter& u32(uint32_t v);
    CSceneWriter& i32(int32_t v) { return u32(uint32_t(v)); }
    CSceneWriter& f32(float v);
    CSceneWriter& u8(uint8_t v);
    CSceneWriter& floats(std::initializer_list<float> values);
    CSceneWriter& identity();
    CSceneWriter& tag(const char (&text)[5]);
    CSceneWriter& string(std::string_view text);
    CSceneWriter& bytes(const void* data, std::size_t size);
    CSceneWriter& pad();

    // Reference words.
    CSceneWriter& literal() { return i32(-2); }
    CSceneWriter& null() { return i32(-1); }
    CSceneWriter& backRef(int32_t index) { return i32(index); }
    // The word that begins a record taking a table entry; returns the entry's index.
    int32_t newRef();
    // The word that begins a record taking no entry ("VALU", a null resource record).
    CSceneWriter& unindexedRef() { return i32(m_tableSize); }

    // Composite helpers.
    CSceneWriter& literalIdentity() { return literal().identity(); }
    CSceneWriter& literalFloat(float v) { return literal().f32(v); }
    CSceneWriter& literalU32(uint32_t v) { return literal().u32(v); }
    CSceneWriter& literalBool(bool v) { return literal().u8(v ? 1 : 0); }
    CSceneWriter& literalVector3(float x, float y, float z) { return literal().floats({x, y, z}); }
    // Node record start: index word, name, tag. Returns the node's index.
    int32_t beginNode(std::string_view name, const char (&tagText)[5]);
    // Node tail: literal identity transform, four literal masks, literal visible.
    CSceneWriter& plainTail(uint32_t mask = 0);
    // Scene transform and four masks as literals.
    CSceneWriter& sceneHead();
    // The rest of a scene body after its children, all empty as far as the version has them: named
    // nodes, texture maps and materials, then emptyAnimationTail.
    CSceneWriter& emptySceneTail();
    // The end of a scene body after its named materials: no time, no animation objects, animations
    // or node sets, empty text (as far as the version has them).
    CSceneWriter& emptyAnimationTail();
    // A data-block record (after its reference word).
    CSceneWriter& dataBlock(const void* data, uint32_t size);

    // The finished file.
    const std::vector<uint8_t>& bytes() const { return m_out.bytes(); }

private:
    int32_t m_version;
    CByteWriter m_out;
    std::vector<int32_t> m_nameOffsets;
    int32_t m_tableSize = 1; // entry 0 is the scene
};

} // namespace Tk3D::SceneFile::Testing
