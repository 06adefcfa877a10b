// What a host lets peers that have not joined its session cost. Portable and host-tested.
//
// Connections that have not joined. A joiner connects and at once sends its hello, a few kilobytes
// at most (kMaxHelloFrameBytes). Until its hello has arrived whole, a connection costs a socket and
// the bytes read so far, and no thread: the host reads the hellos of at most
// kMaxGreetingConnections connections at once, at most kMaxGreetingPerAddress from one address (a
// further one from an address at its limit is closed at once). When all those places are taken, a
// connection takes the place of the oldest connection of the address that holds the most, as long
// as that address holds more than the newcomer's: the oldest have had the longest to send their
// hellos, and a joiner that sends its hello as it connects has it read long before its turn comes.
// A connection whose hello has not arrived whole after kHelloTimeout is ended, and so is one whose
// whole hello has not been taken by then.
//
// A whole, valid hello waits in the join line (JoinLine.h) and, taken in its turn, takes a place
// among the connections being joined: each costs two threads and its buffers while the host answers
// it, so there are at most kMaxJoiningConnections of them, at most kMaxJoiningPerAddress from one
// address; the line's first hello that finds such a place goes. When all are taken, a connection
// from another address takes the place of the oldest connection of the address that holds the
// most, when that address holds more than the newcomer's; a connection so ended keeps its threads
// for the moment it takes to close, and while kMaxJoiningEnding of them are closing no further
// place is made.
//
// Removed addresses. When the host puts a player that has joined out of its session (DestroyPeer),
// every hello from that player's address is refused at once for the rest of the session, before
// it waits for a join: at most kMaxRemovedAddresses of them are kept, the oldest forgotten first.
//
// Search replies. A reply is several times larger than the query, and a query's sender address
// can be forged: the host answers at most kMaxRepliesPerAddress queries of one address in one
// second and kMaxRepliesPerSecond of all addresses together; further queries go unanswered, and
// nothing is held back, so an answered query is answered at once. A searching copy asks three
// times in two and a half seconds, at most twice in one second; the per-address limit leaves room
// for a refresh, a second copy behind the same address and a network that delivers a query twice.
// So that a flood from many (forged) addresses cannot take every reply, the replies are shared.
// The addresses asking share kSharedRepliesPerSecond replies a second equally: each earns its share
// as the time goes (no more than one second's worth, or one reply, is kept) and spends one for each
// reply. Their replies take at most kFairRepliesPerSecond of the total, more than their shares, so
// that every share is paid; while they fall behind half that pace within a second, nothing is
// contended and an asker is answered beyond its share. The rest of the total answers at once the
// first query of an address that has not asked in the last kAskerMemorySeconds. A searching copy is
// so answered at its first query, and in each of its rounds while fewer than 80 addresses ask (two
// and a half seconds of a share of kSharedRepliesPerSecond / askers make a reply).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/core/RateLimit.h"

namespace Tk3D::Net {

inline constexpr size_t kMaxGreetingConnections = 64;
inline constexpr size_t kMaxGreetingPerAddress = 4;
inline constexpr size_t kMaxJoiningConnections = 16;
inline constexpr size_t kMaxJoiningPerAddress = 4;
inline constexpr size_t kMaxJoiningEnding = 4;
inline constexpr std::chrono::milliseconds kHelloTimeout{5000};

struct JoiningAdmission {
    bool accept = false;
    std::optional<size_t> evict; // with accept: the connection to end first (its index)
};

// Whether a connection from `from` may have its hello read beside those read now (`greeting`:
// their addresses, oldest first).
JoiningAdmission admitGreeting(std::span<const uint32_t> greeting, uint32_t from);

// Whether a connection from `from` with a whole hello may join beside those joining now
// (`joining`: their addresses, oldest first), while `ending` connections ended to make room are
// still closing.
JoiningAdmission admitJoining(std::span<const uint32_t> joining, size_t ending, uint32_t from);

inline constexpr size_t kMaxRemovedAddresses = 256;

// The addresses of the players the host put out of its session.
class CRemovedAddresses {
public:
    // When kMaxRemovedAddresses are kept, the oldest is forgotten.
    void add(uint32_t ip);
    bool contains(uint32_t ip) const;
    size_t size() const { return m_ips.size(); }
    void clear() { m_ips.clear(); }

private:
    std::deque<uint32_t> m_ips; // oldest first
};

inline constexpr uint32_t kMaxRepliesPerAddress = 8;
inline constexpr uint32_t kMaxRepliesPerSecond = 64;
inline constexpr uint32_t kSharedRepliesPerSecond = 32;
inline constexpr uint32_t kFairRepliesPerSecond = 48;
// Addresses whose queries are counted at once; more within one second are not answered.
inline constexpr size_t kMaxCountedAskers = 256;
// How long an address that stopped asking keeps what it earned.
inline constexpr uint64_t kAskerMemorySeconds = 4;

class CSearchReplyLimits {
public:
    enum class Verdict {
        Answer,
        OverAddressLimit, // this address asked more than kMaxRepliesPerAddress times this second
        OverShare,        // this address had its share, or the known askers theirs
        OverTotalLimit,   // all addresses together asked more than kMaxRepliesPerSecond times
    };
    struct Decision {
        Verdict verdict = Verdict::Answer;
        bool firstRefusal = false; // the first refusal of its second
    };
    // The queries of one second left unanswered, summed up once that second has ended.
    struct Refusals {
        uint64_t queries = 0;
        uint32_t addresses = 0;          // how many addresses they came from
        Verdict first = Verdict::Answer; // why the first was refused
        uint32_t askers = 0;             // addresses that asked in that second
    };

    // A query from `ip` at `ms`, milliseconds of a steady clock (never earlier than the last); its
    // one-second window is ms / 1000.
    Decision admitAt(uint32_t ip, uint64_t ms);
    // A query at the start of window `second`.
    Decision admit(uint32_t ip, uint64_t second) { return admitAt(ip, second * 1000); }
    // At window `second`: the refusals of the windows that have ended, once; none while they last.
    std::optional<Refusals> takeRefusals(uint64_t second);
    size_t countedAskers() const { return m_askers.size(); }

private:
    // A share is counted in thousandths of a reply.
    static constexpr uint32_t kUnit = 1000;

    struct Asker {
        CPerSecondLimit own{kMaxRepliesPerAddress};
        uint64_t lastSecond = 0;    // the window of its last query
        uint64_t lastMs = 0;        // and its time
        uint64_t refusedSecond = 0; // the window of its last refusal, plus one (0: none)
        uint32_t credit = 0;        // replies it may still have, in units
    };

    void roll(uint64_t second);
    // Room for one more asker in window `second`; false when every one counted asked in it.
    bool makeRoom(uint64_t second);
    uint32_t share() const;
    // `asker` null: one that could not be counted.
    Decision refuse(Asker* asker, Verdict verdict, uint64_t second);

    std::unordered_map<uint32_t, Asker> m_askers;
    CPerSecondLimit m_total{kMaxRepliesPerSecond};
    uint64_t m_window = 0;
    uint32_t m_askersNow = 0;    // distinct askers in m_window
    uint32_t m_askersBefore = 0; // in the window before it
    uint32_t m_knownNow = 0;     // replies to askers other than newcomers in m_window
    Refusals m_refusedNow;
    std::optional<Refusals> m_untold;
};

} // namespace Tk3D::Net
