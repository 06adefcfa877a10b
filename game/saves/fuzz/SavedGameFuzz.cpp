// Feeds arbitrary bytes to the slot file's reader and to the listing's view of a file: each reads
// within the bytes or refuses them, and whatever the reader accepted is written back to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/saves/SavedGameFile.h"

using namespace Tk3D;

namespace {

std::optional<CSavedGameShape> fuzzShapes(std::string_view type)
{
    if (type == "9ball")
        return CSavedGameShape{10, 8, 8};
    if (type == "billiard")
        return CSavedGameShape{3, 16, 4};
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    (void)readSlotName(file);
    try {
        const CSavedGame game = readSavedGameFile(file, fuzzShapes);
        const std::vector<uint8_t> written = writeSavedGameFile(game);
        if (!std::equal(written.begin(), written.end(), file.begin(), file.end()))
            std::abort();
    } catch (const CSavedGameError&) {
    }
    return 0;
}
