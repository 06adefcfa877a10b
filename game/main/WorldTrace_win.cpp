#include "game/main/WorldTrace_win.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/app/Application_win.h"
#include "engine/core/Clock.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr const char* kTraceFile = "Storage\\trace.txt";

bool shownWithAncestors(const JNode* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

// A name as one field of the line: blanks become '_'.
std::string traceName(std::string name)
{
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name.empty() ? std::string("-") : name;
}

// Everything of the line but the frame number.
std::string worldSummary(const JWorld& world)
{
    std::string line = "state=" + std::to_string(world.state) + " paused=" + (world.paused ? "1" : "0");
    line += " reload=" + std::to_string(world.pendingRoomLoad);
    line += std::string(" wait=") + (world.waitNode && world.waitNode->isVisible() ? "1" : "0");
    line += " game=" + (world.pendingGame ? world.pendingGame->getName() : std::string("-"));
    const JGame* match = getCurrentGame();
    line += " match=" + (match ? match->getName() : std::string("-"));
    std::string players;
    for (const auto& player : JPlayer::getPlayers())
        players += (players.empty() ? "" : ",") + traceName(player->getName());
    line += " players=" + (players.empty() ? std::string("-") : players);
    const int32_t turn = JPlayer::getCurrentIndex();
    const bool inTurn = turn >= 0 && std::size_t(turn) < JPlayer::getPlayers().size();
    line += " turn=" + (inTurn ? traceName(JPlayer::getPlayers()[std::size_t(turn)]->getName()) : std::string("-"));
    line += std::string(" resume=") + (world.resumeButton && world.resumeButton->isEnabled() ? "1" : "0");
    const auto& modal = UI::uiState().modalStack;
    line += " modal=" + (modal.empty() || !modal.back() ? std::string("-") : traceName(modal.back()->getName()));
    std::string pages;
    for (const auto& [name, page] : UI::getControlMap())
        if (!name.empty() && page && shownWithAncestors(page))
            pages += (pages.empty() ? "" : ",") + name;
    line += " pages=" + (pages.empty() ? std::string("-") : pages);
    return line;
}

} // namespace

bool isWorldTraceOn()
{
    const char* value = std::getenv("POOL_TRACE");
    return value && *value;
}

void startWorldTrace(CApplication& app)
{
    FILE* out = std::fopen(kTraceFile, "w");
    if (!out)
        throw std::runtime_error(std::string("Cannot open the trace \"") + kTraceFile + "\"");
    app.beforePresent = [out, before = app.beforePresent, last = std::string()](IDirect3DDevice9* device,
                                                                                const char* what) mutable {
        if (before)
            before(device, what);
        if (std::string(what) != "frame")
            return;
        const std::string summary = worldSummary(JWorld::instance());
        if (summary == last)
            return;
        last = summary;
        std::fprintf(out, "trace frame=%d %s\n", static_cast<int>(frameClock().frameCount), summary.c_str());
        std::fflush(out);
    };
}

} // namespace Tk3D
