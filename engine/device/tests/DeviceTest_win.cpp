// The device core on a real Direct3D 9 device: baseline state on restore, derived state, scenes,
// viewport record, fog density and the texture requirement rules.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/device/SharedSprite_win.h"
#include "engine/device/tests/DeviceFixture_win.h"

using namespace Tk3D;

namespace {

// The sides differ, so a swapped width and height would fail the size checks below.
class DeviceCore : public Testing::DeviceTest {
protected:
    DeviceCore() : DeviceTest(64, 48) {}

    DWORD renderState(D3DRENDERSTATETYPE s)
    {
        // The result code is dropped here, so the preset stands out in a comparison where a zero
        // would pass for FALSE.
        DWORD v = 0xFFFFFFFF;
        dev.get()->GetRenderState(s, &v);
        return v;
    }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE s)
    {
        DWORD v = 0xFFFFFFFF;
        dev.get()->GetSamplerState(sampler, s, &v);
        return v;
    }
};

} // namespace

TEST_F(DeviceCore, RestoreSetsTheBaselineState)
{
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), TRUE);
    // Together with the reference value 0x60 this keeps a pixel whose alpha is at least 96 of 255:
    // 96 is drawn, 95 is dropped.
    EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), D3DCMP_GREATEREQUAL);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 0x60u);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), TRUE);
    EXPECT_EQ(renderState(D3DRS_SPECULARENABLE), TRUE);
    EXPECT_EQ(renderState(D3DRS_NORMALIZENORMALS), FALSE);
    EXPECT_EQ(renderState(D3DRS_COLORVERTEX), TRUE);
    // Diffuse comes from the material while emissive comes from the vertex colour, which Direct3D
    // reads only while D3DRS_COLORVERTEX is TRUE.
    EXPECT_EQ(renderState(D3DRS_DIFFUSEMATERIALSOURCE), D3DMCS_MATERIAL);
    EXPECT_EQ(renderState(D3DRS_EMISSIVEMATERIALSOURCE), D3DMCS_COLOR1);
    DWORD op = 0;
    dev.get()->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, D3DTOP_MODULATE2X);
    // Streaming the index into each check names the sampler that failed.
    for (DWORD s = 0; s < 8; ++s) {
        EXPECT_EQ(samplerState(s, D3DSAMP_MAGFILTER), getDefaultFilters().mag) << s;
        EXPECT_EQ(samplerState(s, D3DSAMP_MINFILTER), getDefaultFilters().min) << s;
        EXPECT_EQ(samplerState(s, D3DSAMP_MIPFILTER), getDefaultFilters().mip) << s;
        EXPECT_EQ(samplerState(s, D3DSAMP_ADDRESSW), D3DTADDRESS_WRAP) << s;
    }
    EXPECT_EQ(getWorldTransformOwner(), kNoWorldTransformOwner);
}

TEST_F(DeviceCore, DerivedStateFollowsTheCapabilities)
{
    const D3DCAPS9& caps = getDeviceCaps();
    // The mask leaves either zero or the capability bit itself, and the conversion to bool turns
    // the bit into true. The expected filter is the best one the device offers: anisotropic, then
    // linear, then point.
    const bool anisoMag = caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC;
    const bool linearMag = caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR;
    EXPECT_EQ(getDefaultFilters().mag, anisoMag ? D3DTEXF_ANISOTROPIC : linearMag ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    EXPECT_EQ(getDeviceCullModes().counterClockwise,
              (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CULLCCW) ? D3DCULL_CCW : D3DCULL_NONE);
    EXPECT_EQ(getBackBufferDesc().Width, 64u);
    EXPECT_EQ(getBackBufferDesc().Height, 48u);
    EXPECT_TRUE(direct3D());
}

TEST_F(DeviceCore, RestoreSetsTheViewportAndInvalidatesItsDependants)
{
    CD3DViewport& record = viewportRecord();
    EXPECT_EQ(record.viewport.Width, 64u);
    EXPECT_EQ(record.viewport.Height, 48u);
    EXPECT_EQ(record.viewport.MaxZ, 1.0f);

    CDependentObject projection(true);
    CDependentObject::addDependant(record, &projection);
    // The record has to be valid for setViewport to invalidate its dependants. The first call also
    // leaves the record itself not valid, which is the state the second half of the test relies
    // on.
    record.setValid(true);
    record.viewport.Width = 32;
    setViewport();
    EXPECT_FALSE(projection.isValid());
    // Read back from Direct3D, so the check covers the device and not just the record.
    D3DVIEWPORT9 vp;
    dev.get()->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);

    projection.setValid(true); // a record that is not valid passes nothing on
    setViewport();
    EXPECT_TRUE(projection.isValid());
    // The dependant is a local, so its link to the record is cut before it goes out of scope.
    CDependentObject::removeDependant(record, &projection);
}

TEST_F(DeviceCore, TheSharedSpriteIsMadeAndReleasedWithTheDevice)
{
    ID3DXSprite* sprite = sharedSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sharedSprite(), sprite);
    ComPtr<IDirect3DDevice9> owner;
    ASSERT_EQ(sprite->GetDevice(owner.put()), D3D_OK);
    EXPECT_EQ(owner.get(), dev.get());
    // GetDevice added a reference to the device. It is given back here, before the device is lost,
    // restored and replaced.
    owner.reset();

    setDeviceRestored(false); // lost and restored with the device
    setDeviceRestored(true);
    beginScene();
    // Drawing with the sprite after the round trip shows that its device resources were rebuilt,
    // which an unchanged pointer alone would not.
    EXPECT_EQ(sprite->Begin(D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_SORT_TEXTURE), D3D_OK);
    EXPECT_EQ(sprite->End(), D3D_OK);
    endScene();

    setDevice(nullptr);
    EXPECT_EQ(sharedSprite(), nullptr);
    setDevice(dev.get());
    setDeviceRestored(true);
    ASSERT_NE(sharedSprite(), nullptr);
    // A new sprite may land at the old address, so the test asks which device it belongs to
    // instead of comparing pointers.
    ASSERT_EQ(sharedSprite()->GetDevice(owner.put()), D3D_OK);
    EXPECT_EQ(owner.get(), dev.get());
}

// The engine calls are doubled and the raw device calls then tell what reached Direct3D, which
// refuses a BeginScene inside an open scene and an EndScene without one.
TEST_F(DeviceCore, OneSceneAtATime)
{
    beginScene();
    beginScene();
    EXPECT_TRUE(isInScene());
    EXPECT_EQ(dev.get()->BeginScene(), D3DERR_INVALIDCALL); // ours is still open
    endScene();
    endScene();
    EXPECT_FALSE(isInScene());
    EXPECT_EQ(dev.get()->EndScene(), D3DERR_INVALIDCALL); // closed exactly once
}

TEST_F(DeviceCore, FogDensityReachesTheDevice)
{
    EXPECT_EQ(setFogDensity(0.25f), D3D_OK);
    EXPECT_EQ(getFogDensity(), 0.25f);
    // Direct3D takes a float render state as its bit pattern in a DWORD, 0x3E800000 for 0.25f. The
    // bytes are copied back, since a numeric conversion would give a huge number. 0.25 is exact in
    // binary, so plain equality holds.
    const DWORD bits = renderState(D3DRS_FOGDENSITY);
    float back;
    std::memcpy(&back, &bits, sizeof back);
    EXPECT_EQ(back, 0.25f);
}

TEST_F(DeviceCore, AutoGeneratedMipsOnlyWhenAllowed)
{
    UINT w = 64, h = 64, mips = 1;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    textureSettings().autoGenMipMaps = false;
    // With automatic generation switched off, the request is answered with the success code
    // D3DOK_NOAUTOGEN, so a caller that tests only for failure would miss it.
    EXPECT_EQ(checkTextureRequirements(&w, &h, &mips, D3DUSAGE_AUTOGENMIPMAP, &format, D3DPOOL_MANAGED),
              D3DOK_NOAUTOGEN);

    // A level count of 0 asks for a full chain, and the check has to replace it with a real
    // number. Width and height are passed by address too and may come back changed, so they are
    // not compared.
    w = 100, h = 60, mips = 0;
    EXPECT_EQ(checkTextureRequirements(&w, &h, &mips, 0, &format, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_GT(mips, 0u);
}

// This test uses no fixture, because it needs the engine to be without a device. The assertion
// stops it early if one is still set, since beginScene would then have no reason to throw.
TEST(DeviceCoreWithoutDevice, UsingTheDeviceRaisesPointerError)
{
    ASSERT_EQ(getDevice(), nullptr);
    try {
        beginScene();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    // The failed call must not leave the scene marked as open.
    EXPECT_FALSE(isInScene());
}

TEST(DirectXException, CarriesTheSymbolicName)
{
    // The temporary exception lives until the end of the full expression, so the pointer from
    // what() is still valid during the comparison.
    EXPECT_STREQ(CDirectX_Exception(D3DERR_INVALIDCALL).what(), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(CDirectX_Exception(E_OUTOFMEMORY).what(), "E_OUTOFMEMORY");
    const CDirectX_Exception detailed(E_FAIL, "what went wrong");
    EXPECT_STREQ(detailed.what(), "E_FAIL: what went wrong");
    EXPECT_EQ(detailed.result(), E_FAIL);
}
