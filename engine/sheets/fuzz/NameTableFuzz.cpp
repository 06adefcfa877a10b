// Reads the PostScript name of arbitrary "name" tables: every count, offset and length is checked
// against the table, so a damaged table is refused without reading outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/bytes/ByteReader.h"
#include "engine/sheets/FontNames.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const std::string name = readPostScriptName({data, size});
        if (name.size() > size)
            std::abort();
    } catch (const CByteReadError& e) {
        if (e.position() > size)
            std::abort();
    }
    return 0;
}
