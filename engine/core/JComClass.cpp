/*
 * Defines the engine's private interface id and the default IDispatch answers of script-visible
 * classes. These offer no type information, resolve no names and invoke no members; a class with
 * its own dispatch table overrides them.
 */
#include "engine/core/JComClass.h"

namespace Tk3D {

// {3F0A2C61-7D4B-4E8A-9B1C-5A6E2D7F8C90}
const IID IID_ITk3DEngineObject = {0x3f0a2c61, 0x7d4b, 0x4e8a, {0x9b, 0x1c, 0x5a, 0x6e, 0x2d, 0x7f, 0x8c, 0x90}};

HRESULT STDMETHODCALLTYPE JDispatchClass::GetTypeInfoCount(UINT* count)
{
    // A count of zero tells callers not to expect anything from GetTypeInfo.
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids)
{
    // Each requested id is marked unknown, so a caller never reads an unset one; a null array
    // skips the loop.
    for (UINT i = 0; ids && i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                                 UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace Tk3D
