// D3DX meshes made from plain arrays: the software group of a skinned mesh and the blended mesh
// of its hardware group.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>

#include "engine/core/ComPtr.h"
#include "platform/d3dx_skin/BlendedMesh.h"

namespace Tk3D {

// A mesh of `vertexCount` vertices of `fvf` and the faces of `arrays`, created with `options`
// (D3DXMESH_32BIT is added when an index does not fit 16 bits). Fails, leaving `mesh` null, with
// the result of the creation or of a lock that failed.
HRESULT createMeshFromArrays(IDirect3DDevice9* device, DWORD options, uint32_t fvf, uint32_t vertexCount,
                             const CMeshArrays& arrays, ComPtr<ID3DXMesh>& mesh);

// The blended mesh as a D3DX mesh whose subset i is combination i (its attribute table is set).
HRESULT createBlendedMesh(IDirect3DDevice9* device, DWORD options, const CBlendedMesh& blended,
                          ComPtr<ID3DXMesh>& mesh);

} // namespace Tk3D
