// COM faces on the engine's reference count: JComClass answers IUnknown and JDispatchClass answers
// IDispatch, both working on the one JClass count. The interface pointer that COM callers hold is
// the object's address plus two machine words (JClass comes first).
#pragma once

#include <oaidl.h>
#include <unknwn.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/core/NameCompare.h"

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

// ---- Script dispatch -------------------------------------------------------------------------
// Every script-visible class answers the names of one dispatch table, compared without regard to
// case. A class that binds no table of its own answers with the table of its nearest base that
// does; the root answers none.

class JDispatchClass;

// One call of a script member: Invoke's flags and buffers, passed on unchanged. The result and the
// exception information may be null.
struct DispatchCall {
    WORD flags = 0;
    DISPPARAMS* params = nullptr;
    VARIANT* result = nullptr;
    EXCEPINFO* excepInfo = nullptr;
    UINT* argErr = nullptr;

    UINT argCount() const { return params ? params->cArgs : 0; }
    // Argument i in call order (0 is the first argument of the call); DISPPARAMS holds them last
    // first. The caller checks the count first.
    VARIANT& arg(UINT i) const { return params->rgvarg[params->cArgs - 1 - i]; }
};

using DispatchMember = HRESULT (*)(JDispatchClass& self, const DispatchCall& call);

// A member's static description: its id (-1 for the next free one), its name and its function.
// A table's entries end with one whose name is null.
struct DispatchEntry {
    DISPID id;
    const wchar_t* name;
    DispatchMember member;
};

// Adapts a member written for class C, HRESULT f(C&, const DispatchCall&), to a table entry.
template <auto F>
struct MemberOf;
template <class C, HRESULT (*F)(C&, const DispatchCall&)>
struct MemberOf<F> {
    static HRESULT call(JDispatchClass& self, const DispatchCall& c) { return F(static_cast<C&>(self), c); }
};
template <auto F>
constexpr DispatchMember member = &MemberOf<F>::call;

class CDispatchTable {
public:
    // Builds the table from a static entry array; ids follow the array order, starting at 1.
    explicit CDispatchTable(const DispatchEntry* entries);

    HRESULT getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const;
    HRESULT invoke(JDispatchClass& self, DISPID id, const DispatchCall& call) const;

    // The id of a name, or DISPID_UNKNOWN.
    DISPID idOf(const std::wstring& name) const;

    // Tables of classes whose script members live in a library above the class's own: the library
    // that holds the members binds the table to the class, and the class and every class derived
    // from it that binds no table of its own answer it. Bind a base class before its derived
    // classes: of the bound classes an object belongs to, the one bound last answers.
    template <class T>
    static void bindToClass(const CDispatchTable* table)
    {
        bindToClass(
            typeid(T), [](const JDispatchClass& object) { return dynamic_cast<const T*>(&object) != nullptr; }, table);
    }
    using InstanceTest = bool (*)(const JDispatchClass& object);
    static void bindToClass(const std::type_info& type, InstanceTest isInstance, const CDispatchTable* table);
    // The bound table that answers for this object, or null.
    static const CDispatchTable* boundTo(const JDispatchClass& object);

private:
    std::vector<DispatchMember> m_members; // the member of id d sits at d + 4
    std::map<std::wstring, DISPID, CNameLess> m_names;
};

class JDispatchClass : public JComObject<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    // No C++ exception leaves Invoke: one raised by a member becomes DISP_E_EXCEPTION with the
    // exception information filled (or the error's own result when the caller passed none).
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    // The table this object answers. Classes with members override it; the default is the table
    // bound to the object's class or its nearest bound base (CDispatchTable::bindToClass), if any.
    virtual const CDispatchTable* dispatchTable() const;
};

} // namespace Tk3D
