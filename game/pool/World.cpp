/*
 * Keeps the single world object and the small services around it: game type lookup, commentary and
 * table marks. The constructor stores the new world in a function-local reference that instance
 * reads back, and a missing effects or senders interface is replaced by a shared one that does
 * nothing, so callers need no null test.
 */
#include "game/pool/World.h"

#include <stdexcept>

#include "engine/core/NameCompare.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/UIObject.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"

namespace Tk3D {

// Indexed by TablePart, so the order must follow that enum.
const char* const kTablePartNames[kTablePartCount] = {"sukno", "rezina", "derevo"};

namespace {

// The singleton's reference; released at exit when still held.
JPtr<JWorld>& registeredWorld()
{
    static JPtr<JWorld> world;
    return world;
}

IWorldEffects& noEffects()
{
    static IWorldEffects none;
    return none;
}

IWorldSenders& noSenders()
{
    static IWorldSenders none;
    return none;
}

} // namespace

std::vector<JPtr<JGame>>& gameTypes()
{
    static std::vector<JPtr<JGame>> types;
    return types;
}

// The list keeps ownership of the result; null entries are skipped and the first match wins.
JGame* findGameType(const std::string& name)
{
    for (const JPtr<JGame>& game : gameTypes())
        if (game && equalsIgnoringCase(game->getName(), name))
            return game.get();
    return nullptr;
}

JWorld& JWorld::instance()
{
    if (!registeredWorld())
        new JWorld(); // registers itself
    return *registeredWorld();
}

// Only this reference is dropped: the world lives on while another JPtr holds it.
void JWorld::releaseInstance()
{
    registeredWorld().reset();
}

JWorld::JWorld() : ballGroup(makeJ<JGroup>())
{
    // Until this line runs, a call to instance from the constructor would create a second world.
    registeredWorld() = this;
}

JWorld::~JWorld() = default;

IWorldEffects& JWorld::effects() const
{
    return m_effects ? *m_effects : noEffects();
}

IWorldSenders& JWorld::senders() const
{
    return m_senders ? *m_senders : noSenders();
}

void JWorld::showMessage(const std::string& key, const std::vector<std::string>& arguments)
{
    if (equalsIgnoringCase(key, "foul"))
        effects().playSound("Foul", CMatrix::identity(), 1.5f);
    // The key is kept as given, even when no effects are installed.
    shotMessageKeys.push_back(key);
    effects().showMessage(key, arguments);
}

void JWorld::showFoulMessage(const std::string& key)
{
    const JPlayer::PlayerList& players = JPlayer::getPlayers();
    // An empty player list throws even for index 0, before any message or sound goes out.
    if (strikerIndex < 0 || size_t(strikerIndex) >= players.size())
        throw std::out_of_range("Striker index " + std::to_string(strikerIndex) + " outside the " +
                                std::to_string(players.size()) + " players of the match");
    showMessage(key, {players[size_t(strikerIndex)]->getName()});
}

CVector3f JWorld::getMarkPosition(const std::string& name) const
{
    JNode* mark = table ? table->getNamedNode("mark_" + name) : nullptr;
    // Callers cannot tell a missing mark from one that stands at the origin.
    if (!mark)
        return {};
    // Brings the node up to date before its world matrix is read; the fourth row holds the
    // position.
    mark->validateIfChanged();
    const CMatrix& m = mark->getWorldMatrix();
    return {m._41, m._42, m._43};
}

} // namespace Tk3D
