/*
 * Writes a GUID as registry text and reads it back by matching the text against a layout,
 * collecting bytes in reading order and joining them by shifts, so the result does not depend on
 * the machine's byte order.
 */
#include "game/input/Guid.h"

#include <cstdio>

#include "engine/text/TextNumbers.h"

namespace Tk3D {

bool CGuid::isNull() const
{
    return *this == CGuid{};
}

std::string formatGuid(const CGuid& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                  unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

std::optional<CGuid> parseGuid(std::string_view t)
{
    // Positions of the 32 digits in the 38 characters.
    static constexpr char kLayout[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    // sizeof counts the terminating zero, hence 39 - 1 = 38. The equal length also keeps the index
    // into kLayout in range below.
    if (t.size() != sizeof kLayout - 1)
        return std::nullopt;
    uint8_t bytes[16] = {};
    int digit = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (kLayout[i] != 'x') {
            if (t[i] != kLayout[i])
                return std::nullopt;
            continue;
        }
        const int v = TextNumbers::digitValue(t[i]);
        if (v >= 16)
            return std::nullopt;
        // Two digits fill a byte, high half first: 'A' makes 0x0A, then '5' makes 0xA5.
        bytes[digit / 2] = uint8_t(bytes[digit / 2] << 4 | v);
        ++digit;
    }
    CGuid g;
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

} // namespace Tk3D
