// COM faces on the engine's reference count: JComClass answers IUnknown and JDispatchClass answers
// IDispatch, both working on the one JClass count. The interface pointer that COM callers hold is
// the object's address plus two machine words (JClass comes first).
#pragma once

#include <oaidl.h>
#include <unknwn.h>

#include "engine/core/JClass.h"

namespace Tk3D {

// The engine's private interface id. QueryInterface answers S_OK for it without writing the out
// pointer or adding a reference: a probe by which script code recognises engine objects.
extern const IID IID_ITk3DEngineObject;

template <class Interface>
class JComObject : public JClass, public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_ITk3DEngineObject))
            return S_OK;
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))) {
            *out = static_cast<Interface*>(this);
            addRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }

    // The COM face of this object, and the object behind a face.
    Interface* comInterface() { return static_cast<Interface*>(this); }
};

class JComClass : public JComObject<IUnknown> {};

// Script-visible classes. The IDispatch members answer through the class's dispatch table; until a
// class has one, it answers no names.
class JDispatchClass : public JComObject<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override;
};

} // namespace Tk3D
