// Texture maps on a real device: the states they put on a stage and take off again (read back
// from the device), state blocks per stage and their life, generated texture coordinates and copies.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/RenderStats.h"
#include "engine/core/tests/ComForTests_win.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Group.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/tests/ImageFiles.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// The bits that TEXCOORDINDEX takes on the device. The cases below or them with a top byte such as
// 0x12, which setCoordSource accepts but which must not reach the device: the state reads back as
// this value alone.
constexpr DWORD kCameraReflection = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
// Put into a texture transform before a call, so that a matrix the call wrote can be told from one
// it left alone. It differs from each expected matrix, the identity included.
const CMatrix kZeroes(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// Adds to the device fixture a texture to bind and readers that ask the device itself, so the
// tests see what really reached a stage rather than what the map believes it set.
class TextureMaps : public Testing::DeviceTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below need its device.
        DeviceTest::SetUp();
        best = getDefaultFilters();
        // The managed pool lets the texture live through a device reset. One in the default pool
        // would make the reset in the lost-device test fail.
        ASSERT_EQ(dev.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put(), nullptr),
                  D3D_OK);
    }
    void TearDown() override
    {
        // The camera of the generated-coordinates test was a local of that test, so the view must
        // be taken off it before the next test starts.
        JCamera::applyViewProjection(nullptr);
        // The device holds a reference to each bound texture. All eight stages are emptied before
        // the fixture drops its own reference and the device goes.
        for (DWORD s = 0; s < 8; ++s)
            dev.get()->SetTexture(s, nullptr);
        texture.reset();
        DeviceTest::TearDown();
    }

    DWORD sampler(DWORD stage, D3DSAMPLERSTATETYPE state) const
    {
        // Stays as it is if the call fails, so a failed read shows up as a mismatch instead of
        // passing for state 0.
        DWORD value = 0xDEADBEEF;
        dev.get()->GetSamplerState(stage, state, &value);
        return value;
    }
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const
    {
        DWORD value = 0xDEADBEEF;
        dev.get()->GetTextureStageState(stage, state, &value);
        return value;
    }
    CMatrix textureTransform(DWORD stage) const
    {
        CMatrix m;
        // The texture transforms are numbered in a row, so stage 1 gives D3DTS_TEXTURE1. The cast
        // relies on CMatrix having the layout of D3DMATRIX.
        dev.get()->GetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), reinterpret_cast<D3DMATRIX*>(&m));
        return m;
    }
    IDirect3DBaseTexture9* boundTexture(DWORD stage) const
    {
        // GetTexture adds a reference, which this pointer drops on return. The result is meant for
        // comparing, and is null for an empty stage.
        ComPtr<IDirect3DBaseTexture9> bound;
        dev.get()->GetTexture(stage, bound.put());
        return bound.get(); // the test's own texture holds it
    }

    DefaultFilters best;
    ComPtr<IDirect3DTexture9> texture;
};

// One state the table reads back: before apply, after apply and after restore.
struct Readback {
    bool sampler; // else a texture-stage state
    DWORD state;
    // The last value need not equal the first: the border colour goes from 0xFF00FF00 to 0 and
    // stays 0 after restore.
    DWORD before, applied, restored;
};

// One row of the table: how to set up a fresh map, the stage to apply it to, and what the device
// must then report.
struct MapCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*configure)(JModelTextureMap& map);
    uint32_t stage;
    // Whether the map must hold a restore block after apply. It is false where applying changes
    // nothing that has to be put back.
    bool restoreBlock;
    std::vector<Readback> states;
};

} // namespace

// The device here filters anisotropically at best (magnification and minification) with linear
// mip filtering; the table is written for that and checked first.
TEST_F(TextureMaps, RecordingTableReadBackFromTheDevice)
{
    // The table holds plain numbers: for filters 0 is none, 1 point, 2 linear and 3 anisotropic;
    // for addressing 1 is wrap and 4 border. On a device with other best filters the before and
    // restored columns would be wrong, so the test stops here.
    ASSERT_EQ(best.mag, D3DTEXF_ANISOTROPIC);
    ASSERT_EQ(best.min, D3DTEXF_ANISOTROPIC);
    ASSERT_EQ(best.mip, D3DTEXF_LINEAR);
    const MapCase cases[] = {
        {"filters at the device's best: nothing to restore",
         [](JModelTextureMap&) {},
         0,
         false,
         {{true, D3DSAMP_MAGFILTER, 3, 3, 3},
          {true, D3DSAMP_ADDRESSU, 1, 1, 1},
          {false, D3DTSS_TEXCOORDINDEX, 0, 0, 0}}},
        {"point magnification is set and the device's best comes back",
         [](JModelTextureMap& m) { m.setMagFilter(D3DTEXF_POINT); },
         0,
         true,
         {{true, D3DSAMP_MAGFILTER, 3, 1, 3}, {true, D3DSAMP_MINFILTER, 3, 3, 3}}},
        {"filters below the best, set together",
         [](JModelTextureMap& m) { m.setFilters(D3DTEXF_LINEAR, D3DTEXF_POINT, D3DTEXF_NONE); },
         1,
         true,
         {{true, D3DSAMP_MAGFILTER, 3, 2, 3}, {true, D3DSAMP_MINFILTER, 3, 1, 3}, {true, D3DSAMP_MIPFILTER, 2, 0, 2}}},
        {"border addressing sets border colour 0, which stays",
         [](JModelTextureMap& m) { m.setWrapU(D3DTADDRESS_BORDER); },
         0,
         true,
         {{true, D3DSAMP_ADDRESSU, 1, 4, 1},
          {true, D3DSAMP_ADDRESSV, 1, 1, 1},
          {true, D3DSAMP_BORDERCOLOR, 0xFF00FF00, 0, 0}}},
        {"stage 3 takes its coordinates from set 0",
         [](JModelTextureMap&) {},
         3,
         true,
         {{false, D3DTSS_TEXCOORDINDEX, 3, 0, 3}}},
        {"camera-space reflection vectors with three-component transforms",
         [](JModelTextureMap& m) { m.setCoordSource(0x12000000 | kCameraReflection); },
         0,
         true,
         {{false, D3DTSS_TEXCOORDINDEX, 0, kCameraReflection, 0}, {false, D3DTSS_TEXTURETRANSFORMFLAGS, 0, 3, 0}}},
    };
    // The cases share one device with no reset in between. A state that one case fails to put back
    // can therefore show up in the "before" check of a later one.
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The border colour isn't restored by the map, so its starting value is set by hand. A
        // value other than 0 makes the change to 0 visible.
        for (const Readback& r : c.states)
            if (r.sampler && r.state == D3DSAMP_BORDERCOLOR)
                dev.get()->SetSamplerState(c.stage, D3DSAMP_BORDERCOLOR, r.before);
        JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
        c.configure(*map);
        auto read = [&](const Readback& r) {
            return r.sampler ? sampler(c.stage, D3DSAMPLERSTATETYPE(r.state))
                             : stageState(c.stage, D3DTEXTURESTAGESTATETYPE(r.state));
        };
        for (const Readback& r : c.states)
            EXPECT_EQ(read(r), r.before) << "before, state " << r.state;
        // With false the map sets its states but leaves the texture binding to the caller.
        JModelTextureMap::apply(map.get(), c.stage, false);
        for (const Readback& r : c.states)
            EXPECT_EQ(read(r), r.applied) << "applied, state " << r.state;
        // An apply block is expected even in the first case, where there is nothing to restore.
        EXPECT_NE(map->applyBlock(c.stage), nullptr);
        EXPECT_EQ(map->restoreBlock(c.stage) != nullptr, c.restoreBlock);
        JModelTextureMap::restore(map.get(), c.stage);
        for (const Readback& r : c.states)
            EXPECT_EQ(read(r), r.restored) << "restored, state " << r.state;
    }
}

TEST_F(TextureMaps, ApplyingBindsTheTextureAndCountsIt)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    map->setTexture(texture.get());
    // The counter is shared by all rendering, so it is cleared to make the count below that of
    // this map alone.
    renderStats().reset();
    JModelTextureMap::apply(map.get(), 2, true);
    EXPECT_EQ(boundTexture(2), texture.get());
    EXPECT_EQ(renderStats().textureChanges, 1);
    JModelTextureMap::apply(map.get(), 5, false); // the sorter binds the texture itself
    EXPECT_EQ(boundTexture(5), nullptr);
    EXPECT_EQ(renderStats().textureChanges, 1);
    // The map hands out the stage state kept by its texture value, at the same address, and not a
    // copy.
    EXPECT_EQ(map->stageState(2), &map->getTextureValue()->stageState(2));
    // Stages run from 0 to 7, so 8 is the first one refused.
    EXPECT_THROW(JModelTextureMap::apply(map.get(), 8, true), std::out_of_range);
}

TEST_F(TextureMaps, ANullMapClearsTheStagesTexture)
{
    // Something has to be bound first, or an empty stage afterwards would prove nothing.
    dev.get()->SetTexture(1, texture.get());
    JModelTextureMap::apply(nullptr, 1, true);
    EXPECT_EQ(boundTexture(1), nullptr);
    // These two calls have no result to check. They must simply return when there is no map, and
    // in the second case no frame node either.
    JModelTextureMap::restore(nullptr, 1);
    JModelTextureMap::applyCoordTransform(nullptr, 1, nullptr);
}

TEST_F(TextureMaps, EachStageRecordsItsOwnBlocksAndAChangeRecordsThemAgain)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    map->setWrapU(D3DTADDRESS_CLAMP);
    JModelTextureMap::apply(map.get(), 0, false);
    JModelTextureMap::apply(map.get(), 3, false);
    ASSERT_NE(map->applyBlock(0), nullptr);
    ASSERT_NE(map->applyBlock(3), nullptr);
    // A state block names the stage it was recorded for, so the one of stage 0 can't serve stage
    // 3. Stage 1 was never applied and has none.
    EXPECT_NE(map->applyBlock(0), map->applyBlock(3));
    EXPECT_EQ(map->applyBlock(1), nullptr);
    EXPECT_EQ(stageState(3, D3DTSS_TEXCOORDINDEX), 0u);
    // Both stages are restored before the map changes, because the change below drops the blocks
    // that restoring needs.
    JModelTextureMap::restore(map.get(), 3);
    JModelTextureMap::restore(map.get(), 0);

    map->setWrapU(D3DTADDRESS_MIRROR);
    EXPECT_EQ(map->applyBlock(0), nullptr) << "a change drops every stage's blocks";
    EXPECT_EQ(map->applyBlock(3), nullptr);
    // A change also ends the registration. The next apply records the blocks and registers the map
    // again.
    EXPECT_FALSE(map->isRegistered());
    JModelTextureMap::apply(map.get(), 3, false);
    EXPECT_EQ(sampler(3, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_MIRROR));
    EXPECT_TRUE(map->isRegistered());
    JModelTextureMap::restore(map.get(), 3);
    EXPECT_EQ(sampler(3, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
}

TEST_F(TextureMaps, ALostDeviceDropsTheBlocks)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    map->setMagFilter(D3DTEXF_POINT);
    JModelTextureMap::apply(map.get(), 0, false);
    JModelTextureMap::restore(map.get(), 0);
    ASSERT_NE(map->restoreBlock(0), nullptr);
    // The device can't be reset while state blocks exist, so they must be gone after this call and
    // before dev.reset(). The order of these steps matters.
    setDeviceRestored(false);
    EXPECT_EQ(map->applyBlock(0), nullptr);
    EXPECT_EQ(map->restoreBlock(0), nullptr);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    // No explicit rebuild is needed: the first apply after the reset records the blocks again from
    // the map's settings.
    JModelTextureMap::apply(map.get(), 0, false);
    EXPECT_EQ(sampler(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    JModelTextureMap::restore(map.get(), 0);
}

TEST_F(TextureMaps, TransformFlagsSetTheMapsOwnTextureTransform)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    map->setCoordTransformFlags(D3DTTFF_COUNT2);
    map->setCoordTransform(CMatrix::translation(0.5f, 0.25f, 0));
    // With transform flags set, apply itself writes the matrix to the stage; applyCoordTransform
    // isn't called here. Restoring is checked for the flags only.
    JModelTextureMap::apply(map.get(), 1, false);
    EXPECT_EQ(textureTransform(1), CMatrix::translation(0.5f, 0.25f, 0));
    EXPECT_EQ(stageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
    JModelTextureMap::restore(map.get(), 1);
    EXPECT_EQ(stageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
}

TEST_F(TextureMaps, GeneratedCoordinatesFollowTheCamerasWorldMatrix)
{
    JPtr<JGroup> root = makeJ<JGroup>();
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix::rotationY(0.7f) * CMatrix::translation(4, 5, 6));
    root->addChild(camera.get());
    JPtr<JNode> drawn = makeJ<JNode>();
    // The drawn node has an offset of its own, yet the first two expected matrices depend on the
    // camera alone. Using the node's matrix by mistake would show.
    drawn->setTransform(CMatrix::translation(1, 0, 0));
    root->addChild(drawn.get());
    // Makes this the current camera, which applyCoordTransform takes its matrix from, so it has to
    // come before the loop.
    JCamera::applyViewProjection(camera.get());
    const CMatrix cameraWorld = camera->getWorldMatrix();
    CMatrix rotationOnly = cameraWorld;
    // Row 3 holds the translation. Reflection vectors are directions, so the case that drops it
    // expects only the camera's rotation.
    rotationOnly(3, 0) = rotationOnly(3, 1) = rotationOnly(3, 2) = 0;

    struct Case {
        uint32_t coordSource;
        JNode* frame;
        CMatrix expected;
    };
    const Case cases[] = {
        {0x12000000 | kCameraReflection, drawn.get(), rotationOnly},            // world space, translation dropped
        {0x11000000 | kCameraReflection, drawn.get(), cameraWorld},             // world space, positions
        {0x01000000 | D3DTSS_TCI_CAMERASPACEPOSITION, camera.get(), CMatrix()}, // the camera's own frame
    };
    for (const Case& c : cases) {
        JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
        map->setCoordSource(c.coordSource);
        JModelTextureMap::apply(map.get(), 0, false);
        EXPECT_EQ(stageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT3));
        // Wipes whatever apply left in the transform. Otherwise the last case, which expects the
        // identity, could pass without anything being written.
        dev.get()->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&kZeroes));
        JModelTextureMap::applyCoordTransform(map.get(), 0, c.frame->getFrameNode());
        EXPECT_EQ(textureTransform(0), c.expected) << std::hex << c.coordSource;
        JModelTextureMap::restore(map.get(), 0);
    }

    // Coordinates used as they are get no per-object transform.
    JPtr<JModelTextureMap> plain = makeJ<JModelTextureMap>();
    dev.get()->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&kZeroes));
    JModelTextureMap::applyCoordTransform(plain.get(), 0, drawn.get());
    EXPECT_EQ(textureTransform(0), kZeroes);
}

TEST_F(TextureMaps, AClonedMapSharesBoundValuesAndCopiesItsOwn)
{
    JPtr<JMappedImage> image = makeJ<JMappedImage>(
        makeJ<Testing::CMemoryMapping>(ImageFiles::tga(2, 2, 32, ImageFiles::solid(0xFFFF0000)), "a.tga").get());
    JPtr<JModelTextureMap> source = makeJ<JModelTextureMap>(image.get());
    // The order is magnification, minification, mip: point, linear, none. None of the settings
    // here is left at its default, so a clone that forgets one differs from its source.
    source->setFilters(1, 2, 0);
    source->setWrapV(3);
    source->setCoordSource(0x11020000);
    source->setCoordTransform(CMatrix::scaling(2, 2, 2));

    JPtr<JModelTextureMap> copy(static_cast<JModelTextureMap*>(source->clone().get()));
    EXPECT_EQ(copy->settings(), source->settings());
    EXPECT_EQ(copy->getTextureValue(), image.get()) << "an image is bound shared";
    EXPECT_TRUE(copy->isTextureShared());
    // The transform is the map's own value, so the clone gets a separate object with an equal
    // matrix.
    EXPECT_NE(copy->getCoordTransformValue(), source->getCoordTransformValue());
    EXPECT_EQ(copy->getCoordTransform(), CMatrix::scaling(2, 2, 2));

    // The balls' way: a copy shows another image, the source keeps its own.
    JPtr<JMappedImage> other = makeJ<JMappedImage>(
        makeJ<Testing::CMemoryMapping>(ImageFiles::tga(2, 2, 32, ImageFiles::solid(0xFF00FF00)), "b.tga").get());
    copy->setTextureValue(other.get());
    EXPECT_EQ(source->getTextureValue(), image.get());

    // A private texture is copied as a snapshot of its interface.
    source->setTexture(texture.get());
    // Setting a bare interface replaces the shared image with a private value of this map.
    EXPECT_FALSE(source->isTextureShared());
    JPtr<JModelTextureMap> second(static_cast<JModelTextureMap*>(source->clone().get()));
    // The clone has its own value object around the same interface. Clearing the source's texture
    // below must therefore leave the clone's in place.
    EXPECT_NE(second->getTextureValue(), source->getTextureValue());
    EXPECT_FALSE(second->isTextureShared());
    EXPECT_EQ(second->getTexture(), texture.get());
    source->setTexture(nullptr);
    EXPECT_EQ(second->getTexture(), texture.get());
}

TEST_F(TextureMaps, AChangeOfTheMapsHolderKeepsItsPrivateTexture)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    map->setTexture(texture.get());
    JModelTextureMap::apply(map.get(), 0, true);
    // Marks the map changed from outside, without a new texture. The next apply must bind the
    // private texture again and not find it dropped.
    map->setChanged(true);
    JModelTextureMap::apply(map.get(), 0, true);
    EXPECT_EQ(boundTexture(0), texture.get());
}
