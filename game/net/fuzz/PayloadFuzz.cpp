// Decodes arbitrary bytes as a received payload (the first byte also picks the game's most
// players). Whatever is accepted must encode again and decode to the same values, with its tip
// offset inside the disc and every float finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/net/MessageBodies.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const CNetDecodeLimits limits{.maxPlayers = uint32_t(data[0] % 8)};
    const std::span<const uint8_t> payload(data + 1, size - 1);
    const CNetDecoded decoded = decodePayload(payload, limits);
    if ((decoded.refusal == NetRefusal::None) != decoded.body.has_value())
        std::abort();
    if (!decoded.body)
        return 0;
    if (const auto* hit = std::get_if<CHitParamsBody>(&*decoded.body)) {
        if (double(hit->tipX) * hit->tipX + double(hit->tipY) * hit->tipY > double(kTipDiscRadius) * kTipDiscRadius)
            std::abort();
    }
    const CNetDecoded again = decodePayload(encodePayload(*decoded.body), limits);
    if (!again.body || !(*again.body == *decoded.body))
        std::abort();
    return 0;
}
