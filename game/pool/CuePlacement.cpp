// Where the computer player puts the cue ball in hand: every free spot of a grid over the area the
// ball-in-hand mode allows is scored by how clearly the cue ball sees the balls it may aim at and
// how well each of them lines up with a pocket it sees; the best spot wins.
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/Random.h"
#include "game/pool/Game.h"
#include "game/pool/ShotSearch.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// Weights of the cue ball's path to a target ball: clear, partly blocked, fully blocked.
constexpr float kTargetClear = 25.0f, kTargetPartly = 1.0f, kTargetBlocked = 0.04f;
// The same for the target ball's path to a pocket.
constexpr float kPocketClear = 10.0f, kPocketPartly = 1.0f, kPocketBlocked = 0.1f;
// The cue ball's ideal distance from a target ball, in radii.
constexpr float kIdealDistance = 7.0f;

float pathWeight(const JBall& from, const CVector3f& to, float clear, float partly, float blocked)
{
    if (from.isPathClear(to))
        return clear;
    return from.isPathBlocked(to) ? blocked : partly;
}

} // namespace

std::vector<CVector3f> JWorld::placementGrid(int32_t mode) const
{
    const float r = ballRadius;
    std::vector<CVector3f> spots;
    // Every value from `low` to `high` (inclusive) in steps of r.
    const auto steps = [r](float low, float high) {
        std::vector<float> values;
        if (!(high >= low) || !(r > 0))
            return values;
        const int count = int(std::floor((high - low) / r + 1e-4f));
        for (int i = 0; i <= count; ++i)
            values.push_back(low + float(i) * r);
        return values;
    };
    const CBoundingBoxf& cloth = clothBox;
    if (mode == 3) {
        const CVector3f front = getMarkPosition("front");
        const float radius = ShotSearch::kHalfDiscRadius;
        for (float z : steps(front.z - radius, front.z)) {
            const float dz = z - front.z;
            const float h = std::sqrt(std::max(0.0f, radius * radius - dz * dz));
            for (float x : steps(front.x - h, front.x + h))
                spots.push_back({x, r, z});
        }
        return spots;
    }
    const float maxZ = mode == 2 ? getMarkPosition("front").z : cloth.max.z;
    for (float x : steps(cloth.min.x, cloth.max.x))
        for (float z : steps(cloth.min.z, maxZ))
            spots.push_back({x, r, z});
    return spots;
}

bool JWorld::placeCueBallInHand()
{
    JGame* game = getCurrentGame();
    if (!game || game->cueBalls.empty() || !*game->cueBalls.begin())
        return false;
    const JPtr<JBall> cueBall = *game->cueBalls.begin();
    searchCueBall = cueBall;
    const bool inPlay = isBallInPlay(*cueBall);
    if (!game->searchPlacement && inPlay && cueBall->isCurrentPositionFree() &&
        findFreeBallPosition(cueBall->getPosition()))
        return true;

    std::vector<CVector3f> spots = placementGrid(ballInHandMode);
    std::erase_if(spots, [&](const CVector3f& p) { return !cueBall->isPositionFree(p) || !findFreeBallPosition(p); });
    if (spots.empty())
        return false; // the ball stays where it is
    randomShuffle(spots.begin(), spots.end());

    // The scores read the trial positions: every ball where it stands, the cue ball on the spot.
    std::vector<JBall*> targets;
    for (const JPtr<JBall>& ball : balls)
        if (ball != cueBall)
            targets.push_back(ball.get());
    if (!game->targetClasses.empty()) {
        std::erase_if(targets, [&](const JBall* b) {
            for (const JPtr<JBallClass>& c : game->targetClasses)
                if (c.get() == b->ballClass())
                    return false;
            return true;
        });
    }
    std::vector<CVector3f> pockets;
    const float r = ballRadius;
    const auto addPocket = [&](const JPocket& pocket) {
        const CBoundingBoxf& box = pocket.getWorldBox();
        pockets.push_back({(box.min.x + box.max.x) * 0.5f, r, (box.min.z + box.max.z) * 0.5f});
    };
    if (!game->targetPockets.empty()) {
        for (const JPtr<JPocket>& pocket : game->targetPockets)
            if (pocket)
                addPocket(*pocket);
    } else {
        for (const auto& [id, pocket] : JIDClass<JPocket>::registry())
            addPocket(*pocket);
    }

    std::vector<CVector3f> standing;
    for (const JPtr<JBall>& ball : balls)
        standing.push_back(ball->getPosition());
    const int32_t savedSerial = simulationSerial;
    simulationSerial = ++trialCounter;
    for (size_t i = 0; i < balls.size(); ++i)
        balls[i]->trialPosition = standing[i];

    const float ideal = kIdealDistance * r;
    CVector3f winner;
    float best = -FLT_MAX;
    for (const CVector3f& p : spots) {
        cueBall->trialPosition = p;
        float score = 0;
        for (const JBall* b : targets) {
            const CVector3f q = b->getPosition();
            const float wb = pathWeight(*cueBall, q, kTargetClear, kTargetPartly, kTargetBlocked);
            const float d1 = (p - q).length();
            const CVector3f u = (p - q) * (1.0f / d1);
            if (pockets.empty()) {
                score = wb * (score + 0.01f);
                continue;
            }
            for (const CVector3f& pocket : pockets) {
                const float e = (q - pocket).length();
                const CVector3f v = (q - pocket) * (1.0f / e);
                const float wk = pathWeight(*b, pocket, kPocketClear, kPocketPartly, kPocketBlocked);
                const float t = d1 < ideal ? d1 * d1 / ideal : d1 + e;
                const float g = t <= ideal ? t : ideal * ideal / t;
                const float c = std::max(0.0f, u.dot(v));
                score += g * wk * (c + 0.01f);
            }
            score = wb * score;
        }
        if (score > best) {
            best = score;
            winner = p;
        }
    }
    simulationSerial = savedSerial;
    if (!(best > -FLT_MAX))
        return false;

    if (inPlay)
        cueBall->updateBody(winner);
    else
        cueBall->setTransform(winner, true);
    return true;
}

} // namespace Tk3D
