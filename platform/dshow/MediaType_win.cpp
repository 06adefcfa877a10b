/*
 * Copies, compares and frees media types whose format block is task memory and whose pUnk is a
 * counted reference. copyMediaType and freeMediaType carry the ownership rules; createMediaType,
 * deleteMediaType and CMediaType build on them.
 */
#include "platform/dshow/MediaType_win.h"

#include <cstring>
#include <utility>

namespace Tk3D::DShow {

void freeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    type = AM_MEDIA_TYPE{};
}

HRESULT copyMediaType(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& source)
{
    // Freeing the target first would destroy the source if both were the same object.
    if (&out == &source)
        return S_OK;
    freeMediaType(out);
    AM_MEDIA_TYPE copy = source;
    // The struct copy still points at the source's format block; left so, two owners would free
    // it. A size without a block ends up as size 0.
    copy.pbFormat = nullptr;
    copy.cbFormat = 0;
    if (source.cbFormat && source.pbFormat) {
        copy.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
        if (!copy.pbFormat)
            return E_OUTOFMEMORY;
        std::memcpy(copy.pbFormat, source.pbFormat, source.cbFormat);
        copy.cbFormat = source.cbFormat;
    }
    if (copy.pUnk)
        copy.pUnk->AddRef();
    out = copy;
    return S_OK;
}

AM_MEDIA_TYPE* createMediaType(const AM_MEDIA_TYPE& source)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    *type = AM_MEDIA_TYPE{};
    // The zeroing above matters: copyMediaType first frees what its target holds, and fresh task
    // memory would hold garbage pointers.
    if (FAILED(copyMediaType(*type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void deleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    freeMediaType(*type);
    CoTaskMemFree(type);
}

bool sameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype ||
        a.cbFormat != b.cbFormat)
        return false;
    // A nonzero size with a null block equals nothing, not even itself.
    return a.cbFormat == 0 || (a.pbFormat && b.pbFormat && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

CMediaType::CMediaType(CMediaType&& other) noexcept : m_type(std::exchange(other.m_type, AM_MEDIA_TYPE{})) {}

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept
{
    if (this != &other) {
        freeMediaType(m_type);
        // The source is left all zero, so its destructor frees nothing.
        m_type = std::exchange(other.m_type, AM_MEDIA_TYPE{});
    }
    return *this;
}

AM_MEDIA_TYPE* CMediaType::put()
{
    freeMediaType(m_type);
    return &m_type;
}

} // namespace Tk3D::DShow
