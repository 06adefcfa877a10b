// The checked buffer lock: a real buffer's memory, and no memory (nothing to write through) for a
// missing buffer, a refused lock and a lock without memory.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/buffers/BufferLock_win.h"
#include "engine/core/ComPtr.h"
#include "engine/device/tests/DeviceFixture_win.h"

using namespace Tk3D;

namespace {

// A vertex buffer whose lock answers as told, counting its unlocks.
class ScriptedBuffer : public IDirect3DVertexBuffer9 {
public:
    // The memory is borrowed and must outlive the buffer's use.
    ScriptedBuffer(HRESULT result, void* memory) : m_result(result), m_memory(memory) {}

    HRESULT WINAPI QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the object lives on the test's stack and must not delete
    // itself.
    ULONG WINAPI AddRef() override { return 1; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD WINAPI SetPriority(DWORD) override { return 0; }
    DWORD WINAPI GetPriority() override { return 0; }
    void WINAPI PreLoad() override {}
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    // Hands out the memory even when it refuses, so a caller that looks only at the pointer would
    // be caught. Only successful locks are counted, since only those need an unlock.
    HRESULT WINAPI Lock(UINT, UINT, void** data, DWORD) override
    {
        *data = m_memory;
        if (SUCCEEDED(m_result))
            ++locks;
        return m_result;
    }
    HRESULT WINAPI Unlock() override
    {
        ++unlocks;
        return D3D_OK;
    }
    HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC*) override { return E_NOTIMPL; }

    int locks = 0, unlocks = 0;

private:
    HRESULT m_result;
    void* m_memory;
};

class BufferLocks : public Testing::DeviceTest {};

} // namespace

// Each lock sits in a scope of its own, so that its destructor has run before the unlocks are
// compared.
TEST(BufferLock, FailuresGiveNoMemory)
{
    uint32_t memory = 0;
    {
        CBufferLock none(nullptr);
        EXPECT_FALSE(none);
        EXPECT_EQ(none.as<uint32_t>(), nullptr);
    }
    // The pointer is valid here, so only the failed result can make the lock false.
    ScriptedBuffer refused(D3DERR_INVALIDCALL, &memory);
    {
        CBufferLock lock(&refused, 0, 4);
        EXPECT_FALSE(lock);
        EXPECT_EQ(lock.as<uint32_t>(), nullptr);
    }
    EXPECT_EQ(refused.unlocks, 0) << "a refused lock is not unlocked";

    // The opposite case: the call succeeds but yields null.
    ScriptedBuffer empty(D3D_OK, nullptr);
    {
        CBufferLock lock(&empty, 0, 4);
        EXPECT_FALSE(lock);
    }
    // Equal counts also show that the destructor does not unlock a second time.
    EXPECT_EQ(empty.unlocks, empty.locks) << "a lock without memory is given back at once";

    ScriptedBuffer fine(D3D_OK, &memory);
    {
        CBufferLock lock(&fine, 0, 4);
        ASSERT_TRUE(lock);
        *lock.as<uint32_t>() = 7;
        // The unlock waits for the end of the scope.
        EXPECT_EQ(fine.unlocks, 0);
    }
    EXPECT_EQ(memory, 7u);
    EXPECT_EQ(fine.unlocks, 1);
}

TEST_F(BufferLocks, ARealBufferIsWrittenAndUnlocked)
{
    ComPtr<IDirect3DIndexBuffer9> ib;
    ASSERT_TRUE(SUCCEEDED(
        dev.get()->CreateIndexBuffer(8, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib.put(), nullptr)));
    {
        // Offset and size 0 lock the whole buffer, all four indices.
        CIndexBufferLock lock(ib.get());
        ASSERT_TRUE(lock);
        lock.as<uint16_t>()[3] = 0x1234;
    }
    // Index 3 starts at byte 6, so this range holds just the value written above. The lock is
    // declared after the buffer and therefore ends before the buffer is released.
    CIndexBufferLock again(ib.get(), 6, 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again.as<uint16_t>(), 0x1234);
}
