// The joiner's side of a session: the answer to its connection attempt, the players the host
// announces, messages from them, and the end of the session.
#include "platform/dplay8/Peer_win.h"

#include "platform/dplay8/PeerLog_win.h"
#include "platform/dplay8/PeerTypes_win.h"

namespace Tk3D::Net {

// The ids of all players but this peer's own, copied for the checks in joinerFrame. The caller
// holds m_mutex.
std::vector<uint32_t> CPeer::otherIdsLocked() const
{
    std::vector<uint32_t> ids;
    for (const auto& [id, p] : m_players)
        if (!p.local)
            ids.push_back(id);
    return ids;
}

// Puts a failed attempt back to Idle, so that another Connect is let in. The caller holds m_mutex,
// then releases it and hands the returned copy to notifyConnectComplete. m_connect keeps its
// handle, by which that method finds the attempt and wakes a synchronous Connect. With
// m_hostConnection empty, later frames and the end of the old connection are ignored.
CPeer::ConnectAttempt CPeer::failConnectLocked()
{
    const ConnectAttempt attempt = m_connect;
    m_connect.pending = false;
    m_state = State::Idle;
    m_players.clear();
    m_hostConnection.reset();
    return attempt;
}

// Ends a pending attempt with DPNERR_USERCANCEL; without one it does nothing. It takes m_mutex
// itself, so the caller must not hold it.
void CPeer::cancelConnect()
{
    std::shared_ptr<CConnection> connection;
    ConnectAttempt attempt;
    {
        std::lock_guard lock(m_mutex);
        // Once the host has welcomed the joiner the attempt runs to its end.
        if (m_state != State::Connecting || !m_connect.pending || m_connect.welcomed)
            return;
        // Copied first, since failConnectLocked lets go of m_hostConnection and the abort comes
        // after the lock.
        connection = m_hostConnection;
        attempt = failConnectLocked();
    }
    if (connection)
        connection->abort(CConnection::End::Local);
    // Told on the local thread, so that whoever cancels is not called back from within its own
    // call.
    postLocal([this, attempt] { notifyConnectComplete(attempt, DPNERR_USERCANCEL, 0); });
}

// While connecting, a welcome or a refusal counts; after joining, data, joins, leaves and a
// refusal. A branch that accepts its frame releases the lock, notifies and returns, so a frame
// that fails its check falls through to the violation at the end.
void CPeer::joinerFrame(CConnection& connection, CConnection::Inbound& inbound)
{
    std::unique_lock lock(m_mutex);
    // After the session's end, what is still in flight goes nowhere.
    if (m_hostConnection.get() != &connection || (m_state != State::Connecting && m_state != State::Joined))
        return;
    if (m_state == State::Connecting) {
        if (const auto* welcome = std::get_if<WelcomeFrame>(&inbound.frame)) {
            if (validWelcome(*welcome)) {
                welcomed(connection, *welcome, lock);
                return;
            }
        } else if (const auto* refusal = std::get_if<RefuseFrame>(&inbound.frame)) {
            HRESULT result = static_cast<HRESULT>(refusal->result);
            // A refusal must not reach the handler as a success: a result of 0, which is S_OK,
            // becomes DPNERR_NOCONNECTION.
            if (SUCCEEDED(result))
                result = DPNERR_NOCONNECTION;
            const ConnectAttempt attempt = failConnectLocked();
            lock.unlock();
            connection.abort(CConnection::End::Local);
            notifyConnectComplete(attempt, result, 0);
            return;
        }
    } else {
        const std::vector<uint32_t> others = otherIdsLocked();
        if (const auto* data = std::get_if<DataFrame>(&inbound.frame)) {
            if (acceptAtJoiner(*data, m_localId, others)) {
                lock.unlock();
                // The frame's bytes go along as the owner of the payload, for the handler may keep
                // the buffer after this returns.
                notifyReceive(data->sender, inbound.bytes, data->payload, (data->flags & kDataGuaranteed) != 0);
                return;
            }
        } else if (const auto* joined = std::get_if<PlayerJoinedFrame>(&inbound.frame)) {
            if (validJoined(*joined, m_localId, others)) {
                Player p;
                p.id = joined->player.id;
                p.info = joined->player.info;
                m_players.emplace(p.id, std::move(p));
                lock.unlock();
                notifyCreatePlayer(joined->player.id);
                return;
            }
        } else if (const auto* left = std::get_if<PlayerLeftFrame>(&inbound.frame)) {
            if (validLeft(*left, m_hostId, others)) {
                // Relies on validLeft having found the id among `others`, for the iterator is used
                // untested. The player is moved out before the erase, as the notification still
                // needs its context.
                const auto it = m_players.find(left->playerId);
                const Player gone = std::move(it->second);
                m_players.erase(it);
                lock.unlock();
                notifyDestroyPlayer(gone, left->reason);
                return;
            }
        } else if (const auto* refusal = std::get_if<RefuseFrame>(&inbound.frame)) {
            // The host put this player out of its session: the session ends here with the host's
            // reason, and the host closes the connection.
            HRESULT result = static_cast<HRESULT>(refusal->result);
            if (SUCCEEDED(result))
                result = DPNERR_HOSTTERMINATEDSESSION;
            lock.unlock();
            logPeerLine(connection.remote().ip, "Connection to the host " + endpointText(connection.remote()) +
                                                    " ended: the host put this player out of its session");
            // Comes before the abort: the session is then Ended already, so the connection's own
            // end cannot report DPNERR_CONNECTIONLOST on top of the host's reason.
            endJoinedSession(connection, result);
            connection.abort(CConnection::End::Local);
            return;
        }
    }
    // Anything else breaks the rules.
    lock.unlock();
    connection.abort(CConnection::End::Violation, "a frame of type " + std::to_string(inbound.bytes->at(0)) +
                                                      " that the session's rules do not allow here");
}

// Takes over the session as the host describes it and announces its players. The lock comes in
// held and is released around the handler calls. The state stays Connecting until the last
// announcement, so a SendTo from a handler before then gets DPNERR_NOCONNECTION.
void CPeer::welcomed(CConnection& connection, const WelcomeFrame& welcome, std::unique_lock<std::mutex>& lock)
{
    m_localId = welcome.playerId;
    m_instance = welcome.instance;
    m_sessionFlags = welcome.sessionFlags;
    m_maxPlayers = welcome.maxPlayers;
    m_sessionName = welcome.sessionName;
    m_reservedData = welcome.reservedData;
    m_connect.welcomed = true;
    m_players.clear();
    std::vector<DPNID> announce{welcome.playerId};
    Player self;
    self.id = welcome.playerId;
    self.context = m_connect.playerContext;
    self.local = true;
    self.info = m_localInfo;
    m_players.emplace(self.id, std::move(self));
    for (const PlayerEntry& e : welcome.players) {
        Player p;
        p.id = e.id;
        p.host = e.host;
        p.info = e.info;
        if (e.host)
            m_hostId = e.id;
        m_players.emplace(p.id, std::move(p));
        announce.push_back(e.id);
    }
    lock.unlock();
    // The joiner's own player first, then the others, then the end of the attempt.
    for (const DPNID id : announce)
        notifyCreatePlayer(id);
    lock.lock();
    // While the handlers ran unlocked, Close may have begun; it then reports the pending attempt
    // itself.
    if (m_state != State::Connecting || !m_connect.pending || m_hostConnection.get() != &connection)
        return;
    m_connect.pending = false;
    // Set before the completion is told, so that the handler may send at once.
    m_state = State::Joined;
    const ConnectAttempt attempt = m_connect;
    const DPNID localId = m_localId;
    lock.unlock();
    notifyConnectComplete(attempt, S_OK, localId);
}

// A connection that is no longer the host's, such as one whose attempt was cancelled, changes
// nothing here: its outcome is settled already.
void CPeer::joinerConnectionEnded(CConnection& connection, CConnection::End end)
{
    logEnd(connection, end, 0);
    std::unique_lock lock(m_mutex);
    if (m_hostConnection.get() != &connection)
        return;
    if (m_state == State::Connecting && m_connect.pending) {
        const HRESULT result = end == CConnection::End::TimedOut ? DPNERR_TIMEDOUT : DPNERR_NOCONNECTION;
        const ConnectAttempt attempt = failConnectLocked();
        lock.unlock();
        notifyConnectComplete(attempt, result, 0);
        return;
    }
    lock.unlock();
    endJoinedSession(connection, DPNERR_CONNECTIONLOST);
}

// The host's refusal and the loss of the connection both lead here. The first to arrive sets
// Ended; the second finds the state changed and does nothing, so the handler hears of one end.
void CPeer::endJoinedSession(CConnection& connection, HRESULT result)
{
    std::unique_lock lock(m_mutex);
    if (m_hostConnection.get() != &connection || m_state != State::Joined)
        return;
    // Without its host the session is over: its end, then every player's.
    m_state = State::Ended;
    // Taken out under the lock, so that a later Close finds none of them left to report.
    const std::vector<Player> leaving = takePlayersLocked();
    lock.unlock();

    DPNMSG_TERMINATE_SESSION m{};
    m.dwSize = sizeof m;
    m.hResultCode = result;
    notify(DPN_MSGID_TERMINATE_SESSION, &m);
    for (const Player& p : leaving)
        notifyDestroyPlayer(p, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
}

} // namespace Tk3D::Net
