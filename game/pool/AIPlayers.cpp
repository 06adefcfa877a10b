// The computer players the menus offer, read from the language's "ai.txt", and the aiming and
// strength errors of their skill levels.
#include <algorithm>

#include "engine/text/StructuredDataText.h"
#include "game/pool/GameResources.h"
#include "game/pool/Player.h"

namespace Tk3D {

namespace {

constexpr float kMaxAimError = 0.034906585f; // 2 degrees
constexpr float kMaxStrengthError = 0.1f;

// (1 - t)^4 with t = level / 4 clamped to 0..1.
float levelCurve(const JPlayer& player)
{
    const float t = std::clamp(float(player.getAILevel()) * 0.25f, 0.0f, 1.0f);
    const float u = (1 - t) * (1 - t);
    return u * u;
}

} // namespace

AIPlayerSet& getAIPlayerList()
{
    static AIPlayerSet players;
    return players;
}

void JAIPlayer::registerAIPlayer(const JPtr<JAIPlayer>& player)
{
    getAIPlayerList().insert(player);
}

void JAIPlayer::loadAIPlayers()
{
    getAIPlayerList().clear();
    CStructuredDataText r(gameResources().open("ai.txt", "locale"), true);
    while (r.state() != CStructuredDataText::kNone) {
        const std::string name = r.getToken();
        auto player = makeJ<JAIPlayer>(name);
        // A name at the end of the text lacks its level (not a read past the end).
        if (r.state() == CStructuredDataText::kNone)
            throw CStructuredDataText::exception(r, "Integer expected");
        player->level = r.readInt();
        registerAIPlayer(player);
    }
}

float aiAimAngleError(const JPlayer& player)
{
    return levelCurve(player) * kMaxAimError;
}

float aiStrikePowerError(const JPlayer& player)
{
    return levelCurve(player) * kMaxStrengthError;
}

} // namespace Tk3D
