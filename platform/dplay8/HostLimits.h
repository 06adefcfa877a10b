// What a host lets peers that have not joined its session cost. Portable and host-tested.
//
// Connections that have not joined. A joiner connects and at once sends its hello, a few kilobytes
// at most (kMaxHelloFrameBytes); until the host has answered it the connection is "joining". Each
// costs two threads and its buffers, so the host keeps at most kMaxJoiningConnections of them, at
// most kMaxJoiningPerAddress from one address: a further one from an address at its limit is
// closed at once. When all places are taken, a connection from an address with fewer of them takes
// the place of the oldest connection of the address that holds the most, so that one address
// cannot lock the others out; a connection so ended keeps its threads for the moment it takes to
// close, and while kMaxJoiningEnding of them are closing no further place is made. A joining
// connection whose hello has not arrived after kHelloTimeout is ended.
//
// Search replies. A reply is several times larger than the query, and a query's sender address
// can be forged: the host answers at most kMaxRepliesPerAddress queries of one address in one
// second and kMaxRepliesPerSecond of all addresses together; further queries go unanswered, and
// nothing is held back, so an answered query is answered at once. A searching copy asks three
// times in two and a half seconds, at most twice in one second; the limit leaves room for a
// refresh, a second copy behind the same address and a network that delivers a query twice.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "engine/core/RateLimit.h"

namespace Tk3D::Net {

inline constexpr size_t kMaxJoiningConnections = 16;
inline constexpr size_t kMaxJoiningPerAddress = 4;
inline constexpr size_t kMaxJoiningEnding = 4;
inline constexpr std::chrono::milliseconds kHelloTimeout{5000};

struct JoiningAdmission {
    bool accept = false;
    std::optional<size_t> evict; // with accept: the joining connection to end first (its index)
};

// Whether a connection from `from` may join beside those joining now (`joining`: their addresses,
// oldest first), while `ending` connections ended to make room are still closing.
JoiningAdmission admitJoining(std::span<const uint32_t> joining, size_t ending, uint32_t from);

inline constexpr uint32_t kMaxRepliesPerAddress = 8;
inline constexpr uint32_t kMaxRepliesPerSecond = 64;
// Addresses whose queries are counted at once; more within one second are not answered.
inline constexpr size_t kMaxCountedAskers = 256;

class CSearchReplyLimits {
public:
    enum class Verdict {
        Answer,
        OverAddressLimit, // this address asked more than kMaxRepliesPerAddress times this second
        OverTotalLimit,   // all addresses together asked more than kMaxRepliesPerSecond times
    };
    struct Decision {
        Verdict verdict = Verdict::Answer;
        bool firstRefusal = false; // the first refusal of its kind this second (worth a log line)
    };
    // A query from `ip` in the one-second window `second`.
    Decision admit(uint32_t ip, uint64_t second);
    size_t countedAskers() const { return m_perAddress.size(); }

private:
    std::unordered_map<uint32_t, CPerSecondLimit> m_perAddress;
    CPerSecondLimit m_total{kMaxRepliesPerSecond};
};

} // namespace Tk3D::Net
