/*
 * Holds the match's player list with its turn index, and the profile map that is read from and
 * written to the players file. List and map are function-local statics handed out by reference, so
 * callers change the shared objects directly. The index is a separate variable that nothing here
 * adjusts when the list changes, so getCurrent checks it at each use. Loading refills the map
 * through storeProfile; storing or deleting a profile changes memory alone until savePlayers runs.
 */
#include "game/pool/Player.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/core/FileReplace.h"
#include "engine/text/StructuredDataText.h"
#include "game/pool/GameResources.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

int32_t g_currentIndex = 0;

// The Storage folder's copy of the profiles, when there is one.
JPtr<CResourceBytes> readStorageCopy(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes a failed lookup return false instead of throwing, so
    // loadPlayers goes on to the resource search.
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An existing but empty file still gives a non-null result, so loadPlayers does not turn to
    // the resource copy.
    return makeJ<CResourceBytes>(path, std::move(bytes));
}

} // namespace

int32_t JPlayer::getNetworkId() const
{
    return JWorld::instance().localPlayerId;
}

bool JPlayer::isRemote() const
{
    return getNetworkId() != JWorld::instance().localPlayerId;
}

bool JPlayer::isInMatch() const
{
    const PlayerList& players = getPlayers();
    return std::any_of(players.begin(), players.end(), [this](const JPtr<JPlayer>& p) { return p.get() == this; });
}

JPlayer::PlayerList& JPlayer::getPlayers()
{
    static PlayerList players;
    return players;
}

int32_t JPlayer::getCurrentIndex()
{
    return g_currentIndex;
}

void JPlayer::setCurrentIndex(int32_t index)
{
    g_currentIndex = index;
}

JPtr<JPlayer> JPlayer::getCurrent()
{
    const PlayerList& players = getPlayers();
    // An empty list throws even for index 0, since 0 >= 0.
    if (g_currentIndex < 0 || size_t(g_currentIndex) >= players.size())
        throw std::out_of_range("Current player index " + std::to_string(g_currentIndex) + " outside the " +
                                std::to_string(players.size()) + " players of the match");
    return players[size_t(g_currentIndex)];
}

JPlayer::ProfileMap& JPlayer::getProfiles()
{
    static ProfileMap profiles;
    return profiles;
}

void JPlayer::storeProfile()
{
    // The entry takes this player's spelling of the name.
    ProfileMap& profiles = getProfiles();
    // emplace leaves an equal key untouched: with "ANNA" stored, adding "Anna" would change
    // nothing without this erase.
    profiles.erase(m_name);
    profiles.emplace(m_name, this);
}

void JPlayer::deleteProfile()
{
    // Removes whichever player is stored under the name, whatever its case, even when that is
    // another object.
    getProfiles().erase(m_name);
}

void JPlayer::loadPlayers()
{
    ProfileMap& profiles = getProfiles();
    profiles.clear();
    IGameResources& resources = gameResources();
    JPtr<CResourceBytes> file = readStorageCopy(resources.storagePath(kPlayersFile));
    if (!file && resources.exists(kPlayersFile, nullptr))
        file = resources.open(kPlayersFile, nullptr);
    if (!file)
        return;
    CStructuredDataText r(file, true);
    while (r.state() != CStructuredDataText::kNone) {
        if (r.state() == CStructuredDataText::kSection)
            throw CStructuredDataText::exception(r, "Opening section while data is expected");
        makeJ<JLocalPlayer>(r.getToken())->storeProfile();
    }
}

bool JPlayer::savePlayers()
{
    IGameResources& resources = gameResources();
    resources.forget(kPlayersFile);
    std::string text;
    for (const auto& [name, player] : getProfiles())
        text += "\"" + CStructuredDataText::escape(name) + "\"\r\n";
    const std::string path = resources.storagePath(kPlayersFile);
    try {
        writeFileReplacing(path, text);
    } catch (const CFileWriteError& e) {
        std::fprintf(stderr, "The player profiles were not saved: %s\n", e.what());
        return false;
    }
    return true;
}

} // namespace Tk3D
