// The layer's IDirectPlay8Address: a list of named components (service provider, host name,
// port, ...) with the members the session needs, and the helpers that turn any address object
// into an IPv4 endpoint and back.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <dplay8.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/ComObject_win.h"
#include "engine/core/ComPtr.h"

namespace Tk3D::Net {

class CAddress final : public CComObject<IDirectPlay8Address, IID_IDirectPlay8Address> {
public:
    static HRESULT create(REFIID riid, void** out);
    // An address of the TCP/IP service provider naming `e` (host name as dotted text and port; no
    // port for port 0, as a device address from which to connect on any port).
    static ComPtr<IDirectPlay8Address> makeTcp(Endpoint e);

    // IDirectPlay8Address
    HRESULT STDMETHODCALLTYPE BuildFromURLW(WCHAR* url) override;
    HRESULT STDMETHODCALLTYPE BuildFromURLA(CHAR* url) override;
    HRESULT STDMETHODCALLTYPE Duplicate(PDIRECTPLAY8ADDRESS* out) override;
    HRESULT STDMETHODCALLTYPE SetEqual(PDIRECTPLAY8ADDRESS other) override;
    HRESULT STDMETHODCALLTYPE IsEqual(PDIRECTPLAY8ADDRESS other) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE GetURLW(WCHAR* url, PDWORD chars) override;
    HRESULT STDMETHODCALLTYPE GetURLA(CHAR* url, PDWORD chars) override;
    HRESULT STDMETHODCALLTYPE GetSP(GUID* sp) override;
    HRESULT STDMETHODCALLTYPE GetUserData(LPVOID data, PDWORD size) override;
    HRESULT STDMETHODCALLTYPE SetSP(const GUID* sp) override;
    HRESULT STDMETHODCALLTYPE SetUserData(const void* data, DWORD size) override;
    HRESULT STDMETHODCALLTYPE GetNumComponents(PDWORD count) override;
    HRESULT STDMETHODCALLTYPE GetComponentByName(const WCHAR* name, LPVOID buffer, PDWORD size, PDWORD type) override;
    HRESULT STDMETHODCALLTYPE GetComponentByIndex(DWORD index, WCHAR* name, PDWORD nameChars, void* buffer, PDWORD size,
                                                  PDWORD type) override;
    HRESULT STDMETHODCALLTYPE AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE GetDevice(GUID* device) override;
    HRESULT STDMETHODCALLTYPE SetDevice(const GUID* device) override;
    HRESULT STDMETHODCALLTYPE BuildFromDirectPlay4Address(LPVOID address, DWORD size) override;

private:
    struct Component {
        std::wstring name;
        DWORD type = 0;
        std::vector<BYTE> data;
        bool operator==(const Component& o) const;
    };

    friend class CComObject<IDirectPlay8Address, IID_IDirectPlay8Address>;
    CAddress() = default;
    ~CAddress() override = default;
    std::vector<Component> snapshot() const;
    static HRESULT readAll(IDirectPlay8Address* from, std::vector<Component>& out);

    mutable std::mutex m_mutex;
    std::vector<Component> m_components;
};

// What an address names for the TCP/IP service provider. The host name is either a dotted IPv4
// address or a name that resolves to one.
struct TcpAddress {
    bool hasHost = false;
    std::wstring host;
    bool hasPort = false;
    uint16_t port = 0;
};

// Reads any IDirectPlay8Address through its interface. Its service provider must be TCP/IP
// (`badProvider` otherwise); host and port are optional; a port that is 0 or above 65535 or a
// component of the wrong type gives DPNERR_INVALIDADDRESSFORMAT.
HRESULT readTcpAddress(IDirectPlay8Address* address, HRESULT badProvider, TcpAddress& out);

// The IPv4 address of a host name (dotted text or a name to resolve); false when there is none.
bool resolveHost(const std::wstring& host, uint32_t& ip);

} // namespace Tk3D::Net
