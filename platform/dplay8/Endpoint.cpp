/*
 * Converts IPv4 addresses between four bytes, network-order and host-order integers and dotted
 * text, going through the bytes in memory so that the results do not depend on the machine's byte
 * order.
 */
#include "platform/dplay8/Endpoint.h"

#include <cstring>

namespace Tk3D::Net {

uint32_t ipOf(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t ip = 0;
    std::memcpy(&ip, bytes, sizeof ip);
    return ip;
}

uint32_t hostOrderOf(uint32_t ip)
{
    uint8_t b[4];
    std::memcpy(b, &ip, sizeof b);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

uint32_t ipOfHostOrder(uint32_t value)
{
    return ipOf(uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value));
}

std::string ipDottedText(uint32_t ip)
{
    const uint32_t v = hostOrderOf(ip);
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) +
           "." + std::to_string(v & 0xFF);
}

} // namespace Tk3D::Net
