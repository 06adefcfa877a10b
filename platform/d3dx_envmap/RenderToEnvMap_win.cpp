/*
 * Wraps D3DX's environment-map renderer and adds the two plane mappings to it. Cube and sphere
 * renders are forwarded. A plane render instead starts a cube render into a private cube texture,
 * lets the caller draw the faces as usual, and in End reads the six faces back to system memory,
 * resamples them and writes the result to the caller's texture. A non-null m_target marks such a
 * render as under way: beginPlane sets it once everything has succeeded, End takes it, and the
 * other Begin calls and OnLostDevice clear it.
 */
#include "platform/d3dx_envmap/RenderToEnvMap_win.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/JComClass_win.h"
#include "platform/d3dx_envmap/ParaboloidMap.h"

namespace Tk3D::Em {

namespace {

class CRenderToEnvMap final : public JComObject<ID3DXRenderToEnvMap> {
public:
    explicit CRenderToEnvMap(ID3DXRenderToEnvMap* inner) : m_inner(inner) {}

    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override { return m_inner->GetDevice(device); }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DXRTE_DESC* desc) override { return m_inner->GetDesc(desc); }

    HRESULT STDMETHODCALLTYPE BeginCube(IDirect3DCubeTexture9* cube) override
    {
        // Drops a plane render that was begun but not ended; otherwise End would resample into its
        // texture after this cube render.
        m_target.reset();
        return m_inner->BeginCube(cube);
    }
    HRESULT STDMETHODCALLTYPE BeginSphere(IDirect3DTexture9* texture) override
    {
        m_target.reset();
        return m_inner->BeginSphere(texture);
    }
    HRESULT STDMETHODCALLTYPE BeginHemisphere(IDirect3DTexture9* positive, IDirect3DTexture9* negative) override
    {
        return beginPlane(PlaneMapping::Hemisphere, positive, negative);
    }
    HRESULT STDMETHODCALLTYPE BeginParabolic(IDirect3DTexture9* positive, IDirect3DTexture9* negative) override
    {
        return beginPlane(PlaneMapping::Paraboloid, positive, negative);
    }
    HRESULT STDMETHODCALLTYPE Face(D3DCUBEMAP_FACES face, DWORD mipFilter) override
    {
        // Serves plane renders as well, since the inner renderer is then drawing an ordinary cube.
        return m_inner->Face(face, mipFilter);
    }
    HRESULT STDMETHODCALLTYPE End(DWORD mipFilter) override;

    HRESULT STDMETHODCALLTYPE OnLostDevice() override
    {
        // Direct3D 9 refuses to reset a device while default-pool resources are alive, so both the
        // cube and the reference to the caller's texture must go. The system-memory copies survive
        // a reset and stay. The next beginPlane creates the cube again.
        m_target.reset();
        m_cube.reset();
        return m_inner->OnLostDevice();
    }
    HRESULT STDMETHODCALLTYPE OnResetDevice() override { return m_inner->OnResetDevice(); }

private:
    HRESULT beginPlane(PlaneMapping mapping, IDirect3DTexture9* positive, IDirect3DTexture9* negative);
    HRESULT readFaces(IDirect3DDevice9* device, UINT edge);
    HRESULT writePlane(IDirect3DDevice9* device, IDirect3DTexture9* target, DWORD mipFilter);

    ComPtr<ID3DXRenderToEnvMap> m_inner;
    ComPtr<IDirect3DCubeTexture9> m_cube; // the cube a plane map is rendered into
    ComPtr<IDirect3DTexture9> m_target;   // the plane map of the render under way
    PlaneMapping m_mapping = PlaneMapping::Paraboloid;
    // Created once and kept, which works because its edge is the renderer's fixed size.
    ComPtr<IDirect3DSurface9> m_faceCopy;  // system-memory A8R8G8B8 copy of one face
    ComPtr<IDirect3DSurface9> m_planeCopy; // system-memory copy of a default-pool target
    // Tightly packed: face f starts at f * edge * edge and its rows are edge texels apart.
    // readFaces and writePlane both rely on this layout.
    std::vector<uint32_t> m_faces;         // the six faces, one after the other
    std::vector<uint32_t> m_plane;
};

// Checks the textures, makes the cube if there is none and starts the inner cube render. A missing
// positive texture is reported before a given negative one.
HRESULT CRenderToEnvMap::beginPlane(PlaneMapping mapping, IDirect3DTexture9* positive, IDirect3DTexture9* negative)
{
    m_target.reset();
    if (!positive)
        return D3DERR_INVALIDCALL;
    if (negative)
        return E_NOTIMPL;
    D3DSURFACE_DESC desc{};
    if (FAILED(positive->GetLevelDesc(0, &desc)) || desc.Width != desc.Height)
        return D3DERR_INVALIDCALL;
    D3DXRTE_DESC rte{};
    HRESULT hr = m_inner->GetDesc(&rte);
    if (FAILED(hr))
        return hr;
    // Kept between renders, because size and format are the renderer's and do not depend on the
    // target. One level is enough, as readFaces reads level 0.
    if (!m_cube) {
        ComPtr<IDirect3DDevice9> device;
        if (FAILED(hr = m_inner->GetDevice(device.put())))
            return hr;
        hr = device->CreateCubeTexture(rte.Size, 1, D3DUSAGE_RENDERTARGET, rte.Format, D3DPOOL_DEFAULT, m_cube.put(),
                                       nullptr);
        if (FAILED(hr))
            return hr;
    }
    if (FAILED(hr = m_inner->BeginCube(m_cube.get())))
        return hr;
    // Set last, so that after a failed begin End just forwards to the inner renderer. The
    // reference keeps the caller's texture alive until then.
    m_target = ComPtr<IDirect3DTexture9>(positive);
    m_mapping = mapping;
    return S_OK;
}

HRESULT CRenderToEnvMap::End(DWORD mipFilter)
{
    // The inner render must be finished before the faces are read, and it is ended for each kind
    // of map, even if a plane render fails later.
    HRESULT hr = m_inner->End(mipFilter);
    if (!m_target)
        return hr;
    // Taken out of the member before the error returns, so that a failed End does not leave a
    // plane render pending for the next one.
    ComPtr<IDirect3DTexture9> target = std::move(m_target);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirect3DDevice9> device;
    if (FAILED(hr = m_inner->GetDevice(device.put())))
        return hr;
    D3DXRTE_DESC rte{};
    if (FAILED(hr = m_inner->GetDesc(&rte)) || FAILED(hr = readFaces(device.get(), rte.Size)))
        return hr;
    return writePlane(device.get(), target.get(), mipFilter);
}

// Brings the cube's faces into m_faces as A8R8G8B8 texels, one at a time through the single
// m_faceCopy surface. Render targets in the default pool cannot be locked directly, hence the
// detour.
HRESULT CRenderToEnvMap::readFaces(IDirect3DDevice9* device, UINT edge)
{
    HRESULT hr = S_OK;
    if (!m_faceCopy) {
        hr = device->CreateOffscreenPlainSurface(edge, edge, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, m_faceCopy.put(),
                                                 nullptr);
        if (FAILED(hr))
            return hr;
    }
    const std::size_t faceTexels = std::size_t(edge) * edge;
    m_faces.resize(6 * faceTexels);
    for (UINT f = 0; f < 6; ++f) {
        ComPtr<IDirect3DSurface9> face;
        if (FAILED(hr = m_cube->GetCubeMapSurface(D3DCUBEMAP_FACES(f), 0, face.put())))
            return hr;
        // D3DX reads the render target and converts it, whatever its format.
        if (FAILED(hr = D3DXLoadSurfaceFromSurface(m_faceCopy.get(), nullptr, nullptr, face.get(), nullptr, nullptr,
                                                   D3DX_FILTER_NONE, 0)))
            return hr;
        D3DLOCKED_RECT locked{};
        if (FAILED(hr = m_faceCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return hr;
        // Copied row by row because the surface's pitch, counted in bytes, may be larger than edge
        // * 4.
        for (UINT y = 0; y < edge; ++y)
            std::memcpy(&m_faces[f * faceTexels + std::size_t(y) * edge],
                        static_cast<const uint8_t*>(locked.pBits) + std::size_t(y) * UINT(locked.Pitch), edge * 4);
        m_faceCopy->UnlockRect();
    }
    return S_OK;
}

// Resamples m_faces into m_plane and stores that in level 0 of the target, then rebuilds the lower
// levels. readFaces must have filled m_faces for the same edge.
HRESULT CRenderToEnvMap::writePlane(IDirect3DDevice9* device, IDirect3DTexture9* target, DWORD mipFilter)
{
    D3DXRTE_DESC rte{};
    m_inner->GetDesc(&rte);
    const UINT edge = rte.Size;
    std::array<CubeFaceTexels, 6> faces;
    for (std::size_t f = 0; f < 6; ++f)
        faces[f] = {&m_faces[f * edge * edge], edge};
    D3DSURFACE_DESC desc{};
    HRESULT hr = target->GetLevelDesc(0, &desc);
    if (FAILED(hr))
        return hr;
    // The width serves for both sides, since beginPlane turned away textures that are not square.
    // It need not equal the cube's edge.
    const UINT size = desc.Width;
    m_plane.resize(std::size_t(size) * size);
    resampleCubeToPlane(faces, edge, m_mapping, m_plane.data(), size, size);

    ComPtr<IDirect3DSurface9> level;
    if (FAILED(hr = target->GetSurfaceLevel(0, level.put())))
        return hr;
    const RECT source{0, 0, LONG(size), LONG(size)};
    IDirect3DSurface9* destination = level.get();
    if (desc.Pool == D3DPOOL_DEFAULT) {
        // Default-pool textures are not locked: fill a system-memory copy and send it over.
        D3DSURFACE_DESC copyDesc{};
        if (m_planeCopy)
            m_planeCopy->GetDesc(&copyDesc);
        // Unlike the face copy, this one depends on the caller's texture, which may differ from
        // render to render. The format has to match too, because UpdateSurface copies without
        // converting.
        if (!m_planeCopy || copyDesc.Width != size || copyDesc.Height != size || copyDesc.Format != desc.Format) {
            m_planeCopy.reset();
            if (FAILED(hr = device->CreateOffscreenPlainSurface(size, size, desc.Format, D3DPOOL_SYSTEMMEM,
                                                                m_planeCopy.put(), nullptr)))
                return hr;
        }
        destination = m_planeCopy.get();
    }
    // The change from A8R8G8B8 to the target's format happens here, for both destinations.
    if (FAILED(hr = D3DXLoadSurfaceFromMemory(destination, nullptr, nullptr, m_plane.data(), D3DFMT_A8R8G8B8, size * 4,
                                              nullptr, &source, D3DX_FILTER_NONE, 0)))
        return hr;
    if (destination != level.get() && FAILED(hr = device->UpdateSurface(destination, nullptr, level.get(), nullptr)))
        return hr;
    // The cube render filled no level of the target, so its smaller levels are made here from
    // level 0. A mipFilter of 0 selects D3DX's default filter.
    if (target->GetLevelCount() > 1)
        D3DXFilterTexture(target, nullptr, 0, mipFilter ? mipFilter : D3DX_DEFAULT);
    return S_OK;
}

} // namespace

// Creates the D3DX renderer first and wraps it. The output pointer is cleared before anything can
// fail, so on an error the caller finds null there.
HRESULT createRenderToEnvMap(IDirect3DDevice9* device, UINT size, UINT mipLevels, D3DFORMAT format, BOOL depthStencil,
                             D3DFORMAT depthStencilFormat, ID3DXRenderToEnvMap** renderer)
{
    if (!renderer)
        return D3DERR_INVALIDCALL;
    *renderer = nullptr;
    ID3DXRenderToEnvMap* inner = nullptr;
    const HRESULT hr = D3DXCreateRenderToEnvMap(device, size, mipLevels, format, depthStencil, depthStencilFormat,
                                                &inner);
    if (FAILED(hr))
        return hr;
    auto* wrapper = new (std::nothrow) CRenderToEnvMap(inner);
    // Released before the null check on purpose: if the allocation failed, this was the last
    // reference and D3DX's renderer is freed with it.
    inner->Release(); // the wrapper holds its own reference
    if (!wrapper)
        return E_OUTOFMEMORY;
    // This reference is the one the caller receives and must release.
    wrapper->AddRef();
    *renderer = wrapper->comInterface();
    return S_OK;
}

} // namespace Tk3D::Em
