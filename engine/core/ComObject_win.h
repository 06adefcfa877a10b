// IUnknown for COM objects of our platform layers, which any thread may hold and release: an
// atomic reference count (the engine's JComObject counts on one thread only) and QueryInterface
// for one interface.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace Tk3D {

template <class Interface, const IID& kIid>
class CComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == kIid) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // A new object's interface for `riid`; the object goes when that fails.
    template <class T>
    static HRESULT createAs(REFIID riid, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        T* object = new (std::nothrow) T();
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }

protected:
    virtual ~CComObject() = default;

private:
    std::atomic<ULONG> m_refs{1};
};

} // namespace Tk3D
