// The script site that names the engine object "gengine" for a script host.
#include "engine/script/ScriptSite_win.h"

#include "engine/script/tests/ScriptTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {
class ScriptSite : public ScriptTest {};
} // namespace

TEST_F(ScriptSite, NamesTheEngineObjectInAnyCase)
{
    IActiveScriptSite& site = scriptSite();
    const uint32_t before = engineObject().refCount();
    IUnknown* item = nullptr;
    // Starts as a non-null dummy, so the null expected below must have been written by
    // GetItemInfo.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(site.GetItemInfo(L"GEngine", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, &item, &info), S_OK);
    EXPECT_EQ(item, static_cast<IUnknown*>(engineObject().comInterface()));
    EXPECT_EQ(info, nullptr);
    // The item comes back with a reference that the caller owns, which the Release further down
    // gives up.
    EXPECT_EQ(engineObject().refCount(), before + 1);

    // The item is the engine's IDispatch: a host calls it by name.
    Var factory;
    // The cast by way of void pointer converts nothing. It holds because the item was just shown
    // to be the same pointer as comInterface, which is an IDispatch.
    EXPECT_EQ(callMethod(static_cast<IDispatch*>(static_cast<void*>(item)), L"createVector3fFactory", {}, &factory),
              S_OK);
    item->Release();
    EXPECT_EQ(engineObject().refCount(), before);
}

TEST_F(ScriptSite, ItemInfoCases)
{
    IActiveScriptSite& site = scriptSite();
    // A marker address that is only compared, not followed; it tells an output left alone from one
    // set to null.
    const IUnknown* untouched = reinterpret_cast<IUnknown*>(7);
    // The mask says what is asked for and the two flags which pointers are handed over. Asking for
    // an output without its pointer gives E_INVALIDARG, while mask 0 with no pointers succeeds for
    // the right name.
    const struct {
        const wchar_t* name;
        DWORD mask;
        bool passItem, passInfo;
        HRESULT expected;
        bool itemIsEngine;
    } cases[] = {
        {L"gengine", SCRIPTINFO_IUNKNOWN, true, false, S_OK, true},
        {L"gengine", SCRIPTINFO_ITYPEINFO, false, true, S_OK, false},
        {L"gengine", 0, false, false, S_OK, false},
        {L"gengine", SCRIPTINFO_IUNKNOWN, false, false, E_INVALIDARG, false},
        {L"gengine", SCRIPTINFO_ITYPEINFO, true, false, E_INVALIDARG, false},
        {L"engine", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, true, true, TYPE_E_ELEMENTNOTFOUND, false},
        {L"gengine2", SCRIPTINFO_IUNKNOWN, true, false, TYPE_E_ELEMENTNOTFOUND, false},
        {nullptr, SCRIPTINFO_IUNKNOWN, true, false, TYPE_E_ELEMENTNOTFOUND, false},
    };
    for (const auto& c : cases) {
        IUnknown* item = const_cast<IUnknown*>(untouched);
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(7);
        EXPECT_EQ(site.GetItemInfo(c.name, c.mask, c.passItem ? &item : nullptr, c.passInfo ? &info : nullptr),
                  c.expected);
        if (c.itemIsEngine) {
            EXPECT_EQ(item, static_cast<IUnknown*>(engineObject().comInterface()));
            // Gives back the reference from GetItemInfo, since the engine object outlives this
            // loop.
            item->Release();
        } else if (c.passItem && (c.mask & SCRIPTINFO_IUNKNOWN) && c.expected != E_INVALIDARG) {
            // An unknown or null name still clears the item that was asked for, so a host is not
            // left with a stale pointer.
            EXPECT_EQ(item, nullptr);
        } else if (c.passItem) {
            // With an invalid argument the item pointer keeps its marker: the call fails before
            // writing to it.
            EXPECT_EQ(item, untouched);
        }
        if (c.passInfo && (c.mask & SCRIPTINFO_ITYPEINFO)) {
            EXPECT_EQ(info, nullptr);
        }
    }
}

TEST_F(ScriptSite, IsAStaticSite)
{
    IActiveScriptSite& site = scriptSite();
    void* out = nullptr;
    EXPECT_EQ(site.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, &site);
    EXPECT_EQ(site.QueryInterface(__uuidof(IActiveScriptSite), &out), S_OK);
    EXPECT_EQ(out, &site);
    // Set to non-null again, so the failed query must clear it itself.
    out = &site;
    EXPECT_EQ(site.QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The count stays at 1 in both directions, so the references from the two successful queries
    // above need no Release.
    EXPECT_EQ(site.AddRef(), 1u);
    EXPECT_EQ(site.Release(), 1u);
    LCID lcid;
    BSTR version;
    EXPECT_EQ(site.GetLCID(&lcid), E_NOTIMPL);
    EXPECT_EQ(site.GetDocVersionString(&version), E_NOTIMPL);
    // The notifications accept null arguments and report success.
    EXPECT_EQ(site.OnScriptTerminate(nullptr, nullptr), S_OK);
    EXPECT_EQ(site.OnStateChange(SCRIPTSTATE_STARTED), S_OK);
    EXPECT_EQ(site.OnScriptError(nullptr), S_OK);
    EXPECT_EQ(site.OnEnterScript(), S_OK);
    EXPECT_EQ(site.OnLeaveScript(), S_OK);
}
