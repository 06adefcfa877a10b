/*
 * Names and offsets grow together in add, and block lays the names out in the same order, so every
 * offset given to writeScene points at its own name. All names must therefore be added before the
 * bytes are made.
 */
#include "engine/scenefile/SceneFileSave.h"

#include <stdexcept>

#include "engine/core/FileReplace.h"

namespace Tk3D {

void CSceneExternals::add(const JClass* object, const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        throw std::invalid_argument("Tk3D::CSceneExternals: a stored name must be non-empty text without zero bytes");
    // emplace leaves a known name's offset alone. The count starts at 4 for the size word: "a.fx"
    // gets offset 4 and takes 5 bytes, so the next new name gets 9.
    auto [it, added] = m_offsetOfName.emplace(name, int32_t(m_blockSize));
    if (added) {
        m_names.push_back(name);
        m_blockSize += uint32_t(name.size()) + 1;
    }
    m_offsets[object] = it->second;
}

std::vector<uint8_t> CSceneExternals::block() const
{
    CByteWriter out;
    out.u32(m_blockSize);
    for (const std::string& name : m_names)
        out.cstring(name);
    return out.take();
}

std::vector<uint8_t> sceneFileBytes(const JScene& scene, const CSceneExternals& externals)
{
    CByteWriter out(externals.block());
    writeScene(scene, out, externals.offsets());
    return out.take();
}

void saveSceneFile(const std::string& path, const JScene& scene, const CSceneExternals& externals)
{
    const std::vector<uint8_t> bytes = sceneFileBytes(scene, externals);
    writeFileReplacing(path, std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace Tk3D
