// Memory of one world and the growable array its data live in. Arrays keep their capacity when
// cleared, so a step reuses the memory of the previous steps and allocates only while the scene grows.
#pragma once

#include "platform/newton/Newton.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace Tk3D::Physics {

struct Allocator {
    NewtonAllocMemory allocFunction = nullptr;
    NewtonFreeMemory freeFunction = nullptr;

    void* allocate(size_t size) const
    {
        void* p = allocFunction ? allocFunction(static_cast<int>(size)) : std::malloc(size);
        if (!p)
            std::abort(); // the physics layer has no way to go on without its memory
        return p;
    }
    void release(void* p) const
    {
        if (!p)
            return;
        if (freeFunction)
            freeFunction(p);
        else
            std::free(p);
    }
    template <class T>
    T* create() const
    {
        return new (allocate(sizeof(T))) T();
    }
    template <class T>
    void destroy(T* p) const
    {
        if (p) {
            p->~T();
            release(p);
        }
    }
};

template <class T>
class Array {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { reset(); }

    void setAllocator(const Allocator* allocator) { m_allocator = allocator; }
    // Frees the memory.
    void reset()
    {
        if (m_data)
            m_allocator->release(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }
    T& back() { return m_data[m_size - 1]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    void clear() { m_size = 0; }
    void reserve(int capacity)
    {
        if (capacity <= m_capacity)
            return;
        T* data = static_cast<T*>(m_allocator->allocate(sizeof(T) * static_cast<size_t>(capacity)));
        if (m_size)
            std::memcpy(static_cast<void*>(data), m_data, sizeof(T) * static_cast<size_t>(m_size));
        if (m_data)
            m_allocator->release(m_data);
        m_data = data;
        m_capacity = capacity;
    }
    // New elements are value-initialised.
    void resize(int size)
    {
        if (size > m_capacity)
            reserve(size > 2 * m_capacity ? size : 2 * m_capacity);
        for (int i = m_size; i < size; ++i)
            new (&m_data[i]) T();
        m_size = size;
    }
    // Appends an element without initialising it, for a caller that sets every field it later reads.
    T& append()
    {
        if (m_size == m_capacity)
            reserve(m_capacity ? 2 * m_capacity : 16);
        return m_data[m_size++];
    }
    T& push(const T& value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity ? 2 * m_capacity : 16);
        m_data[m_size] = value;
        return m_data[m_size++];
    }
    void pop() { --m_size; }
    // Removes element i keeping the order of the others.
    void removeAt(int i)
    {
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, sizeof(T) * static_cast<size_t>(m_size - i - 1));
        --m_size;
    }

private:
    const Allocator* m_allocator = nullptr;
    T* m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

} // namespace Tk3D::Physics
