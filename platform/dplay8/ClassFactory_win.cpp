// Class factories of the peer and the address object, registered with the calling apartment.
#include "platform/dplay8/DirectPlay8_win.h"

#include <objbase.h>

#include <mutex>

#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/Peer_win.h"

namespace Tk3D::Net {

namespace {

// A factory of static lifetime: its reference count does not own it.
class CFactory final : public IClassFactory {
public:
    // Takes a plain function pointer, so one factory class serves both the peer and the address.
    explicit CFactory(HRESULT (*create)(REFIID, void**)) : m_create(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed counts never reach zero, so no Release can try to destroy a static object.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        // The output is cleared before the aggregation check, so a refused caller is left with
        // null.
        if (out)
            *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    HRESULT (*m_create)(REFIID, void**);
};

CFactory g_peerFactory(&CPeer::create);
CFactory g_addressFactory(&CAddress::create);
// Guards both cookies; a cookie of 0 means that class is not registered.
std::mutex g_mutex;
DWORD g_peerCookie = 0;
DWORD g_addressCookie = 0;

} // namespace

HRESULT createDirectPlay8Peer(REFIID riid, void** out)
{
    return CPeer::create(riid, out);
}

HRESULT createDirectPlay8Address(REFIID riid, void** out)
{
    return CAddress::create(riid, out);
}

HRESULT registerDirectPlay8Classes()
{
    std::lock_guard lock(g_mutex);
    // The peer's cookie stands for both classes, because a failed second registration undoes the
    // first. Repeated calls are not counted: a single revoke undoes them all.
    if (g_peerCookie)
        return S_OK;
    HRESULT hr = CoRegisterClassObject(CLSID_DirectPlay8Peer, &g_peerFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                       &g_peerCookie);
    if (FAILED(hr))
        return hr;
    hr = CoRegisterClassObject(CLSID_DirectPlay8Address, &g_addressFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               &g_addressCookie);
    if (FAILED(hr)) {
        // Withdraws the peer class too, so a later call starts again with both registrations.
        CoRevokeClassObject(g_peerCookie);
        g_peerCookie = 0;
    }
    return hr;
}

// Call it from the apartment that registered the classes, as COM requires.
void revokeDirectPlay8Classes()
{
    std::lock_guard lock(g_mutex);
    if (g_peerCookie)
        CoRevokeClassObject(g_peerCookie);
    if (g_addressCookie)
        CoRevokeClassObject(g_addressCookie);
    // Zeroed cookies make a second revoke do nothing and let the classes be registered again.
    g_peerCookie = g_addressCookie = 0;
}

} // namespace Tk3D::Net
