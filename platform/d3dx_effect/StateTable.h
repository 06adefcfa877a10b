// The state names an effect pass or sampler_state block may assign, and the value names each
// accepts. Names compare without regard to case.
#pragma once

#include "platform/d3dx_effect/EffectData.h"

#include <cstdint>
#include <string>

namespace Tk3D::Fx {

struct NamedValue {
    const char* name;
    uint32_t value;
};

struct StateInfo {
    const char* name;
    StateKind kind;
    uint32_t code;
    ValueKind valueKind;
    const NamedValue* values; // accepted value names (null-terminated list) or null
    bool indexed;             // takes [n]
    uint32_t maxIndex;        // largest accepted index
};

// Finds a state by name; null when unknown.
const StateInfo* findState(const std::string& name);

// Finds a value name in a list, also splitting a-or-b combinations into their parts.
bool findNamedValue(const NamedValue* values, const std::string& name, uint32_t& out);

} // namespace Tk3D::Fx
