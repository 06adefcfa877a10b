/*
 * Builds scene file bytes by appending to one buffer, so calls must follow the order of the fields
 * in the file. Field calls return the writer for chaining, while newRef and beginNode return a
 * table index to pass to backRef later.
 */
#include "engine/scenefile/tests/SceneWriter.h"

namespace Tk3D::SceneFile::Testing {

CSceneWriter::CSceneWriter(int32_t version, const std::vector<std::string>& names) : m_version(version)
{
    u32(0);
    for (const std::string& name : names) {
        m_nameOffsets.push_back(int32_t(m_out.position()));
        m_out.cstring(name);
    }
    // The first word is the offset just past the names, known only now: for the single name x.scn
    // it is 4 + 6 = 10, so the version word may be unaligned.
    m_out.patchU32(0, uint32_t(m_out.position()));
    i32(version);
}

CSceneWriter& CSceneWriter::u32(uint32_t v)
{
    m_out.u32(v);
    return *this;
}

CSceneWriter& CSceneWriter::f32(float v)
{
    m_out.f32(v);
    return *this;
}

CSceneWriter& CSceneWriter::u8(uint8_t v)
{
    m_out.u8(v);
    return *this;
}

CSceneWriter& CSceneWriter::floats(std::initializer_list<float> values)
{
    for (float v : values)
        f32(v);
    return *this;
}

CSceneWriter& CSceneWriter::identity()
{
    for (int i = 0; i < 16; ++i)
        f32(i % 5 == 0 ? 1.0f : 0.0f);
    return *this;
}

CSceneWriter& CSceneWriter::tag(const char (&text)[5])
{
    return bytes(text, 4);
}

CSceneWriter& CSceneWriter::string(std::string_view text)
{
    bytes(text.data(), text.size());
    // The terminator counts towards the padding: from an aligned start, "abc" takes 4 bytes and
    // "abcd" 8.
    u8(0);
    return pad();
}

CSceneWriter& CSceneWriter::bytes(const void* data, std::size_t size)
{
    m_out.append(data, size);
    return *this;
}

CSceneWriter& CSceneWriter::pad()
{
    m_out.align(4);
    return *this;
}

int32_t CSceneWriter::newRef()
{
    // The word holds the index before it advances, so the first record gets 1.
    i32(m_tableSize);
    return m_tableSize++;
}

int32_t CSceneWriter::beginNode(std::string_view name, const char (&tagText)[5])
{
    const int32_t index = newRef();
    string(name);
    tag(tagText);
    return index;
}

CSceneWriter& CSceneWriter::plainTail(uint32_t mask)
{
    literalIdentity();
    for (int i = 0; i < 4; ++i)
        literalU32(mask);
    return literalBool(true);
}

CSceneWriter& CSceneWriter::sceneHead()
{
    literalIdentity();
    for (int i = 0; i < 4; ++i)
        literalU32(0);
    return *this;
}

CSceneWriter& CSceneWriter::emptySceneTail()
{
    i32(0).i32(0);
    // Before version 16 this word is absent, not zero.
    if (m_version >= 16)
        i32(0);
    return emptyAnimationTail();
}

CSceneWriter& CSceneWriter::emptyAnimationTail()
{
    null().u32(0).i32(0);
    if (m_version >= 17)
        i32(0);
    if (m_version >= 19)
        string("");
    return *this;
}

CSceneWriter& CSceneWriter::dataBlock(const void* data, uint32_t size)
{
    // The stored size excludes padding: 5 bytes store 5 but fill 8 from an aligned start.
    u32(size);
    bytes(data, size);
    return pad();
}

} // namespace Tk3D::SceneFile::Testing
