/*
 * Implements the peer's COM interface: sessions hosted or joined, searches, sends, and the
 * messages that tell the program's handler about them. Members check their arguments, change the
 * shared state under m_mutex and leave the rest to connections, searches and a local thread, whose
 * events come back through onFrame, onEnd, onReply and onFinished. The handler is called with
 * m_mutex released, as it may call members in turn. m_callMutex keeps Initialize, Host, Connect
 * and Close apart and is taken before m_mutex. Initialize comes first, and Close leads back to
 * where it may be called again.
 */
#include "platform/dplay8/Peer_win.h"

#include <cstring>

#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/Interfaces_win.h"
#include "platform/dplay8/LocalSearch.h"
#include "platform/dplay8/PeerLog_win.h"
#include "platform/dplay8/PeerTypes_win.h"

namespace Tk3D::Net {

namespace {

// Sends to oneself that are not guaranteed are dropped while this much waits for delivery.
constexpr size_t kMaxLoopbackBytes = 4 * 1024 * 1024;

// Built at the first call and then shared by the connections that Close finishes, so a goodbye is
// encoded once.
const Bytes& goodbyeFrame()
{
    static const Bytes frame = std::make_shared<const std::vector<uint8_t>>(encodeFrame(GoodbyeFrame{}));
    return frame;
}

// The targets of a search: a typed host on the typed port, or on every port of the session
// range without one; without a host, the local network's broadcast addresses and 127.0.0.1.
HRESULT searchTargets(IDirectPlay8Address* host, std::vector<Endpoint>& targets)
{
    TcpAddress a;
    if (host) {
        const HRESULT hr = readTcpAddress(host, DPNERR_INVALIDHOSTADDRESS, a);
        if (FAILED(hr))
            return hr;
    }
    // Without a host object, or with one that names no port, the whole session range is tried:
    // kSessionPortCount ports from kSessionPortFirst on. A given port makes a range of one.
    const uint16_t firstPort = a.hasPort ? a.port : kSessionPortFirst;
    const uint16_t portCount = a.hasPort ? 1 : kSessionPortCount;
    if (a.hasHost) {
        uint32_t ip = 0;
        if (!resolveHost(a.host, ip))
            return DPNERR_INVALIDHOSTADDRESS;
        const uint32_t hosts[] = {ip};
        // The Net:: is needed: inside the unnamed namespace this function's own name hides the one
        // of the enclosing namespace.
        targets = Net::searchTargets(hosts, false, firstPort, portCount);
    } else {
        const std::vector<uint32_t> networks = broadcastAddresses(interfaceAddresses());
        targets = Net::searchTargets(networks, true, firstPort, portCount);
    }
    return S_OK;
}

// The local IPv4 address a device address names, 0 for any.
HRESULT deviceIp(IDirectPlay8Address* device, uint32_t& ip)
{
    ip = 0;
    if (!device)
        return S_OK;
    TcpAddress a;
    const HRESULT hr = readTcpAddress(device, DPNERR_INVALIDDEVICEADDRESS, a);
    if (FAILED(hr))
        return hr;
    // A device address that names no host is accepted and leaves the 0 set above.
    if (a.hasHost && !resolveHost(a.host, ip))
        return DPNERR_INVALIDDEVICEADDRESS;
    return S_OK;
}

// The structure carries its own size; one of another layout is turned down before its other fields
// are read.
bool validDesc(const DPN_APPLICATION_DESC* desc)
{
    return desc && desc->dwSize == sizeof(DPN_APPLICATION_DESC);
}

} // namespace

HRESULT CPeer::create(REFIID riid, void** out)
{
    return createAs<CPeer>(riid, out);
}

// Ends whatever still runs. On an object never initialised, or closed already, Close returns at
// once with DPNERR_UNINITIALIZED.
CPeer::~CPeer()
{
    Close(DPNCLOSE_IMMEDIATE);
}

// One counter serves connection attempts, searches, kept receive buffers and SetPeerInfo, so their
// handles do not clash until it wraps. 0 stands for no handle and is skipped: after 0xFFFFFFFF the
// sum is 0, and the handle given is 1. The caller holds m_mutex.
DPNHANDLE CPeer::newHandleLocked()
{
    if (++m_nextHandle == 0)
        ++m_nextHandle;
    return m_nextHandle;
}

// Empties m_players into a list of those to be told as leaving. Two passes put this peer's own
// player last: of players 1 (local), 2 and 3, player 1 ends the list. The second pass passes over
// the players already moved, since a move leaves their `local` false. The caller holds m_mutex.
std::vector<CPeer::Player> CPeer::takePlayersLocked()
{
    std::vector<Player> players;
    for (auto& [id, p] : m_players)
        if (!p.local)
            players.push_back(std::move(p));
    for (auto& [id, p] : m_players)
        if (p.local)
            players.push_back(std::move(p));
    m_players.clear();
    return players;
}

// The error for a call that the present state forbids. Idle and Ended fall to the default, so a
// Host tried after the session has ended gets DPNERR_NOCONNECTION. The caller holds m_mutex.
HRESULT CPeer::stateError() const
{
    switch (m_state) {
    case State::Uninitialized:
        return DPNERR_UNINITIALIZED;
    case State::Closing:
        return DPNERR_ALREADYCLOSING;
    case State::Connecting:
        return DPNERR_CONNECTING;
    case State::Hosting:
        return DPNERR_HOSTING;
    case State::Joined:
        return DPNERR_ALREADYCONNECTED;
    default:
        return DPNERR_NOCONNECTION;
    }
}

// ---- Notifications -------------------------------------------------------------------------

void CPeer::notifyCreatePlayer(DPNID id)
{
    DPNMSG_CREATE_PLAYER m{};
    m.dwSize = sizeof m;
    m.dpnidPlayer = id;
    {
        // The context is read under the lock and the handler called without it. A player who has
        // gone by now is not announced.
        std::lock_guard lock(m_mutex);
        const auto it = m_players.find(id);
        if (it == m_players.end())
            return;
        m.pvPlayerContext = it->second.context;
    }
    notify(DPN_MSGID_CREATE_PLAYER, &m);
    // The handler may give the player a context of its own.
    std::lock_guard lock(m_mutex);
    // Looked up afresh: the handler ran unlocked, and if the player left meanwhile the first
    // iterator is no longer valid.
    const auto it = m_players.find(id);
    if (it != m_players.end())
        it->second.context = m.pvPlayerContext;
}

// Works from the caller's record, for by now the player is out of m_players and its context could
// not be looked up there.
void CPeer::notifyDestroyPlayer(const Player& player, DWORD reason)
{
    DPNMSG_DESTROY_PLAYER m{};
    m.dwSize = sizeof m;
    m.dpnidPlayer = player.id;
    m.pvPlayerContext = player.context;
    m.dwReason = reason;
    notify(DPN_MSGID_DESTROY_PLAYER, &m);
}

// `holder` owns the memory that `payload` points into and is kept in m_kept under the buffer's
// handle. A handler that returns DPNSUCCESS_PENDING keeps the buffer until ReturnBuffer; after any
// other result it is dropped at once.
void CPeer::notifyReceive(DPNID sender, std::shared_ptr<const std::vector<uint8_t>> holder,
                          std::span<const uint8_t> payload, bool guaranteed)
{
    DPNMSG_RECEIVE m{};
    m.dwSize = sizeof m;
    m.dpnidSender = sender;
    // The cast is there because the message's field is not const. An empty payload takes its
    // pointer from the holder, with a size of 0.
    m.pReceiveData = const_cast<BYTE*>(payload.empty() ? holder->data() : payload.data());
    m.dwReceiveDataSize = static_cast<DWORD>(payload.size());
    m.dwReceiveFlags = guaranteed ? DPNRECEIVE_GUARANTEED : 0;
    {
        // The buffer is listed before the handler runs, so that it may be returned at once from
        // any thread.
        std::lock_guard lock(m_mutex);
        // The sender may have left between the arrival of the message and this point; the message
        // is then dropped before a handle is spent on it.
        const auto it = m_players.find(sender);
        if (it == m_players.end())
            return;
        m.pvPlayerContext = it->second.context;
        m.hBufferHandle = newHandleLocked();
        m_kept.emplace(m.hBufferHandle, std::move(holder));
    }
    if (notify(DPN_MSGID_RECEIVE, &m) != DPNSUCCESS_PENDING) {
        std::lock_guard lock(m_mutex);
        // If the handler has already returned the buffer itself, there is nothing under the handle
        // and the erase does nothing.
        m_kept.erase(m.hBufferHandle);
    }
}

// Tells the end of an attempt to the handler first and to a waiting Connect after it. Call it with
// m_mutex free and once per attempt: the callers clear `pending` under the lock beforehand, which
// keeps a cancel, a failure and Close from each reporting the same attempt.
void CPeer::notifyConnectComplete(const ConnectAttempt& attempt, HRESULT result, DPNID local)
{
    DPNMSG_CONNECT_COMPLETE m{};
    m.dwSize = sizeof m;
    m.hAsyncOp = attempt.synchronous ? 0 : attempt.handle;
    m.pvUserContext = attempt.asyncContext;
    m.hResultCode = result;
    m.dpnidLocal = local;
    notify(DPN_MSGID_CONNECT_COMPLETE, &m);
    {
        // A synchronous Connect returns this result.
        std::lock_guard lock(m_mutex);
        // The handler may have begun another Connect, which replaces m_connect. The older result
        // must not be taken for the new attempt's.
        if (m_connect.handle == attempt.handle) {
            m_connect.done = true;
            m_connect.result = result;
        }
    }
    m_connectDone.notify_all();
}

// Queues a task for localMain. Once Close has set m_localStop the task is dropped without a word,
// and Close reports what is still open. m_mutex must be free.
void CPeer::postLocal(std::function<void()> task, size_t loopbackBytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_localStop)
            return;
        m_loopbackBytes += loopbackBytes;
        m_localTasks.push_back([this, task = std::move(task), loopbackBytes] {
            task();
            // Taken off after the task has run, so that a message still in the handler's hands
            // counts towards kMaxLoopbackBytes.
            std::lock_guard lock(m_mutex);
            m_loopbackBytes -= loopbackBytes;
        });
    }
    m_localReady.notify_one();
}

// The local thread's loop. One thread takes the tasks in the order they were posted, so messages
// to oneself arrive in the order they were queued. A stop wins over tasks still waiting.
void CPeer::localMain()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_localReady.wait(lock, [this] { return m_localStop || !m_localTasks.empty(); });
            if (m_localStop)
                return;
            // Moved out of the queue so that it can run unlocked: tasks call the handler and take
            // m_mutex themselves.
            task = std::move(m_localTasks.front());
            m_localTasks.pop_front();
        }
        task();
    }
}

// ---- Connections and searches ---------------------------------------------------------------

void CPeer::onFrame(CConnection& connection, CConnection::Inbound& inbound)
{
    // The direction of the connection tells the role: on an outgoing one this peer is the joiner
    // and the other end the host.
    if (connection.outgoing())
        joinerFrame(connection, inbound);
    else
        hostFrame(connection, inbound);
}

// Two kinds of end get a line: broken rules, on either side, and an incoming connection lost or
// timed out before it had a player. The loss of a player who had joined, or of the host, is not
// logged here. A `playerId` of 0 means no player.
void CPeer::logEnd(const CConnection& connection, CConnection::End end, uint32_t playerId) const
{
    const bool brokeTheRules = end == CConnection::End::Violation;
    const bool neverJoined = !connection.outgoing() && playerId == 0 &&
                             (end == CConnection::End::Lost || end == CConnection::End::TimedOut);
    if (!brokeTheRules && !neverJoined)
        return;
    std::string who = connection.outgoing() ? "Connection to the host " + endpointText(connection.remote())
                                            : "Connection from " + endpointText(connection.remote());
    if (playerId != 0)
        who += " (player " + std::to_string(playerId) + ")";
    std::string why = connection.endDetail();
    if (why.empty())
        why = "no reason given";
    logPeerLine(connection.remote().ip, who + " ended: " + why);
}

void CPeer::onEnd(CConnection& connection, CConnection::End end)
{
    if (connection.outgoing())
        joinerConnectionEnded(connection, end);
    else
        hostConnectionEnded(connection, end);
}

// Turns a search reply into the handler's message and passes the handler's result back to the
// search. The description, its name and data and the two addresses are lent for the length of the
// call; a handler that wants them later must copy them or add a reference.
HRESULT CPeer::onReply(CEnumeration& search, const EnumReply& reply, Endpoint from, Endpoint device, DWORD roundTripMs)
{
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = reply.sessionFlags;
    desc.guidInstance = fromWire(reply.instance);
    desc.guidApplication = fromWire(reply.application);
    desc.dwMaxPlayers = reply.maxPlayers;
    desc.dwCurrentPlayers = reply.currentPlayers;
    desc.pwszSessionName = const_cast<WCHAR*>(asWide(reply.sessionName));
    desc.pvApplicationReservedData = reply.reservedData.empty() ? nullptr
                                                                : const_cast<uint8_t*>(reply.reservedData.data());
    desc.dwApplicationReservedDataSize = static_cast<DWORD>(reply.reservedData.size());
    const ComPtr<IDirectPlay8Address> sender = CAddress::makeTcp(from);
    const ComPtr<IDirectPlay8Address> local = CAddress::makeTcp(device);

    DPNMSG_ENUM_HOSTS_RESPONSE m{};
    m.dwSize = sizeof m;
    m.pAddressSender = sender.get();
    m.pAddressDevice = local.get();
    m.pApplicationDescription = &desc;
    m.pvUserContext = search.request().userContext;
    m.dwRoundTripLatencyMS = roundTripMs;
    return notify(DPN_MSGID_ENUM_HOSTS_RESPONSE, &m);
}

// Takes a search that has ended off the list and reports it. Close may want to report the same
// search, and claimEnd decides which of the two does.
void CPeer::onFinished(CEnumeration& search, HRESULT result)
{
    // The erase below may drop the list's reference, and the search is still used after it.
    const std::shared_ptr<CEnumeration> keep = search.shared_from_this();
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_searches, keep);
        // While Close runs it reports the searches that remain.
        if (m_state == State::Closing)
            return;
    }
    if (search.claimEnd()) {
        DPNMSG_ASYNC_OP_COMPLETE m{};
        m.dwSize = sizeof m;
        m.hAsyncOp = search.request().handle;
        m.pvUserContext = search.request().userContext;
        m.hResultCode = result;
        notify(DPN_MSGID_ASYNC_OP_COMPLETE, &m);
    }
    // Wakes the synchronous EnumHosts calls, each of which checks whether its own search has left
    // m_searches. After the early return above, Close does the waking.
    m_searchDone.notify_all();
}

// ---- Members -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CPeer::Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags)
{
    if (!handler)
        return DPNERR_INVALIDPARAM;
    if (flags & ~(DPNINITIALIZE_DISABLEPARAMVAL | DPNINITIALIZE_HINT_LANSESSION | DPNINITIALIZE_DISABLELINKTUNING))
        return DPNERR_INVALIDFLAGS;
    // Held to the end, so that no Host, Connect or Close gets in while the state is Idle but the
    // local thread has yet to start.
    std::lock_guard call(m_callMutex);
    auto winsock = std::make_unique<CWinsockUse>();
    if (!winsock->ok())
        return DPNERR_GENERIC;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Uninitialized)
            return DPNERR_ALREADYINITIALIZED;
        // Taken over after the state check: a second Initialize lets go of its own CWinsockUse and
        // leaves the first one's in place.
        m_winsock = std::move(winsock);
        m_handler = handler;
        m_userContext = context;
        m_localStop = false;
        m_state = State::Idle;
    }
    // A Close before this has stopped the thread group, which must be open again before the local
    // thread can start.
    m_threads.reopen();
    // Without the local thread nothing would run the tasks of postLocal, so on failure the state
    // goes back and Initialize may be tried again.
    if (!m_threads.start([this] { localMain(); })) {
        std::lock_guard lock(m_mutex);
        m_state = State::Uninitialized;
        return DPNERR_GENERIC;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices,
                                      DWORD deviceCount, const DPN_SECURITY_DESC* security,
                                      const DPN_SECURITY_CREDENTIALS* credentials, void* playerContext, DWORD flags)
{
    if (flags & ~DPNHOST_OKTOQUERYFORADDRESSING)
        return DPNERR_INVALIDFLAGS;
    if (!validDesc(desc) || !devices || deviceCount == 0 || !devices[0] || security || credentials)
        return DPNERR_INVALIDPARAM;
    if (desc->dwFlags & DPNSESSION_CLIENT_SERVER)
        return DPNERR_INVALIDPARAM;
    if (desc->dwFlags & (DPNSESSION_REQUIREPASSWORD | DPNSESSION_FAST_SIGNED | DPNSESSION_FULL_SIGNED))
        return DPNERR_UNSUPPORTED;
    if (desc->dwApplicationReservedDataSize && !desc->pvApplicationReservedData)
        return DPNERR_INVALIDPOINTER;

    // A host name may need a lookup, which can take long; it is done before any lock is taken, so
    // that other members are not held up.
    TcpAddress device;
    HRESULT hr = readTcpAddress(devices[0], DPNERR_INVALIDDEVICEADDRESS, device);
    if (FAILED(hr))
        return hr;
    uint32_t ip = 0;
    if (device.hasHost && !resolveHost(device.host, ip))
        return DPNERR_INVALIDDEVICEADDRESS;

    // What a search reply carries must fit one datagram.
    EnumReply reply;
    reply.application = toWire(desc->guidApplication);
    reply.sessionFlags = desc->dwFlags;
    reply.maxPlayers = desc->dwMaxPlayers;
    reply.sessionName = toWire(desc->pwszSessionName);
    const auto* reserved = static_cast<const uint8_t*>(desc->pvApplicationReservedData);
    // Without reserved data the range is empty, and a null pointer with a size of 0 is accepted.
    // The reply serves to measure the datagram first; its name and data then move into the
    // session's fields.
    reply.reservedData.assign(reserved, reserved + desc->dwApplicationReservedDataSize);
    if (reply.sessionName.size() > kMaxNameUnits || encodeDatagram(reply).size() > kMaxDatagramBytes)
        return DPNERR_DATATOOLARGE;

    std::lock_guard call(m_callMutex);
    {
        std::lock_guard lock(m_mutex);
        // m_callMutex stays held after this check, so another Host or a Connect cannot change the
        // state while the listener is opened without m_mutex.
        if (m_state != State::Idle)
            return stateError();
    }
    // Opened before any field of the session is set, so that an address or port that cannot be had
    // leaves the peer Idle.
    auto listener = std::make_unique<CHostListener>();
    if (!listener->open(ip, device.hasPort ? device.port : 0))
        return DPNERR_INVALIDDEVICEADDRESS;
    GUID instance;
    if (FAILED(CoCreateGuid(&instance)))
        return DPNERR_GENERIC;

    {
        std::lock_guard lock(m_mutex);
        m_application = reply.application;
        m_instance = toWire(instance);
        m_sessionFlags = desc->dwFlags;
        m_maxPlayers = desc->dwMaxPlayers;
        m_sessionName = std::move(reply.sessionName);
        m_reservedData = std::move(reply.reservedData);
        m_issued = IssuedIds{kFirstPlayerId, kFirstPlayerId + 1};
        // The two ids are the same here, since the host is the first player of its own session. A
        // joiner takes both from the welcome.
        m_localId = m_hostId = kFirstPlayerId;
        Player self;
        self.id = m_localId;
        self.context = playerContext;
        self.local = self.host = true;
        self.info = m_localInfo;
        m_players.clear();
        m_players.emplace(self.id, std::move(self));
        m_admitting = 0;
        m_welcoming.clear();
        m_removed.clear();
        m_state = State::Hosting;
        m_listener = std::move(listener);
    }
    if (!m_listener->start(*this, m_threads))
        return DPNERR_GENERIC;
    // The host's own player, announced on the local thread.
    const DPNID self = m_localId;
    // Host may return before the handler has heard of this player. The message then carries
    // `playerContext`, which the handler may replace.
    postLocal([this, self] { notifyCreatePlayer(self); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                                         IDirectPlay8Address* device, const DPN_SECURITY_DESC* security,
                                         const DPN_SECURITY_CREDENTIALS* credentials, const void* connectData,
                                         DWORD connectDataSize, void* playerContext, void* asyncContext,
                                         DPNHANDLE* asyncHandle, DWORD flags)
{
    if (flags & ~(DPNCONNECT_SYNC | DPNCONNECT_OKTOQUERYFORADDRESSING))
        return DPNERR_INVALIDFLAGS;
    if (!validDesc(desc) || !host || security || credentials)
        return DPNERR_INVALIDPARAM;
    if (connectDataSize > kMaxConnectDataBytes)
        return DPNERR_DATATOOLARGE;
    if (connectDataSize && !connectData)
        return DPNERR_INVALIDPOINTER;
    const bool synchronous = (flags & DPNCONNECT_SYNC) != 0;
    // An asynchronous caller needs the handle, both to cancel the attempt and to recognise its
    // completion. A synchronous one may pass null.
    if (!synchronous && !asyncHandle)
        return DPNERR_INVALIDPARAM;

    TcpAddress a;
    HRESULT hr = readTcpAddress(host, DPNERR_INVALIDHOSTADDRESS, a);
    if (FAILED(hr))
        return hr;
    // The defaults: this computer when the address names no host, and the first port of the
    // session range when it names no port.
    Endpoint remote{loopbackIp(), a.hasPort ? a.port : kSessionPortFirst};
    if (a.hasHost && !resolveHost(a.host, remote.ip))
        return DPNERR_INVALIDHOSTADDRESS;
    uint32_t localIp = 0;
    hr = deviceIp(device, localIp);
    if (FAILED(hr))
        return hr;

    std::unique_lock call(m_callMutex);
    std::unique_lock lock(m_mutex);
    // Idle is required, so an attempt cannot start while another is pending or while a session is
    // open.
    if (m_state != State::Idle)
        return stateError();
    HelloFrame hello;
    hello.application = toWire(desc->guidApplication);
    hello.instance = toWire(desc->guidInstance);
    hello.player = m_localInfo;
    const auto* data = static_cast<const uint8_t*>(connectData);
    hello.connectData.assign(data, data + connectDataSize);

    // A fresh record, so that `done` and `result` of an earlier attempt are gone; with them a
    // synchronous Connect would return at once with the old result.
    m_connect = ConnectAttempt{};
    m_connect.pending = true;
    m_connect.handle = newHandleLocked();
    m_connect.asyncContext = asyncContext;
    m_connect.playerContext = playerContext;
    m_connect.synchronous = synchronous;
    // Written before the connection starts, so that the completion cannot come ahead of it. A
    // synchronous caller sees 0, yet m_connect keeps a real handle, by which notifyConnectComplete
    // matches the attempt.
    if (asyncHandle)
        *asyncHandle = synchronous ? 0 : m_connect.handle;
    m_players.clear();
    m_state = State::Connecting;
    // Started under the lock: its first frame cannot be handled before the state is set.
    m_hostConnection = CConnection::connect(remote, localIp,
                                            std::make_shared<const std::vector<uint8_t>>(encodeFrame(hello)), *this,
                                            m_threads);
    // Nothing has been told to the handler yet, so the state and the record go back and the return
    // value is the whole report.
    if (!m_hostConnection) {
        m_state = State::Idle;
        m_connect = ConnectAttempt{};
        return DPNERR_GENERIC;
    }
    if (!synchronous)
        return DPNSUCCESS_PENDING;
    // Let go before the wait: Close takes m_callMutex first and could not end a hanging attempt
    // otherwise. The wait itself releases m_mutex, which the connection's events need.
    call.unlock();
    m_connectDone.wait(lock, [this] { return m_connect.done; });
    return m_connect.result;
}

HRESULT STDMETHODCALLTYPE CPeer::EnumHosts(PDPN_APPLICATION_DESC desc, IDirectPlay8Address* host,
                                           IDirectPlay8Address* device, PVOID userData, DWORD userDataSize, DWORD count,
                                           DWORD interval, DWORD timeout, PVOID userContext, DPNHANDLE* asyncHandle,
                                           DWORD flags)
{
    if (flags & ~(DPNENUMHOSTS_SYNC | DPNENUMHOSTS_OKTOQUERYFORADDRESSING | DPNENUMHOSTS_NOBROADCASTFALLBACK))
        return DPNERR_INVALIDFLAGS;
    const bool synchronous = (flags & DPNENUMHOSTS_SYNC) != 0;
    if (!validDesc(desc) || (!synchronous && !asyncHandle))
        return DPNERR_INVALIDPARAM;
    if (userDataSize > kMaxEnumUserData)
        return DPNERR_ENUMQUERYTOOLARGE;
    if (userDataSize && !userData)
        return DPNERR_INVALIDPOINTER;

    EnumerationRequest r;
    HRESULT hr = searchTargets(host, r.targets);
    if (FAILED(hr))
        return hr;
    hr = deviceIp(device, r.localIp);
    if (FAILED(hr))
        return hr;
    // A search of this computer alone goes out from its loopback address.
    if (r.localIp == 0 && onlyLoopback(r.targets))
        r.localIp = loopbackIp();
    r.userContext = userContext;
    r.application = toWire(desc->guidApplication);
    const auto* data = static_cast<const uint8_t*>(userData);
    r.userData.assign(data, data + userDataSize);
    // 0 in any of these three asks for the default, so the search itself is not given a 0.
    r.count = count ? count : kDefaultEnumCount;
    r.interval = interval ? interval : kDefaultEnumInterval;
    r.timeout = timeout ? timeout : kDefaultEnumTimeout;

    std::unique_lock lock(m_mutex);
    // In the other states a search may run, also while hosting or in a session.
    if (m_state == State::Uninitialized || m_state == State::Closing)
        return stateError();
    r.handle = newHandleLocked();
    if (asyncHandle)
        *asyncHandle = synchronous ? 0 : r.handle;
    auto search = std::make_shared<CEnumeration>(std::move(r));
    // In the list before it starts, so that onFinished finds it there however soon it comes;
    // onFinished has to wait for m_mutex until this call is done with the list.
    m_searches.push_back(search);
    // Started under the lock, after the handle is handed out.
    if (!search->start(*this, m_threads)) {
        // Taken off again, or a later Close would take it for a running search and report it as
        // cancelled.
        std::erase(m_searches, search);
        return DPNERR_GENERIC;
    }
    if (!synchronous)
        return DPNSUCCESS_PENDING;
    // The search leaves the list through onFinished or when Close clears it. `search` keeps the
    // object alive meanwhile, so a newer search cannot get its address and be mistaken for it.
    m_searchDone.wait(lock,
                      [&] { return std::find(m_searches.begin(), m_searches.end(), search) == m_searches.end(); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::CancelAsyncOperation(DPNHANDLE handle, DWORD flags)
{
    // What is to be cancelled is gathered under m_mutex and acted on after its release, since
    // cancelConnect takes the mutex itself. The shared pointers keep searches and connections
    // alive in between.
    std::vector<std::shared_ptr<CEnumeration>> searches;
    std::vector<std::shared_ptr<CConnection>> connections;
    bool connect = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Uninitialized)
            return DPNERR_UNINITIALIZED;
        if (m_state == State::Closing)
            return DPNERR_ALREADYCLOSING;
        // The whole mask is compared, so a flag that has only some of its bits does not lead here.
        if (handle != 0 && (flags & DPNCANCEL_PLAYER_SENDS) == DPNCANCEL_PLAYER_SENDS) {
            // The handle names a player whose queued sends are dropped.
            const auto it = m_players.find(handle);
            if (it == m_players.end() || it->second.local)
                return DPNERR_INVALIDPLAYER;
            // At the host a joiner has a connection of its own; at a joiner the other players are
            // reached through the host's.
            const auto& via = it->second.connection ? it->second.connection : m_hostConnection;
            if (via)
                connections.push_back(via);
        } else if (handle != 0) {
            if (flags != 0)
                return DPNERR_INVALIDFLAGS;
            for (const auto& s : m_searches)
                if (s->request().handle == handle)
                    searches.push_back(s);
            // Connect gave out 0 for a synchronous attempt, so no handle can name it. With a
            // handle of 0 the flags below still reach it.
            connect = m_connect.pending && !m_connect.synchronous && m_connect.handle == handle;
            if (searches.empty() && !connect)
                return DPNERR_INVALIDHANDLE;
        } else {
            if (flags & ~(DPNCANCEL_CONNECT | DPNCANCEL_ENUM | DPNCANCEL_SEND | DPNCANCEL_ALL_OPERATIONS))
                return DPNERR_INVALIDFLAGS;
            // With a handle of 0 the flags choose whole kinds of operation. No flag at all cancels
            // nothing and still returns S_OK.
            const bool all = (flags & DPNCANCEL_ALL_OPERATIONS) != 0;
            if (all || (flags & DPNCANCEL_ENUM))
                searches = m_searches;
            connect = (all || (flags & DPNCANCEL_CONNECT)) && m_connect.pending;
            if (all || (flags & DPNCANCEL_SEND)) {
                connections = m_joiners;
                if (m_hostConnection)
                    connections.push_back(m_hostConnection);
            }
        }
    }
    for (const auto& s : searches)
        s->stop();
    for (const auto& c : connections)
        c->cancelQueued();
    // cancelConnect checks again under the lock. An attempt completed or welcomed since then is
    // left alone, and the result here is S_OK all the same.
    if (connect)
        cancelConnect();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                                        void* asyncContext, DPNHANDLE* asyncHandle, DWORD flags)
{
    constexpr DWORD kKnown = DPNSEND_SYNC | DPNSEND_NOCOPY | DPNSEND_NOCOMPLETE | DPNSEND_COMPLETEONPROCESS |
                             DPNSEND_GUARANTEED | DPNSEND_NONSEQUENTIAL | DPNSEND_NOLOOPBACK | DPNSEND_PRIORITY_LOW |
                             DPNSEND_PRIORITY_HIGH | DPNSEND_COALESCE;
    // Low and high priority exclude each other; neither flag means normal. DPNSEND_SYNC is known
    // but unsupported, so it gets an error of its own below.
    if ((flags & ~kKnown) || ((flags & DPNSEND_PRIORITY_LOW) && (flags & DPNSEND_PRIORITY_HIGH)))
        return DPNERR_INVALIDFLAGS;
    if (flags & DPNSEND_SYNC)
        return DPNERR_UNSUPPORTED;
    if (!buffers || bufferCount == 0)
        return DPNERR_INVALIDPARAM;
    // These spans point into the caller's buffers. Their bytes are copied into the frame, and into
    // the copy for oneself, before this returns, so the caller may reuse the buffers at once, with
    // or without DPNSEND_NOCOPY.
    std::vector<std::span<const uint8_t>> parts;
    size_t total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
        if (buffers[i].dwBufferSize && !buffers[i].pBufferData)
            return DPNERR_INVALIDPOINTER;
        parts.emplace_back(buffers[i].pBufferData, buffers[i].dwBufferSize);
        total += buffers[i].dwBufferSize;
    }
    if (total > kMaxPayloadBytes)
        return DPNERR_SENDTOOLARGE;
    const bool guaranteed = (flags & DPNSEND_GUARANTEED) != 0;

    std::vector<std::shared_ptr<CConnection>> via;
    bool toSelf = false;
    // Stays 0 for a send to the whole group, and names the player when there is a single one.
    uint32_t frameTarget = 0;
    DPNID self;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Hosting && m_state != State::Joined)
            return m_state == State::Uninitialized ? DPNERR_UNINITIALIZED : DPNERR_NOCONNECTION;
        self = m_localId;
        if (target == DPNID_ALL_PLAYERS_GROUP) {
            toSelf = (flags & DPNSEND_NOLOOPBACK) == 0;
            // The host sends to each player who has a connection, which passes over its own entry.
            if (m_state == State::Hosting)
                for (const auto& [id, p] : m_players)
                    if (p.connection)
                        via.push_back(p.connection);
            // A joiner sends one frame to the host, however many players there are, and none when
            // it is alone in m_players.
            if (m_state == State::Joined && m_players.size() > 1)
                via.push_back(m_hostConnection);
        } else if (target == m_localId) {
            toSelf = (flags & DPNSEND_NOLOOPBACK) == 0;
        } else {
            const auto it = m_players.find(target);
            if (it == m_players.end())
                return DPNERR_INVALIDPLAYER;
            // A joiner's message to another joiner goes to the host as well; `frameTarget` then
            // says whom it is for.
            via.push_back(m_state == State::Hosting ? it->second.connection : m_hostConnection);
            frameTarget = target;
        }
    }
    if (asyncHandle)
        *asyncHandle = 0; // sends complete without a notification
    (void)asyncContext;

    if (!via.empty()) {
        // Encoded once and shared: for seven joiners there is one block of bytes, not seven.
        const Bytes frame = std::make_shared<const std::vector<uint8_t>>(
            encodeDataFrame(self, frameTarget, guaranteed ? kDataGuaranteed : 0, parts));
        std::optional<Clock::time_point> deadline;
        // A timeout of 0 sets no deadline. 500 sets one half a second from now, the same instant
        // for each connection.
        if (timeout)
            deadline = Clock::now() + std::chrono::milliseconds(timeout);
        for (const auto& c : via)
            c->send(frame, guaranteed, deadline);
    }
    if (toSelf) {
        // The delivery comes later, on the local thread, when the caller's buffers may be gone, so
        // it needs bytes of its own.
        auto copy = std::make_shared<std::vector<uint8_t>>();
        copy->reserve(total);
        for (const auto& part : parts)
            copy->insert(copy->end(), part.begin(), part.end());
        {
            std::lock_guard lock(m_mutex);
            // The limit is 4194304 bytes. With 4194000 waiting, a message of 304 still goes
            // through, while one of 400 would make 4194400 and is dropped. The caller gets the
            // same result either way; a guaranteed message is queued regardless.
            if (!guaranteed && m_loopbackBytes + total > kMaxLoopbackBytes)
                return DPNSUCCESS_PENDING;
        }
        // Through the queue rather than by a direct call, so that a handler which sends to itself
        // is not entered again from within SendTo. The size is passed on so that postLocal can
        // count the bytes as waiting.
        postLocal(
            [this, self, copy, guaranteed] {
                notifyReceive(self, copy, std::span<const uint8_t>(copy->data(), copy->size()), guaranteed);
            },
            total);
    }
    return DPNSUCCESS_PENDING;
}

HRESULT STDMETHODCALLTYPE CPeer::GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags)
{
    // The priority flags are accepted but do not change what is asked of the connection below.
    if (flags &
        ~(DPNGETSENDQUEUEINFO_PRIORITY_NORMAL | DPNGETSENDQUEUEINFO_PRIORITY_HIGH | DPNGETSENDQUEUEINFO_PRIORITY_LOW))
        return DPNERR_INVALIDFLAGS;
    std::shared_ptr<CConnection> via;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Hosting && m_state != State::Joined)
            return stateError();
        const auto it = m_players.find(player);
        if (it == m_players.end() || it->second.local)
            return DPNERR_INVALIDPLAYER;
        via = it->second.connection ? it->second.connection : m_hostConnection;
    }
    // Both stay 0 when there is no connection to ask. The caller may pass null for either result
    // it does not need.
    size_t frames = 0, queued = 0;
    if (via)
        via->queueInfo(frames, queued);
    if (messages)
        *messages = static_cast<DWORD>(frames);
    if (bytes)
        *bytes = static_cast<DWORD>(queued);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::SetPeerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext, DPNHANDLE* asyncHandle,
                                             DWORD flags)
{
    if (!info)
        return DPNERR_INVALIDPOINTER;
    if (info->dwSize != sizeof(DPN_PLAYER_INFO))
        return DPNERR_INVALIDPARAM;
    if ((flags & ~DPNSETPEERINFO_SYNC) || (info->dwInfoFlags & ~(DPNINFO_NAME | DPNINFO_DATA)))
        return DPNERR_INVALIDFLAGS;
    const bool synchronous = (flags & DPNSETPEERINFO_SYNC) != 0;
    if (!synchronous && !asyncHandle)
        return DPNERR_INVALIDPARAM;
    // Filled and checked in full before the lock, so that a bad field leaves the old name and the
    // old data both in place.
    PlayerInfo changed;
    if (info->dwInfoFlags & DPNINFO_NAME) {
        changed.name = toWire(info->pwszName);
        if (changed.name.size() > kMaxNameUnits)
            return DPNERR_INVALIDPARAM;
    }
    if (info->dwInfoFlags & DPNINFO_DATA) {
        if (info->dwDataSize > kMaxInfoDataBytes)
            return DPNERR_INVALIDPARAM;
        if (info->dwDataSize && !info->pvData)
            return DPNERR_INVALIDPOINTER;
        const auto* data = static_cast<const uint8_t*>(info->pvData);
        changed.data.assign(data, data + info->dwDataSize);
    }
    DPNHANDLE handle = 0;
    {
        std::lock_guard lock(m_mutex);
        // Idle is enough: what is set before Host or Connect goes into this peer's own player and
        // into the hello frame.
        if (m_state == State::Uninitialized || m_state == State::Closing)
            return stateError();
        if (info->dwInfoFlags & DPNINFO_NAME)
            m_localInfo.name = changed.name;
        if (info->dwInfoFlags & DPNINFO_DATA)
            m_localInfo.data = changed.data;
        // GetPeerInfo reads the player's entry, not m_localInfo, so an existing one must be kept
        // in step. Outside a session there is none, and m_localInfo alone changes.
        const auto it = m_players.find(m_localId);
        if (it != m_players.end())
            it->second.info = m_localInfo;
        if (!synchronous) {
            handle = newHandleLocked();
            *asyncHandle = handle;
        }
    }
    if (synchronous)
        return S_OK;
    // The change itself is made already. Its completion is told on the local thread, after the
    // handle has been stored for the caller.
    postLocal([this, handle, asyncContext] {
        DPNMSG_ASYNC_OP_COMPLETE m{};
        m.dwSize = sizeof m;
        m.hAsyncOp = handle;
        m.pvUserContext = asyncContext;
        m.hResultCode = S_OK;
        notify(DPN_MSGID_ASYNC_OP_COMPLETE, &m);
    });
    return DPNSUCCESS_PENDING;
}

HRESULT STDMETHODCALLTYPE CPeer::GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags)
{
    if (!size)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    std::lock_guard lock(m_mutex);
    if (m_state == State::Uninitialized)
        return DPNERR_UNINITIALIZED;
    // A joiner being welcomed is a player to its host's handler already.
    const auto welcoming = m_welcoming.find(player);
    // Stands in for a joiner who is in m_welcoming but not yet in m_players. Once both have the
    // player, the entry in m_players is used.
    Player joining;
    if (welcoming != m_welcoming.end())
        joining.info = welcoming->second.info;
    const auto it = m_players.find(player);
    if (it == m_players.end() && welcoming == m_welcoming.end())
        return DPNERR_INVALIDPLAYER;
    const Player& p = it != m_players.end() ? it->second : joining;
    // An empty name takes no room at all. "Ann" takes (3 + 1) * 2 = 8 bytes with its terminator,
    // so with 5 bytes of data `need` is the structure plus 13.
    const size_t nameBytes = p.info.name.empty() ? 0 : (p.info.name.size() + 1) * sizeof(WCHAR);
    const DWORD need = static_cast<DWORD>(sizeof(DPN_PLAYER_INFO) + nameBytes + p.info.data.size());
    // A caller may ask first with a null or small block and again with one of the size it is told.
    // The block is not read until it is known to be large enough.
    if (!info || *size < need) {
        *size = need;
        return DPNERR_BUFFERTOOSMALL;
    }
    if (info->dwSize != sizeof(DPN_PLAYER_INFO))
        return DPNERR_INVALIDPARAM;
    // The name and the data follow the structure in the caller's block.
    auto* tail = reinterpret_cast<BYTE*>(info + 1);
    info->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    info->pwszName = nullptr;
    if (nameBytes) {
        std::memcpy(tail, p.info.name.c_str(), nameBytes);
        info->pwszName = reinterpret_cast<WCHAR*>(tail);
        tail += nameBytes;
    }
    // Null unless there is data. The data follows the name without a gap, or the structure itself
    // when there is no name.
    info->pvData = nullptr;
    info->dwDataSize = static_cast<DWORD>(p.info.data.size());
    if (!p.info.data.empty()) {
        std::memcpy(tail, p.info.data.data(), p.info.data.size());
        info->pvData = tail;
    }
    info->dwPlayerFlags = (p.local ? DPNPLAYER_LOCAL : 0) | (p.host ? DPNPLAYER_HOST : 0);
    *size = need;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::GetApplicationDesc(DPN_APPLICATION_DESC* desc, DWORD* size, DWORD flags)
{
    if (!size)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    std::lock_guard lock(m_mutex);
    if (m_state != State::Hosting && m_state != State::Joined)
        return stateError();
    // Unlike in GetPeerInfo, an empty name still takes its terminator, 2 bytes, and comes back as
    // an empty string rather than null. "Arena" takes (5 + 1) * 2 = 12 bytes.
    const size_t nameBytes = (m_sessionName.size() + 1) * sizeof(WCHAR);
    const DWORD need = static_cast<DWORD>(sizeof(DPN_APPLICATION_DESC) + nameBytes + m_reservedData.size());
    if (!desc || *size < need) {
        *size = need;
        return DPNERR_BUFFERTOOSMALL;
    }
    if (desc->dwSize != sizeof(DPN_APPLICATION_DESC))
        return DPNERR_INVALIDPARAM;
    // The name and then the reserved data follow the structure in the caller's block. The pointers
    // set below lead into that block, so they stay good after the lock is released and the session
    // changes.
    auto* tail = reinterpret_cast<BYTE*>(desc + 1);
    desc->dwFlags = m_sessionFlags;
    desc->guidInstance = fromWire(m_instance);
    desc->guidApplication = fromWire(m_application);
    desc->dwMaxPlayers = m_maxPlayers;
    // This peer's own player is counted too, so a host on its own shows 1.
    desc->dwCurrentPlayers = static_cast<DWORD>(m_players.size());
    std::memcpy(tail, m_sessionName.c_str(), nameBytes);
    desc->pwszSessionName = reinterpret_cast<WCHAR*>(tail);
    tail += nameBytes;
    desc->pwszPassword = nullptr;
    desc->pvReservedData = nullptr;
    desc->dwReservedDataSize = 0;
    desc->pvApplicationReservedData = nullptr;
    desc->dwApplicationReservedDataSize = static_cast<DWORD>(m_reservedData.size());
    if (!m_reservedData.empty()) {
        std::memcpy(tail, m_reservedData.data(), m_reservedData.size());
        desc->pvApplicationReservedData = tail;
    }
    *size = need;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPeer::ReturnBuffer(DPNHANDLE buffer, DWORD flags)
{
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // memory is freed with m_mutex released.
    std::shared_ptr<const std::vector<uint8_t>> released;
    std::lock_guard lock(m_mutex);
    const auto it = m_kept.find(buffer);
    if (it == m_kept.end())
        return DPNERR_INVALIDHANDLE;
    released = std::move(it->second);
    m_kept.erase(it);
    return S_OK;
}

// Ends everything in a fixed order: mark the state, stop what runs, join the threads, report what
// is left, clear the fields. The reports need a state that no other thread still changes, and the
// handler may be cleared only after its last call.
HRESULT STDMETHODCALLTYPE CPeer::Close(DWORD flags)
{
    if (flags & ~DPNCLOSE_IMMEDIATE)
        return DPNERR_INVALIDFLAGS;
    // A notification cannot wait for itself to return.
    if (m_threads.isCurrentThreadMember())
        return DPNERR_NOTALLOWED;
    std::lock_guard call(m_callMutex);
    std::vector<std::shared_ptr<CConnection>> connections;
    std::vector<std::shared_ptr<CEnumeration>> searches;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Uninitialized)
            return DPNERR_UNINITIALIZED;
        // From here on the joiner's paths find a state they do not act on, and leave the open
        // attempt and the players to this method.
        m_state = State::Closing;
        connections = m_joiners;
        if (m_hostConnection)
            connections.push_back(m_hostConnection);
        searches = m_searches;
        m_localStop = true;
        // Tasks not yet run are dropped, messages to oneself among them.
        m_localTasks.clear();
    }
    m_localReady.notify_all();
    if (m_listener)
        m_listener->stop();
    for (const auto& s : searches)
        s->stop();
    for (const auto& c : connections) {
        // An immediate Close cuts the connections off; otherwise each is finished with a goodbye
        // frame.
        if (flags & DPNCLOSE_IMMEDIATE)
            c->abort(CConnection::End::Local);
        else
            c->finish(goodbyeFrame());
    }
    // Every thread of the layer ends; a notification that runs is waited for.
    m_threads.stopAndJoin();

    // What was cancelled and who leaves is told on one last thread of the layer.
    std::vector<Player> leaving;
    bool connectPending;
    ConnectAttempt attempt;
    {
        std::lock_guard lock(m_mutex);
        // Read after the threads have ended, since until then a welcome or a failure could still
        // have settled the attempt.
        connectPending = m_connect.pending;
        m_connect.pending = false;
        attempt = m_connect;
        leaving = takePlayersLocked();
    }
    m_threads.reopen();
    // The locals may be captured by reference because the stopAndJoin below waits before they go.
    // As the handler runs on a thread of the layer here too, a Close called from it gets
    // DPNERR_NOTALLOWED.
    m_threads.start([&] {
        for (const auto& s : searches) {
            // A search that onFinished reported just before the state changed is in this list as
            // well, and must not be reported twice.
            if (!s->claimEnd())
                continue;
            DPNMSG_ASYNC_OP_COMPLETE m{};
            m.dwSize = sizeof m;
            m.hAsyncOp = s->request().handle;
            m.pvUserContext = s->request().userContext;
            m.hResultCode = DPNERR_USERCANCEL;
            notify(DPN_MSGID_ASYNC_OP_COMPLETE, &m);
        }
        if (connectPending)
            notifyConnectComplete(attempt, DPNERR_USERCANCEL, 0);
        // Empty when endJoinedSession has taken the players already, so nobody is told as leaving
        // a second time.
        for (const Player& p : leaving)
            notifyDestroyPlayer(p, DPNDESTROYPLAYERREASON_NORMAL);
    });
    m_threads.stopAndJoin();

    {
        std::lock_guard lock(m_mutex);
        m_state = State::Uninitialized;
        m_handler = nullptr;
        m_userContext = nullptr;
        m_listener.reset();
        m_joiners.clear();
        m_hostConnection.reset();
        m_searches.clear();
        m_localTasks.clear();
        // The dropped tasks did not take their bytes off, so the count is put back to 0 here;
        // otherwise a next session would start with part of its loopback room used up.
        m_loopbackBytes = 0;
        m_localInfo = PlayerInfo{};
        m_localId = m_hostId = 0;
        m_sessionName.clear();
        m_reservedData.clear();
        // Kept receive buffers stay until they are returned.
    }
    // A synchronous Connect or EnumHosts may still be waiting on another thread. The attempt
    // reported above and the emptied list are what let it return.
    m_connectDone.notify_all();
    m_searchDone.notify_all();
    m_winsock.reset();
    return S_OK;
}

// ---- Members the game does not use ----------------------------------------------------------

HRESULT STDMETHODCALLTYPE CPeer::EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, DWORD*,
                                                      DWORD*, DWORD)
{
    // The out parameters are left as they were, here and in the other members that return
    // E_NOTIMPL, so a caller must test the result before reading them.
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::SetApplicationDesc(const DPN_APPLICATION_DESC*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::CreateGroup(const DPN_GROUP_INFO*, void*, void*, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::DestroyGroup(DPNID, PVOID, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::AddPlayerToGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::RemovePlayerFromGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::SetGroupInfo(DPNID, DPN_GROUP_INFO*, PVOID, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetGroupInfo(DPNID, DPN_GROUP_INFO*, DWORD*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::EnumPlayersAndGroups(DPNID*, DWORD*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::EnumGroupMembers(DPNID, DPNID*, DWORD*, DWORD)
{
    return E_NOTIMPL;
}
// At a joiner the host alone has an address to give: for another joiner, and at either side for
// one's own player, the result is DPNERR_INVALIDPLAYER.
HRESULT STDMETHODCALLTYPE CPeer::GetPeerAddress(DPNID player, IDirectPlay8Address** address, DWORD flags)
{
    if (!address)
        return DPNERR_INVALIDPOINTER;
    *address = nullptr;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    Endpoint remote;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Uninitialized)
            return DPNERR_UNINITIALIZED;
        // Where this machine reaches the player: a joiner's connection at the host (from its hello,
        // while the handler meets its player), the host's at a joiner.
        const auto welcoming = m_welcoming.find(player);
        const auto it = m_players.find(player);
        if (welcoming != m_welcoming.end())
            remote = welcoming->second.remote;
        else if (it != m_players.end() && it->second.connection)
            remote = it->second.connection->remote();
        else if (it != m_players.end() && it->second.host && !it->second.local && m_hostConnection)
            remote = m_hostConnection->remote();
        else
            return DPNERR_INVALIDPLAYER;
    }
    // Made after the lock is released, from the copied endpoint. detach hands the reference to the
    // caller, who has to release it.
    ComPtr<IDirectPlay8Address> made = CAddress::makeTcp(remote);
    if (!made)
        return E_OUTOFMEMORY;
    *address = made.detach();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE CPeer::GetLocalHostAddresses(IDirectPlay8Address**, DWORD*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetPlayerContext(DPNID, PVOID*, DWORD)
{
    // The context reaches the handler in the create, receive and destroy messages instead.
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetGroupContext(DPNID, PVOID*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetCaps(DPN_CAPS*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::SetCaps(const DPN_CAPS*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::GetConnectionInfo(DPNID, DPN_CONNECTION_INFO*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CPeer::TerminateSession(void*, DWORD, DWORD)
{
    // Close is the member that ends a session from this side.
    return E_NOTIMPL;
}

} // namespace Tk3D::Net
