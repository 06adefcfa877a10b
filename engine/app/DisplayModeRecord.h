// One full-screen display mode as the options offer it: its size, its bits per pixel (16 or 32)
// and the number of antialiasing quality levels the adapter reports for it.
#pragma once

#include <cstdint>

namespace Tk3D {

struct CDisplayModeRecord {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 32;
    uint32_t levels = 0;
    bool operator==(const CDisplayModeRecord&) const = default;
};

} // namespace Tk3D
