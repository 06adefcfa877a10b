/*
 * Keeps one set of shared vertex, index and quad index buffers behind free functions. A lock asks
 * the buffer's append cursor for a place and locks just that byte range; the matching unlock
 * closes the block and hands back its first element for the draw. Lock and unlock meet only
 * through that cursor, so each dynamic buffer has one open block at a time. The device reaches the
 * create and release functions through hooks set during static initialization. The quad buffer
 * needs no cursor: it is filled once, when it is built.
 */
#include "engine/buffers/DynamicBuffers_win.h"

#include <d3d9.h>

#include <stdexcept>
#include <string>

#include "engine/buffers/AppendCursor.h"
#include "engine/buffers/QuadIndices.h"
#include "engine/core/ComPtr.h"
#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"

namespace Tk3D {
namespace {

constexpr DWORD kDynamicUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;

// Each cursor's capacity must equal the byte size its buffer is created with. quadCapacity is 0
// while no quad buffer is held.
struct SharedBuffers {
    ComPtr<IDirect3DVertexBuffer9> vertices;
    CAppendCursor vertexCursor{kDynamicVertexBufferBytes};
    ComPtr<IDirect3DIndexBuffer9> indices;
    CAppendCursor indexCursor{kDynamicIndexBufferBytes};
    ComPtr<IDirect3DIndexBuffer9> quads;
    uint32_t quadCapacity = 0;
};

SharedBuffers& buffers()
{
    static SharedBuffers b;
    return b;
}

[[noreturn]] void throwTooLarge(const char* what, uint32_t count, uint32_t stride, uint32_t capacity)
{
    throw std::length_error(std::string(what) + " block of " + std::to_string(count) + " x " + std::to_string(stride) +
                            " bytes does not fit the " + std::to_string(capacity) + "-byte shared buffer");
}

// Discarding hands out fresh memory while the GPU may still read the old; no-overwrite promises to
// leave earlier blocks alone, which holds because blocks only append until the next discard.
DWORD lockFlags(const CAppendBlock& block)
{
    return block.discard ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
}

// Installed before main by linking this file; see installDynamicBuffers.
[[maybe_unused]] const bool g_installed = (installDynamicBuffers(), true);

} // namespace

void installDynamicBuffers()
{
    DeviceHooks& hooks = deviceHooks();
    hooks.createDynamicBuffers = &createDynamicBuffers;
    hooks.releaseDynamicBuffers = &releaseDynamicBuffers;
    hooks.releaseQuadIndices = &releaseQuadIndexBuffer;
}

// The stream starts at byte 0, so the stride must be the one given to lockDynamicVB for the
// returned first vertex to find its block.
void setDynamicVB(uint32_t stream, uint32_t stride)
{
    device()->SetStreamSource(stream, buffers().vertices.get(), 0, stride);
}

void* lockDynamicVB(uint32_t vertexCount, uint32_t stride)
{
    SharedBuffers& b = buffers();
    // Raises the COM error when there is no buffer, before the cursor has moved.
    IDirect3DVertexBuffer9* vb = b.vertices.operator->();
    const auto block = b.vertexCursor.place(vertexCount, stride);
    if (!block)
        throwTooLarge("Vertex", vertexCount, stride, kDynamicVertexBufferBytes);
    void* data = nullptr;
    if (FAILED(vb->Lock(block->offset, block->size, &data, lockFlags(*block))))
        data = nullptr;
    // Without this, the next unlock would take the block for open and unlock a buffer that was
    // never locked.
    if (!data)
        b.vertexCursor.close();
    return data;
}

int32_t unlockDynamicVB()
{
    SharedBuffers& b = buffers();
    // Both kNoBlock and kFreshBuffer are negative, so either way the caller gets -1.
    if (b.vertexCursor.openFirst() < 0) {
        b.vertexCursor.close();
        return CAppendCursor::kNoBlock;
    }
    b.vertices->Unlock();
    return b.vertexCursor.close();
}

void setDynamicIB()
{
    device()->SetIndices(buffers().indices.get());
}

uint16_t* lockDynamicIB(uint32_t indexCount)
{
    SharedBuffers& b = buffers();
    IDirect3DIndexBuffer9* ib = b.indices.operator->();
    // The stride is fixed at 2 bytes, so the 0x10000-byte buffer holds at most 32768 indices in
    // one block.
    const auto block = b.indexCursor.place(indexCount, sizeof(uint16_t));
    if (!block)
        throwTooLarge("Index", indexCount, sizeof(uint16_t), kDynamicIndexBufferBytes);
    void* data = nullptr;
    if (FAILED(ib->Lock(block->offset, block->size, &data, lockFlags(*block))))
        data = nullptr;
    if (!data)
        b.indexCursor.close();
    return static_cast<uint16_t*>(data);
}

int32_t unlockDynamicIB()
{
    SharedBuffers& b = buffers();
    if (b.indexCursor.openFirst() < 0) {
        b.indexCursor.close();
        return CAppendCursor::kNoBlock;
    }
    b.indices->Unlock();
    return b.indexCursor.close();
}

void setQuadIndices(uint32_t quads)
{
    SharedBuffers& b = buffers();
    const auto capacity = quadCapacityFor(quads);
    if (!capacity)
        throw std::length_error("Quad list of " + std::to_string(quads) + " quads exceeds the " +
                                std::to_string(kMaxQuads) + " quads of 16-bit indices");
    // Compares rounded capacities, so 1 and 4096 quads share one buffer.
    if (*capacity != b.quadCapacity) {
        releaseQuadIndexBuffer();
        if (*capacity > 0) {
            ComPtr<IDirect3DIndexBuffer9> ib;
            // 12 bytes per quad: 6 indices of 2 bytes.
            HRESULT hr = device()->CreateIndexBuffer(*capacity * 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                     D3DPOOL_MANAGED, ib.put(), nullptr);
            if (FAILED(hr) || !ib)
                throw CDirectX_Exception(FAILED(hr) ? hr : E_POINTER);
            void* data = nullptr;
            hr = ib->Lock(0, 0, &data, 0);
            if (FAILED(hr) || !data)
                throw CDirectX_Exception(FAILED(hr) ? hr : E_POINTER);
            fillQuadIndices(static_cast<uint16_t*>(data), *capacity);
            ib->Unlock();
            // Stored only once filled; a throw above leaves capacity 0, so the next call builds
            // again.
            b.quads = std::move(ib);
            b.quadCapacity = *capacity;
        }
    }
    device()->SetIndices(b.quads.get());
}

uint32_t quadIndexCapacity()
{
    return buffers().quadCapacity;
}

void createDynamicBuffers()
{
    SharedBuffers& b = buffers();
    releaseDynamicBuffers();
    device()->CreateVertexBuffer(kDynamicVertexBufferBytes, kDynamicUsage, 0, D3DPOOL_DEFAULT, b.vertices.put(),
                                 nullptr);
    device()->CreateIndexBuffer(kDynamicIndexBufferBytes, kDynamicUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                b.indices.put(), nullptr);
    // The new buffers are empty, so the first block in each must start at 0 and discard.
    b.vertexCursor.reset();
    b.indexCursor.reset();
}

// Default-pool buffers must be gone before a Direct3D 9 device can be reset; the managed quad
// buffer may stay.
void releaseDynamicBuffers()
{
    SharedBuffers& b = buffers();
    b.indices.reset();
    b.vertices.reset();
}

void releaseQuadIndexBuffer()
{
    SharedBuffers& b = buffers();
    b.quads.reset();
    b.quadCapacity = 0;
}

} // namespace Tk3D
