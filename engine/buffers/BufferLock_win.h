// A checked lock of a vertex or index buffer for the length of a scope. A missing buffer, a lock
// the device refuses and a lock that gives no memory all leave it unlocked and false, so the
// caller skips its writes instead of writing through a bad pointer:
//
//   CBufferLock lock(vertexBuffer, first * sizeof(V), count * sizeof(V));
//   if (V* v = lock.as<V>())
//       write(v);
#pragma once

#include <d3d9.h>

#include <cstdint>

namespace Tk3D {

template <class Buffer>
class CBufferLockOf {
public:
    // Locks `size` bytes at `offset` (0, 0: the whole buffer) with `flags`.
    CBufferLockOf(Buffer* buffer, uint32_t offset = 0, uint32_t size = 0, DWORD flags = 0)
    {
        void* data = nullptr;
        if (buffer && SUCCEEDED(buffer->Lock(offset, size, &data, flags))) {
            m_buffer = buffer;
            m_data = data;
            if (!data) { // locked without memory: nothing can be written
                buffer->Unlock();
                m_buffer = nullptr;
            }
        }
    }
    ~CBufferLockOf()
    {
        if (m_buffer)
            m_buffer->Unlock();
    }
    CBufferLockOf(const CBufferLockOf&) = delete;
    CBufferLockOf& operator=(const CBufferLockOf&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    // The locked memory as `T`, or null when the lock failed.
    template <class T>
    T* as() const
    {
        return static_cast<T*>(m_data);
    }

private:
    Buffer* m_buffer = nullptr;
    void* m_data = nullptr;
};

using CBufferLock = CBufferLockOf<IDirect3DVertexBuffer9>;
using CIndexBufferLock = CBufferLockOf<IDirect3DIndexBuffer9>;

} // namespace Tk3D
