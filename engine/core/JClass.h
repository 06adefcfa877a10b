// Root of the engine's object model: an intrusive reference count and a clean-up hook that runs
// while the object is still whole, plus the counted pointer that owns such objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace Tk3D {

class JClass {
public:
    JClass() = default;
    JClass(const JClass&) : m_refCount(0) {}           // a copy is a new object: it starts unowned
    JClass& operator=(const JClass&) { return *this; } // the count belongs to the object, not its value
    virtual ~JClass() = default;

    // Called once on the final release, before the destructor, with the most derived type intact.
    virtual void invalidate() {}

    uint32_t addRef() { return ++m_refCount; }
    // Count - 1; at zero runs invalidate() and deletes the object. Returns the new count.
    uint32_t release()
    {
        const uint32_t count = --m_refCount;
        if (count == 0) {
            invalidate();
            delete this;
        }
        return count;
    }
    uint32_t refCount() const { return m_refCount; }

private:
    uint32_t m_refCount = 0;
};

// Counted pointer to a JClass-derived object. Copies add a reference to the new object before
// the old one is released, so assigning an object to a pointer that already holds it is safe.
template <class T>
class JPtr {
public:
    JPtr() = default;
    JPtr(std::nullptr_t) {}
    JPtr(T* p) : m_p(p) { retain(); }
    JPtr(const JPtr& other) : m_p(other.m_p) { retain(); }
    JPtr(JPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    JPtr(const JPtr<U>& other) : m_p(other.get())
    {
        retain();
    }
    ~JPtr() { reset(); }

    JPtr& operator=(const JPtr& other) { return assign(other.m_p); }
    JPtr& operator=(T* p) { return assign(p); }
    JPtr& operator=(JPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }
    template <class U>
    JPtr& operator=(const JPtr<U>& other)
    {
        return assign(other.get());
    }

    void reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    operator T*() const { return m_p; }

private:
    void retain()
    {
        if (m_p)
            m_p->addRef();
    }
    JPtr& assign(T* p)
    {
        if (p != m_p) {
            if (p)
                p->addRef();
            T* old = std::exchange(m_p, p);
            if (old)
                old->release();
        }
        return *this;
    }

    T* m_p = nullptr;
};

template <class T, class U>
JPtr<T> static_pointer_cast(const JPtr<U>& p)
{
    return JPtr<T>(static_cast<T*>(p.get()));
}

template <class T, class U>
JPtr<T> dynamic_pointer_cast(const JPtr<U>& p)
{
    return JPtr<T>(dynamic_cast<T*>(p.get()));
}

// Makes a new counted object and hands it to its first owner.
template <class T, class... Args>
JPtr<T> makeJ(Args&&... args)
{
    return JPtr<T>(new T(std::forward<Args>(args)...));
}

// Class-level allocation on 16-byte boundaries, for classes that embed aligned matrices.
#define TK3D_ALIGNED_NEW                                                                                               \
    static void* operator new(std::size_t size)                                                                        \
    {                                                                                                                  \
        return ::operator new(size, std::align_val_t(16));                                                             \
    }                                                                                                                  \
    static void operator delete(void* p) noexcept                                                                      \
    {                                                                                                                  \
        ::operator delete(p, std::align_val_t(16));                                                                    \
    }                                                                                                                  \
    static void* operator new(std::size_t, void* where) noexcept                                                       \
    {                                                                                                                  \
        return where;                                                                                                  \
    }                                                                                                                  \
    static void operator delete(void*, void*) noexcept {}

// The program's exit processing has begun: objects no longer unlink themselves from dependant
// sets and device-event groups, because those containers may already be gone.
bool isExiting();
void beginExit();

} // namespace Tk3D
