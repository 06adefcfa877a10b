// The computer player's shot search (JWorld::think and its parts in game/pool/ShotSearch.cpp and
// game/pool/CuePlacement.cpp): candidates of yaw and strength aimed at the balls the rules let the
// player name, directly or off one cushion, tried as trial shots in slices between frames; the
// best one the rules value highest is kept.
#pragma once

#include <cstdint>

namespace Tk3D {

namespace ShotSearch {
constexpr float kAimWindow = 0.95f; // of the half angle in which the cue ball meets the ball
constexpr float kMaxStrength = 0.5f;
constexpr double kYawDensity = 14;     // yaws per side of one target, divided by sqrt(targets)
constexpr double kStrengthDensity = 7; // strengths per yaw, divided by sqrt(targets)
constexpr float kBankReach = 1.2f;     // first pass: banks nearer than this / sqrt(cue balls)
constexpr int32_t kRandomBands = 6;
constexpr int32_t kRandomYaws = 32;
constexpr int32_t kTrialMilliseconds = 2200;
constexpr int32_t kRecheckMilliseconds = 15000;
constexpr uint32_t kTimeBudget = 120000;  // engine milliseconds a search may take
constexpr uint32_t kEarlyStop = 500;      // more after a shot reaches the good value
constexpr int32_t kNoValue = -1073741824; // the best value before the first trial
constexpr float kHalfDiscRadius = 0.292f; // ball-in-hand mode 3
} // namespace ShotSearch

// The weakest strength worth trying over a path of `pathLength` (scene units) with the ball and cue
// masses of the game type: 1.1 L m_b 0.5 / (m_c 5) + 0.02, raised to the current game's minStrength
// and at most 0.5 otherwise.
float aiMinStrength(float pathLength, float ballMass, float cueMass);

} // namespace Tk3D
