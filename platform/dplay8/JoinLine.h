// The whole hellos that wait at a host for a join, each taken in its turn. Portable and
// host-tested.
//
// Taking a whole hello costs the host two threads for the moment its answer takes and the work of
// its handler and of the game, and a player who leaves again as much once more: however fast hellos
// come, the host takes kMaxJoinsPerSecond of them a second, kMaxJoinBurst at most at once. A hello
// that finds no join waits in a line, and is taken in its turn.
//
// Two lines. A hello from an address that no connection of this session came from before (a copy
// that joins for the first time) waits among the newcomers, one from an address heard from before
// (a player who joins and leaves over and over, a copy that tries again, a connection refused or
// ended before) among the returning. Newcomers go first, in the order they came, and the returning
// take at most kMaxReturningJoinsPerSecond of the joins (kMaxReturningJoinBurst at once). So a
// flood of joins, from however many addresses, is a newcomer only once for each of them: once it
// has knocked, its hellos wait behind every newcomer, and a copy that knocks for the first time is
// taken within kNewcomerLinePlaces / kMaxJoinsPerSecond seconds of its hello (2 s), at once while
// fewer than kMaxJoinBurst newcomers came in the last quarter second.
//
// The returning line is served by address in turn: the waiting address whose last join lies
// furthest back (or is not remembered) has its oldest hello taken first, and an address that has
// just been taken waits behind every other waiting address, whether its next hello waited already
// or comes later; addresses that never joined go in the order they began to wait. The last
// kRememberedTakes joins are remembered. So a flood from A addresses that keeps the line full
// takes one join of each address in a round of A / kMaxReturningJoinsPerSecond seconds, and a copy
// that tries again after a round since its last join, or after kRememberedTakes joins, is taken
// at the next returning join earned.
//
// The newcomers' line holds kNewcomerLinePlaces hellos: one that finds no place is refused at
// once, so that a copy is answered within its bound or told at once. The returning line holds
// kReturningLinePlaces, more than it can take in the time a hello may wait (HostLimits.h): a flood
// that joins over and over waits in it, each hello until it is taken in its turn or its time is
// up, rather than knocking again at once, hundreds of times a second, when it is refused. When it
// is full, a hello of an address that has none waiting takes the place of the newest hello of the
// address that holds the most, when that one holds more than one (of those, the one whose turn
// comes last); any other is refused at once. At most kLinePlacesPerAddress hellos of one address
// wait. The addresses heard from are kept as bits of a fixed table (kSeenAddressBits, two bits an
// address): an address whose bits others set counts as heard from (fewer than one in a thousand
// among 10,000 addresses, one in thirty among 100,000), never the other way round.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tk3D::Net {

inline constexpr uint32_t kMaxJoinsPerSecond = 16;
inline constexpr uint32_t kMaxJoinBurst = 4;
inline constexpr uint32_t kMaxReturningJoinsPerSecond = 8;
inline constexpr uint32_t kMaxReturningJoinBurst = 2;
inline constexpr size_t kNewcomerLinePlaces = 32;
inline constexpr size_t kReturningLinePlaces = 192;
inline constexpr size_t kLinePlacesPerAddress = 4;
inline constexpr size_t kSeenAddressBits = size_t(1) << 20;
inline constexpr size_t kRememberedTakes = 256;

// Joins earned as the time goes, in thousandths of a join: `perSecond` a second, at most `burst`
// kept. The first reading of the clock finds it full.
class CJoinAllowance {
public:
    CJoinAllowance(uint32_t perSecond, uint32_t burst) : m_perSecond(perSecond), m_burst(burst) {}
    void earn(uint64_t ms);
    bool has() const { return m_units >= kUnit; }
    void spend() { m_units -= std::min(m_units, kUnit); }
    // When it has a join, at the earliest (`ms` when it has one now); after earn(ms).
    uint64_t hasAt(uint64_t ms) const;

private:
    static constexpr uint64_t kUnit = 1000;
    uint32_t m_perSecond;
    uint32_t m_burst;
    uint64_t m_units = uint64_t(m_burst) * kUnit;
    uint64_t m_lastMs = 0;
};

class CJoinLine {
public:
    enum class Line { Newcomers, Returning };
    enum class Refusal {
        None,
        LineFull,    // its line has no place left
        AddressFull, // kLinePlacesPerAddress hellos of its address wait
    };
    struct Arrival {
        Refusal refusal = Refusal::None;
        Line line = Line::Newcomers;
        uint64_t ticket = 0; // its place in the line, when it has one
        uint64_t displaced = 0; // with a place: the hello whose place it took, which leaves the line
    };

    CJoinLine();
    // The turns point at the addresses they order.
    CJoinLine(const CJoinLine&) = delete;
    CJoinLine& operator=(const CJoinLine&) = delete;

    // A connection from `ip` (before its hello): the line its hello is to wait in. From now on
    // the address is heard from, whether its hello comes or not.
    Line knock(uint32_t ip);
    // The whole hello of a connection from `ip` that knocked for `line`, at `ms`, milliseconds of a
    // steady clock (never earlier than the last): its place in its line, or why it has none.
    Arrival arrive(uint32_t ip, Line line, uint64_t ms);
    // Both at once.
    Arrival arrive(uint32_t ip, uint64_t ms) { return arrive(ip, knock(ip), ms); }
    // The hellos that may be taken at `ms`, in the order to offer them: the newcomers first in
    // their order, then the oldest hello of each address of the returning in their turns; none
    // while no join is earned. The host takes the first it has room for.
    std::vector<uint64_t> offers(uint64_t ms);
    // One of the last offers was taken at `ms`: it leaves its line and spends a join.
    void taken(uint64_t ticket, uint64_t ms);
    // A hello leaves its line without a join (its connection ended, or its time is up).
    void leave(uint64_t ticket);
    // When a waiting hello may be offered next, at the earliest; none while none waits.
    std::optional<uint64_t> nextOfferAt(uint64_t ms);
    size_t waiting(Line line) const { return line == Line::Newcomers ? m_newcomers.size() : m_returningCount; }
    bool heardFrom(uint32_t ip) const;

private:
    struct Place {
        uint64_t ticket;
        uint32_t ip;
    };
    // An address's place in the returning line's turns: its last join (0: none remembered), then
    // the ticket it began to wait with.
    using Turn = std::pair<uint64_t, uint64_t>;
    // An address whose hellos wait among the returning.
    struct Returning {
        uint32_t ip;
        std::deque<uint64_t> tickets; // oldest first
        Turn turn;
    };

    void earn(uint64_t ms);
    // The two bits of an address in the table.
    static std::pair<size_t, size_t> bitsOf(uint32_t ip);
    size_t newcomersFrom(uint32_t ip) const;
    // A returning hello leaves the line; with `join`, taken as that join (its address's turn then
    // comes last).
    void leaveReturning(uint64_t ticket, std::optional<uint64_t> join);
    // Takes an address out of the turns, or puts it in by what it holds (none: left out).
    void unlist(const Returning& r);
    void list(Returning& r);
    void remember(uint32_t ip, uint64_t join);
    // The hello to give up its place for an address with none waiting (some address holds more
    // than one).
    uint64_t displaced() const;

    CJoinAllowance m_all{kMaxJoinsPerSecond, kMaxJoinBurst};
    CJoinAllowance m_returningJoins{kMaxReturningJoinsPerSecond, kMaxReturningJoinBurst};
    std::deque<Place> m_newcomers;
    std::unordered_map<uint32_t, Returning> m_returning;
    std::unordered_map<uint64_t, uint32_t> m_returningIp; // the returning tickets' addresses
    std::map<Turn, Returning*> m_turns;                   // the waiting addresses, first turn first
    // The waiting addresses that hold more than one hello, by how many, in their turns.
    std::array<std::set<Turn>, kLinePlacesPerAddress + 1> m_holding;
    size_t m_returningCount = 0;
    // The addresses of the last kRememberedTakes joins, oldest first, and each one's last.
    std::deque<std::pair<uint32_t, uint64_t>> m_takes;
    std::unordered_map<uint32_t, uint64_t> m_lastJoin;
    uint64_t m_joins = 0;
    std::vector<uint64_t> m_seen;
    uint64_t m_nextTicket = 1;
};

} // namespace Tk3D::Net
