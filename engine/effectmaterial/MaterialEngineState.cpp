/*
 * Holds three program-wide objects as function-local statics, each built on first call and handed
 * out by reference.
 */
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/effectmaterial/RenderPhase.h"

namespace Tk3D {

int& renderPhase()
{
    static int phase = 0;
    return phase;
}

LightSetKey& materialLightSetKey()
{
    static LightSetKey key;
    return key;
}

CStateSorter& frameStateSorter()
{
    static CStateSorter sorter;
    return sorter;
}

} // namespace Tk3D
