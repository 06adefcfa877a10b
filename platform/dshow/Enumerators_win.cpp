/*
 * Turns a list of pins or media types into a COM enumerator. The two public functions move their
 * vector into createEnumerator, which freezes it in a shared const snapshot and starts a
 * CEnumerator at position 0. Next picks the handOut overload by element type; clones share the
 * snapshot but keep a position of their own.
 */
#include "platform/dshow/Enumerators_win.h"

#include <memory>
#include <new>

#include "engine/core/ComObject_win.h"

namespace Tk3D::DShow {

namespace {

HRESULT handOut(const ComPtr<IPin>& pin, IPin** out)
{
    *out = pin.get();
    pin->AddRef();
    return S_OK;
}

HRESULT handOut(const CMediaType& type, AM_MEDIA_TYPE** out)
{
    *out = createMediaType(type.get());
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class Interface, const IID& kIid, class Item, class Element>
class CEnumerator final : public CComObject<Interface, kIid> {
public:
    using Snapshot = std::shared_ptr<const std::vector<Element>>;
    CEnumerator(Snapshot items, size_t position) : m_items(std::move(items)), m_position(position) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        // For one item, S_OK or S_FALSE already tells whether it came; for more, only the count
        // says how many slots are filled.
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        ULONG done = 0;
        while (done < count && m_position < m_items->size()) {
            // The position moves only after a successful hand-out, so an item that failed for lack
            // of memory is tried again by the next call.
            const HRESULT hr = handOut((*m_items)[m_position], &items[done]);
            if (FAILED(hr)) {
                if (fetched)
                    *fetched = done;
                return hr;
            }
            ++m_position;
            ++done;
        }
        if (fetched)
            *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // Comparing with what is left avoids adding a large count to the position. With 5 items at
        // position 3, Skip(4) finds 2 left, moves to 5 and answers S_FALSE; Skip(2) also ends at 5
        // but answers S_OK.
        const size_t left = m_items->size() - m_position;
        if (count > left) {
            m_position = m_items->size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override
    {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CEnumerator(m_items, m_position);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    Snapshot m_items;
    size_t m_position;
};

template <class Interface, const IID& kIid, class Item, class Element>
HRESULT createEnumerator(std::vector<Element> items, Interface** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Both allocations can throw, and an exception must not cross the COM boundary.
    try {
        auto snapshot = std::make_shared<const std::vector<Element>>(std::move(items));
        *out = new CEnumerator<Interface, kIid, Item, Element>(std::move(snapshot), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT createPinEnumerator(std::vector<ComPtr<IPin>> pins, IEnumPins** out)
{
    return createEnumerator<IEnumPins, IID_IEnumPins, IPin*>(std::move(pins), out);
}

HRESULT createMediaTypeEnumerator(std::vector<CMediaType> types, IEnumMediaTypes** out)
{
    return createEnumerator<IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE*>(std::move(types), out);
}

} // namespace Tk3D::DShow
