// The computer player's shot search: slices of generation and trial shots, the targets with their
// banks, the candidates, the random shots when nothing can be reached, and the cushion lines.
#include "game/pool/ShotSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr float kTwoPi = 6.283185307f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kYawJitter = 0.0000010652969f;

// A fresh q in 0..1 of the process's random sequence.
float unitRandom()
{
    return float(nextRandom()) / float(kRandomMax);
}

uint32_t engineNow()
{
    return frameClock().time;
}

// Whether engine time `now` lies past `deadline` (the clock wraps).
bool isPast(uint32_t now, uint32_t deadline)
{
    return int32_t(now - deadline) > 0;
}

float planeDistance(const CVector3f& a, const CVector3f& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Nearest integer, halves to the even neighbour.
int32_t roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0))
        return int32_t(down) + 1;
    return int32_t(down);
}

// The table-plane distance from `p` to the nearest centre of the pockets the game names, or of all
// pockets when it names none; empty without pockets.
std::optional<float> distanceToNearestPocket(const JGame& game, const CVector3f& p)
{
    std::optional<float> nearest;
    const auto consider = [&](const JPocket& pocket) {
        const CBoundingBoxf& box = pocket.getWorldBox();
        const CVector3f centre = (box.min + box.max) * 0.5f;
        const float d = planeDistance(p, centre);
        if (!nearest || d < *nearest)
            nearest = d;
    };
    if (!game.targetPockets.empty()) {
        for (const JPtr<JPocket>& pocket : game.targetPockets)
            if (pocket)
                consider(*pocket);
    } else {
        for (const auto& [id, pocket] : JIDClass<JPocket>::registry())
            consider(*pocket);
    }
    return nearest;
}

} // namespace

float aiMinStrength(float pathLength, float ballMass, float cueMass)
{
    const float v = 1.1f * pathLength * ballMass * 0.5f / (cueMass * 5.0f) + 0.02f;
    const JGame* game = getCurrentGame();
    if (game && game->minStrength > v)
        return game->minStrength;
    return std::min(v, ShotSearch::kMaxStrength);
}

void JWorld::checkPlayerBallState(CHitParams& record) const
{
    const JGame* game = getCurrentGame();
    // An empty set gives none (and an empty entry sorts first, so a set holding one gives none too):
    // without a cue ball the cue, its spot and the strike do nothing.
    record.cueBall = game && !game->cueBalls.empty() ? *game->cueBalls.begin() : nullptr;
    record.targetClass = game && !game->targetClasses.empty() ? *game->targetClasses.begin() : nullptr;
    record.targetPocket = game && !game->targetPockets.empty() ? *game->targetPockets.begin() : nullptr;
    record.yaw = cameraYaw + float(nextRandom() - 16383) * kYawJitter;
    record.pitch = kOneDegree;
    record.spinX = 0;
    record.spinY = 0;
    record.strength = 0.15f;
}

// ---- Cushion lines -----------------------------------------------------------------------------

void JWorld::computeCushionLines()
{
    cushionLines.clear();
    cushionLinesReady = true;
    const NewtonCollision* cushions = tableCollisions[kCushions];
    if (!cushions)
        return;
    const float r = ballRadius;
    CVector3f start = getMarkPosition("front");
    start.y = r;
    const CVector3f size = tableBox.max - tableBox.min;
    const float reach = size.length();
    for (int quarter = 0; quarter < 4; ++quarter) {
        const float theta = float(quarter) * 0.5f * 3.14159265f;
        const CVector3f direction{std::cos(theta), 0, std::sin(theta)};
        const CVector3f end = start + direction * reach;
        const float from[3] = {start.x * kToPhysics, start.y * kToPhysics, start.z * kToPhysics};
        const float to[3] = {end.x * kToPhysics, end.y * kToPhysics, end.z * kToPhysics};
        float n[3] = {0, 0, 0};
        int attribute = 0;
        const float t = NewtonCollisionRayCast(cushions, from, to, n, &attribute);
        if (!(t >= 0 && t <= 1))
            continue;
        const float horizontal = std::sqrt(n[0] * n[0] + n[2] * n[2]);
        if (!(horizontal > 1e-6f))
            continue; // a flat face: no line across it
        const float a = n[0] / horizontal, b = n[2] / horizontal;
        // Where a ball's centre is when it touches the cushion at this height: set back along the
        // ray for a sloping face, and a radius off the face along the normal.
        const float ny2 = std::min(n[1] * n[1], 0.99f);
        const float setBack = r * ny2 / std::sqrt(1 - ny2);
        const CVector3f hit = start + direction * (reach * t);
        const CVector3f centre{hit.x - direction.x * setBack + a * r * horizontal, hit.y,
                               hit.z - direction.z * setBack + b * r * horizontal};
        cushionLines.push_back({a, b, -(a * centre.x + b * centre.z)});
    }
}

// ---- Targets and candidates --------------------------------------------------------------------

namespace {

// The balls the search cue ball may aim at: the balls in play of the game's target classes, or
// every other ball in play when the game names none.
std::vector<CVector3f> directTargets(const JGame& game, const JWorld& world, const JBall& cueBall)
{
    std::vector<CVector3f> points;
    if (!game.targetClasses.empty()) {
        for (const JPtr<JBallClass>& ballClass : game.targetClasses)
            if (ballClass)
                for (const JBall* ball : ballClass->getBalls())
                    if (ball != &cueBall && isBallInPlay(*ball))
                        points.push_back(ball->getPosition());
    } else {
        for (const JPtr<JBall>& ball : world.balls)
            if (ball.get() != &cueBall)
                points.push_back(ball->getPosition());
    }
    return points;
}

} // namespace

namespace {

// The target points of the search cue ball: the balls it may aim at and their mirror images behind
// the cushions, without those it cannot reach; a second pass without the bank reach when the first
// leaves nothing and there are few cue balls.
void buildTargets(JWorld& world, const JGame& game, JWorld::CSearchProgress& progress)
{
    const JBall& cueBall = *world.searchCueBall;
    const std::vector<CVector3f> direct = directTargets(game, world, cueBall);
    const CVector3f from = cueBall.getPosition();
    const float bankReach = ShotSearch::kBankReach / std::sqrt(float(std::max<size_t>(1, progress.cueBalls.size())));
    for (bool firstPass = true;; firstPass = false) {
        if (!world.cushionLinesReady)
            world.computeCushionLines();
        std::vector<CVector3f>& points = progress.targets;
        points = direct;
        for (const CVector3f& target : direct)
            for (const CTableLine& line : world.cushionLines) {
                const CVector3f bank = line.mirror(target);
                if (cueBall.isPathBlocked(bank, &line))
                    continue;
                if (firstPass && !((bank - from).length() < bankReach))
                    continue;
                points.push_back(bank);
            }
        for (size_t i = 0; i < points.size();) {
            if (cueBall.isPathBlocked(points[i])) {
                points[i] = points.back();
                points.pop_back();
            } else {
                ++i;
            }
        }
        if (!points.empty() || !firstPass || progress.cueBalls.size() > 3)
            return;
        progress.mirrorPass = true;
    }
}

// Every candidate for the target points: per point two families of yaws (either side of the
// centre, crowded towards the edges of the window) and per yaw strengths from the path's floor to
// the maximum, crowded towards the floor.
void generateCandidates(JWorld& world, const JGame& game, JWorld::CSearchProgress& progress)
{
    const float r = world.ballRadius;
    const CVector3f from = world.searchCueBall->getPosition();
    const double n = double(progress.targets.size());
    const int32_t yaws = std::max(1, roundHalfEven(ShotSearch::kYawDensity / std::sqrt(n)));
    const int32_t strengths = std::max(1, roundHalfEven(ShotSearch::kStrengthDensity / std::sqrt(n)));
    for (const CVector3f& target : progress.targets) {
        const float dx = target.x - from.x, dz = target.z - from.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        const float halfWidth = ShotSearch::kAimWindow * std::asin(std::min(1.0f, 2 * r / d));
        const float centre = std::atan2(dx, dz);
        const float path = d + distanceToNearestPocket(game, target).value_or(0.0f);
        const float floor = aiMinStrength(path, world.ballMass, world.cueMass);
        for (const float sign : {1.0f, -1.0f})
            for (int32_t i = 0; i < yaws; ++i) {
                const float u = (float(i) + unitRandom()) / float(yaws);
                CHitParams record = world.candidate;
                record.yaw = centre + sign * halfWidth * std::sqrt(u);
                for (int32_t j = 0; j < strengths; ++j) {
                    const float v = (float(j) + unitRandom()) / float(strengths);
                    record.strength = floor + (ShotSearch::kMaxStrength - floor) * v * v;
                    progress.candidates.emplace(record.strength, record);
                }
            }
    }
}

// The weakest random shot: the mean floor over the other balls in play, at most the maximum; the
// game's own minimum when the cue ball is alone on the table.
float randomFloor(const JWorld& world, const JGame& game)
{
    const CVector3f from = world.searchCueBall->getPosition();
    float sum = 0;
    int count = 0;
    for (const JPtr<JBall>& ball : world.balls) {
        if (ball == world.searchCueBall)
            continue;
        sum += aiMinStrength((ball->getPosition() - from).length(), world.ballMass, world.cueMass);
        ++count;
    }
    if (count == 0)
        return std::clamp(game.minStrength, 0.0f, ShotSearch::kMaxStrength);
    return std::min(sum / float(count), ShotSearch::kMaxStrength);
}

void generateRandomBand(JWorld& world, JWorld::CSearchProgress& progress)
{
    const float u = (float(progress.band) + unitRandom()) / float(ShotSearch::kRandomBands);
    const float floor = progress.randomFloor;
    CHitParams record = world.candidate;
    record.strength = floor + (ShotSearch::kMaxStrength - floor) * u * u;
    for (int32_t j = 0; j < ShotSearch::kRandomYaws; ++j) {
        record.yaw = kTwoPi * (float(j) + unitRandom()) / float(ShotSearch::kRandomYaws);
        progress.candidates.emplace(record.strength, record);
    }
}

} // namespace

// ---- The slices --------------------------------------------------------------------------------

namespace {

void finishSearch(JWorld& world)
{
    world.searchDone = true;
    world.search.step = JWorld::CSearchProgress::kStart;
}

// Generates for the remaining cue balls; a cue ball without targets starts the random phase, which
// ends this slice. When every cue ball is done, the evaluation starts with the weakest candidate.
void continueWithCueBalls(JWorld& world, JGame& game)
{
    JWorld::CSearchProgress& progress = world.search;
    while (progress.nextCueBall < progress.cueBalls.size()) {
        world.searchCueBall = progress.cueBalls[progress.nextCueBall++];
        if (!isBallInPlay(*world.searchCueBall))
            continue; // nothing to strike with
        // Every candidate strikes the cue ball its geometry was computed for.
        world.candidate.cueBall = world.searchCueBall;
        buildTargets(world, game, progress);
        if (progress.targets.empty()) {
            progress.randomFloor = randomFloor(world, game);
            progress.band = 0;
            generateRandomBand(world, progress);
            progress.step = JWorld::CSearchProgress::kRandom;
            return;
        }
        generateCandidates(world, game, progress);
    }
    progress.next = progress.candidates.begin();
    if (progress.next == progress.candidates.end()) {
        finishSearch(world);
        return;
    }
    world.candidate = progress.next->second;
    if (world.evaluateCandidate())
        finishSearch(world);
    else
        progress.step = JWorld::CSearchProgress::kEvaluate;
}

} // namespace

void JWorld::think(bool reset)
{
    CSearchProgress& progress = search;
    if (reset) {
        progress.step = CSearchProgress::kStart;
        searchDone = false;
        return;
    }
    JGame* game = getCurrentGame();
    switch (progress.step) {
    case CSearchProgress::kStart: {
        searchDone = false;
        searchDeadline = engineNow() + ShotSearch::kTimeBudget;
        bestValue = ShotSearch::kNoValue;
        // Nothing is kept until a trial is: a search without a candidate leaves no shot to strike.
        bestShot = CHitParams{};
        checkPlayerBallState(candidate);
        progress.candidates.clear();
        progress.next = progress.candidates.end();
        progress.cueBalls.clear();
        progress.nextCueBall = 0;
        progress.targets.clear();
        progress.mirrorPass = false;
        progress.band = 0;
        searchCueBall = nullptr;
        if (!game) {
            finishSearch(*this);
            return;
        }
        progress.cueBalls.assign(game->cueBalls.begin(), game->cueBalls.end());
        progress.cueBalls.erase(std::remove(progress.cueBalls.begin(), progress.cueBalls.end(), nullptr),
                                progress.cueBalls.end());
        if (!newtonWorld)
            initPhysics(false, false);
        if (ballInHandMode != 0)
            placeCueBallInHand();
        continueWithCueBalls(*this, *game);
        return;
    }
    case CSearchProgress::kEvaluate:
        if (!game || ++progress.next == progress.candidates.end()) {
            finishSearch(*this);
            return;
        }
        candidate = progress.next->second;
        if (evaluateCandidate())
            finishSearch(*this);
        return;
    case CSearchProgress::kRandom:
        if (!game) {
            finishSearch(*this);
            return;
        }
        if (++progress.band < ShotSearch::kRandomBands) {
            generateRandomBand(*this, progress);
            return;
        }
        continueWithCueBalls(*this, *game);
        return;
    default:
        finishSearch(*this);
        return;
    }
}

bool JWorld::evaluateCandidate()
{
    JGame* game = getCurrentGame();
    if (!game)
        return true;
    const int32_t level = thinkingPlayer ? thinkingPlayer->getAILevel() : 0;
    CHitParams result;
    int32_t value = game->simulateShot(candidate, result, ShotSearch::kTrialMilliseconds);
    if (value > bestValue && level >= 2)
        value = game->simulateShot(candidate, result, ShotSearch::kRecheckMilliseconds);
    if (value > bestValue) {
        const int32_t good = level >= 2 ? game->goodShotValue : 1;
        if (value >= good && bestValue < good)
            searchDeadline = engineNow() + ShotSearch::kEarlyStop;
        bestValue = value;
        bestShot = result;
        const float aimError = thinkingPlayer ? aiAimAngleError(*thinkingPlayer) : 0.0f;
        const float strengthError = thinkingPlayer ? aiStrikePowerError(*thinkingPlayer) : 0.0f;
        bestShot.yaw += (unitRandom() - 0.5f) * aimError;
        bestShot.strength = std::clamp(bestShot.strength + (unitRandom() - 0.5f) * strengthError, 0.0f,
                                       ShotSearch::kMaxStrength);
    }
    return isPast(engineNow(), searchDeadline);
}

} // namespace Tk3D
