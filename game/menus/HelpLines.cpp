#include "game/menus/HelpLines.h"

#include <array>

#include "engine/text/CheckedFormat.h"
#include "engine/text/TextTable.h"

namespace Tk3D {

namespace {

// The actions whose keys each line names, in the order of its conversions.
const std::array<std::vector<uint32_t>, kHelpLineCount> kLineActions = {{
    {},                                   // turning the camera
    {0x00000004, 0x00000003},             // draw the cue, strike
    {0x00000005, 0x00000006},             // raise or lower the cue, aim the tip
    {0x00000001, 0x00000002, 0x00000007}, // zoom, look around, move the camera
    {0x20000002, 0x20000001},             // camera behind the ball, above the table
    {0x20000000},                         // aiming lines
    {0x00000008},                         // ball in hand
    {0x20000003, 0x20000004},             // next rule choice, take it
    {},                                   // picking targets
    {0x20000006, 0x20000005},             // menu, help
}};

} // namespace

std::vector<std::string> helpLines(const std::function<std::string(uint32_t code)>& keyName)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < kLineActions.size(); ++i) {
        std::vector<std::string> names;
        for (uint32_t code : kLineActions[i]) {
            std::string name = keyName(code);
            names.push_back(name.empty() ? "-" : name);
        }
        const std::vector<CFormatArg> args(names.begin(), names.end());
        lines.push_back(formatChecked(getText("help_" + std::to_string(i + 1)), args));
    }
    return lines;
}

} // namespace Tk3D
