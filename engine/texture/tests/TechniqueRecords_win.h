// The technique records of an effect value as the texture generators make them, for tests that
// evaluate effects without the generators (install it with setEffectEvaluateHook).
#pragma once

#include <d3dx9.h>

#include "engine/effect/EffectValue_win.h"
#include "engine/texture/PipeMaps.h"

namespace Tk3D::Testing {

// What the texture generators do for the technique records: one record per technique, with the
// maps its "_pipe_maps" annotation names.
inline void recordTechniques(JEffectValue& value, ID3DXEffect* effect)
{
    auto& records = value.techniqueRecords();
    records.clear();
    if (!effect)
        return;
    D3DXEFFECT_DESC desc{};
    effect->GetDesc(&desc);
    for (UINT t = 0; t < desc.Techniques; ++t) {
        JEffectValue::TechniqueRecord record;
        record.technique = effect->GetTechnique(t);
        LPCSTR text = nullptr;
        if (D3DXHANDLE a = effect->GetAnnotationByName(record.technique, "_pipe_maps"))
            effect->GetString(a, &text);
        if (text)
            for (const CPipeMap& m : readPipeMaps(text))
                record.maps.push_back({m.name, m.stage});
        records.push_back(record);
    }
}

} // namespace Tk3D::Testing
