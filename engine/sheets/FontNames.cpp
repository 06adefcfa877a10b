/*
 * Finds the PostScript name in a font's name table by walking its records up to the first with the
 * right id and decoding the text it points to, and holds the single map that links such names to
 * faces.
 */
#include "engine/sheets/FontNames.h"

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

constexpr uint16_t kPostScriptNameId = 6;
constexpr size_t kRecordSize = 12;

} // namespace

std::string readPostScriptName(std::span<const uint8_t> table)
{
    CBigEndianByteReader in(table);
    in.skip(2);
    const uint16_t count = in.u16();
    const uint16_t storage = in.u16();
    in.checkCount(count, kRecordSize, "name record");
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t platform = in.u16();
        in.skip(4); // encoding, language
        const uint16_t nameId = in.u16();
        const uint16_t length = in.u16();
        const uint16_t offset = in.u16();
        if (nameId != kPostScriptNameId)
            continue;
        if (platform != 0 && platform != 1 && platform != 3)
            return {};
        // Record offsets count from the string storage: with storage 30 and offset 4 the text
        // starts at byte 34 of the table.
        CBigEndianByteReader text = in.at(size_t(storage) + offset);
        const std::span<const uint8_t> bytes = text.bytes(length);
        std::string name;
        if (platform == 1) {
            name.assign(bytes.begin(), bytes.end());
        } else {
            // The low byte comes second in each big-endian unit, so 00 41 gives "A"; an odd last
            // byte is ignored.
            for (size_t k = 1; k < bytes.size(); k += 2)
                name += char(bytes[k]);
        }
        return name;
    }
    return {};
}

std::map<std::string, CFontFace>& postScriptFonts()
{
    static std::map<std::string, CFontFace> fonts;
    return fonts;
}

} // namespace Tk3D
