// The particle emitter description: an optional material, then a section "Particle" with the
// sections "Emit", "LifeTime", "Move", "Rotation" and "Size" and the key "TimeScale". Every part is
// optional; those present stand in a fixed order. The reader hands what it reads to a target (the
// particle system node is the real one) and then refuses a description that could emit without
// what emission needs.
//
//   "Material" "smoke.mtl"                 (or "Material" { <material description> })
//   "Particle" {
//     "Emit" { "Delay" 0.1 "Size" 1 2 "Start" 0 "Stop" 5000 "XForm" { <16 floats, row by row> } }
//     "LifeTime" { "Base" 2000 "Variation" 500 }
//     "Move" { "AngularVariation" 30 "Drag" 0.001 "Force" 0 0.00001 0 "Speed" 1 "SpeedDampening" 0
//              "SpeedVariation" 0.2 }
//     "Rotation" { "Base" 0 "Speed" 90 "SpeedVariation" 10 "Variation" 180 }
//     "Size" { "Base" 0.5 "FadeTime" 500 "GrowTime" 300 "Variation" 0.1 }
//     "TimeScale" 1
//   }
//
// Contracts:
// - Angles ("AngularVariation" and the four "Rotation" values) reach the target in radians.
// - Keys out of order are not read where they stand; leaving their section then fails with
//   "Attempt to leave section before all data is read", as does anything after the last part.
// - A description that can emit ("Start" below "Stop") must leave the target with an emission
//   delay above 0, a lifetime base and a material; otherwise CStructuredDataText::exception at
//   the reader's position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tk3D {

class CStructuredDataText;

enum class ParticleKey {
    Delay,
    EmitSize,  // 2 floats
    Start,     // int
    Stop,      // int
    EmitXForm, // 16 floats
    LifeTimeBase,
    LifeTimeVariation,
    AngularVariation,
    Drag,
    Force, // 3 floats
    Speed,
    SpeedDampening,
    SpeedVariation,
    RotationBase,
    RotationSpeed,
    RotationSpeedVariation,
    RotationVariation,
    SizeBase,
    SizeFadeTime,
    SizeGrowTime,
    SizeVariation,
    TimeScale,
};

// What the target holds after reading, for the emission check.
struct CParticleEmissionState {
    bool hasDelay = false;
    float delay = 0.0f; // seconds
    bool hasLifeTime = false;
    bool hasMaterial = false;
    int32_t start = INT32_MIN;
    int32_t stop = INT32_MAX;
};

class IParticleDescriptionTarget {
public:
    virtual ~IParticleDescriptionTarget() = default;
    virtual void setMaterialFile(const std::string& name) = 0;
    // The material described in place: the reader stands inside its section and the target reads
    // up to the section's end.
    virtual void readMaterial(CStructuredDataText& text) = 0;
    virtual void setInt(ParticleKey key, int32_t value) = 0;
    virtual void setFloat(ParticleKey key, float value) = 0;
    // EmitSize (2), Force (3), EmitXForm (16).
    virtual void setFloats(ParticleKey key, const float* values, std::size_t count) = 0;
    virtual CParticleEmissionState emissionState() const = 0;
};

void readParticleDescription(CStructuredDataText& text, IParticleDescriptionTarget& target);

// The factor from the description's degrees to the stored radians.
constexpr float kParticleDegrees = 0.017453292f;

} // namespace Tk3D
