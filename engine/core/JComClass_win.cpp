/*
 * Answers script calls by name and number for engine objects. A CDispatchTable turns a static
 * entry array into a name map and an id-indexed function list; GetIDsOfNames and Invoke fetch the
 * object's table through the virtual dispatchTable() and forward to it. Classes that don't
 * override that method fall back on a process-wide registry filled by bindToClass. The registry
 * has no lock, and even a lookup writes to its cache, so callers must not use it from two threads
 * at once.
 */
#include "engine/core/JComClass_win.h"

#include <comdef.h>

#include <exception>
#include <new>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Tk3D {

// {3F0A2C61-7D4B-4E8A-9B1C-5A6E2D7F8C90}
const IID IID_ITk3DEngineObject = {0x3f0a2c61, 0x7d4b, 0x4e8a, {0x9b, 0x1c, 0x5a, 0x6e, 0x2d, 0x7f, 0x8c, 0x90}};

namespace {

constexpr std::size_t kIdOffset = 4; // ids -4 to 0 sit at indices 0 to 4

// Tables bound to classes from outside, in binding order, and the answer found for each dynamic
// type so far (dropped when a binding changes).
struct CBoundTables {
    struct Binding {
        std::type_index type;
        CDispatchTable::InstanceTest isInstance;
        const CDispatchTable* table;
    };
    std::vector<Binding> bindings;
    std::unordered_map<std::type_index, const CDispatchTable*> resolved;
};

CBoundTables& boundTables()
{
    // Built on first use, so a binding made during static initialisation of another source file
    // still finds a constructed registry.
    static CBoundTables tables;
    return tables;
}

// Fills the caller's exception information for an error raised inside a member and gives the
// result Invoke returns: DISP_E_EXCEPTION when the information was filled, else the error itself.
HRESULT reportException(EXCEPINFO* info, HRESULT code, const char* message)
{
    if (!info)
        return code;
    *info = EXCEPINFO{};
    // Both strings set below are BSTRs that the receiver of the EXCEPINFO has to free.
    info->scode = code;
    info->bstrSource = SysAllocString(L"Tk3D");
    if (message && *message) {
        // The length -1 makes the count include the terminator, so 0 means the conversion failed
        // and the description stays null.
        const int length = MultiByteToWideChar(CP_ACP, 0, message, -1, nullptr, 0);
        if (length > 0) {
            std::wstring wide(static_cast<std::size_t>(length), L'\0');
            MultiByteToWideChar(CP_ACP, 0, message, -1, wide.data(), length);
            info->bstrDescription = SysAllocString(wide.c_str());
        }
    }
    return DISP_E_EXCEPTION;
}

} // namespace

CDispatchTable::CDispatchTable(const DispatchEntry* entries) : m_members(kIdOffset + 1, nullptr)
{
    // A null array leaves just the five empty slots, so every lookup and call on that table fails.
    for (const DispatchEntry* e = entries; e && e->name; ++e) {
        // The next free id follows the highest slot so far: five initial slots give 5 - 4 = 1, and
        // after an explicit id 10 (15 slots) the next is 11. An unnamed entry here uses up no id.
        if (e->id == -1) {
            if (!*e->name)
                continue;
            m_names[e->name] = static_cast<DISPID>(m_members.size() - kIdOffset);
            m_members.push_back(e->member);
            continue;
        }
        if (e->id < -static_cast<DISPID>(kIdOffset))
            continue; // below the table's range: such an id can never be invoked
        // An unnamed entry with an explicit id can be invoked by number only.
        if (*e->name)
            m_names[e->name] = e->id;
        // For a negative id the unsigned sum wraps back into range: -4 lands on index 0, -3 on
        // index 1.
        const std::size_t index = static_cast<std::size_t>(e->id) + kIdOffset;
        if (m_members.size() <= index)
            m_members.resize(index + 1, nullptr);
        m_members[index] = e->member;
    }
}

DISPID CDispatchTable::idOf(const std::wstring& name) const
{
    const auto found = m_names.find(name);
    return found == m_names.end() ? DISPID_UNKNOWN : found->second;
}

HRESULT CDispatchTable::getIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) const
{
    if (count < 1)
        return S_OK;
    if (!names || !ids)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    // The loop goes on after an unknown name, so every slot of ids is written even when the result
    // is an error.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = names[i] ? idOf(names[i]) : DISPID_UNKNOWN;
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT CDispatchTable::invoke(JDispatchClass& self, DISPID id, const DispatchCall& call) const
{
    // Widened before adding, so an id near the top of DISPID's range can't overflow; -5 becomes -1
    // and is refused.
    const long long index = static_cast<long long>(id) + static_cast<long long>(kIdOffset);
    if (index < 0 || index >= static_cast<long long>(m_members.size()))
        return DISP_E_MEMBERNOTFOUND;
    const DispatchMember function = m_members[static_cast<std::size_t>(index)];
    // Null marks an id that no entry filled, such as a gap left by resizing.
    if (!function)
        return DISP_E_MEMBERNOTFOUND;
    return function(self, call);
}

void CDispatchTable::bindToClass(const std::type_info& type, InstanceTest isInstance, const CDispatchTable* table)
{
    CBoundTables& tables = boundTables();
    // One binding can change the answer of any derived type, including a cached null, so the whole
    // cache goes.
    tables.resolved.clear();
    for (auto& binding : tables.bindings) {
        if (binding.type == std::type_index(type)) {
            // Rebinding a class keeps its place in the order, and so its precedence over other
            // bindings.
            binding.isInstance = isInstance;
            binding.table = table;
            return;
        }
    }
    tables.bindings.push_back({std::type_index(type), isInstance, table});
}

const CDispatchTable* CDispatchTable::boundTo(const JDispatchClass& object)
{
    CBoundTables& tables = boundTables();
    if (tables.bindings.empty())
        return nullptr;
    const std::type_index type(typeid(object));
    const auto known = tables.resolved.find(type);
    if (known != tables.resolved.end())
        return known->second;
    const CDispatchTable* table = nullptr;
    // No early exit: a later match replaces an earlier one, which is why derived classes must be
    // bound after their bases.
    for (const auto& binding : tables.bindings)
        if (binding.isInstance(object))
            table = binding.table;
    tables.resolved.emplace(type, table);
    return table;
}

const CDispatchTable* JDispatchClass::dispatchTable() const
{
    return CDispatchTable::boundTo(*this);
}

HRESULT STDMETHODCALLTYPE JDispatchClass::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    // Consistent with the count of 0 above: no index is valid, and the out pointer is cleared for
    // callers that release it.
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (const CDispatchTable* table = dispatchTable())
        return table->getIDsOfNames(names, count, ids);
    if (count < 1)
        return S_OK;
    if (!names || !ids)
        return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE JDispatchClass::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                                 VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
    const CDispatchTable* table = dispatchTable();
    if (!table)
        return DISP_E_MEMBERNOTFOUND;
    // DispatchCall::arg indexes rgvarg unchecked, so a count without an array is stopped here.
    // Null params pass, since argCount() then gives 0.
    if (params && params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    const DispatchCall call{flags, params, result, excepInfo, argErr};
    try {
        // Handler order matters: bad_alloc derives from std::exception and must be caught first to
        // keep its own code.
        return table->invoke(*this, id, call);
    } catch (const _com_error& e) {
        return reportException(excepInfo, e.Error(), nullptr);
    } catch (const std::bad_alloc&) {
        return reportException(excepInfo, E_OUTOFMEMORY, "out of memory");
    } catch (const std::exception& e) {
        return reportException(excepInfo, E_FAIL, e.what());
    } catch (...) {
        return reportException(excepInfo, E_UNEXPECTED, nullptr);
    }
}

} // namespace Tk3D
