// The network session over DirectPlay 8: hosting, finding hosts, joining, leaving, the per-frame
// poll and the handler of DirectPlay's notifications (see Session_win.h).
#include <memory>
#include <mutex>

#include "engine/app/Application_win.h"
#include "engine/core/Clock.h"
#include "engine/device/DirectXException_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "game/net/DirectPlayPeer_win.h"
#include "game/net/NetMsgRules.h"
#include "game/net/Session_win.h"
#include "game/net/WinQueueSync_win.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"
#include "platform/dplay8/PeerLog_win.h"

namespace Tk3D {

// {5B1E9C42-7D3A-4F0B-9A61-2C8E4D7F1A93}
const GUID kPoolApplicationGuid = {0x5b1e9c42, 0x7d3a, 0x4f0b, {0x9a, 0x61, 0x2c, 0x8e, 0x4d, 0x7f, 0x1a, 0x93}};

CSessionState& sessionState()
{
    static CSessionState state;
    return state;
}

namespace {

// The queue's lock, which also guards the session values DirectPlay's threads write.
class CSessionLock {
public:
    CSessionLock() : m_sync(JNMsg::queueSync())
    {
        if (m_sync)
            m_sync->lock();
    }
    ~CSessionLock()
    {
        if (m_sync)
            m_sync->unlock();
    }
    CSessionLock(const CSessionLock&) = delete;
    CSessionLock& operator=(const CSessionLock&) = delete;

private:
    IQueueSync* m_sync;
};

IDirectPlay8Peer* directPlayPeer(const JWorld& world)
{
    auto* peer = dynamic_cast<CDirectPlayPeer*>(world.peer.get());
    return peer ? peer->get() : nullptr;
}

// A DirectPlay object by class id: the object, OleRun on it, then the wanted interface.
template <class T>
HRESULT createDirectPlayObject(REFCLSID clsid, REFIID iid, ComPtr<T>& out)
{
    ComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(unknown.put()));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = OleRun(unknown.get())))
        return hr;
    return unknown->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
}

HRESULT WINAPI sessionHandler(void* context, DWORD messageId, void* message)
{
    return JNMsg::messageHandler(context, messageId, message);
}

// The game settings page's radio group `name`, or null without one.
UI::JRadioGroup* settingsGroup(const char* name)
{
    auto& registry = UI::getControlMap();
    auto page = registry.find("common_game_settings");
    if (page == registry.end() || !page->second)
        return nullptr;
    auto control = page->second->controls.find(name);
    return control == page->second->controls.end() ? nullptr : dynamic_cast<UI::JRadioGroup*>(control->second);
}

int32_t selectedItem(const char* group)
{
    UI::JRadioGroup* g = settingsGroup(group);
    return g ? g->selected : -1;
}

// The lobby's changes that the polls applied, shown at once: the pages' player tables refreshed,
// and the players who left named; unless the pages showed changes less than
// kLobbyShowIntervalMs ago, when they wait for a later poll.
void showLobbyChanges(CSessionState& s)
{
    if (!s.lobbyChanged)
        return;
    const uint32_t now = frameClock().time;
    if (s.lobbyShownAt && now - *s.lobbyShownAt < kLobbyShowIntervalMs)
        return;
    s.lobbyShownAt = now;
    s.lobbyChanged = false;
    const std::vector<std::string> left = std::exchange(s.leftLobby, {});
    if (!s.pages)
        return;
    if (!left.empty())
        s.pages->showPlayersLeft(left);
    s.pages->refreshPlayerTables();
}

void createPeer(JWorld& world)
{
    ComPtr<IDirectPlay8Peer> peer;
    HRESULT hr = createDirectPlayObject(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer, peer);
    if (FAILED(hr))
        throw CDirectX_Exception(hr);
    hr = peer->Initialize(&world, sessionHandler, DPNINITIALIZE_HINT_LANSESSION);
    if (hr != S_OK)
        throw CDirectX_Exception(hr);
    world.peer = std::make_shared<CDirectPlayPeer>(peer.get());
}

void resetAppDesc()
{
    DPN_APPLICATION_DESC& desc = sessionState().appDesc;
    desc = DPN_APPLICATION_DESC{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kPoolApplicationGuid;
}

std::wstring wideOf(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

std::string ansiOf(const wchar_t* text)
{
    if (!text)
        return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

void onEnumResponse(const DPNMSG_ENUM_HOSTS_RESPONSE& response)
{
    CSessionState& s = sessionState();
    const DPN_APPLICATION_DESC* desc = response.pApplicationDescription;
    if (!desc)
        return;
    CAvailableHost host;
    host.instance = desc->guidInstance;
    host.name = ansiOf(desc->pwszSessionName);
    host.hostAddress = ComPtr<IDirectPlay8Address>(response.pAddressSender);
    host.deviceAddress = ComPtr<IDirectPlay8Address>(response.pAddressDevice);
    std::optional<CHostChoices> choices;
    {
        CSessionLock lock;
        host.round = s.enumRound;
        if (desc->pvApplicationReservedData && desc->dwApplicationReservedDataSize > 0)
            choices = readReservedData(
                {static_cast<const uint8_t*>(desc->pvApplicationReservedData), desc->dwApplicationReservedDataSize});
        // The game type and the three items are tested on the main thread, where the settings
        // page lives (JNMsgAvailableHost::apply).
        if (!choices)
            return;
        s.hostListChanged = true;
    }
    host.choices = std::move(*choices);
    JNMsg::queuePush(makeJ<JNMsgAvailableHost>(std::move(host)));
}

// The data of a player information block as GetPeerInfo filled it: empty unless it lies inside
// the block.
std::span<const uint8_t> infoData(const std::vector<uint8_t>& block)
{
    if (block.size() < sizeof(DPN_PLAYER_INFO))
        return {};
    const auto& info = *reinterpret_cast<const DPN_PLAYER_INFO*>(block.data());
    const auto* data = static_cast<const uint8_t*>(info.pvData);
    const uint8_t* begin = block.data();
    const uint8_t* end = begin + block.size();
    if (!data || data < begin || data > end || info.dwDataSize > size_t(end - data))
        return {};
    return {data, info.dwDataSize};
}

// A joining machine the lobby does not take: the peer layer refuses it, or ends its connection,
// and names its address and `why` in the error log. False when the session has no such machine
// to put out (no DirectPlay peer, or this copy does not host).
bool putOutJoiner(IDirectPlay8Peer* peer, DPNID player, const std::string& why)
{
    return peer && SUCCEEDED(peer->DestroyPeer(player, why.data(), DWORD(why.size()), 0));
}

// The host's lobby places as the handler checks them: counted again after every change the main
// thread makes or sees (the poll counts them every frame); no lobby while this copy hosts none or
// its match has begun.
void countLobbyPlaces(const JWorld& world)
{
    CSessionState& s = sessionState();
    const bool lobby = world.peer && world.sessionHost && s.acceptingPlayers && world.pendingGame;
    const size_t taken = JPlayer::getPlayers().size();
    const size_t most = lobby ? size_t(std::max(world.pendingGame->maxPlayers, 0)) : 0;
    CSessionLock lock;
    if (lobby)
        s.lobbyPlaces.count(taken, most);
    else
        s.lobbyPlaces.close();
}

void onCreatePlayer(JWorld& world, IDirectPlay8Peer* peer, const DPNMSG_CREATE_PLAYER& created)
{
    if (created.pvPlayerContext == &world)
        world.localPlayerId = int32_t(created.dpnidPlayer);
    std::vector<uint8_t> block;
    if (peer) {
        DWORD size = 0;
        peer->GetPeerInfo(created.dpnidPlayer, nullptr, &size, 0);
        if (size >= sizeof(DPN_PLAYER_INFO)) {
            block.assign(size, 0);
            auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(block.data());
            info->dwSize = sizeof(DPN_PLAYER_INFO);
            if (FAILED(peer->GetPeerInfo(created.dpnidPlayer, info, &size, 0)) || size > block.size())
                block.clear();
        }
    }
    if (block.empty()) {
        // The player exists even when its information cannot be read: an empty block of no names.
        block.assign(sizeof(DPN_PLAYER_INFO), 0);
        reinterpret_cast<DPN_PLAYER_INFO*>(block.data())->dwSize = sizeof(DPN_PLAYER_INFO);
    }
    // The host's lobby takes a joining machine with every player it names, or refuses it at its
    // hello: the lobby shows and counts every machine in its session, and a machine for none of
    // whose players a place is left is told that it could not join. (A copy that joins takes no
    // more players once it connects; DestroyPeer refuses nothing but a host's.)
    CSessionState& s = sessionState();
    const bool joiner = (reinterpret_cast<const DPN_PLAYER_INFO*>(block.data())->dwPlayerFlags & DPNPLAYER_LOCAL) == 0;
    // Where this machine reaches the other (the lines about it name it): asked while the player is
    // met, as its machine may be gone by the time the main thread writes a line.
    std::string address;
    if (ComPtr<IDirectPlay8Address> at;
        joiner && peer && SUCCEEDED(peer->GetPeerAddress(created.dpnidPlayer, at.put(), 0)))
        address = Net::addressText(at.get());
    if (joiner && s.acceptingPlayers) {
        const CPeerInfoNames names = readPeerInfoNames(infoData(block), s.appDesc.dwMaxPlayers);
        std::string refusal = names.refusal;
        if (refusal.empty()) {
            CSessionLock lock;
            refusal = s.lobbyPlaces.hold(int32_t(created.dpnidPlayer), names.names.size());
        }
        if (!refusal.empty() && putOutJoiner(peer, created.dpnidPlayer, refusal))
            return;
    }
    JNMsg::queuePush(makeJ<JNMsgPlayerUpdate>(world, created.dpnidPlayer, std::move(block), std::move(address)));
}

} // namespace

void JNMsg::initSession(JWorld& world)
{
    createQueue(world, std::make_unique<CWinQueueSync>(kIncomingQueuePlaces));
    world.networkDrain = [&world] { pollNetwork(world); };
    CSessionState& s = sessionState();
    s.deviceAddress.reset();
    ComPtr<IDirectPlay8Address> address;
    if (SUCCEEDED(createDirectPlayObject(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, address)) &&
        SUCCEEDED(address->SetSP(&CLSID_DP8SP_TCPIP)))
        s.deviceAddress = address;
}

void JNMsg::closeSession(JWorld& world)
{
    leaveSession(world);
    CSessionState& s = sessionState();
    s.deviceAddress.reset();
    s.sessionTable.reset();
    s.sessionNameInput.reset();
    s.pages = nullptr;
    destroyQueue(world);
}

void JNMsg::hostSession(JWorld& world)
{
    CSessionState& s = sessionState();
    world.effects().showCursor(false);
    world.sessionHost = true;
    world.striker = true;
    const std::string gameType = world.pendingGame ? world.pendingGame->getName() : std::string();
    const std::string typed = s.sessionNameInput && s.sessionNameInput->text ? s.sessionNameInput->text->getValue()
                                                                             : std::string();
    const std::wstring name = wideOf(sessionNameText(typed, getText("gname_" + gameType)));
    leaveSession(world);
    // A new session has no joined players yet: those of an earlier session (who may have left,
    // or whose ids the new session may issue again) are not carried into its match.
    std::erase_if(JPlayer::getPlayers(), [](const JPtr<JPlayer>& player) { return player->isRemote(); });
    createPeer(world);

    const std::string reserved = reservedDataText(
        {gameType, selectedItem("room_type"), selectedItem("table_type"), selectedItem("cue_type")});
    resetAppDesc();
    s.appDesc.dwMaxPlayers = world.pendingGame ? DWORD(std::max(world.pendingGame->maxPlayers, 0)) : 0;
    s.appDesc.pwszSessionName = const_cast<wchar_t*>(name.c_str());
    s.appDesc.pvApplicationReservedData = const_cast<char*>(reserved.data());
    s.appDesc.dwApplicationReservedDataSize = DWORD(reserved.size());
    s.acceptingPlayers = true;
    countLobbyPlaces(world);
    IDirectPlay8Address* device = s.deviceAddress.get();
    const HRESULT hr = directPlayPeer(world)->Host(&s.appDesc, &device, device ? 1 : 0, nullptr, nullptr, &world, 0);
    s.appDesc.pwszSessionName = nullptr;
    s.appDesc.pvApplicationReservedData = nullptr;
    s.appDesc.dwApplicationReservedDataSize = 0;
    if (hr != S_OK)
        throw CDirectX_Exception(hr);
    world.effects().showCursor(true);
}

void JNMsg::prepareJoin(JWorld& world, UI::JUIObject* page)
{
    CSessionState& s = sessionState();
    world.effects().showCursor(false);
    if (s.pages)
        s.pages->setupPlayerSelectPage(page);
    leaveSession(world);
    // After the leave, which makes a machine without a session its own host again.
    world.sessionHost = false;
    world.striker = false;
    s.acceptingPlayers = true;
    createPeer(world);
    resetAppDesc();
    world.effects().showCursor(true);
}

void JNMsg::enumerateHosts(JWorld& world, bool fromRefresh)
{
    CSessionState& s = sessionState();
    IDirectPlay8Peer* peer = directPlayPeer(world);
    if (!peer)
        return;
    peer->CancelAsyncOperation(0, DPNCANCEL_ENUM);
    if (fromRefresh) {
        queueEmpty();
        s.availableHosts.clear();
        if (s.sessionTable) {
            s.sessionTable->clear();
            s.sessionTable->setSelectedRow(-1);
        }
    }
    // Under the lock: the round's end cannot be handled before its handle is known.
    CSessionLock lock;
    DPNHANDLE handle = 0;
    peer->EnumHosts(&s.appDesc, nullptr, s.deviceAddress.get(), nullptr, 0, 0, 0, 0, nullptr, &handle, 0);
    s.enumHandle = handle;
}

void JNMsg::startJoin(JWorld& world)
{
    CSessionState& s = sessionState();
    IDirectPlay8Peer* peer = directPlayPeer(world);
    const int32_t row = s.sessionTable ? s.sessionTable->selectedRow : -1;
    if (!peer || row < 0 || size_t(row) >= s.availableHosts.size())
        return;
    world.showMessage("net_connecting", {});
    s.joinFailure = S_OK;
    const CAvailableHost host = s.availableHosts[size_t(row)];

    if (UI::JRadioGroup* cue = settingsGroup("cue_type"))
        cue->setSelected(host.choices.cue, true);
    if (UI::JRadioGroup* type = settingsGroup("game_type")) {
        // Unchanged when this copy has no item of the host's game type.
        if (const int32_t item = type->itemNamed(host.choices.gameType); item >= 0)
            type->setSelected(item, true);
    }
    if (UI::JRadioGroup* room = settingsGroup("room_type"))
        room->setSelected(host.choices.room, true);
    if (UI::JRadioGroup* table = settingsGroup("table_type"))
        table->setSelected(host.choices.table, true);

    std::vector<std::string> names;
    for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
        names.push_back(player->getName());
    std::string data = peerInfoText(names);
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_DATA;
    info.pvData = data.data();
    info.dwDataSize = DWORD(data.size());
    peer->SetPeerInfo(&info, nullptr, nullptr, DPNSETPEERINFO_SYNC);
    s.acceptingPlayers = false;

    DPNHANDLE handle = 0;
    peer->Connect(&s.appDesc, host.hostAddress.get(), host.deviceAddress.get(), nullptr, nullptr, nullptr, 0, nullptr,
                  nullptr, &handle, 0);
    {
        CSessionLock lock;
        if (s.connectResult == DPNSUCCESS_PENDING)
            s.connectHandle = handle;
    }
    UI::JUIObject::goMenu("page_startmenu_empty");
    UI::JUIObject::showModal("popup_net_wait");
    if (s.pages)
        s.pages->showJoinProgress(false);
}

void JNMsg::leaveSession(JWorld& world)
{
    CSessionState& s = sessionState();
    s.leaveAtFrame = -1;
    s.joined = false;
    s.lobbyChanged = false;
    s.leftLobby.clear();
    s.lobbyShownAt.reset();
    if (!world.peer)
        return;
    // Producers blocked on a full queue are let go first, so that Close does not wait for a
    // handler that waits for a place.
    queueBeginClosing();
    queueEmpty();
    if (IDirectPlay8Peer* peer = directPlayPeer(world)) {
        peer->CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS);
        peer->Close(0);
    }
    {
        CSessionLock lock;
        s.connectHandle = 0;
        s.enumHandle = 0;
        s.hostListChanged = false;
        s.connectResult = DPNSUCCESS_PENDING;
        s.lobbyPlaces.close();
        queueEmpty();
        queueReopen();
    }
    s.availableHosts.clear();
    s.hostsApplied = false;
    world.peer.reset();
    world.localPlayerId = -1;
    world.sessionHost = true;
    world.striker = true;
    resetNetSessionView();
}

void JNMsg::onLobbyPageHidden(JWorld&)
{
    CSessionState& s = sessionState();
    if (s.sessionTable) {
        s.sessionTable->setSelectedRow(-1);
        s.sessionTable->clear();
        s.sessionTable.reset();
    }
    s.leaveAtFrame = UI::uiFrameNumber() + 3;
}

void JNMsg::removeLobbyPlayer(JWorld& world, size_t index)
{
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    if (index >= players.size())
        return;
    const JPtr<JPlayer> removed = players[index];
    players.erase(players.begin() + std::ptrdiff_t(index));
    const int32_t machine = removed->isRemote() ? removed->getNetworkId() : 0;
    const bool lastOfItsMachine = std::ranges::none_of(players, [machine](const JPtr<JPlayer>& p) {
        return p->isRemote() && p->getNetworkId() == machine;
    });
    // A machine without a player in the match has no business in the session: it would hold a
    // place that the host cannot clear.
    if (machine > 0 && world.peer && world.sessionHost && lastOfItsMachine) {
        const std::string why = "the host removed its last player from the match";
        if (!putOutJoiner(directPlayPeer(world), DPNID(machine), why))
            world.effects().writeLog("A joined machine (" + netMachineText(machine) +
                                     ") was put out of the session: " + why);
    }
    countLobbyPlaces(world);
}

void JNMsg::pollNetwork(JWorld& world)
{
    CSessionState& s = sessionState();
    if (s.leaveAtFrame >= 0 && UI::uiFrameNumber() >= s.leaveAtFrame) {
        s.leaveAtFrame = -1;
        // A host that went on from its host page to set up the match keeps its session.
        const bool hostStaysInLobby = world.sessionHost && s.pages && s.pages->hostLobbyShown();
        if (s.acceptingPlayers && !hostStaysInLobby)
            leaveSession(world);
    }
    if (!world.peer)
        return;
    if (world.state == kStateShotRunning)
        sendSimSync(world);
    bool listChanged = false;
    {
        CSessionLock lock;
        listChanged = std::exchange(s.hostListChanged, false);
        if (s.sessionTable && s.enumHandle == 0)
            enumerateHosts(world, false);
    }
    const int32_t selected = s.sessionTable ? s.sessionTable->selectedRow : -1;
    queueProcess();
    showLobbyChanges(s);
    if (world.peer) {
        HRESULT result = DPNSUCCESS_PENDING;
        {
            CSessionLock lock;
            result = std::exchange(s.connectResult, DPNSUCCESS_PENDING);
        }
        if (result != DPNSUCCESS_PENDING) {
            if (SUCCEEDED(result)) {
                s.joined = true;
                world.showMessage("net_waitstart", {});
                if (s.pages)
                    s.pages->showJoinProgress(true);
            } else {
                world.showMessage("net_connfailed", {});
                s.joinFailure = result;
                leaveSession(world);
            }
        }
    }
    // The table is filled anew after a round or a reply: also when the reply's host was applied
    // by a later poll than the one that took the change.
    if (std::exchange(s.hostsApplied, false))
        listChanged = true;
    countLobbyPlaces(world);
    if (s.sessionTable && listChanged) {
        int32_t round = 0;
        {
            CSessionLock lock;
            round = s.enumRound;
        }
        s.sessionTable->clear();
        const int32_t kept = dropStaleHosts(s.availableHosts, round, selected);
        for (size_t i = 0; i < s.availableHosts.size(); ++i)
            s.sessionTable->setCellText(int32_t(i), 0, s.availableHosts[i].name);
        s.sessionTable->setSelectedRow(kept);
    }
}

int32_t JNMsg::messageHandler(void* context, uint32_t messageId, void* message)
{
    auto& world = *static_cast<JWorld*>(context);
    CSessionState& s = sessionState();
    switch (messageId) {
    case DPN_MSGID_ASYNC_OP_COMPLETE: {
        const auto& done = *static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message);
        CSessionLock lock;
        if (done.hAsyncOp != 0 && done.hAsyncOp == s.enumHandle) {
            ++s.enumRound;
            s.enumHandle = 0;
            s.hostListChanged = true;
        }
        return S_OK;
    }
    case DPN_MSGID_CONNECT_COMPLETE: {
        const auto& done = *static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        CSessionLock lock;
        // The handle is compared when Connect has stored it; a completion that overtakes the
        // return of Connect counts too.
        if (s.connectHandle == 0 || done.hAsyncOp == s.connectHandle) {
            s.connectResult = done.hResultCode;
            s.connectHandle = 0;
            world.localPlayerId = int32_t(done.dpnidLocal);
        }
        return S_OK;
    }
    case DPN_MSGID_CREATE_PLAYER:
        onCreatePlayer(world, directPlayPeer(world), *static_cast<DPNMSG_CREATE_PLAYER*>(message));
        return S_OK;
    case DPN_MSGID_DESTROY_PLAYER:
        queuePush(makeJ<JNMsgPlayerUpdate>(world, static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer,
                                           std::vector<uint8_t>()));
        return S_OK;
    case DPN_MSGID_ENUM_HOSTS_QUERY:
    case DPN_MSGID_INDICATE_CONNECT:
        return s.acceptingPlayers ? S_OK : E_ACCESSDENIED;
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
        onEnumResponse(*static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
        return S_OK;
    case DPN_MSGID_RECEIVE: {
        const CNetReceive receive = netReceiveOf(*static_cast<DPNMSG_RECEIVE*>(message));
        JPtr<JNMsg> received = create(receive, world.peer);
        if (!received) {
            // No message: DirectPlay frees the buffer, and the main thread logs the drop.
            queuePush(createUnreadable(receive));
            return S_OK;
        }
        // Pushed or dropped, the message gives DirectPlay's buffer back when it goes.
        queuePush(std::move(received));
        return DPNSUCCESS_PENDING;
    }
    case DPN_MSGID_TERMINATE_SESSION:
        queuePush(makeJ<JNMsgTerminateSession>(world, static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode));
        return S_OK;
    default:
        return S_OK;
    }
}

bool JNMsgAvailableHost::apply()
{
    // Hosts this copy cannot play with never reach the list: a game type it does not have, or a
    // room, table or cue that its settings page does not offer.
    if (!findGameType(host.choices.gameType))
        return true;
    const std::pair<const char*, int32_t> items[] = {{"room_type", host.choices.room},
                                                     {"table_type", host.choices.table},
                                                     {"cue_type", host.choices.cue}};
    for (const auto& [group, item] : items) {
        UI::JRadioGroup* g = settingsGroup(group);
        if (!g || !g->isItemEnabled(item))
            return true;
    }
    std::vector<CAvailableHost>& hosts = sessionState().availableHosts;
    sessionState().hostsApplied = true;
    for (CAvailableHost& known : hosts) {
        if (IsEqualGUID(known.instance, host.instance)) {
            known = host;
            return true;
        }
    }
    hosts.push_back(host);
    return true;
}

bool JNMsgPlayerUpdate::apply()
{
    CSessionState& s = sessionState();
    JPlayer::PlayerList& players = JPlayer::getPlayers();
    const bool created = !m_info.empty();
    // The session's computers, and which one hosts, for the checks of received messages.
    if (created)
        netMemberJoined(int32_t(m_player),
                        (reinterpret_cast<const DPN_PLAYER_INFO*>(m_info.data())->dwPlayerFlags & DPNPLAYER_HOST) != 0,
                        m_address);
    else
        netMemberLeft(int32_t(m_player));
    if (s.acceptingPlayers) {
        if (!m_world.sessionHost)
            return true;
        {
            // What the machine held at its hello is taken now, or it left.
            CSessionLock lock;
            s.lobbyPlaces.release(int32_t(m_player));
        }
        if (created) {
            const auto& info = *reinterpret_cast<const DPN_PLAYER_INFO*>(m_info.data());
            if (info.dwPlayerFlags & DPNPLAYER_LOCAL)
                return true;
            const JGame* game = m_world.pendingGame.get();
            const size_t maxPlayers = game ? size_t(std::max(game->maxPlayers, 0)) : 0;
            const size_t places = maxPlayers > players.size() ? maxPlayers - players.size() : 0;
            CPeerInfoNames read = readPeerInfoNames(infoData(m_info), maxPlayers);
            if (read.refusal.empty() && places == 0)
                read.refusal = lobbyFullText(players.size(), maxPlayers);
            if (!read.refusal.empty()) {
                // A machine the lobby cannot show does not stay in its session.
                if (!putOutJoiner(directPlayPeer(m_world), m_player, read.refusal))
                    m_world.effects().writeLog("A joining machine (" + netMachineText(int32_t(m_player)) +
                                               ") was put out of the session: " + read.refusal);
                return true;
            }
            // Those of its players that find a place join the match.
            read.names.resize(std::min(read.names.size(), places));
            for (const std::string& name : read.names)
                players.push_back(makeJ<JRemotePlayer>(name, int32_t(m_player)));
        } else {
            std::vector<std::string> gone;
            for (const JPtr<JPlayer>& p : players)
                if (p->getNetworkId() == int32_t(m_player))
                    gone.push_back(p->getName());
            std::erase_if(players, [&](const JPtr<JPlayer>& p) { return p->getNetworkId() == int32_t(m_player); });
            // The host's player is told who left the lobby, in words: the players' rows just go.
            s.leftLobby.insert(s.leftLobby.end(), gone.begin(), gone.end());
        }
        countLobbyPlaces(m_world);
        s.lobbyChanged = true;
        return true;
    }
    if (created) {
        // A machine the host let in just before its match began: its players do not play in it,
        // and its copy, whose players the game start does not name, leaves.
        const auto& info = *reinterpret_cast<const DPN_PLAYER_INFO*>(m_info.data());
        if (m_world.sessionHost && !(info.dwPlayerFlags & DPNPLAYER_LOCAL))
            m_world.effects().writeLog("A machine (" + netMachineText(int32_t(m_player)) +
                                       ") joined as the match began: its players do not play in it");
        return true;
    }
    std::vector<std::string> left;
    for (const JPtr<JPlayer>& player : players) {
        auto* remote = dynamic_cast<JRemotePlayer*>(player.get());
        if (!remote || remote->networkId != int32_t(m_player))
            continue;
        m_world.showMessage("net_left", {remote->getName()});
        remote->networkId = 0;
        left.push_back(remote->getName());
    }
    if (!left.empty()) {
        m_world.setState(kStateWaiting);
        if (s.pages) {
            s.pages->showIngameMenu();
            s.pages->showPartnerLeftNote(left);
        }
    }
    return true;
}

bool JNMsgTerminateSession::apply()
{
    if (m_world.state != kStateStartMenus || !UI::JUIRoot::getRoot())
        return true;
    auto& registry = UI::getControlMap();
    auto popup = registry.find("popup_net_wait");
    if (popup == registry.end() || !popup->second || !popup->second->isVisible())
        return true;
    JPtr<UI::JButton> leave;
    if (popup->second->findNamedControl("leave", leave))
        leave->onClick.raise(leave.get());
    // The waiting player is told why the wait ended: the host put this machine out of its
    // session, or the host has gone.
    if (sessionState().pages)
        sessionState().pages->showSessionLost(
            getText(m_result == DPNERR_HOSTTERMINATEDSESSION ? "net_removed" : "net_lost_host"));
    return true;
}

} // namespace Tk3D
