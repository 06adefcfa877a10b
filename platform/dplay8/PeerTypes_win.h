// Conversions between the platform's types and the wire's portable ones.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

inline Guid toWire(const GUID& g)
{
    Guid out;
    std::memcpy(out.data(), &g, sizeof g);
    return out;
}

inline GUID fromWire(const Guid& g)
{
    GUID out;
    std::memcpy(&out, g.data(), sizeof out);
    return out;
}

// WCHAR is 16 bits wide here, as on every Windows target.
static_assert(sizeof(WCHAR) == sizeof(char16_t));

inline std::u16string toWire(const WCHAR* text)
{
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

inline const WCHAR* asWide(const std::u16string& text)
{
    return reinterpret_cast<const WCHAR*>(text.c_str());
}

} // namespace Tk3D::Net
