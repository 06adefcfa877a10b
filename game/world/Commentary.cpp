#include "game/world/Commentary.h"

#include <algorithm>

#include "engine/text/CheckedFormat.h"

namespace Tk3D {

int32_t messageDuration(std::size_t length)
{
    // A line longer than any screen still gets a finite time.
    return (int32_t(std::min<std::size_t>(length, 1000000)) + 20) * 100;
}

std::optional<float> messageFade(int32_t remaining)
{
    if (remaining >= kMessageFadeMs)
        return std::nullopt;
    return float(remaining) * 0.0005f;
}

std::string formatMessage(const std::string& format, const std::vector<std::string>& arguments)
{
    std::vector<CFormatArg> args(arguments.begin(), arguments.end());
    return formatChecked(format, std::span<const CFormatArg>(args));
}

} // namespace Tk3D
