/*
 * Walks the zero-ended strings behind a four-byte size word and copies each non-empty one,
 * stopping at the block's limit.
 */
#include "engine/scenefile/ReferenceNames.h"

#include <algorithm>

#include "engine/bytes/ByteReader.h"

namespace Tk3D::SceneFile {

std::vector<std::string> readReferenceNames(std::span<const uint8_t> file, std::size_t maxNameLength)
{
    std::vector<std::string> names;
    if (file.size() < 4)
        return names;
    const uint32_t blockSize = CByteReader(file).u32();
    // The names lie below S - 1 and inside the file, whichever ends first.
    const std::size_t end = blockSize > 1 ? std::min<std::size_t>(blockSize - 1, file.size()) : 0;
    std::size_t position = 4;
    while (position < end) {
        const std::span<const uint8_t> rest = file.subspan(position);
        // The search runs to the end of the file rather than to `end`, which only decides where a
        // name may begin.
        const std::size_t length = std::size_t(std::find(rest.begin(), rest.end(), uint8_t(0)) - rest.begin());
        const char* text = reinterpret_cast<const char*>(rest.data());
        if (length > maxNameLength) {
            names.emplace_back(text, maxNameLength);
            break;
        }
        if (length > 0)
            names.emplace_back(text, length);
        // Without a closing zero this lands past the file's size, which ends the loop.
        position += length + 1;
    }
    return names;
}

} // namespace Tk3D::SceneFile
