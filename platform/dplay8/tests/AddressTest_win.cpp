/*
 * Exercises the DirectPlay address object through its COM interface. Components go in under a name
 * with a type and a size, and are read back by name, by index or as a TCP host and port; wrong
 * shapes must be refused, and copies must not share state. The last test registers the class
 * factories and compares vtables to see whose object CoCreateInstance returns, before and after
 * the registration is revoked.
 */
#include <gtest/gtest.h>

#include <dplay8.h>

#include <cstring>

#include "engine/core/ComPtr.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/Peer_win.h"

namespace Tk3D::Net {
namespace {

// A failed creation is recorded but does not stop the calling test, which gets the pointer either
// way.
ComPtr<IDirectPlay8Address> newAddress()
{
    ComPtr<IDirectPlay8Address> a;
    EXPECT_EQ(createDirectPlay8Address(IID_IDirectPlay8Address, reinterpret_cast<void**>(a.put())), S_OK);
    return a;
}

// A COM interface pointer points at an object whose first word is its vtable pointer. Two objects
// of one class share that vtable, so comparing it tells which implementation made an object, even
// when the objects differ.
void* vtableOf(IUnknown* object)
{
    return *reinterpret_cast<void**>(object);
}

TEST(Address, ComponentsKeepTheirTypeAndAnswerWithTheSizeTheyNeed)
{
    ComPtr<IDirectPlay8Address> a = newAddress();
    ASSERT_EQ(a->SetSP(&CLSID_DP8SP_TCPIP), S_OK);
    GUID sp{};
    EXPECT_EQ(a->GetSP(&sp), S_OK);
    EXPECT_EQ(sp, CLSID_DP8SP_TCPIP);

    const WCHAR host[] = L"127.0.0.1";
    const DWORD port = 2305;
    // The size is in bytes and includes the terminator: 10 units of 2 bytes, so 20.
    ASSERT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, host, sizeof host, DPNA_DATATYPE_STRING), S_OK);
    ASSERT_EQ(a->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), S_OK);
    DWORD count = 0;
    EXPECT_EQ(a->GetNumComponents(&count), S_OK);
    // The provider set through SetSP counts as a component too, beside host name and port.
    EXPECT_EQ(count, 3u);

    // First the size, then the value.
    DWORD size = 0, type = 0;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_HOSTNAME, nullptr, &size, &type), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(size, sizeof host);
    WCHAR text[32];
    // The size goes in as the buffer's capacity and comes out as the bytes needed, so it is set
    // again before each read.
    size = sizeof text;
    EXPECT_EQ(a->GetComponentByName(L"HostName", text, &size, &type), S_OK); // names ignore case
    EXPECT_EQ(type, static_cast<DWORD>(DPNA_DATATYPE_STRING));
    EXPECT_STREQ(text, host);

    // A second port replaces the first.
    const DWORD other = 2306;
    ASSERT_EQ(a->AddComponent(DPNA_KEY_PORT, &other, sizeof other, DPNA_DATATYPE_DWORD), S_OK);
    DWORD read = 0;
    size = sizeof read;
    EXPECT_EQ(a->GetComponentByName(DPNA_KEY_PORT, &read, &size, &type), S_OK);
    EXPECT_EQ(read, other);

    WCHAR name[32];
    DWORD nameChars = 0;
    size = 0;
    // Index 1 is the second component added. Name lengths count characters while data sizes count
    // bytes, and both are reported by the same failing call.
    EXPECT_EQ(a->GetComponentByIndex(1, nullptr, &nameChars, nullptr, &size, &type), DPNERR_BUFFERTOOSMALL);
    EXPECT_EQ(nameChars, 9u); // "hostname" and its terminator
    nameChars = 32;
    size = sizeof text;
    EXPECT_EQ(a->GetComponentByIndex(1, name, &nameChars, text, &size, &type), S_OK);
    EXPECT_STREQ(name, L"hostname");
    EXPECT_EQ(a->GetComponentByIndex(3, name, &nameChars, text, &size, &type), DPNERR_DOESNOTEXIST);
    EXPECT_EQ(a->GetComponentByName(L"nothing", text, &size, &type), DPNERR_DOESNOTEXIST);
}

TEST(Address, ComponentsOfTheWrongShapeAreRefused)
{
    ComPtr<IDirectPlay8Address> a = newAddress();
    const DWORD value = 1;
    const GUID guid{};
    const WCHAR unterminated[2] = {L'a', L'b'};
    const char ansi[] = "host";
    struct Case {
        const char* what;
        const WCHAR* name;
        const void* data;
        DWORD size;
        DWORD type;
    };
    // The first three rows put a well-formed value under a known key that demands another type.
    // The rows named "x" have a free name, so there the value itself must cause the refusal.
    const Case refused[] = {
        {"a port that is no DWORD", DPNA_KEY_PORT, &guid, sizeof guid, DPNA_DATATYPE_GUID},
        {"a provider that is no GUID", DPNA_KEY_PROVIDER, &value, sizeof value, DPNA_DATATYPE_DWORD},
        {"a host name that is no text", DPNA_KEY_HOSTNAME, &value, sizeof value, DPNA_DATATYPE_DWORD},
        {"a DWORD of the wrong size", L"x", &value, 2, DPNA_DATATYPE_DWORD},
        {"a text without terminator", L"x", unterminated, sizeof unterminated, DPNA_DATATYPE_STRING},
        {"an unknown type", L"x", &value, sizeof value, 99},
        {"no name", nullptr, &value, sizeof value, DPNA_DATATYPE_DWORD},
    };
    for (const Case& c : refused)
        EXPECT_TRUE(FAILED(a->AddComponent(c.name, c.data, c.size, c.type))) << c.what;
    EXPECT_EQ(a->AddComponent(DPNA_KEY_HOSTNAME, ansi, sizeof ansi, DPNA_DATATYPE_STRING_ANSI), S_OK);
    // The provider refused above must have left nothing behind.
    GUID sp{};
    EXPECT_EQ(a->GetSP(&sp), DPNERR_DOESNOTEXIST);
}

TEST(Address, DuplicatesAreEqualAndIndependent)
{
    ComPtr<IDirectPlay8Address> a = CAddress::makeTcp(Endpoint{loopbackIp(), 2310});
    ComPtr<IDirectPlay8Address> b;
    ASSERT_EQ(a->Duplicate(b.put()), S_OK);
    // Equal and not equal are both success codes, so the exact code is compared; SUCCEEDED could
    // not tell them apart.
    EXPECT_EQ(a->IsEqual(b.get()), DPNSUCCESS_EQUAL);
    const DWORD port = 2311;
    b->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    EXPECT_EQ(a->IsEqual(b.get()), DPNSUCCESS_NOTEQUAL);
    ASSERT_EQ(a->SetEqual(b.get()), S_OK);
    EXPECT_EQ(a->IsEqual(b.get()), DPNSUCCESS_EQUAL);
    EXPECT_EQ(b->Clear(), S_OK);
    // Starts at 5 so that the 0 expected below must have been written by the call.
    DWORD count = 5;
    b->GetNumComponents(&count);
    EXPECT_EQ(count, 0u);

    TcpAddress read;
    // The address took port 2311 from the copy through SetEqual and keeps it although the copy has
    // been cleared since.
    ASSERT_EQ(readTcpAddress(a.get(), DPNERR_INVALIDHOSTADDRESS, read), S_OK);
    EXPECT_EQ(read.host, L"127.0.0.1");
    EXPECT_EQ(read.port, 2311);
    // An address without components yields the error code the caller passed in.
    EXPECT_EQ(readTcpAddress(b.get(), DPNERR_INVALIDHOSTADDRESS, read), DPNERR_INVALIDHOSTADDRESS);
}

TEST(Address, UrlMembersAreNotImplemented)
{
    ComPtr<IDirectPlay8Address> a = newAddress();
    DWORD chars = 0;
    // A null buffer with length 0 would be a size query, yet the answer is E_NOTIMPL and not a
    // needed length.
    EXPECT_EQ(a->GetURLA(nullptr, &chars), E_NOTIMPL);
    EXPECT_EQ(a->BuildFromURLW(const_cast<WCHAR*>(L"x-directplay:/")), E_NOTIMPL);
}

// The way the game creates its objects: CoCreateInstance for IUnknown with every class context,
// OleRun, then QueryInterface. Registered class factories take precedence over the platform's.
TEST(ClassRegistration, CoCreateInstanceAndOleRunReachOurObjects)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ComPtr<IDirectPlay8Peer> ours;
    ComPtr<IDirectPlay8Address> ourAddress;
    // Made directly, without COM's class lookup, as the references whose vtables the created
    // objects must match.
    createDirectPlay8Peer(IID_IDirectPlay8Peer, reinterpret_cast<void**>(ours.put()));
    createDirectPlay8Address(IID_IDirectPlay8Address, reinterpret_cast<void**>(ourAddress.put()));

    ASSERT_EQ(registerDirectPlay8Classes(), S_OK);
    struct Case {
        const CLSID& clsid;
        const IID& iid;
        IUnknown* same;
    };
    for (const Case& c : {Case{CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer, ours.get()},
                          Case{CLSID_DirectPlay8Address, IID_IDirectPlay8Address, ourAddress.get()}}) {
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(unknown.put())),
                  S_OK);
        EXPECT_EQ(OleRun(unknown.get()), S_OK);
        ComPtr<IUnknown> object;
        // The vtable belongs to an interface, so both sides must be the same interface before they
        // are compared.
        ASSERT_EQ(unknown->QueryInterface(c.iid, reinterpret_cast<void**>(object.put())), S_OK);
        EXPECT_EQ(vtableOf(object.get()), vtableOf(c.same));
    }

    // Without the registration the platform's own object is made.
    revokeDirectPlay8Classes();
    ComPtr<IUnknown> platform;
    // The system may have no DirectPlay installed; then there is nothing to compare and the test
    // still passes.
    if (SUCCEEDED(CoCreateInstance(CLSID_DirectPlay8Peer, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(platform.put())))) {
        EXPECT_NE(vtableOf(platform.get()), vtableOf(ours.get()));
    }
    // Released by hand because CoUninitialize may unload the library that holds an object's code,
    // and the pointers' own destructors would run only after it.
    platform.reset();
    ours.reset();
    ourAddress.reset();
    CoUninitialize();
}

} // namespace
} // namespace Tk3D::Net
