// The players of a match and the profiles of known local players.
//
// A JPlayer is one participant: a person at this computer (JLocalPlayer), a person at the other
// computer of a network match (JRemotePlayer) or a computer player (JAIPlayer). The match's players
// form one list whose order is the order of play; the current index names the player whose turn it
// is (the turn operations are JGame's, since they refresh the score table). The profiles are the
// known local players by name, kept in "players.txt" of the Storage folder: one quoted name per
// line, with carriage return, line feed, backslash, double quote and NUL written as backslash
// escapes, in name order (whatever the case), lines ending in CR LF.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/core/NameCompare.h"

namespace Tk3D {

class JPlayer : public JClass {
public:
    using PlayerList = std::vector<JPtr<JPlayer>>;
    // Names compared whatever their case (A-Z), and iterated in that order.
    using ProfileMap = std::map<std::string, JPtr<JPlayer>, CNameLess>;

    explicit JPlayer(std::string name) : m_name(std::move(name)) {}

    // The kind as a key of the localised text table: "ptype_local", "ptype_remote", "ptype_ai".
    virtual std::string getTypeName() const = 0;
    // The network id of the computer the player sits at (this machine's for local and computer
    // players).
    virtual int32_t getNetworkId() const;
    // The computer player's level; -1 for people.
    virtual int32_t getAILevel() const { return -1; }

    std::string getName() const { return m_name; }
    // The player does not sit at this computer.
    bool isRemote() const;
    // This very object is in the player list.
    bool isInMatch() const;

    // The match's players in the order of play, and the index of the player in turn.
    static PlayerList& getPlayers();
    static int32_t getCurrentIndex();
    // Sets the index without checks or score table (JGame's turn operations check and refresh).
    static void setCurrentIndex(int32_t index);
    // The player at the current index; std::out_of_range when the index is outside the list.
    static JPtr<JPlayer> getCurrent();

    // Profiles: stored by name (a second profile of a name, whatever its case, replaces the first).
    static ProfileMap& getProfiles();
    void storeProfile();
    void deleteProfile();
    // Rebuilds the profiles from "players.txt": the Storage folder's copy when there is one, else a
    // copy the resource search finds (shipped data); none is no error. A syntax error raises the
    // structured-text reader's exception, and the profiles then hold what was read before it.
    static void loadPlayers();
    // Writes every profile to the Storage folder's "players.txt" through a temporary file, so a
    // failed write keeps the previous file. Returns false (and logs the reason to standard error)
    // when the file cannot be written; the profiles stay in memory.
    static bool savePlayers();

private:
    std::string m_name;
};

class JLocalPlayer : public JPlayer {
public:
    using JPlayer::JPlayer;
    std::string getTypeName() const override { return "ptype_local"; }
};

class JRemotePlayer : public JPlayer {
public:
    JRemotePlayer(std::string name, int32_t networkId) : JPlayer(std::move(name)), networkId(networkId) {}
    std::string getTypeName() const override { return "ptype_remote"; }
    int32_t getNetworkId() const override { return networkId; }

    // The remote player's id in the session; 0 once disconnected.
    int32_t networkId;
};

class JAIPlayer : public JPlayer {
public:
    using JPlayer::JPlayer;
    std::string getTypeName() const override { return "ptype_ai"; }
    int32_t getAILevel() const override { return level; }

    // The computer player's skill, set right after construction.
    int32_t level = 0;

    // Empties the computer-player set and fills it from "ai.txt" of the folder "locale": pairs of
    // a name (quoted when it holds blanks) and an integer level. The resource system's error when
    // the file is missing; the text reader's ("Integer expected", "Opening section while data is
    // expected") when a pair is broken. Equal names give distinct players.
    static void loadAIPlayers();
    static void registerAIPlayer(const JPtr<JAIPlayer>& player);
};

// The computer players the menus offer, ordered by object identity (the order has no meaning).
struct CIdentityOrder {
    bool operator()(const JPtr<JAIPlayer>& a, const JPtr<JAIPlayer>& b) const { return a.get() < b.get(); }
};
using AIPlayerSet = std::set<JPtr<JAIPlayer>, CIdentityOrder>;
AIPlayerSet& getAIPlayerList();

// How far the level lets a computer player miss, with t = level / 4 clamped to 0..1: the aiming
// error (1 - t)^4 x 2 degrees, in radians, and the strength error (1 - t)^4 x 0.1. None from
// level 4 up; negative levels are level 0.
float aiAimAngleError(const JPlayer& player);
float aiStrikePowerError(const JPlayer& player);

// The profile file's name (in the Storage folder, and as a resource).
inline constexpr const char* kPlayersFile = "players.txt";

} // namespace Tk3D
