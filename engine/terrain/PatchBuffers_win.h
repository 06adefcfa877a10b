// A patch's buffers on the device: its vertices (ground, then decal parts) and 16-bit indices.
#pragma once

#include <d3d9.h>

#include "engine/core/ComPtr.h"
#include "engine/terrain/PatchCache.h"

namespace Tk3D::Terrain {

class CPatchBuffers : public IPatchDeviceData {
public:
    ComPtr<IDirect3DVertexBuffer9> vertices;
    ComPtr<IDirect3DIndexBuffer9> indices;
};

} // namespace Tk3D::Terrain
