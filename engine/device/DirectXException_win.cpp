/*
 * Turns a result code into its DXERR9 name, or into eight hex digits such as 0x80004005 without
 * one.
 */
#include "engine/device/DirectXException_win.h"

#include <dxerr9.h>

#include <cstdio>

namespace Tk3D {

std::string directXErrorName(HRESULT hr)
{
    const char* name = DXGetErrorString9A(hr);
    if (name && *name)
        return name;
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

} // namespace Tk3D
