#include "engine/scenefile/tests/SceneWriter.h"

namespace Tk3D::SceneFile::Testing {

CSceneWriter::CSceneWriter(int32_t version, const std::vector<std::string>& names) : m_version(version)
{
    u32(0);
    for (const std::string& name : names) {
        m_nameOffsets.push_back(int32_t(m_bytes.size()));
        m_bytes.insert(m_bytes.end(), name.begin(), name.end());
        m_bytes.push_back(0);
    }
    const auto blockSize = uint32_t(m_bytes.size());
    std::memcpy(m_bytes.data(), &blockSize, 4);
    i32(version);
}

CSceneWriter& CSceneWriter::u32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    m_bytes.insert(m_bytes.end(), b, b + 4);
    return *this;
}

CSceneWriter& CSceneWriter::f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

CSceneWriter& CSceneWriter::u8(uint8_t v)
{
    m_bytes.push_back(v);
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
    u8(0);
    return pad();
}

CSceneWriter& CSceneWriter::bytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

CSceneWriter& CSceneWriter::pad()
{
    while (m_bytes.size() % 4)
        m_bytes.push_back(0);
    return *this;
}

int32_t CSceneWriter::newRef()
{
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

CSceneWriter& CSceneWriter::dataBlock(const void* data, uint32_t size)
{
    u32(size);
    bytes(data, size);
    return pad();
}

} // namespace Tk3D::SceneFile::Testing
