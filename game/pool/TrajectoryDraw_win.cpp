// The aiming preview drawn on the device: the traced points as a point list from the shared
// dynamic vertex buffer, with the states the caller set (the world's traces effect in the game).
#include <d3d9.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/RenderStats.h"
#include "engine/core/VertexFormat.h"
#include "engine/device/Device_win.h"
#include "game/pool/Game.h"

namespace Tk3D {

void JGame::drawTrajectory(const CHitParams& hit)
{
    static std::vector<CTrajectoryVertex> points; // reused from frame to frame
    traceTrajectory(hit, points);
    if (points.empty())
        return;
    constexpr uint32_t stride = sizeof(CTrajectoryVertex);
    // Blocks of at most what the shared buffer holds (400 points per ball fit it for 80 balls).
    constexpr size_t blockPoints = kDynamicVertexBufferBytes / stride;
    const ComPtr<IDirect3DDevice9>& d = device();
    d->SetFVF(Fvf::XYZ | Fvf::Diffuse);
    setDynamicVB(0, stride);
    for (size_t first = 0; first < points.size(); first += blockPoints) {
        const uint32_t count = uint32_t(std::min(blockPoints, points.size() - first));
        void* target = lockDynamicVB(count, stride);
        if (!target)
            return; // the device refused the lock: nothing is drawn this frame
        std::memcpy(target, points.data() + first, size_t(count) * stride);
        const int32_t start = unlockDynamicVB();
        if (start < 0)
            continue;
        d->DrawPrimitive(D3DPT_POINTLIST, UINT(start), count);
        RenderStats& stats = renderStats();
        ++stats.drawCalls;
        stats.primitives += int32_t(count);
        stats.vertices += int32_t(count);
    }
}

} // namespace Tk3D
