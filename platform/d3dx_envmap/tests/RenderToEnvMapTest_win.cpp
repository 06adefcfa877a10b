// Our environment-map renderer on a real device: paraboloid and hemisphere maps rendered through a
// cube, read back, into render targets and managed textures; cube maps as D3DX renders them; the refusals
// and a device reset.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <tuple>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "platform/d3dx_envmap/ParaboloidMap.h"
#include "platform/d3dx_envmap/RenderToEnvMap_win.h"

using namespace Tk3D;

namespace {

// Edge of the cube faces and of several maps below. It is even, so size / 2 names the texel at
// coordinate 0, just past the middle.
constexpr UINT kEdge = 16;
// In D3DCUBEMAP_FACES order: +X, -X, +Y, -Y, +Z, -Z. Each axis has one primary, full for the
// positive side and about half for the negative, so a swapped or mirrored face shows up as a wrong
// value.
constexpr D3DCOLOR kFaceColours[6] = {0xFFFF0000, 0xFF800000, 0xFF00FF00, 0xFF008000, 0xFF0000FF, 0xFF000080};

// Gives each test its own renderer, since gtest builds a new fixture per test. A failed ASSERT
// inside a helper leaves only that helper; the test that called it goes on.
class RenderToEnvMap : public Testing::DeviceTest {
protected:
    RenderToEnvMap() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}
    void SetUp() override
    {
        // The base SetUp has to run first, because the renderer is created on the fixture's
        // device.
        DeviceTest::SetUp();
        ASSERT_EQ(Em::createRenderToEnvMap(dev.get(), kEdge, 1, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D16, renderer.put()),
                  D3D_OK);
    }

    // Each face cleared to its own colour.
    void renderFaces()
    {
        // Face comes before Clear: it makes that cube face the current target, which the clear
        // then fills completely.
        for (UINT f = 0; f < 6; ++f) {
            ASSERT_EQ(renderer->Face(D3DCUBEMAP_FACES(f), 0), D3D_OK);
            dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFaceColours[f], 1.0f, 0);
        }
    }
    ComPtr<IDirect3DTexture9> planeTexture(UINT size, DWORD usage, D3DPOOL pool)
    {
        ComPtr<IDirect3DTexture9> texture;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(D3DXCreateTexture(dev.get(), size, size, 1, usage, D3DFMT_X8R8G8B8, pool, texture.put()), D3D_OK);
        return texture;
    }
    void expectParaboloid(IDirect3DTexture9* texture, UINT size)
    {
        const std::vector<uint32_t> t = Testing::readTextureTexels(texture);
        ASSERT_EQ(t.size(), size_t(size) * size);
        // For size 16, h is 8: the centre is texel 136, the right edge 143, the left edge 128, the
        // bottom row 248 and the top row 8. The mask drops the top byte, which has no defined
        // content in X8R8G8B8.
        const UINT h = size / 2;
        EXPECT_EQ(t[h * size + h] & 0xFFFFFF, kFaceColours[2] & 0xFFFFFF) << "centre: +Y";
        EXPECT_EQ(t[h * size + size - 1] & 0xFFFFFF, kFaceColours[0] & 0xFFFFFF) << "right edge: +X";
        EXPECT_EQ(t[h * size] & 0xFFFFFF, kFaceColours[1] & 0xFFFFFF) << "left edge: -X";
        EXPECT_EQ(t[(size - 1) * size + h] & 0xFFFFFF, kFaceColours[4] & 0xFFFFFF) << "bottom row: +Z";
        EXPECT_EQ(t[h] & 0xFFFFFF, kFaceColours[5] & 0xFFFFFF) << "top row: -Z";
    }

    ComPtr<ID3DXRenderToEnvMap> renderer;
};

} // namespace

TEST_F(RenderToEnvMap, AParaboloidMapShowsTheUpperHemisphereOfTheCube)
{
    // Two kinds of destination: a render target as large as a cube face, and a managed texture of
    // twice that edge. Direct3D 9 does not allow a managed texture as a render target, so its
    // texels have to get there by a copy.
    for (const auto& [size, usage, pool] : {std::tuple{kEdge, DWORD(D3DUSAGE_RENDERTARGET), D3DPOOL_DEFAULT},
                                            std::tuple{UINT(32), DWORD(0), D3DPOOL_MANAGED}}) {
        SCOPED_TRACE(size);
        ComPtr<IDirect3DTexture9> map = planeTexture(size, usage, pool);
        // The null second argument asks for the upper hemisphere alone.
        ASSERT_EQ(renderer->BeginParabolic(map.get(), nullptr), D3D_OK);
        renderFaces();
        ASSERT_EQ(renderer->End(0), D3D_OK);
        expectParaboloid(map.get(), size);
    }
}

// A scene drawn into the faces: a yellow quad above the centre of the cube and a cyan one out
// towards +x; the rest is black. The hemisphere map shows the yellow one in its middle and the cyan
// one at the right of its middle row, as far out as its direction's x.
TEST_F(RenderToEnvMap, AHemisphereMapShowsTheSceneAboveSeenFromFarAbove)
{
    // Texel c stands for x = (c - 16) / 16, so column 30 is 0.875 and column 26 is 0.625; rows
    // give z in the same way.
    constexpr UINT size = 32;
    constexpr D3DCOLOR kAbove = 0xFFFFFF00, kSide = 0xFF00FFFF;
    // The member order is the one that D3DFVF_XYZ | D3DFVF_DIFFUSE prescribes, and sizeof(Vertex)
    // is the stride of both draws.
    struct Vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    // Two quads 10 away: one at y = 10 across +-4 (within 22 degrees of straight up), one at x = 10
    // from y = 0 to y = 8 (up to 39 degrees above the horizon) and z across +-3. The renderer's Face
    // opens each face's scene.
    const Vertex above[4] = {{-4, 10, -4, kAbove}, {4, 10, -4, kAbove}, {-4, 10, 4, kAbove}, {4, 10, 4, kAbove}};
    const Vertex side[4] = {{10, 0, -3, kSide}, {10, 0, 3, kSide}, {10, 8, -3, kSide}, {10, 8, 3, kSide}};
    const D3DXVECTOR3 forward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Indexed by face like the forward vectors. The two Y faces need a z axis as up, since an up
    // vector parallel to the view direction leaves the look-at matrix without a right axis.
    const D3DXVECTOR3 up[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    const D3DXVECTOR3 eye(0, 0, 0);
    D3DXMATRIX projection, view, world;
    // A right angle with aspect 1 makes the six views meet edge to edge and cover every direction.
    // The quads, at depth 10, lie well between the planes at 1 and 100.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    D3DXMatrixIdentity(&world);

    for (const auto& [usage, pool] :
         {std::pair{DWORD(D3DUSAGE_RENDERTARGET), D3DPOOL_DEFAULT}, std::pair{DWORD(0), D3DPOOL_MANAGED}}) {
        SCOPED_TRACE(pool);
        ComPtr<IDirect3DTexture9> map = planeTexture(size, usage, pool);
        ASSERT_EQ(renderer->BeginHemisphere(map.get(), nullptr), D3D_OK);
        IDirect3DDevice9* d = dev.get();
        for (UINT f = 0; f < 6; ++f) {
            ASSERT_EQ(renderer->Face(D3DCUBEMAP_FACES(f), 0), D3D_OK);
            const D3DXVECTOR3 at = forward[f];
            D3DXMatrixLookAtLH(&view, &eye, &at, &up[f]);
            // Transforms and states are set again for each face, so the drawing does not rely on
            // them surviving a Face call.
            d->SetTransform(D3DTS_WORLD, &world);
            d->SetTransform(D3DTS_VIEW, &view);
            d->SetTransform(D3DTS_PROJECTION, &projection);
            // The vertices have no normals, so lighting is off and the diffuse colour is used as
            // given. Without culling, the winding seen from the cube's centre does not matter.
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->SetTexture(0, nullptr);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            // Black is the background that the zero expectations below rely on.
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, above, sizeof(Vertex));
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, side, sizeof(Vertex));
        }
        ASSERT_EQ(renderer->End(0), D3D_OK);

        const std::vector<uint32_t> t = Testing::readTextureTexels(map.get());
        ASSERT_EQ(t.size(), size_t(size) * size);
        const UINT h = size / 2;
        // Column first, then row.
        auto at = [&](UINT c, UINT r) { return t[r * size + c] & 0xFFFFFF; };
        EXPECT_EQ(at(h, h), kAbove & 0xFFFFFF) << "centre: straight up";
        // x = 0.125 and z = -0.125 lean about 10 degrees from straight up, inside the yellow
        // quad's 22.
        EXPECT_EQ(at(h + 2, h - 2), kAbove & 0xFFFFFF) << "near the centre";
        EXPECT_EQ(at(size - 1, h), kSide & 0xFFFFFF) << "right edge: along +x";
        // This ray meets the plane x = 10 at a height of about 5.5, inside the cyan quad, which
        // ends at 8.
        EXPECT_EQ(at(size - 2, h), kSide & 0xFFFFFF) << "x = 0.875, 29 degrees up";
        // This ray reaches x = 10 at a height of about 12.5, above the cyan quad, and crosses y =
        // 10 at x = 8, beyond the yellow quad's 4.
        EXPECT_EQ(at(h + 10, h), 0u) << "x = 0.625, 51 degrees up: neither quad";
        EXPECT_EQ(at(0, h), 0u) << "left edge: -x";
        EXPECT_EQ(at(h, 0), 0u) << "top edge: -z";
        // The corner is x = -1, z = -1, outside the unit circle, so no direction belongs to it.
        EXPECT_EQ(at(0, 0), 0u) << "corner";
    }
}

TEST_F(RenderToEnvMap, CubeMapsAreRenderedAsBefore)
{
    ComPtr<IDirect3DCubeTexture9> cube;
    ASSERT_EQ(D3DXCreateCubeTexture(dev.get(), kEdge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    cube.put()),
              D3D_OK);
    ASSERT_EQ(renderer->BeginCube(cube.get()), D3D_OK);
    renderFaces();
    ASSERT_EQ(renderer->End(0), D3D_OK);
    ComPtr<IDirect3DSurface9> face, copy;
    // A render target in the default pool cannot be locked here, so the face is copied to a
    // system-memory surface of the same size and format. One pixel is enough, as the face was
    // cleared to a single colour.
    cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, face.put());
    dev.get()->CreateOffscreenPlainSurface(kEdge, kEdge, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.put(), nullptr);
    ASSERT_EQ(dev.get()->GetRenderTargetData(face.get(), copy.get()), D3D_OK);
    EXPECT_EQ(Testing::readSurfacePixel(copy.get(), 0, 0), kFaceColours[5] & 0xFFFFFF);
}

TEST_F(RenderToEnvMap, RefusesWhatItCannotRender)
{
    ComPtr<IDirect3DTexture9> map = planeTexture(kEdge, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // A valid texture in its own right, so E_NOTIMPL can only come from a second map being passed.
    ComPtr<IDirect3DTexture9> other = planeTexture(kEdge, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    EXPECT_EQ(renderer->BeginParabolic(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(renderer->BeginParabolic(map.get(), other.get()), E_NOTIMPL) << "no lower hemisphere";
    EXPECT_EQ(renderer->BeginHemisphere(nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(renderer->BeginHemisphere(map.get(), other.get()), E_NOTIMPL) << "no lower hemisphere";
    ComPtr<IDirect3DTexture9> wide;
    // Twice as wide as high but otherwise an ordinary managed texture, which leaves the shape as
    // the reason for the refusal.
    ASSERT_EQ(D3DXCreateTexture(dev.get(), 32, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, wide.put()), D3D_OK);
    EXPECT_EQ(renderer->BeginParabolic(wide.get(), nullptr), D3DERR_INVALIDCALL) << "not square";
    EXPECT_EQ(renderer->BeginHemisphere(wide.get(), nullptr), D3DERR_INVALIDCALL) << "not square";

    ComPtr<ID3DXRenderToEnvMap> same;
    EXPECT_EQ(renderer->QueryInterface(__uuidof(ID3DXRenderToEnvMap), reinterpret_cast<void**>(same.put())), S_OK);
    EXPECT_EQ(same.get(), renderer.get());
    D3DXRTE_DESC desc{};
    ASSERT_EQ(renderer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, kEdge);
}

TEST_F(RenderToEnvMap, RendersAgainAfterADeviceReset)
{
    ComPtr<IDirect3DTexture9> map = planeTexture(kEdge, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    ASSERT_EQ(renderer->BeginParabolic(map.get(), nullptr), D3D_OK);
    renderFaces();
    ASSERT_EQ(renderer->End(0), D3D_OK);
    // Reset fails while a default-pool resource is alive, so the map is released first and
    // OnLostDevice comes before the reset.
    map.reset();
    ASSERT_EQ(renderer->OnLostDevice(), D3D_OK);
    // Resets the Direct3D device and yields a result, unlike map.reset(), which drops a reference.
    // OnResetDevice may follow only once this has succeeded.
    ASSERT_EQ(dev.reset(), D3D_OK);
    ASSERT_EQ(renderer->OnResetDevice(), D3D_OK);
    // The old map went with the reset, so the second pass needs a new one; its texels are the ones
    // compared.
    map = planeTexture(kEdge, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    ASSERT_EQ(renderer->BeginParabolic(map.get(), nullptr), D3D_OK);
    renderFaces();
    ASSERT_EQ(renderer->End(0), D3D_OK);
    expectParaboloid(map.get(), kEdge);
}
