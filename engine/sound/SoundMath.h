// The arithmetic of positional sound: gains as DirectSound volumes, cone angles in degrees, the
// maximum-distance rule and the audibility estimate that ranks sounds for the voice budget.
#pragma once

#include <cstdint>

namespace Tk3D {

// DirectSound volume in hundredths of a decibel for a linear gain: -10000 (silence) at or below
// 0.00001, 0 above 1, otherwise 2000 * log10(gain) rounded to the nearest integer (ties to even).
int32_t gainToDirectSoundVolume(float gain);

// A volume setting (linear, 0..1) in hundredths of a decibel for the sound output and the music:
// -10000 at or below 0.00001, 0 at or above 1, otherwise 2000 * log10(v) with the logarithm taken
// to single precision first, rounded to the nearest integer (ties to even).
int32_t volumeToHundredthsDb(float v);

// A cone angle in radians as whole degrees (rounded), at most 360; negative angles give 360.
uint32_t coneAngleToDegrees(float radians);

// DirectSound buffer status bits that decide the maximum distance.
constexpr uint32_t kStatusPlaying = 0x1;     // DSBSTATUS_PLAYING
constexpr uint32_t kStatusLocHardware = 0x8; // DSBSTATUS_LOCHARDWARE

// The maximum distance of a sound with minimum distance `minDistance`: 50 times the minimum for a
// buffer whose location is deferred (created with DSBCAPS_LOCDEFER) while it is not playing or
// plays in hardware, 10 times the minimum otherwise.
float maxDistanceFor(float minDistance, bool locationDeferred, uint32_t status);

// Gain of the sound cone at angle `angle` off the cone axis: `inside` within half the inside angle,
// `outside` beyond half the outside angle, linear in between. All angles in radians.
float coneFactor(float angle, float halfInsideAngle, float halfOutsideAngle, float insideGain, float outsideGain);

// Distance attenuation: 1 up to the minimum distance, min / d up to the maximum, min / max beyond.
float distanceFactor(float distance, float minDistance, float maxDistance);

// What the listener at the camera hears of a sound, as a linear gain for ranking.
struct AudibilityInput {
    bool hasPosition = false;  // false: the sound sits at the listener (its frame is the camera's)
    float x = 0, y = 0, z = 0; // position in camera space
    float volume = 1;          // the sound's own gain
    float coneInsideAngle = 6.2831855f;
    float coneOutsideAngle = 6.2831855f;
    float coneOutsideVolume = 1;
    float minDistance = 1;
    float maxDistance = 10;
};

// cone factor * distance factor. The cone angle is measured between the camera's forward axis and
// the direction to the sound; a sound at distance 0 has no direction and counts as inside its cone.
float audibleGain(const AudibilityInput& in);

} // namespace Tk3D
