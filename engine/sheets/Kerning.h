// Pair kerning of text sheets: one table per face, weight, italic flag and character set, read
// once from the font and kept for the rest of the run.
//
// Amounts are fractions of the font size: the font's pairs are read at an em height of 256
// pixels and divided by 256, so a pair of -19 makes glyphs of size 24 round(24 x -19 / 256) = -2
// pixels closer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/sheets/GlyphSource.h"
#include "engine/sheets/TextTypes.h"

namespace Tk3D {

// One kerning pair of a font at an em height of 256 pixels.
struct CKerningPair {
    uint16_t first = 0;
    uint16_t second = 0;
    int32_t amount = 0;
};

// The key of a face: its name followed by "_<weight>_<italic 0 or 1>_<character set>".
std::string kerningFaceKey(const CFontFace& face, uint32_t charset);

// Face key -> kerning table, for the whole run (main thread only).
std::map<std::string, CKerningTable>& kerningCache();

// The cached table of the face; on the first request `readPairs` is called once to fill it (a
// failing read leaves the table empty). Pairs whose codes do not fit a byte never match a byte
// pair and are left out.
const CKerningTable& getKerningTable(const CFontFace& face, uint32_t charset,
                                     const std::function<std::vector<CKerningPair>()>& readPairs);

} // namespace Tk3D
