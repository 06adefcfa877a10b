// Arbitrary bytes through the image header check: it either refuses them with its own error or
// answers a header within the limits it promises.
#include <cstddef>
#include <cstdint>

#include "engine/texture/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const Tk3D::CImageHeader h = Tk3D::checkImageHeader({data, size});
        if (h.width == 0 || h.height == 0 || h.depth == 0 || h.mipLevels == 0 || (h.faces != 1 && h.faces != 6))
            __builtin_trap();
        if (h.width > Tk3D::kMaxImageSide || h.height > Tk3D::kMaxImageSide || h.depth > Tk3D::kMaxImageSide ||
            uint64_t(h.width) * h.height * h.depth > Tk3D::kMaxImagePixels)
            __builtin_trap();
    } catch (const Tk3D::CImageHeaderError&) {
    }
    return 0;
}
