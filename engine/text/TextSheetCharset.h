// The Windows character set (a GDI font character-set number) in which text sheets create their
// fonts: 0 (ANSI) until start-up sets it from the locale, beside the engine's font character set.
#pragma once

#include <cstdint>

namespace Tk3D {

uint32_t getTextSheetCharset();
void setTextSheetCharset(uint32_t charset);

} // namespace Tk3D
