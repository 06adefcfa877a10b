// What two copies of the game publish to each other when they meet: the hosted session's name,
// the host's choices in the session's reserved data, and the names of a joining machine's
// players in its peer information; and the session table's rounds of found hosts. Portable.
//
//   const std::string data = reservedDataText({"9ball", 0, 1, 2});
//   std::optional<CHostChoices> choices = readReservedData(bytes);   // empty: not our session
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Tk3D {

// The hosted session's name: the typed name, " - " and the game type's localised name.
std::string sessionNameText(const std::string& typedName, const std::string& gameTypeText);

// A host's choices: its game type and the items of its room, table and cue selections.
struct CHostChoices {
    std::string gameType;
    int32_t room = 0;
    int32_t table = 0;
    int32_t cue = 0;
    bool operator==(const CHostChoices&) const = default;
};

// Five lines, each ended by a newline: 1, the game type's name quoted, the room, table and cue.
std::string reservedDataText(const CHostChoices& choices);
// The choices of received reserved data; empty when the bytes are not five such values (another
// version, another program, a damaged reply). Never reads past the bytes.
std::optional<CHostChoices> readReservedData(std::span<const uint8_t> bytes);

// One line per player: the name as a quoted, escaped string, then a newline.
std::string peerInfoText(const std::vector<std::string>& names);
// The longest player name a joining machine may send (in bytes), as long as the lobby's rows show.
constexpr size_t kMaxRemoteNameLength = 64;
// Whether the lobby can show `name` as a player: 1 to kMaxRemoteNameLength bytes, at least one of
// them not a space, none of them a control character (below 32, or 127). Empty when it can; else
// why not, in words for the log.
std::string unshowableNameText(const std::string& name);

// The player names of a joining machine's peer information, as the host's lobby takes them: all
// of them or none. `refusal` says why they were refused (empty when taken): bytes that are no list
// of names (a section where a name is expected, a broken quote), no name, more names than the
// table takes (`maxPlayers`), or a name the lobby cannot show. Never reads past the bytes.
struct CPeerInfoNames {
    std::vector<std::string> names;
    std::string refusal;
};
CPeerInfoNames readPeerInfoNames(std::span<const uint8_t> bytes, size_t maxPlayers);

// The session table's hosts after an enumeration round: a host whose last reply is more than one
// finished round behind `round` is dropped. `selectedRow` follows its host (one up for each host
// dropped above it) and becomes -1 when its host is dropped; the result is the new row.
template <class Host>
int32_t dropStaleHosts(std::vector<Host>& hosts, int32_t round, int32_t selectedRow)
{
    size_t kept = 0;
    int32_t row = selectedRow;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (round - hosts[i].round > 1) {
            if (row == int32_t(kept))
                row = -1;
            else if (row > int32_t(kept))
                --row;
            continue;
        }
        if (kept != i)
            hosts[kept] = std::move(hosts[i]);
        ++kept;
    }
    hosts.resize(kept);
    return row;
}

} // namespace Tk3D
