// Media types of DirectShow connections: AM_MEDIA_TYPE with its separately allocated format block.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace Tk3D::DShow {

// Frees the format block and releases the held IUnknown; the type is left empty (all zero).
void freeMediaType(AM_MEDIA_TYPE& type);
// A deep copy of `source` into `out`, which is freed first; E_OUTOFMEMORY leaves `out` empty.
HRESULT copyMediaType(AM_MEDIA_TYPE& out, const AM_MEDIA_TYPE& source);
// A deep copy in task memory, as enumerators and samples hand them out; null without memory.
AM_MEDIA_TYPE* createMediaType(const AM_MEDIA_TYPE& source);
// Frees a type made by createMediaType (or handed out by another filter); null is fine.
void deleteMediaType(AM_MEDIA_TYPE* type);
// The same major type, subtype, format type and format bytes.
bool sameMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// One owned media type.
class CMediaType {
public:
    CMediaType() = default;
    CMediaType(CMediaType&& other) noexcept;
    CMediaType& operator=(CMediaType&& other) noexcept;
    CMediaType(const CMediaType&) = delete;
    CMediaType& operator=(const CMediaType&) = delete;
    ~CMediaType() { freeMediaType(m_type); }

    HRESULT set(const AM_MEDIA_TYPE& source) { return copyMediaType(m_type, source); }
    void clear() { freeMediaType(m_type); }
    // Gives the type's storage to a callee that fills it (the old content is freed first).
    AM_MEDIA_TYPE* put();

    const AM_MEDIA_TYPE& get() const { return m_type; }
    // For changing the GUIDs or the format block's bytes in place.
    AM_MEDIA_TYPE& get() { return m_type; }
    bool empty() const { return m_type.majortype == GUID_NULL; }

private:
    AM_MEDIA_TYPE m_type{};
};

} // namespace Tk3D::DShow
