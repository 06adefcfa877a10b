/*
 * Supplies the files an effect compile includes, mapping them on Open and unmapping them on the
 * last Close. Close receives nothing but the data pointer, so the shared table is keyed by it and
 * leads back to the mapped file and its count of opens.
 */
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/ResourceSearch_win.h"

#include <exception>
#include <unordered_map>

namespace Tk3D {
namespace {

struct OpenInclude {
    // This reference keeps the file alive while the compiler reads from the bare pointer.
    JPtr<JMappedMemory> mapped;
    int opens = 0;
};

std::unordered_map<const void*, OpenInclude>& includeTable()
{
    static std::unordered_map<const void*, OpenInclude> table;
    return table;
}

} // namespace

CD3DXInclude& shaderInclude()
{
    static CD3DXInclude include;
    return include;
}

// A file the resource search cannot find fails this open (the compiler then reports it); no
// exception leaves the callback.
HRESULT CD3DXInclude::Open(D3DXINCLUDE_TYPE type, const char* name, const void*, const void** data, UINT* bytes)
{
    if (!name || !data || !bytes)
        return E_INVALIDARG;
    JPtr<JMappedMemory> mapped;
    try {
        mapped = type != D3DXINC_LOCAL ? openResource(name, "shaders") : openResource(name);
    } catch (const std::exception&) {
        return E_FAIL;
    }
    const uint8_t* p = static_cast<const JMappedMemory&>(*mapped).getData();
    *data = p;
    *bytes = mapped->getSize();
    // A first open creates the entry with a count of 0. A file opened twice reaches 2, and its
    // closes bring it to 1 and then 0.
    OpenInclude& entry = includeTable()[p];
    entry.mapped = mapped;
    ++entry.opens;
    return S_OK;
}

HRESULT CD3DXInclude::Close(const void* data)
{
    auto& table = includeTable();
    auto it = table.find(data);
    if (it == table.end())
        return E_FAIL;
    if (--it->second.opens > 0)
        return S_OK; // still open further up the include chain
    // Erasing the entry drops its reference, so another is taken first for the unmap.
    JPtr<JMappedMemory> mapped = it->second.mapped;
    table.erase(it);
    mapped->unmap();
    return S_OK;
}

size_t CD3DXInclude::openCount() const
{
    size_t n = 0;
    // Adds up opens, not files: one file opened twice counts as 2.
    for (const auto& [pointer, entry] : includeTable())
        n += size_t(entry.opens);
    return n;
}

} // namespace Tk3D
