/*
 * Copies one light's values into the arrays of an effect record at the next free index of its
 * kind.
 */
#include "engine/light/EffectLightRecord.h"

namespace Tk3D {

namespace {

// The w of the slot keeps what it held.
void writeXYZ(CVector4f* array, int index, const CVector3f& v)
{
    if (!array)
        return;
    CVector4f& slot = array[index];
    slot.x = v.x;
    slot.y = v.y;
    slot.z = v.z;
}

} // namespace

bool writeEffectLight(EffectLightRecord& record, LightKind kind, const EffectLightEntry& entry, JLight* light)
{
    int& counter = record.counter(kind);
    // A refused light changes nothing: with limit 4, a counter at 4 stays there.
    if (record.limit != 0 && counter >= record.limit)
        return false;
    const int i = counter;
    if (record.lights)
        record.lights[i] = light;
    writeXYZ(record.diffuse, i, entry.diffuse);
    writeXYZ(record.ambient, i, entry.ambient);
    writeXYZ(record.specular, i, entry.specular);
    // For a point light the direction slot keeps its old content.
    if (kind != LightKind::Point)
        writeXYZ(record.direction, i, entry.direction);
    writeXYZ(record.position, i, entry.position);
    writeXYZ(record.attenuation, i, entry.attenuation);
    writeXYZ(record.cone, i, entry.cone);
    ++counter;
    return true;
}

} // namespace Tk3D
