/*
 * Caches kerning tables by a text key made of everything that selects a font, and fills each one
 * through the caller's reader.
 */
#include "engine/sheets/Kerning.h"

namespace Tk3D {

std::string kerningFaceKey(const CFontFace& face, uint32_t charset)
{
    return face.name + "_" + std::to_string(face.weight) + "_" + (face.italic ? "1" : "0") + "_" +
           std::to_string(charset);
}

std::map<std::string, CKerningTable>& kerningCache()
{
    static std::map<std::string, CKerningTable> cache;
    return cache;
}

const CKerningTable& getKerningTable(const CFontFace& face, uint32_t charset,
                                     const std::function<std::vector<CKerningPair>()>& readPairs)
{
    // The entry is made before reading, so a font without pairs is remembered too. References to
    // it survive later insertions.
    const auto [it, inserted] = kerningCache().try_emplace(kerningFaceKey(face, charset));
    if (inserted) {
        for (const CKerningPair& pair : readPairs()) {
            if (pair.first > 0xFF || pair.second > 0xFF)
                continue;
            it->second[kerningKey(uint8_t(pair.first), uint8_t(pair.second))] = float(pair.amount) / 256.0f;
        }
    }
    return it->second;
}

} // namespace Tk3D
