// The network session over DirectPlay 8: the process's session values, the hosts found, and the
// three session messages the handler passes to the main thread. The operations are JNMsg's
// (NetMsg.h): initSession, hostSession, prepareJoin, enumerateHosts, startJoin, leaveSession,
// onLobbyPageHidden, pollNetwork, messageHandler, closeSession.
//
// Threads: DirectPlay calls messageHandler on its own threads. The values it writes (the handles,
// the connection result, the round, the list-changed flag) change under the queue's lock;
// `acceptingPlayers` and the world's `localPlayerId` are atomic; everything else belongs to the
// main thread.
#pragma once

#include <windows.h>

#include <dplay8.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "game/net/LobbyPlaces.h"
#include "game/net/NetMsg.h"
#include "game/net/SessionData.h"

namespace Tk3D {

namespace UI {
class JInputLine;
class JScrollTable;
class JUIObject;
} // namespace UI

// One session found.
struct CAvailableHost {
    GUID instance{};
    std::string name;
    ComPtr<IDirectPlay8Address> hostAddress;
    ComPtr<IDirectPlay8Address> deviceAddress;
    int32_t round = 0;
    CHostChoices choices;
};

// What the session asks of the menus (installed by them; without it those steps do nothing).
class ISessionPages {
public:
    virtual ~ISessionPages() = default;
    // The join page prepared as a player page: its session table becomes the session's.
    virtual void setupPlayerSelectPage(UI::JUIObject* page) = 0;
    virtual void refreshPlayerTables() = 0;
    // A remote player left the running match.
    virtual void showIngameMenu() = 0;
    // The join's waiting pop-up says what goes on: joining, or connected and waiting for the host.
    virtual void showJoinProgress(bool connected) {}
    // The other machine's players `names` left the running match: a note beside the in-game menu
    // says who left and why "resumegame" is greyed. While the note shows, players who leave later
    // join those it names.
    virtual void showPartnerLeftNote(const std::vector<std::string>& /*names*/) {}
    // The session ended while the menus show: a pop-up says so in `text`.
    virtual void showSessionLost(const std::string& /*text*/) {}
    // Joined players `names` left the host's lobby: the line beside "remove" on the host's player
    // page names them (no pop-up: leaves never keep the host from its page).
    virtual void showPlayersLeft(const std::vector<std::string>& /*names*/) {}
    // Whether a page of the host's lobby is shown (the host page, or the game settings and
    // player pages the host goes on to): a pending lobby leave then keeps the hosted session.
    virtual bool hostLobbyShown() { return false; }
};

// However fast players join and leave the host's lobby, its pages show the changes at most this
// often (engine milliseconds): each showing writes the lobby's tables and names anew, and draws
// the texts that changed. A change after a quiet moment shows at once.
constexpr uint32_t kLobbyShowIntervalMs = 250;

struct CSessionState {
    DPN_APPLICATION_DESC appDesc{};
    ComPtr<IDirectPlay8Address> deviceAddress; // TCP/IP, made by initSession
    DPNHANDLE enumHandle = 0;
    DPNHANDLE connectHandle = 0;
    HRESULT connectResult = DPNSUCCESS_PENDING;
    int32_t enumRound = 0;
    bool hostListChanged = false;
    std::atomic<bool> acceptingPlayers{false};
    int32_t leaveAtFrame = -1;
    // A joiner's connection to the host, reported made by the poll (main thread): the waiting
    // pop-up then waits for the host's start. False again when the session is left.
    bool joined = false;
    // Why the last join failed, as its connection attempt reported it (main thread): the pages say
    // so when the waiting pop-up gives way. S_OK from each join's start until one fails.
    HRESULT joinFailure = S_OK;
    std::vector<CAvailableHost> availableHosts; // main thread
    // A found host was applied to availableHosts since the table was last filled (main thread):
    // its reply can arrive after the poll that took hostListChanged.
    bool hostsApplied = false;
    // The join page's table of sessions while that page is prepared, and the host page's name.
    JPtr<UI::JScrollTable> sessionTable;
    JPtr<UI::JInputLine> sessionNameInput;
    ISessionPages* pages = nullptr;
    // The lobby's players changed since the pages last showed them, and the names of those who
    // left it meanwhile (main thread): the pages are told at one poll, however many joins and
    // leaves it applied, and at most once in kLobbyShowIntervalMs (`lobbyShownAt`, the engine
    // time they were last told; none before the first).
    bool lobbyChanged = false;
    std::vector<std::string> leftLobby;
    std::optional<uint32_t> lobbyShownAt;
    // The words the pages show about a partner who has gone, while they show them; empty otherwise.
    std::string lostNotice;
    // The players those words name as gone (none when they tell of the host), and how many more
    // left after the most that they keep by name.
    std::vector<std::string> lostPlayers;
    size_t lostUnlisted = 0;
    // The host's lobby places, which the handler checks a joining machine's players against at
    // its hello (under the queue's lock).
    CLobbyPlaces lobbyPlaces;
};
CSessionState& sessionState();

// The game's DirectPlay application: only sessions of this identifier are found.
extern const GUID kPoolApplicationGuid;

// The session messages.
class JNMsgAvailableHost final : public JNMsg {
public:
    explicit JNMsgAvailableHost(CAvailableHost host) : host(std::move(host)) {}
    bool apply() override;
    CAvailableHost host;
};

class JNMsgPlayerUpdate final : public JNMsg {
public:
    // `info`: the player's DPN_PLAYER_INFO block as GetPeerInfo filled it (empty: destroyed);
    // `address`: where this machine reaches a created player's machine, as the log names it ("":
    // unknown, or this machine's own).
    JNMsgPlayerUpdate(JWorld& world, DPNID player, std::vector<uint8_t> info, std::string address = {})
        : m_world(world), m_player(player), m_info(std::move(info)), m_address(std::move(address))
    {
    }
    bool apply() override;
    int32_t sender() const override { return int32_t(m_player); }
    // A destroyed player is the notice of its computer's leave: applied ahead of what that
    // computer sent and is still queued.
    bool isLeave() const override { return m_info.empty(); }

private:
    JWorld& m_world;
    DPNID m_player;
    std::vector<uint8_t> m_info;
    std::string m_address;
};

class JNMsgTerminateSession final : public JNMsg {
public:
    JNMsgTerminateSession(JWorld& world, HRESULT result) : m_world(world), m_result(result) {}
    bool apply() override;
    // One per session: its end reaches the queue though every place is taken.
    bool takesPlace() const override { return false; }

private:
    JWorld& m_world;
    HRESULT m_result;
};

} // namespace Tk3D
