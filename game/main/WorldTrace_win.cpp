#include "game/main/WorldTrace_win.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/app/Application_win.h"
#include "engine/core/Clock.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "game/input/FrameInput.h"
#include "game/net/SessionData.h"
#include "game/net/Session_win.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/ShotTrace.h"
#include "game/pool/World.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

constexpr const char* kTraceFile = "Storage\\trace.txt";
constexpr const char* kFramesFile = "Storage\\trace-frames.txt";
// The open trace and its frame counter; null before they start and after they end.
FILE* g_trace = nullptr;
FILE* g_frames = nullptr;
// The shots of the match, told by the world as each ends (JWorld::onShotEnd).
CShotTrace g_shots;

// Appends the frame count to the frame counter once a second while frames are presented: a
// script sees from it that frames run and how fast, while the trace's own lines wait for a change.
struct FrameCount {
    std::chrono::steady_clock::time_point next{};

    void update(FILE* out, int frame)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        next = now + std::chrono::seconds(1);
        std::fprintf(out, "frame=%d\n", frame);
        std::fflush(out);
    }
};

bool shownWithAncestors(const JNode* node)
{
    for (; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    return true;
}

// The in-game score table of the statistics page (also while the in-game menu covers it): one
// "name:column:column..." a row, in its rows' order (the player in turn first), "-" without one.
std::string scoreSummary(const JWorld& world)
{
    const UI::JScrollTable* table = world.device ? world.device->statsTable.get() : nullptr;
    if (!table)
        return "-";
    std::string out;
    for (int32_t row = 0; row < table->rowCount(); ++row) {
        std::string cells;
        for (int32_t column = 0; column < table->columns; ++column)
            cells += (column ? ":" : "") + traceName(table->cellText(row, column));
        out += (out.empty() ? "" : ",") + cells;
    }
    return out.empty() ? std::string("-") : out;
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
    char cue[96];
    std::snprintf(cue, sizeof cue, " held=%x cue=%.2f yaw=%.2f camera=%d inhand=%d", unsigned(heldInput().heldAction),
                  double(world.shot.strength), double(world.shot.yaw), int(world.cameraMode),
                  int(world.ballInHandMode));
    return line + cue + " score=" + scoreSummary(world);
}

// The network fields: whether the program's window is in front (only then do the input devices
// deliver), the session's side, the name a host publishes and the sessions a joiner lists.
std::string networkSummary(const JWorld& world, HWND window)
{
    std::string line = std::string("active=") + (window && GetForegroundWindow() == window ? "1" : "0");
    line += std::string(" net=") + (!world.peer ? "-" : world.sessionHost ? "host" : "join");
    const CSessionState& session = sessionState();
    line += std::string(" joined=") + (world.peer && !world.sessionHost && session.joined ? "1" : "0");
    std::string hosted = "-";
    if (world.peer && world.sessionHost && session.sessionNameInput && session.sessionNameInput->text)
        hosted =
            sessionNameText(session.sessionNameInput->text->getValue(),
                            getText("gname_" + (world.pendingGame ? world.pendingGame->getName() : std::string())));
    line += " session=" + traceName(hosted);
    std::string listed;
    if (const UI::JScrollTable* table = session.sessionTable.get())
        for (int32_t row = 0; row < table->rowCount(); ++row)
            listed += (listed.empty() ? "" : "|") + traceName(table->cellText(row, 0));
    line += " listed=" + (listed.empty() ? std::string("-") : listed);
    // The words shown about a partner who has gone (the pop-up under the menus, the note beside
    // the in-game menu), while one of them shows; else the line of the host's player page that
    // names who left its lobby, while that page shows.
    auto shown = [](const char* name) {
        const auto it = UI::getControlMap().find(name);
        return it != UI::getControlMap().end() && it->second && it->second->isVisible() ? it->second : nullptr;
    };
    std::string notice;
    if (shown("popup_net_lost") || shown("ingame_net_note")) {
        notice = session.lostNotice;
    } else if (UI::JUIObject* players = shown("common_game_players")) {
        JPtr<JTextSheet> left;
        if (players->findNamedControl("info", left) && left->textImage())
            notice = left->textImage()->text;
    }
    const bool blank = notice.find_first_not_of(" \r\n") == std::string::npos;
    line += " notice=" + (blank ? std::string("-") : traceName(notice));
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
    g_trace = std::fopen(kTraceFile, "w");
    if (!g_trace)
        throw std::runtime_error(std::string("Cannot open the trace \"") + kTraceFile + "\"");
    g_frames = std::fopen(kFramesFile, "w");
    if (!g_frames)
        throw std::runtime_error(std::string("Cannot open the trace \"") + kFramesFile + "\"");
    g_shots = CShotTrace();
    JWorld& traced = JWorld::instance();
    traced.onShotEnd = [before = traced.onShotEnd] {
        if (before)
            before();
        g_shots.shotEnded();
    };
    app.beforePresent = [&app, before = app.beforePresent, last = std::string(),
                         frames = FrameCount()](IDirect3DDevice9* device, const char* what) mutable {
        if (before)
            before(device, what);
        FILE* out = g_trace;
        if (!out || std::string(what) != "frame")
            return;
        const JWorld& world = JWorld::instance();
        const int frame = static_cast<int>(frameClock().frameCount);
        const std::string shot = g_shots.update(world, frame);
        if (!shot.empty())
            std::fprintf(out, "%s\n", shot.c_str());
        const std::string summary = worldSummary(world) + " shots=" + std::to_string(g_shots.shots()) + " " +
                                    networkSummary(world, app.mainWindow());
        if (summary != last) {
            last = summary;
            std::fprintf(out, "trace frame=%d %s\n", frame, summary.c_str());
        }
        std::fflush(out);
        if (g_frames)
            frames.update(g_frames, frame);
    };
}

void endWorldTrace(int exitCode)
{
    if (!g_trace)
        return;
    std::fprintf(g_trace, "exit code=%d\n", exitCode);
    std::fclose(g_trace);
    g_trace = nullptr;
    if (g_frames)
        std::fclose(g_frames);
    g_frames = nullptr;
}

} // namespace Tk3D
