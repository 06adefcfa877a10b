// The host's side of a session: answering searches, admitting joiners, passing their messages
// on and telling everyone who leaves.
#include "platform/dplay8/Peer_win.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/HelloReader.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/PeerLog_win.h"
#include "platform/dplay8/PeerTypes_win.h"

namespace Tk3D::Net {

namespace {

// Moves the bytes into one immutable, reference-counted buffer, so that one encoded frame can be
// handed to several connections.
Bytes shared(std::vector<uint8_t> bytes)
{
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

// What a connection that has not joined may cost (HostLimits.h).
ConnectionLimits joiningLimits()
{
    ConnectionLimits limits;
    limits.firstFrameTimeout = kHelloTimeout;
    limits.maxFrameBytes = kMaxHelloFrameBytes;
    return limits;
}

// Why a hello from the address of a player the host put out is refused.
std::string removedAddressText()
{
    return "the host put a player of its address out of this session";
}

// Why a host put a player out (DestroyPeer's data), as a line of the log may show it: its
// printable characters up to the first zero, at most a line's worth.
std::string destroyReasonText(const void* data, DWORD size)
{
    // Copying stops at the first zero byte, at `size` or at 200 characters, whichever comes first,
    // and a byte outside 32 to 126 becomes '?': the bytes 'a', 9, 'b', 0, 'c' give "a?b". With
    // size 0 the data is not read, so it may be null.
    constexpr size_t kMaxReason = 200;
    std::string text;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (DWORD i = 0; i < size && bytes[i] != 0 && text.size() < kMaxReason; ++i)
        text += bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '?';
    return text.empty() ? "no reason given" : text;
}

} // namespace

// The caller holds m_mutex. A player without a connection is not a joiner and is left out.
std::vector<uint32_t> CPeer::joinerIdsLocked() const
{
    std::vector<uint32_t> ids;
    for (const auto& [id, p] : m_players)
        if (p.connection)
            ids.push_back(id);
    return ids;
}

// True means the hello is dealt with, also when it is dropped because the peer no longer hosts;
// false leaves it waiting. The socket and the hello are moved from on the accepting path alone, so
// after false the caller still has both intact.
bool CPeer::onHello(CSocket& socket, Endpoint remote, CConnection::Inbound& hello)
{
    std::shared_ptr<CConnection> evicted;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Hosting)
            return true;
        // Each connection being joined costs two threads: they are capped, per address and in all.
        std::vector<uint32_t> joiningIps;
        // Runs parallel to joiningIps: admission.evict is an index into both, so an entry must be
        // added to both or to neither.
        std::vector<std::shared_ptr<CConnection>> joining;
        size_t ending = 0;
        for (const auto& c : m_joiners) {
            // A connection stays in m_joiners after it has become a player, until it ends; its
            // playerId tells that it no longer counts as joining.
            if (c->playerId != 0)
                continue;
            // A connection turned away still exists until its end is handled. It counts as ending
            // and is kept out of the candidates, so it is not chosen for eviction a second time.
            // With one player, one turned away and one still joining, joiningIps has one entry and
            // ending is 1.
            if (c->turnedAway) {
                ++ending;
                continue;
            }
            joiningIps.push_back(c->remote().ip);
            joining.push_back(c);
        }
        const JoiningAdmission admission = admitJoining(joiningIps, ending, remote.ip);
        // The hello waits in the line for a place (HostLimits.h).
        if (!admission.accept)
            return false;
        if (admission.evict) {
            evicted = joining[*admission.evict];
            // Set while the lock is held, so that the next hello already counts this connection as
            // ending, even if its abort below has not run yet.
            evicted->turnedAway = true;
        }
        // When accept gives no connection, nothing is added, but the result is still true: the
        // socket and the hello have been moved from and cannot be offered again.
        if (auto c = CConnection::accept(std::move(socket), remote, *this, m_threads, joiningLimits(), std::move(hello)))
            m_joiners.push_back(std::move(c));
    }
    // Done after the lock is released: the handling of a connection's end (hostConnectionEnded)
    // takes m_mutex itself, and a std::mutex must not be locked twice by one thread.
    if (evicted) {
        logPeerLine(evicted->remote().ip, "Connection from " + endpointText(evicted->remote()) +
                    " ended: its place went to a connection from another address (" +
                    std::to_string(kMaxJoiningConnections) + " connections were still joining)");
        evicted->abort(CConnection::End::Local);
    }
    return true;
}

std::optional<std::string> CPeer::refusesAddress(uint32_t ip)
{
    std::lock_guard lock(m_mutex);
    if (m_state == State::Hosting && m_removed.contains(ip))
        return removedAddressText();
    return std::nullopt;
}

// Copies the session's description under the lock, then asks the handler without it, so that the
// handler may call back into the peer. No value means that the search gets no answer: not hosting,
// enumeration switched off, another application, or a handler that did not return S_OK.
std::optional<std::vector<uint8_t>> CPeer::onQuery(const EnumQuery& query, Endpoint from, Endpoint device)
{
    EnumReply reply;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Hosting || (m_sessionFlags & DPNSESSION_NOENUMS))
            return std::nullopt;
        if (query.application != Guid{} && query.application != m_application)
            return std::nullopt;
        reply.queryId = query.queryId;
        reply.instance = m_instance;
        reply.application = m_application;
        reply.sessionFlags = m_sessionFlags;
        reply.maxPlayers = m_maxPlayers;
        reply.currentPlayers = static_cast<uint32_t>(m_players.size());
        reply.sessionName = m_sessionName;
        reply.reservedData = m_reservedData;
    }
    // The message carries raw pointers, so these two references must live until notify has
    // returned.
    const ComPtr<IDirectPlay8Address> sender = CAddress::makeTcp(from);
    const ComPtr<IDirectPlay8Address> local = CAddress::makeTcp(device);
    DPNMSG_ENUM_HOSTS_QUERY m{};
    m.dwSize = sizeof m;
    m.pAddressSender = sender.get();
    m.pAddressDevice = local.get();
    m.pvReceivedData = query.userData.empty() ? nullptr : const_cast<uint8_t*>(query.userData.data());
    m.dwReceivedDataSize = static_cast<DWORD>(query.userData.size());
    m.dwMaxResponseDataSize = 0; // replies carry no data of the handler's
    if (notify(DPN_MSGID_ENUM_HOSTS_QUERY, &m) != S_OK)
        return std::nullopt;
    return encodeDatagram(reply);
}

// Sorts a frame by how far its connection has come. While playerId is 0 the first frame must be a
// hello, which goes to admit; afterwards data frames are routed to other joiners, to the local
// handler or to both. The lock is released before a connection is aborted, a frame relayed or the
// handler called.
void CPeer::hostFrame(CConnection& connection, CConnection::Inbound& inbound)
{
    std::unique_lock lock(m_mutex);
    if (m_state != State::Hosting)
        return;
    if (connection.playerId == 0) {
        // A refused joiner's further frames go nowhere.
        if (connection.greeted)
            return;
        const auto* hello = std::get_if<HelloFrame>(&inbound.frame);
        if (!hello) {
            lock.unlock();
            connection.abort(CConnection::End::Violation, frameBeforeHelloText(inbound.bytes->at(0)));
            return;
        }
        // Set before admit, which releases the lock while the handler runs. A refused connection
        // keeps playerId 0, and this flag is what stops a second hello from it being admitted.
        connection.greeted = true;
        // Each path through admit returns with the lock released.
        admit(connection, *hello, lock);
        return;
    }

    const auto* data = std::get_if<DataFrame>(&inbound.frame);
    // A player whose end was told while its frame was held, or whom the host has put out: what it
    // still delivers goes nowhere.
    if (!m_players.contains(connection.playerId) || connection.putOut)
        return;
    // A frame that is not data gets a default HostRoute, which must not be valid: the code after
    // the check dereferences `data`.
    const HostRoute route = data ? routeAtHost(*data, connection.playerId, m_localId, joinerIdsLocked(), m_issued)
                                 : HostRoute{};
    if (!route.valid) {
        lock.unlock();
        connection.abort(CConnection::End::Violation,
                         data ? "a message from player " + std::to_string(data->sender) + " to player " +
                                    std::to_string(data->target) + " that the session's rules do not allow"
                              : "a frame of type " + std::to_string(inbound.bytes->at(0)) + " that only a host sends");
        return;
    }
    // The shared pointers keep the connections alive once the lock is gone. The sender is left out
    // of its own message: with joiners 5, 7 and 9, a message from 5 to all joiners goes to 7 and
    // 9, one to joiner 7 goes to 7 alone.
    std::vector<std::shared_ptr<CConnection>> relayTo;
    for (const auto& [id, p] : m_players)
        if (p.connection && id != connection.playerId && (route.toAllJoiners || id == route.toJoiner))
            relayTo.push_back(p.connection);
    lock.unlock();

    const bool guaranteed = (data->flags & kDataGuaranteed) != 0;
    if (!relayTo.empty()) {
        const Bytes relay = shared(encodeRelay(*inbound.bytes));
        for (const auto& c : relayTo)
            c->send(relay, guaranteed);
    }
    if (route.deliverHere)
        notifyReceive(data->sender, inbound.bytes, data->payload, guaranteed);
}

// Takes the lock held and gives it back released. The handler is asked twice without the lock,
// first whether the player may connect, then to create it, and the state is checked again after
// each call because the session may have changed meanwhile. Until the player is in m_players,
// m_admitting holds its place.
void CPeer::admit(CConnection& connection, const HelloFrame& hello, std::unique_lock<std::mutex>& lock)
{
    // A m_maxPlayers of 0 leaves just kMaxSessionPlayers as the limit. With a limit of 4, three
    // players in the session and one hello at the handler already make it full for the next.
    const size_t limit = m_maxPlayers ? std::min<size_t>(m_maxPlayers, kMaxSessionPlayers) : kMaxSessionPlayers;
    HRESULT refusal = S_OK;
    std::string why;
    if (hello.application != m_application) {
        refusal = DPNERR_INVALIDAPPLICATION;
        why = "it names another application";
    } else if (hello.instance != Guid{} && hello.instance != m_instance) {
        refusal = DPNERR_INVALIDINSTANCE;
        why = "it names another session of this host";
    } else if (m_removed.contains(connection.remote().ip)) {
        // Put out while this hello waited.
        refusal = kRefusedAddressResult;
        why = removedAddressText();
    } else if (playersInSessionLocked() + m_admitting >= limit) {
        refusal = DPNERR_SESSIONFULL;
        why = "the session is full (" + std::to_string(limit) + " players)";
    }
    if (FAILED(refusal)) {
        lock.unlock();
        logRefusedAtHello(connection, why);
        refuse(connection, refusal);
        return;
    }
    // The place is held while the handler decides.
    ++m_admitting;
    lock.unlock();

    const ComPtr<IDirectPlay8Address> player = CAddress::makeTcp(connection.remote());
    const ComPtr<IDirectPlay8Address> device = CAddress::makeTcp(connection.local());
    DPNMSG_INDICATE_CONNECT m{};
    m.dwSize = sizeof m;
    m.pvUserConnectData = hello.connectData.empty() ? nullptr : const_cast<uint8_t*>(hello.connectData.data());
    m.dwUserConnectDataSize = static_cast<DWORD>(hello.connectData.size());
    m.pAddressPlayer = player.get();
    m.pAddressDevice = device.get();
    const HRESULT answer = notify(DPN_MSGID_INDICATE_CONNECT, &m);

    lock.lock();
    // The held place is given back on this path as well, or the session would count as fuller than
    // it is. If hosting has ended, nothing is sent from here.
    if (m_state != State::Hosting || answer != S_OK) {
        --m_admitting;
        const bool hosting = m_state == State::Hosting;
        lock.unlock();
        if (hosting) {
            logRefusedAtHello(connection, "the host takes no players now");
            refuse(connection, DPNERR_HOSTREJECTEDCONNECTION);
        }
        return;
    }
    // An id is used up even if the player is refused below; it is not handed out again here.
    const DPNID id = m_issued.next++;
    // Lets DestroyPeer find the player while the handler is still creating it and m_players does
    // not know it yet.
    m_welcoming.emplace(id, Welcoming{hello.player, std::nullopt, connection.remote()});
    lock.unlock();

    // The handler meets the player before the session hears of it, and may refuse it.
    DPNMSG_CREATE_PLAYER created{};
    created.dwSize = sizeof created;
    created.dpnidPlayer = id;
    // The handler's answer to INDICATE_CONNECT supplies the context. It may set another during
    // CREATE_PLAYER, so later code reads it from `created`.
    created.pvPlayerContext = m.pvPlayerContext;
    notify(DPN_MSGID_CREATE_PLAYER, &created);

    // From here to the insertion into m_players the lock is not released on the successful path,
    // so the place passes from m_admitting to the player without a moment in which another hello
    // could take it.
    lock.lock();
    --m_admitting;
    // Read before the entry is erased; DestroyPeer may have written it while the handler ran.
    const std::optional<std::string> refused = std::move(m_welcoming[id].refusal);
    m_welcoming.erase(id);
    if (m_state != State::Hosting || refused || connection.ended()) {
        lock.unlock();
        if (refused) {
            logRefusedAtHello(connection, *refused);
            refuse(connection, DPNERR_HOSTREJECTEDCONNECTION);
        }
        // The handler has been told of the player's creation, so it must be told of its end too.
        // The player was never in m_players, so hostConnectionEnded will not report it, and a
        // temporary Player carries the id and context.
        Player gone;
        gone.id = id;
        gone.context = created.pvPlayerContext;
        notifyDestroyPlayer(gone, refused ? DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER
                                          : DPNDESTROYPLAYERREASON_CONNECTIONLOST);
        return;
    }
    WelcomeFrame welcome;
    welcome.playerId = id;
    welcome.instance = m_instance;
    welcome.sessionFlags = m_sessionFlags;
    welcome.maxPlayers = m_maxPlayers;
    welcome.sessionName = m_sessionName;
    welcome.reservedData = m_reservedData;
    // The new player is not in m_players yet, so the welcome lists the others and names its own id
    // separately. One lock covers this list, the notices and the insertion, so each pair of
    // players learns of each other once: if 6 joins 1 and 5, its welcome lists 1 and 5, and 5 is
    // told of 6.
    for (const auto& [pid, p] : m_players)
        welcome.players.push_back(PlayerEntry{pid, p.host, p.info});
    // The others hear of the new player before it can send them anything.
    const Bytes joined = shared(encodeFrame(PlayerJoinedFrame{PlayerEntry{id, false, hello.player}}));
    for (const auto& [pid, p] : m_players)
        if (p.connection)
            p.connection->sendControl(joined);
    // A player may send frames of any size; the first can follow the welcome at once.
    connection.allowFullFrames();
    connection.sendControl(shared(encodeFrame(welcome)));
    // A frame that follows the welcome at once waits for the lock in hostFrame, and so finds both
    // the id and the player in place.
    connection.playerId = id;
    Player p;
    p.id = id;
    p.context = created.pvPlayerContext;
    p.info = hello.player;
    p.connection = connection.shared_from_this();
    m_players.emplace(id, std::move(p));
    lock.unlock();
    // The connection is a player now and no longer counts as joining, so a waiting hello may have
    // its place.
    m_listener->placeFreed();
}

void CPeer::logRefusedAtHello(const CConnection& connection, const std::string& why)
{
    logPeerLine(connection.remote().ip,
                "Connection from " + endpointText(connection.remote()) + " refused at its hello: " + why);
}

// The caller holds m_mutex. A player put out stays in m_players until its connection has ended but
// no longer takes a place: of 4 players with one put out, 3 count.
size_t CPeer::playersInSessionLocked() const
{
    return size_t(std::ranges::count_if(m_players, [](const auto& entry) {
        return !entry.second.connection || !entry.second.connection->putOut;
    }));
}

// The close comes after the queued frame, so that the joiner can learn the reason. playerId stays
// 0, so the connection's end frees a joining place and reports no player.
void CPeer::refuse(CConnection& connection, HRESULT result)
{
    connection.sendControl(shared(encodeFrame(RefuseFrame{static_cast<uint32_t>(result)})));
    connection.closeAfterQueued();
}

void CPeer::hostConnectionEnded(CConnection& connection, CConnection::End end)
{
    uint32_t playerId = 0;
    {
        std::lock_guard lock(m_mutex);
        playerId = connection.playerId;
    }
    logEnd(connection, end, playerId);
    std::unique_lock lock(m_mutex);
    std::erase_if(m_joiners, [&](const auto& c) { return c.get() == &connection; });
    // For a player this place was already freed at the end of admit.
    if (m_listener && connection.playerId == 0)
        m_listener->placeFreed();
    // While Close runs it reports the players that remain.
    if (m_state != State::Hosting || connection.playerId == 0)
        return;
    const auto it = m_players.find(connection.playerId);
    if (it == m_players.end())
        return;
    // Moved out before the notices, so that they go to the remaining players alone; `gone` keeps
    // the context for the handler.
    Player gone = std::move(it->second);
    m_players.erase(it);
    // Being put out outweighs the way the connection closed: a player put out whose connection
    // ends with a goodbye is still reported as destroyed by the host.
    const DWORD reason = connection.putOut                  ? DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER
                         : end == CConnection::End::Goodbye ? DPNDESTROYPLAYERREASON_NORMAL
                                                            : DPNDESTROYPLAYERREASON_CONNECTIONLOST;
    // Sent under the lock, so that notices of joins and leaves are issued in the order in which
    // m_players changed.
    const Bytes left = shared(encodeFrame(PlayerLeftFrame{gone.id, reason}));
    for (const auto& [id, p] : m_players)
        if (p.connection)
            p.connection->sendControl(left);
    lock.unlock();
    notifyDestroyPlayer(gone, reason);
}

// Marks the player and starts the close, but does not remove it: hostConnectionEnded takes it out
// of m_players and tells the handler and the others when the connection has ended.
HRESULT STDMETHODCALLTYPE CPeer::DestroyPeer(DPNID player, const void* data, DWORD size, DWORD flags)
{
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    if (size && !data)
        return DPNERR_INVALIDPOINTER;
    const std::string why = destroyReasonText(data, size);
    std::shared_ptr<CConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Hosting)
            return m_state == State::Joined || m_state == State::Connecting ? DPNERR_NOTHOST : stateError();
        // A player the handler meets before its welcome is refused at its hello (admit).
        if (const auto welcoming = m_welcoming.find(player); welcoming != m_welcoming.end()) {
            // Just noted here; admit acts on it once the handler has returned from CREATE_PLAYER.
            welcoming->second.refusal = why;
            return S_OK;
        }
        const auto it = m_players.find(player);
        // A player without a connection, such as the host's own, cannot be put out.
        if (it == m_players.end() || !it->second.connection)
            return DPNERR_INVALIDPLAYER;
        connection = it->second.connection;
        // A repeated call while the connection is closing succeeds without a second log line or
        // frame.
        if (connection->putOut)
            return S_OK;
        // Its place is free at once; its end is told when its connection has closed. Its address
        // joins no more in this session.
        connection->putOut = true;
        // Both refusesAddress and admit look here, so a hello that was already waiting is refused
        // as well.
        m_removed.add(connection->remote().ip);
    }
    logPeerLine(connection->remote().ip, "Connection from " + endpointText(connection->remote()) + " (player " + std::to_string(player) +
                ") ended: put out by the host: " + why);
    // The joiner hears why its session ended (its TERMINATE_SESSION's result), then the host closes.
    connection->finish(shared(encodeFrame(RefuseFrame{static_cast<uint32_t>(DPNERR_HOSTTERMINATEDSESSION)})));
    return S_OK;
}

} // namespace Tk3D::Net
