/*
 * Answers a script host's questions about the site: which interfaces it has and which object
 * stands behind the name "gengine".
 */
#include "engine/script/ScriptSite_win.h"

#include <cwchar>

#include "engine/core/NameCompare.h"
#include "engine/script/JEngine_win.h"

namespace Tk3D {

HRESULT STDMETHODCALLTYPE CScriptSite::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // No reference is added, since the site is static and its AddRef counts nothing.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IActiveScriptSite))) {
        *out = static_cast<IActiveScriptSite*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CScriptSite::GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo)
{
    // Requested outputs are cleared before the name is checked, so an unknown name leaves them
    // null. Type information stays null even for "gengine".
    if (mask & SCRIPTINFO_ITYPEINFO) {
        if (!typeInfo)
            return E_INVALIDARG;
        *typeInfo = nullptr;
    }
    if (mask & SCRIPTINFO_IUNKNOWN) {
        if (!item)
            return E_INVALIDARG;
        *item = nullptr;
    }
    if (!name || !equalsIgnoringCase(std::wstring_view(name), L"gengine"))
        return TYPE_E_ELEMENTNOTFOUND;
    if (mask & SCRIPTINFO_IUNKNOWN) {
        IDispatch* engine = engineObject().comInterface();
        // The caller receives its own reference and must release it.
        engine->AddRef();
        *item = engine;
    }
    return S_OK;
}

CScriptSite& scriptSite()
{
    static CScriptSite site;
    return site;
}

} // namespace Tk3D
