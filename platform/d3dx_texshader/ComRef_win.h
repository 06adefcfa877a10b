// A minimal owning pointer for the COM objects this module receives (internal).
#pragma once

#include <d3dx9.h>

#include <utility>

namespace Tk3D::Tx {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (m_p)
            m_p->Release();
    }
    T** put()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
        return &m_p;
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

using BufferRef = ComRef<ID3DXBuffer>;

} // namespace Tk3D::Tx
