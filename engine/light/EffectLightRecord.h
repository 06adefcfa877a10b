// EffectLightRecord: the record through which the lights in force fill an effect's light arrays.
// Its owner clears it (a default-constructed record is clear), points the arrays it wants filled
// at storage and sets the start position of each light kind; every light then writes one entry at
// its kind's position and advances it. Portable.
#pragma once

#include "engine/core/Math.h"
#include "engine/light/LightMath.h"

namespace Tk3D {

class JLight;

struct EffectLightRecord {
    // Destination arrays, one float4 per light (x, y, z written); a null array is skipped.
    CVector4f* diffuse = nullptr;
    CVector4f* ambient = nullptr;
    CVector4f* specular = nullptr;
    CVector4f* direction = nullptr;
    CVector4f* position = nullptr;
    CVector4f* attenuation = nullptr;
    CVector4f* cone = nullptr;
    void* reserved = nullptr; // not written by lights
    // Which light went to which index; may be null.
    JLight** lights = nullptr;
    // Per kind: the next write position; after filling, the end position.
    int directional = 0;
    int point = 0;
    int spot = 0;
    // 0: unlimited (after a fill, the total number of lights written); otherwise the position a
    // kind may not reach.
    int limit = 0;

    int& counter(LightKind kind)
    {
        switch (kind) {
        case LightKind::Point:
            return point;
        case LightKind::Spot:
            return spot;
        case LightKind::Directional:
            break;
        }
        return directional;
    }
};

// Writes one light at its kind's position, unless the limit is set and reached, and advances the
// position. Returns whether the light was taken.
bool writeEffectLight(EffectLightRecord& record, LightKind kind, const EffectLightEntry& entry, JLight* light);

} // namespace Tk3D
