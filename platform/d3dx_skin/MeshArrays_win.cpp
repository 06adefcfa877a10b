/*
 * Builds D3DX meshes from plain arrays. createMeshFromArrays validates the sizes, creates the mesh
 * and lets fill copy the data under three nested locks; createBlendedMesh goes through it and then
 * adds an attribute table with one range per bone combination. Each works on a local mesh and
 * hands it over only after its last step has succeeded, so a caller does not receive a half-filled
 * one.
 */
#include "platform/d3dx_skin/MeshArrays_win.h"

#include <cstring>
#include <vector>

#include "engine/core/VertexFormat.h"

namespace Tk3D {
namespace {

// Copies the arrays into the locked buffers; every lock is undone, also after a failed one.
HRESULT fill(ID3DXMesh* mesh, const CMeshArrays& arrays, bool wideIndices)
{
    // The pointers start as null so that the end of the function can tell a lock that reported
    // success without giving memory.
    void* vertices = nullptr;
    void* indices = nullptr;
    DWORD* attributes = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, &vertices);
    if (SUCCEEDED(hr) && vertices) {
        hr = mesh->LockIndexBuffer(0, &indices);
        if (SUCCEEDED(hr) && indices) {
            hr = mesh->LockAttributeBuffer(0, &attributes);
            if (SUCCEEDED(hr) && attributes) {
                std::memcpy(vertices, arrays.vertices.data(), arrays.vertices.size());
                if (wideIndices) {
                    std::memcpy(indices, arrays.indices.data(), arrays.indices.size() * 4);
                } else {
                    // This branch is for meshes of at most 0xFFFF vertices, so an index below the
                    // vertex count fits 16 bits.
                    auto* narrow = static_cast<uint16_t*>(indices);
                    for (size_t i = 0; i < arrays.indices.size(); ++i)
                        narrow[i] = uint16_t(arrays.indices[i]);
                }
                static_assert(sizeof(DWORD) == sizeof(uint32_t));
                std::memcpy(attributes, arrays.attributeIds.data(), arrays.attributeIds.size() * 4);
                mesh->UnlockAttributeBuffer();
            }
            mesh->UnlockIndexBuffer();
        }
        mesh->UnlockVertexBuffer();
    }
    if (SUCCEEDED(hr) && (!vertices || !indices || !attributes))
        hr = E_POINTER;
    return hr;
}

} // namespace

HRESULT createMeshFromArrays(IDirect3DDevice9* device, DWORD options, uint32_t fvf, uint32_t vertexCount,
                             const CMeshArrays& arrays, ComPtr<ID3DXMesh>& mesh)
{
    // Cleared before the first check, so every failing return leaves it null.
    mesh.reset();
    const uint32_t vertexSize = fvfVertexSize(fvf);
    const DWORD faces = DWORD(arrays.attributeIds.size());
    // Sizes have to match exactly, because fill copies by the arrays' sizes into buffers made from
    // the counts.
    if (vertexSize == 0 || arrays.vertices.size() != size_t(vertexCount) * vertexSize ||
        arrays.indices.size() != size_t(faces) * 3 || faces == 0 || vertexCount == 0)
        return E_INVALIDARG;
    // With 65535 vertices the highest index is 65534, which still fits 16 bits.
    const bool wide = vertexCount > 0xFFFF;
    ComPtr<ID3DXMesh> made;
    HRESULT hr = D3DXCreateMeshFVF(faces, vertexCount, options | (wide ? D3DXMESH_32BIT : 0), fvf, device, made.put());
    if (FAILED(hr))
        return hr;
    if (!made)
        return E_POINTER;
    hr = fill(made.get(), arrays, wide);
    if (FAILED(hr))
        return hr;
    mesh = std::move(made);
    return S_OK;
}

HRESULT createBlendedMesh(IDirect3DDevice9* device, DWORD options, const CBlendedMesh& blended, ComPtr<ID3DXMesh>& mesh)
{
    ComPtr<ID3DXMesh> made;
    HRESULT hr = createMeshFromArrays(device, options, blended.fvf, blended.vertexCount(),
                                      {blended.vertices, blended.indices, blended.attributes}, made);
    if (FAILED(hr))
        return hr;
    std::vector<D3DXATTRIBUTERANGE> table;
    table.reserve(blended.combinations.size());
    for (size_t i = 0; i < blended.combinations.size(); ++i) {
        const CBoneCombination& c = blended.combinations[i];
        // The range id is i because the attribute of each face is the index of its combination;
        // the faces already lie in that order, so the ranges are contiguous.
        table.push_back({DWORD(i), c.faceStart, c.faceCount, c.vertexStart, c.vertexCount});
    }
    hr = made->SetAttributeTable(table.data(), DWORD(table.size()));
    if (FAILED(hr))
        return hr;
    mesh = std::move(made);
    return S_OK;
}

} // namespace Tk3D
