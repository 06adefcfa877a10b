// The layer's IDirectPlay8Peer: a session of players in a star around the host. Every joiner
// holds one TCP connection to the host; the host passes a joiner's messages on to the other
// joiners and tells every joiner who joins and who leaves. See DirectPlay8_win.h for what callers
// may rely on.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <dplay8.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ComObject_win.h"
#include "platform/dplay8/Connection_win.h"
#include "platform/dplay8/Enumeration_win.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/HostListener_win.h"
#include "platform/dplay8/SessionRules.h"
#include "platform/dplay8/ThreadGroup.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

class CPeer final : public CComObject<IDirectPlay8Peer, IID_IDirectPlay8Peer>,
                    private CConnection::Owner,
                    private CHostListener::Owner,
                    private CEnumeration::Owner {
public:
    static HRESULT create(REFIID riid, void** out);

    // IDirectPlay8Peer
    HRESULT STDMETHODCALLTYPE Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, DWORD*, DWORD*,
                                                   DWORD) override;
    HRESULT STDMETHODCALLTYPE CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                                      IDirectPlay8Address* device, const DPN_SECURITY_DESC* security,
                                      const DPN_SECURITY_CREDENTIALS* credentials, const void* connectData,
                                      DWORD connectDataSize, void* playerContext, void* asyncContext,
                                      DPNHANDLE* asyncHandle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                                     void* asyncContext, DPNHANDLE* asyncHandle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD deviceCount,
                                   const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                                   void* playerContext, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetApplicationDesc(DPN_APPLICATION_DESC* desc, DWORD* size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetApplicationDesc(const DPN_APPLICATION_DESC*, DWORD) override;
    HRESULT STDMETHODCALLTYPE CreateGroup(const DPN_GROUP_INFO*, void*, void*, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE DestroyGroup(DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE AddPlayerToGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE RemovePlayerFromGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetGroupInfo(DPNID, DPN_GROUP_INFO*, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetGroupInfo(DPNID, DPN_GROUP_INFO*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumPlayersAndGroups(DPNID*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumGroupMembers(DPNID, DPNID*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* asyncHandle,
                                          DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPeerAddress(DPNID player, IDirectPlay8Address** address, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetLocalHostAddresses(IDirectPlay8Address**, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumHosts(PDPN_APPLICATION_DESC desc, IDirectPlay8Address* host,
                                        IDirectPlay8Address* device, PVOID userData, DWORD userDataSize, DWORD count,
                                        DWORD interval, DWORD timeout, PVOID userContext, DPNHANDLE* asyncHandle,
                                        DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DestroyPeer(DPNID, const void*, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE ReturnBuffer(DPNHANDLE buffer, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPlayerContext(DPNID, PVOID*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetGroupContext(DPNID, PVOID*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetCaps(DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetCaps(const DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetConnectionInfo(DPNID, DPN_CONNECTION_INFO*, DWORD) override;
    HRESULT STDMETHODCALLTYPE RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD) override;
    HRESULT STDMETHODCALLTYPE TerminateSession(void*, DWORD, DWORD) override;

private:
    enum class State {
        Uninitialized,
        Idle, // initialized, in no session
        Hosting,
        Connecting, // a Connect runs
        Joined,
        Ended, // the host ended the session; only Close is left
        Closing,
    };

    struct Player {
        DPNID id = 0;
        void* context = nullptr;
        bool local = false;
        bool host = false;
        PlayerInfo info;
        std::shared_ptr<CConnection> connection; // at the host: the joiner's connection
    };

    struct ConnectAttempt {
        bool pending = false; // CONNECT_COMPLETE still to be reported
        bool welcomed = false;
        DPNHANDLE handle = 0;
        void* asyncContext = nullptr;
        void* playerContext = nullptr;
        bool synchronous = false;
        bool done = false; // for a synchronous Connect
        HRESULT result = S_OK;
    };

    friend class CComObject<IDirectPlay8Peer, IID_IDirectPlay8Peer>;
    CPeer() = default;
    ~CPeer() override;

    // Notifications.
    HRESULT notify(DWORD id, void* message) { return m_handler(m_userContext, id, message); }
    void notifyCreatePlayer(DPNID id);
    void notifyDestroyPlayer(const Player& player, DWORD reason);
    void notifyReceive(DPNID sender, std::shared_ptr<const std::vector<uint8_t>> holder,
                       std::span<const uint8_t> payload, bool guaranteed);
    void notifyConnectComplete(const ConnectAttempt& attempt, HRESULT result, DPNID local);

    // The local thread: the host's own player, sends to oneself and finished calls.
    void postLocal(std::function<void()> task, size_t loopbackBytes = 0);
    void localMain();

    // Host side (PeerHost_win.cpp).
    bool onHello(CSocket& socket, Endpoint remote, CConnection::Inbound& hello) override;
    std::optional<std::string> refusesAddress(uint32_t ip) override;
    std::optional<std::vector<uint8_t>> onQuery(const EnumQuery& query, Endpoint from, Endpoint device) override;
    void hostFrame(CConnection& connection, CConnection::Inbound& inbound);
    void admit(CConnection& connection, const HelloFrame& hello, std::unique_lock<std::mutex>& lock);
    void refuse(CConnection& connection, HRESULT result);
    // The line for a connection refused at its hello, with the joiner's address.
    static void logRefusedAtHello(const CConnection& connection, const std::string& why);
    // The players of the session, less those the host has put out whose connections still close.
    size_t playersInSessionLocked() const;
    void hostConnectionEnded(CConnection& connection, CConnection::End end);
    std::vector<uint32_t> joinerIdsLocked() const;

    // Joiner side (PeerJoin_win.cpp).
    void joinerFrame(CConnection& connection, CConnection::Inbound& inbound);
    void welcomed(CConnection& connection, const WelcomeFrame& welcome, std::unique_lock<std::mutex>& lock);
    void joinerConnectionEnded(CConnection& connection, CConnection::End end);
    // The joined session ends (its host gone, or this player put out): TERMINATE_SESSION with
    // `result`, then every player's end.
    void endJoinedSession(CConnection& connection, HRESULT result);
    std::vector<uint32_t> otherIdsLocked() const;
    // Ends a connection attempt that failed; returns the attempt to report.
    ConnectAttempt failConnectLocked();
    void cancelConnect();

    // CConnection::Owner
    void onFrame(CConnection& connection, CConnection::Inbound& inbound) override;
    void onEnd(CConnection& connection, CConnection::End end) override;
    // A line in the error log for a connection whose peer broke the rules, or that ended at the
    // host before it joined other than by the host's refusal (`playerId`: its player at the host, 0
    // for none). Players that leave or are lost are the game's to tell.
    void logEnd(const CConnection& connection, CConnection::End end, uint32_t playerId) const;
    // CEnumeration::Owner
    HRESULT onReply(CEnumeration& search, const EnumReply& reply, Endpoint from, Endpoint device,
                    DWORD roundTripMs) override;
    void onFinished(CEnumeration& search, HRESULT result) override;

    DPNHANDLE newHandleLocked();
    // Empties the player table: the other players first, this machine's own last.
    std::vector<Player> takePlayersLocked();
    HRESULT stateError() const;

    std::mutex m_callMutex; // one Initialize, Host, Connect or Close at a time
    mutable std::mutex m_mutex;
    State m_state = State::Uninitialized;
    PFNDPNMESSAGEHANDLER m_handler = nullptr;
    void* m_userContext = nullptr;
    std::unique_ptr<CWinsockUse> m_winsock;
    CThreadGroup m_threads;
    DPNHANDLE m_nextHandle = 0;

    PlayerInfo m_localInfo;
    DPNID m_localId = 0;
    DPNID m_hostId = 0;
    std::map<DPNID, Player> m_players;

    // The session.
    Guid m_application{};
    Guid m_instance{};
    DWORD m_sessionFlags = 0;
    DWORD m_maxPlayers = 0;
    std::u16string m_sessionName;
    std::vector<uint8_t> m_reservedData;

    // Host.
    std::unique_ptr<CHostListener> m_listener;
    std::vector<std::shared_ptr<CConnection>> m_joiners; // every accepted connection
    IssuedIds m_issued;
    size_t m_admitting = 0; // joiners between their hello and their player
    // The addresses of players put out of this session (DestroyPeer): their hellos are refused.
    CRemovedAddresses m_removed;
    // A joiner whose player the handler meets (DPN_MSGID_CREATE_PLAYER) before its welcome: it can
    // read the player's information and refuse it at its hello (DestroyPeer).
    struct Welcoming {
        PlayerInfo info;
        std::optional<std::string> refusal; // DestroyPeer's reason
        Endpoint remote;                    // its connection's far end
    };
    std::map<DPNID, Welcoming> m_welcoming;

    // Joiner.
    std::shared_ptr<CConnection> m_hostConnection;
    ConnectAttempt m_connect;
    std::condition_variable m_connectDone;

    std::vector<std::shared_ptr<CEnumeration>> m_searches;
    std::condition_variable m_searchDone;

    std::deque<std::function<void()>> m_localTasks;
    size_t m_loopbackBytes = 0;
    bool m_localStop = false;
    std::condition_variable m_localReady;

    // Receive buffers the handler kept, until ReturnBuffer.
    std::map<DPNHANDLE, std::shared_ptr<const std::vector<uint8_t>>> m_kept;
};

} // namespace Tk3D::Net
