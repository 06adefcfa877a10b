/*
 * Decides whether ball states and cue values could come from real play, and words the reason when
 * they could not. Each refusal function stops at its first failed test and returns that text, or
 * nothing when the values pass. Ball tests run from the matrix to the place, then to speeds and
 * distances between balls, so later steps work on numbers already bounded. A sync's places are
 * taken as physics units, while a ball record's are scaled by kToPhysics first. Range tests are
 * written as a negated "within", because a NaN fails every comparison and is then refused.
 */
#include "game/net/SyncChecks.h"

#include <cmath>

#include "engine/text/Format.h"
#include "game/pool/CueMaths.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

std::string number(double value)
{
    return formatString("%.6g", value);
}

std::string point(double x, double y, double z)
{
    return formatString("(%.6g, %.6g, %.6g)", x, y, z);
}

double lengthSquared(const std::array<float, 3>& v)
{
    // Widened before multiplying: a float square overflows from about 1.8e19, while a double holds
    // the square of any finite float.
    return double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
}

// Why a centre (physics units) is none a ball in play reaches, or nothing.
std::optional<std::string> placeRefusal(double x, double y, double z, const CShotLimits& limits)
{
    const double room = limits.roomHalfSize;
    // Comes first, so a NaN or infinite coordinate is refused here and the height tests below get
    // a finite y.
    if (!(std::fabs(x) <= room && std::fabs(y) <= room && std::fabs(z) <= room))
        return "at " + point(x, y, z) + ", outside the room";
    if (!(y >= limits.lowest))
        return "at " + point(x, y, z) + ", below where a ball in play can be (" + number(limits.lowest) + ")";
    if (!(y <= limits.highest))
        return "at " + point(x, y, z) + ", above where a ball can fly (" + number(limits.highest) + ")";
    return std::nullopt;
}

std::string ballText(int id)
{
    return "ball " + std::to_string(id) + " ";
}

// How far apart two balls whose centres lie `d` apart are, when that is closer than `closest`
// (inside each other deeper than a state can leave them); nothing otherwise.
std::optional<double> tooClose(const std::array<float, 3>& d, double closest)
{
    // Squares are compared so that only a refusal costs a root. This needs a closest that is not
    // negative, and balls exactly that far apart pass.
    if (const double apart2 = lengthSquared(d); apart2 < closest * closest)
        return std::sqrt(apart2);
    return std::nullopt;
}

std::string apartText(double apart, double radius)
{
    return " (" + number(apart) + " apart, radius " + number(radius) + ")";
}

} // namespace

bool isRigidTransform(const std::array<float, 16>& m)
{
    // Dots each of the first three rows with itself and the rows after it. A row with itself must
    // give 1 and two different rows 0; a row scaled by 2 gives 4 and is refused.
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            const float dot = m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
            if (!(std::fabs(dot - (i == j ? 1.0f : 0.0f)) <= kRigidTolerance))
                return false;
        }
    // Orthonormal rows turn when x cross y is z (+1), mirror when it is -z.
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                      m[2] * (m[4] * m[9] - m[5] * m[8]);
    // With orthonormal rows the determinant is near 1 or -1, so its sign is enough. The last
    // column must be 0, 0, 0, 1; the translation in m[12] to m[14] is left to the callers.
    return det > 0 && std::fabs(m[3]) <= kRigidTolerance && std::fabs(m[7]) <= kRigidTolerance &&
           std::fabs(m[11]) <= kRigidTolerance && std::fabs(m[15] - 1) <= kRigidTolerance;
}

std::optional<std::string> simSyncRefusal(const CSimSyncBody& sync, const CShotLimits& limits)
{
    // Balls out of play are skipped here and in the pair loop, so their values are not examined at
    // all.
    for (const CSimSyncBody::Ball& ball : sync.balls) {
        if (!ball.inPlay)
            continue;
        const std::array<float, 16>& m = ball.matrix;
        if (!isRigidTransform(m))
            return ballText(ball.id) + "with a matrix that does not only turn and move it";
        if (auto why = placeRefusal(m[12], m[13], m[14], limits))
            return ballText(ball.id) + *why;
        const double fastest = limits.fastest, fastestSpin = limits.fastestSpin;
        if (const double speed2 = lengthSquared(ball.velocity); !(speed2 <= fastest * fastest))
            return ballText(ball.id) + "moving at " + number(std::sqrt(speed2)) +
                   ", faster than a strike makes a ball (" + number(fastest) + ")";
        if (const double spin2 = lengthSquared(ball.omega); !(spin2 <= fastestSpin * fastestSpin))
            return ballText(ball.id) + "spinning at " + number(std::sqrt(spin2)) +
                   ", faster than a strike makes a ball (" + number(fastestSpin) + ")";
    }
    // Every pair of balls in play (a sync lists at most 127 balls), by their centres' squared
    // distance.
    const double closest = 2.0 * limits.radius - limits.deepestOverlap;
    for (size_t i = 0; i < sync.balls.size(); ++i) {
        const CSimSyncBody::Ball& a = sync.balls[i];
        if (!a.inPlay)
            continue;
        // Starting after i tests each pair once and no ball against itself: at most 8001 pairs for
        // 127 balls.
        for (size_t j = i + 1; j < sync.balls.size(); ++j) {
            const CSimSyncBody::Ball& b = sync.balls[j];
            if (!b.inPlay)
                continue;
            const std::array<float, 3> d{a.matrix[12] - b.matrix[12], a.matrix[13] - b.matrix[13],
                                         a.matrix[14] - b.matrix[14]};
            if (const auto apart = tooClose(d, closest))
                return "balls " + std::to_string(a.id) + " and " + std::to_string(b.id) + " inside each other" +
                       apartText(*apart, limits.radius);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ballRecordRefusal(const CBallRecord& record, const CShotLimits& limits)
{
    if (!record.inPlay)
        return std::nullopt;
    const std::array<float, 16>& m = record.transform;
    if (!isRigidTransform(m))
        return "a placement that does not only turn and move the ball";
    // The limits are in physics units, so the record's centre is scaled before it is compared.
    return placeRefusal(double(m[12]) * kToPhysics, double(m[13]) * kToPhysics, double(m[14]) * kToPhysics, limits);
}

std::optional<std::string> restPlaceRefusal(const CBallRecord& record, JWorld& world,
                                            std::span<const CRestingBall> beside)
{
    if (!record.inPlay)
        return std::nullopt;
    const std::array<float, 16>& m = record.transform;
    // Only the translation is used here; the matrix as a whole is ballRecordRefusal's test.
    const CVector3f centre(m[12], m[13], m[14]);
    const double x = double(centre.x) * kToPhysics, y = double(centre.y) * kToPhysics,
                 z = double(centre.z) * kToPhysics;
    // The world takes the centre unscaled, while the text gives it in physics units like the other
    // refusals.
    if (const char* why = world.tableStandRefusal(centre, JWorld::BallStand::Resting))
        return "resting at " + point(x, y, z) + ", " + why;
    // In physics units, as the contact tolerance.
    const double radius = double(world.ballRadius) * kToPhysics;
    const double closest = 2 * radius - kRestingContact;
    // The list must not hold the record's own ball: at distance 0 it would be refused as inside
    // itself.
    for (const CRestingBall& other : beside) {
        const CVector3f d = (centre - other.centre) * kToPhysics;
        if (const auto apart = tooClose({d.x, d.y, d.z}, closest))
            return "resting at " + point(x, y, z) + ", inside ball " + std::to_string(other.id) +
                   apartText(*apart, radius);
    }
    return std::nullopt;
}

std::optional<std::string> hitParamsRefusal(const CHitParamsBody& hit)
{
    // Both ends of the range are allowed, here and for the cue offset, which the text calls a
    // strength.
    if (!(hit.elevation >= 0 && hit.elevation <= kMaxCueElevation))
        return "a cue elevation of " + number(hit.elevation) + ", outside 0 to " + number(kMaxCueElevation);
    if (!(hit.cueOffset >= kMinCueOffset && hit.cueOffset <= kMaxCueOffset))
        return "a strength of " + number(hit.cueOffset) + ", outside " + number(kMinCueOffset) + " to " +
               number(kMaxCueOffset);
    return std::nullopt;
}

} // namespace Tk3D
