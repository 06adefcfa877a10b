/*
 * Keeps an address as a mutex-guarded list of named, typed byte blocks and converts between such
 * lists and IPv4 endpoints. The typed setters and makeTcp store through AddComponent, which checks
 * a component and keeps one entry per name, whereas Duplicate and SetEqual copy whole lists
 * without that check. Other address objects are read through their interface alone, by asking for
 * sizes first and data second. readTcpAddress takes the same route to extract provider, host and
 * port, and resolveHost then turns the host text into an IPv4 address.
 */
#include "platform/dplay8/Address_win.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "engine/core/NameCompare.h"

namespace Tk3D::Net {

namespace {

// The sizes and terminators a component of each type must have, and the types the keys the
// layer reads must have.
HRESULT checkComponent(const WCHAR* name, const void* data, DWORD size, DWORD type)
{
    // Null data is accepted only with size 0; the string cases below reject that size before they
    // read the last character.
    if (!name || !*name || (!data && size != 0))
        return DPNERR_INVALIDPOINTER;
    switch (type) {
    case DPNA_DATATYPE_DWORD:
        if (size != sizeof(DWORD))
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_GUID:
        if (size != sizeof(GUID))
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_STRING:
        // The size tests must come before the read of the last character. L"ab" takes 6 bytes, so
        // index 6 / 2 - 1 = 2 has to hold the terminator.
        if (size < sizeof(WCHAR) || size % sizeof(WCHAR) != 0 ||
            static_cast<const WCHAR*>(data)[size / sizeof(WCHAR) - 1] != 0)
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_STRING_ANSI:
        if (size < 1 || static_cast<const char*>(data)[size - 1] != 0)
            return DPNERR_INVALIDPARAM;
        break;
    case DPNA_DATATYPE_BINARY:
        break;
    default:
        return DPNERR_INVALIDPARAM;
    }
    // Names outside these four pass with whichever type was checked above. A host name may be in
    // either string encoding, since readTcpAddress handles both.
    const bool isString = type == DPNA_DATATYPE_STRING || type == DPNA_DATATYPE_STRING_ANSI;
    if ((equalsIgnoringCase(name, DPNA_KEY_PROVIDER) && type != DPNA_DATATYPE_GUID) ||
        (equalsIgnoringCase(name, DPNA_KEY_DEVICE) && type != DPNA_DATATYPE_GUID) ||
        (equalsIgnoringCase(name, DPNA_KEY_PORT) && type != DPNA_DATATYPE_DWORD) ||
        (equalsIgnoringCase(name, DPNA_KEY_HOSTNAME) && !isString))
        return DPNERR_INVALIDPARAM;
    return S_OK;
}

// The size goes in as the room in `out`. A shorter component of another type fits and is copied
// before the type test rejects it, so `out` is meaningful only on success. A longer one comes back
// as DPNERR_BUFFERTOOSMALL.
HRESULT readGuid(IDirectPlay8Address* a, const WCHAR* key, GUID& out)
{
    DWORD size = sizeof out, type = 0;
    HRESULT hr = a->GetComponentByName(key, &out, &size, &type);
    if (SUCCEEDED(hr) && (type != DPNA_DATATYPE_GUID || size != sizeof out))
        return DPNERR_INVALIDADDRESSFORMAT;
    return hr;
}

} // namespace

bool CAddress::Component::operator==(const Component& o) const
{
    // Only the name ignores case; values are compared byte by byte, so the same host text stored
    // as UTF-16 and as ANSI counts as different.
    return equalsIgnoringCase(name, o.name) && type == o.type && data == o.data;
}

HRESULT CAddress::create(REFIID riid, void** out)
{
    return createAs<CAddress>(riid, out);
}

ComPtr<IDirectPlay8Address> CAddress::makeTcp(Endpoint e)
{
    ComPtr<IDirectPlay8Address> a;
    if (FAILED(create(IID_IDirectPlay8Address, reinterpret_cast<void**>(a.put()))))
        return a;
    const std::wstring host = ipText(e.ip);
    const DWORD port = e.port;
    a->SetSP(&CLSID_DP8SP_TCPIP);
    // The size is in bytes and includes the terminator that checkComponent demands: 9 characters
    // give (9 + 1) * 2 = 20.
    a->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(), static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR)),
                    DPNA_DATATYPE_STRING);
    // readTcpAddress rejects a stored port of 0, so "any port" has to be expressed by leaving the
    // component out.
    if (port != 0)
        a->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    return a;
}

// Copies the list under the lock, so callers can compare or hand it on without holding the mutex.
std::vector<CAddress::Component> CAddress::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_components;
}

// Reads every component of another address object, whatever its implementation.
HRESULT CAddress::readAll(IDirectPlay8Address* from, std::vector<Component>& out)
{
    DWORD count = 0;
    HRESULT hr = from->GetNumComponents(&count);
    if (FAILED(hr))
        return hr;
    out.clear();
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameChars = 0, size = 0, type = 0;
        // With no buffers this call just asks for sizes, and DPNERR_BUFFERTOOSMALL is its normal
        // answer, not a failure.
        hr = from->GetComponentByIndex(i, nullptr, &nameChars, nullptr, &size, &type);
        if (hr != DPNERR_BUFFERTOOSMALL && FAILED(hr))
            return hr;
        Component c;
        // The extra zeroed character keeps the name terminated even if the other object does not
        // count the terminator.
        std::vector<WCHAR> name(nameChars + 1, 0);
        c.data.resize(size);
        hr = from->GetComponentByIndex(i, name.data(), &nameChars, c.data.data(), &size, &type);
        if (FAILED(hr))
            return hr;
        c.name = name.data();
        c.type = type;
        // The second call reports the size actually written, which may be smaller than the one
        // first announced.
        c.data.resize(size);
        out.push_back(std::move(c));
    }
    return S_OK;
}

// The URL, user data and DirectPlay 4 members all answer E_NOTIMPL without touching their
// arguments.
HRESULT STDMETHODCALLTYPE CAddress::BuildFromURLW(WCHAR*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::BuildFromURLA(CHAR*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::Duplicate(PDIRECTPLAY8ADDRESS* out)
{
    if (!out)
        return DPNERR_INVALIDPOINTER;
    *out = nullptr;
    auto* copy = new (std::nothrow) CAddress();
    if (!copy)
        return E_OUTOFMEMORY;
    // The copy needs no lock of its own, because no other thread can know of it yet; snapshot()
    // locks the source.
    copy->m_components = snapshot();
    *out = copy;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::SetEqual(PDIRECTPLAY8ADDRESS other)
{
    if (!other)
        return DPNERR_INVALIDPOINTER;
    // Reading into a local list keeps this address unchanged on failure. It also has to happen
    // before locking: if `other` is this object, readAll takes the same non-recursive mutex.
    std::vector<Component> components;
    const HRESULT hr = readAll(other, components);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(m_mutex);
    m_components = std::move(components);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::IsEqual(PDIRECTPLAY8ADDRESS other)
{
    if (!other)
        return DPNERR_INVALIDPOINTER;
    std::vector<Component> theirs;
    const HRESULT hr = readAll(other, theirs);
    if (FAILED(hr))
        return hr;
    const std::vector<Component> mine = snapshot();
    // Order does not matter: port then host equals host then port. With one entry per name and
    // equal counts, finding each of mine among theirs is enough.
    const bool equal = mine.size() == theirs.size() && std::all_of(mine.begin(), mine.end(), [&](const Component& c) {
                           return std::find(theirs.begin(), theirs.end(), c) != theirs.end();
                       });
    // Both results are success codes, so a caller must compare the value; SUCCEEDED is true either
    // way.
    return equal ? DPNSUCCESS_EQUAL : DPNSUCCESS_NOTEQUAL;
}

HRESULT STDMETHODCALLTYPE CAddress::Clear()
{
    std::lock_guard lock(m_mutex);
    m_components.clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::GetURLW(WCHAR*, PDWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::GetURLA(CHAR*, PDWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::GetSP(GUID* sp)
{
    if (!sp)
        return DPNERR_INVALIDPOINTER;
    return readGuid(this, DPNA_KEY_PROVIDER, *sp);
}

HRESULT STDMETHODCALLTYPE CAddress::GetUserData(LPVOID, PDWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::SetSP(const GUID* sp)
{
    if (!sp)
        return DPNERR_INVALIDPOINTER;
    return AddComponent(DPNA_KEY_PROVIDER, sp, sizeof *sp, DPNA_DATATYPE_GUID);
}

HRESULT STDMETHODCALLTYPE CAddress::SetUserData(const void*, DWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAddress::GetNumComponents(PDWORD count)
{
    if (!count)
        return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(m_mutex);
    *count = static_cast<DWORD>(m_components.size());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::GetComponentByName(const WCHAR* name, LPVOID buffer, PDWORD size, PDWORD type)
{
    if (!name || !size || !type)
        return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(m_mutex);
    for (const Component& c : m_components) {
        if (!equalsIgnoringCase(c.name, name))
            continue;
        const DWORD need = static_cast<DWORD>(c.data.size());
        // A null buffer is a size query, even for an empty component. *type is not written on this
        // path.
        if (!buffer || *size < need) {
            *size = need;
            return DPNERR_BUFFERTOOSMALL;
        }
        if (need)
            std::memcpy(buffer, c.data.data(), need);
        *size = need;
        *type = c.type;
        return S_OK;
    }
    return DPNERR_DOESNOTEXIST;
}

HRESULT STDMETHODCALLTYPE CAddress::GetComponentByIndex(DWORD index, WCHAR* name, PDWORD nameChars, void* buffer,
                                                        PDWORD size, PDWORD type)
{
    if (!nameChars || !size || !type)
        return DPNERR_INVALIDPOINTER;
    std::lock_guard lock(m_mutex);
    if (index >= m_components.size())
        return DPNERR_DOESNOTEXIST;
    const Component& c = m_components[index];
    // Name lengths are counted in characters including the terminator, data lengths in bytes.
    const DWORD needChars = static_cast<DWORD>(c.name.size() + 1);
    const DWORD need = static_cast<DWORD>(c.data.size());
    // Both needed sizes are reported together, so one query is enough to allocate both buffers. A
    // null name is always a query, while a null buffer is accepted for an empty component.
    if (!name || *nameChars < needChars || (need && !buffer) || *size < need) {
        *nameChars = needChars;
        *size = need;
        return DPNERR_BUFFERTOOSMALL;
    }
    std::memcpy(name, c.name.c_str(), needChars * sizeof(WCHAR));
    if (need)
        std::memcpy(buffer, c.data.data(), need);
    *nameChars = needChars;
    *size = need;
    *type = c.type;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type)
{
    const HRESULT hr = checkComponent(name, data, size, type);
    if (FAILED(hr))
        return hr;
    // The component is built before the lock is taken, which keeps its allocations out of the
    // locked section.
    Component c;
    c.name = name;
    c.type = type;
    c.data.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    std::lock_guard lock(m_mutex);
    for (Component& old : m_components) {
        if (equalsIgnoringCase(old.name, name)) {
            // Replacing in place keeps the component's index and the rule of one entry per name,
            // ignoring case.
            old = std::move(c);
            return S_OK;
        }
    }
    m_components.push_back(std::move(c));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAddress::GetDevice(GUID* device)
{
    if (!device)
        return DPNERR_INVALIDPOINTER;
    return readGuid(this, DPNA_KEY_DEVICE, *device);
}

HRESULT STDMETHODCALLTYPE CAddress::SetDevice(const GUID* device)
{
    if (!device)
        return DPNERR_INVALIDPOINTER;
    return AddComponent(DPNA_KEY_DEVICE, device, sizeof *device, DPNA_DATATYPE_GUID);
}

HRESULT STDMETHODCALLTYPE CAddress::BuildFromDirectPlay4Address(LPVOID, DWORD)
{
    return E_NOTIMPL;
}

// A missing or different provider gives the caller's own error code. On later errors `out` may
// already hold the host, so it is valid only with S_OK.
HRESULT readTcpAddress(IDirectPlay8Address* address, HRESULT badProvider, TcpAddress& out)
{
    out = TcpAddress{};
    GUID sp{};
    HRESULT hr = address->GetSP(&sp);
    if (FAILED(hr) || sp != CLSID_DP8SP_TCPIP)
        return badProvider;

    // The host name, in UTF-16 or in the ANSI code page.
    DWORD size = 0, type = 0;
    // DPNERR_BUFFERTOOSMALL is how an existing host name shows itself here; DPNERR_DOESNOTEXIST
    // means none was given, which is allowed.
    hr = address->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type);
    if (hr == DPNERR_BUFFERTOOSMALL) {
        // The spare zero bytes terminate the text in either encoding, even if another
        // implementation stored it without a terminator.
        std::vector<BYTE> bytes(size + sizeof(WCHAR), 0);
        hr = address->GetComponentByName(DPNA_KEY_HOSTNAME, bytes.data(), &size, &type);
        if (FAILED(hr))
            return DPNERR_INVALIDADDRESSFORMAT;
        if (type == DPNA_DATATYPE_STRING) {
            out.host = reinterpret_cast<const WCHAR*>(bytes.data());
        } else if (type == DPNA_DATATYPE_STRING_ANSI) {
            const char* text = reinterpret_cast<const char*>(bytes.data());
            // Length -1 includes the terminator in the count, so empty text gives 1 and 0 means
            // the conversion failed.
            const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            if (chars <= 0)
                return DPNERR_INVALIDADDRESSFORMAT;
            std::vector<WCHAR> wide(static_cast<size_t>(chars));
            MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), chars);
            out.host = wide.data();
        } else {
            return DPNERR_INVALIDADDRESSFORMAT;
        }
        // An empty host name is treated as no host at all.
        out.hasHost = !out.host.empty();
    } else if (hr != DPNERR_DOESNOTEXIST) {
        return DPNERR_INVALIDADDRESSFORMAT;
    }

    DWORD port = 0;
    size = sizeof port;
    hr = address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type);
    if (SUCCEEDED(hr)) {
        // The range has to be checked before the cast to 16 bits, where 65536 would turn into 0.
        if (type != DPNA_DATATYPE_DWORD || size != sizeof port || port == 0 || port > 0xFFFF)
            return DPNERR_INVALIDADDRESSFORMAT;
        out.hasPort = true;
        out.port = static_cast<uint16_t>(port);
    } else if (hr != DPNERR_DOESNOTEXIST) {
        return DPNERR_INVALIDADDRESSFORMAT;
    }
    return S_OK;
}

// The address is returned in network byte order, as sin_addr holds it, and `ip` is untouched on
// failure. GetAddrInfoW needs Winsock to be started already.
bool resolveHost(const std::wstring& host, uint32_t& ip)
{
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (ADDRINFOW* i = found; i; i = i->ai_next) {
        // The first IPv4 entry wins. Its address is copied by value, so the list can be freed
        // afterwards whatever the outcome.
        if (i->ai_family == AF_INET && i->ai_addrlen >= sizeof(sockaddr_in)) {
            ip = reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    FreeAddrInfoW(found);
    return ok;
}

} // namespace Tk3D::Net
