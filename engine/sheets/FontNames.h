// PostScript names of the installed fonts, which text layers name their fonts by: read from each
// font's "name" table and kept, for the whole run, in a map to the GDI face.
//
// The "name" table (big-endian): a record count at offset 2, the offset of the string storage
// at offset 4, then 12-byte records from offset 6 { platform, encoding, language, name id,
// length, offset }. The first record with name id 6 holds the PostScript name: UTF-16 for
// platforms 0 and 3 (the low byte of every code unit is taken), bytes as they are for platform 1.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "engine/sheets/TextTypes.h"

namespace Tk3D {

// The PostScript name of a "name" table; empty when the table has no name id 6 record or its
// first one is of another platform. A count, offset or length that reaches past the table throws
// CByteReadError.
std::string readPostScriptName(std::span<const uint8_t> table);

// PostScript name -> face, filled by buildPostScriptFontMap (main thread only).
std::map<std::string, CFontFace>& postScriptFonts();

} // namespace Tk3D
