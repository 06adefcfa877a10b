// Counted pointer to a COM interface (any type with AddRef and Release). Using a null one raises
// the platform's COM error with E_POINTER, which engine code lets pass to its caller like any other
// exception; the host build of the portable libraries raises std::logic_error instead.
#pragma once

#include <cstddef>
#include <utility>

#ifdef _WIN32
#include <comdef.h>
#include <unknwn.h>
#else
#include <stdexcept>
#endif

namespace Tk3D {

#ifdef _WIN32
[[noreturn]] inline void throwComError(HRESULT hr)
{
    throw _com_error(hr);
}
#endif

[[noreturn]] inline void throwNullComPointer()
{
#ifdef _WIN32
    throwComError(E_POINTER);
#else
    throw std::logic_error("use of a null COM pointer");
#endif
}

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        if (o.m_p)
            o.m_p->AddRef();
        T* old = std::exchange(m_p, o.m_p);
        if (old)
            old->Release();
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != &o) {
            T* old = std::exchange(m_p, std::exchange(o.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    // Adopts a reference the caller already owns (the out-parameter of a Create call).
    static ComPtr attach(T* p)
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    // Releases what is held and hands out the slot for a Create call to fill.
    T** put()
    {
        reset();
        return &m_p;
    }
    void reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    T* detach() { return std::exchange(m_p, nullptr); }

    T* get() const { return m_p; }
    T* operator->() const
    {
        if (!m_p)
            throwNullComPointer();
        return m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }
    // Identity comparison of the COM object.
    bool operator==(const ComPtr& o) const { return m_p == o.m_p; }
    bool operator==(const T* p) const { return m_p == p; }

private:
    T* m_p = nullptr;
};

} // namespace Tk3D
