// The shared buffers on a real Direct3D 9 device: made and dropped with the device's restore and
// loss, appended block by block, refused when a block cannot fit, and the quad index list.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"

using namespace Tk3D;

namespace {

class SharedBuffers : public Testing::DeviceTest {
protected:
    SharedBuffers() : DeviceTest(64, 48) {}
};

} // namespace

// The test never calls installDynamicBuffers; linking alone must have set the hooks.
TEST_F(SharedBuffers, DeviceHooksAreInstalledByLinking)
{
    EXPECT_EQ(deviceHooks().createDynamicBuffers, &createDynamicBuffers);
    EXPECT_EQ(deviceHooks().releaseDynamicBuffers, &releaseDynamicBuffers);
    EXPECT_EQ(deviceHooks().releaseQuadIndices, &releaseQuadIndexBuffer);
}

TEST_F(SharedBuffers, BlocksAppendAndReportTheirFirstElement)
{
    void* v = lockDynamicVB(4, 16);
    ASSERT_NE(v, nullptr);
    // Fills exactly the 4 x 16 bytes locked.
    std::memset(v, 0, 64);
    EXPECT_EQ(unlockDynamicVB(), 0);
    ASSERT_NE(lockDynamicVB(2, 24), nullptr); // byte 64 rounds up to 72: vertex 3
    EXPECT_EQ(unlockDynamicVB(), 3);
    // The block was already closed, so there is nothing left to unlock.
    EXPECT_EQ(unlockDynamicVB(), -1);

    uint16_t* i = lockDynamicIB(3);
    ASSERT_NE(i, nullptr);
    i[0] = 0, i[1] = 1, i[2] = 2;
    EXPECT_EQ(unlockDynamicIB(), 0);
    // The index cursor is separate from the vertex one: it continues after its own 3 indices.
    ASSERT_NE(lockDynamicIB(6), nullptr);
    EXPECT_EQ(unlockDynamicIB(), 3);
    EXPECT_EQ(unlockDynamicIB(), -1);
}

TEST_F(SharedBuffers, ABlockLargerThanTheBufferIsRefused)
{
    // One element more than fits: 32769 vertices of 16 bytes, then 32769 indices.
    EXPECT_THROW(lockDynamicVB(kDynamicVertexBufferBytes / 16 + 1, 16), std::length_error);
    EXPECT_THROW(lockDynamicIB(kDynamicIndexBufferBytes / 2 + 1), std::length_error);
    // A refused block was never opened.
    EXPECT_EQ(unlockDynamicVB(), -1);
    EXPECT_EQ(unlockDynamicIB(), -1);
}

TEST_F(SharedBuffers, LossDropsTheBuffersAndRestoreMakesThemAgain)
{
    setDeviceRestored(false);
    // The loss released the buffer, so using it raises the COM error rather than returning null.
    EXPECT_THROW(lockDynamicVB(1, 4), _com_error);
    setDeviceRestored(true);
    ASSERT_NE(lockDynamicIB(1), nullptr);
    // Remade buffers start again at element 0.
    EXPECT_EQ(unlockDynamicIB(), 0);
}

TEST_F(SharedBuffers, QuadIndicesGrowInStepsAndAreSetOnTheDevice)
{
    setQuadIndices(1);
    EXPECT_EQ(quadIndexCapacity(), 4096u);
    setQuadIndices(4096);
    EXPECT_EQ(quadIndexCapacity(), 4096u);
    setQuadIndices(4097);
    EXPECT_EQ(quadIndexCapacity(), 8192u);
    IDirect3DIndexBuffer9* set = nullptr;
    // GetIndices adds a reference, which the Release below gives back.
    dev.get()->GetIndices(&set);
    ASSERT_NE(set, nullptr);
    D3DINDEXBUFFER_DESC desc{};
    set->GetDesc(&desc);
    set->Release();
    // Each quad takes 6 indices of 2 bytes.
    EXPECT_EQ(desc.Size, 8192u * 12);
    EXPECT_THROW(setQuadIndices(16385), std::length_error);
    // Taking the device away must also drop the quad buffer, which brings the capacity back to 0.
    setDevice(nullptr);
    EXPECT_EQ(quadIndexCapacity(), 0u);
}
