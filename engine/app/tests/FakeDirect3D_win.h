// A Direct3D object described by a table of adapters and modes, for the cases that a real adapter
// does not show (many adapters, odd mode lists, formats without depth buffers).
#pragma once

#include <d3d9.h>

#include <map>
#include <set>
#include <vector>

namespace Tk3D::Testing {

// Describes one adapter. The defaults give a capable HAL device, but the mode list starts empty,
// so a test has to add the modes it wants enumerated.
struct FakeAdapter {
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes; // any order, any format, duplicates allowed
    // Reported for the HAL device only; REF reports zero.
    DWORD halDevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    bool hasRef = false; // the REF device accepts the same formats
    std::set<D3DFORMAT> displayFormats{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}; // CheckDeviceType
    // The formats that CheckDeviceFormat accepts. An empty set leaves no usable depth buffer for
    // any display format.
    std::set<D3DFORMAT> depthFormats{D3DFMT_D24S8, D3DFMT_D16};
};

// Answers the enumeration queries straight from the adapters vector and caches nothing, so a test
// may change an adapter between two enumerations. The adapter number is the index in the vector; a
// number out of range gives an error or a count of zero.
class FakeDirect3D : public IDirect3D9 {
public:
    std::vector<FakeAdapter> adapters;

    HRESULT WINAPI QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is only kept as a number. Reaching zero destroys nothing.
    ULONG WINAPI AddRef() override { return ++m_refs; }
    ULONG WINAPI Release() override { return --m_refs; } // lives on the test's stack
    HRESULT WINAPI RegisterSoftwareDevice(void*) override { return E_NOTIMPL; }
    UINT WINAPI GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT WINAPI GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (a >= adapters.size())
            return D3DERR_INVALIDCALL;
        *id = {};
        // Carries the index, so that a test can tell identical adapters apart.
        id->DeviceId = a;
        return D3D_OK;
    }
    // Counts through the same filter as EnumAdapterModes, so each index below this count is valid
    // there for the same format.
    UINT WINAPI GetAdapterModeCount(UINT a, D3DFORMAT f) override { return static_cast<UINT>(modesOf(a, f).size()); }
    HRESULT WINAPI EnumAdapterModes(UINT a, D3DFORMAT f, UINT i, D3DDISPLAYMODE* m) override
    {
        // The index counts only modes of format f, not places in the full list. In a list of one
        // X8R8G8B8 mode followed by one R5G6B5 mode, index 0 for R5G6B5 is the second entry.
        const std::vector<D3DDISPLAYMODE> list = modesOf(a, f);
        if (i >= list.size())
            return D3DERR_INVALIDCALL;
        *m = list[i];
        return D3D_OK;
    }
    HRESULT WINAPI GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* m) override
    {
        if (a >= adapters.size())
            return D3DERR_INVALIDCALL;
        *m = adapters[a].desktop;
        return D3D_OK;
    }
    // Only the display format decides; the back buffer format and the windowed flag are ignored.
    HRESULT WINAPI CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT display, D3DFORMAT, BOOL) override
    {
        // This test comes first because it also checks the adapter index that the next line uses.
        if (!hasType(a, t))
            return D3DERR_NOTAVAILABLE;
        return adapters[a].displayFormats.count(display) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // Looks only at the format asked about, whatever the usage, resource type or display format.
    HRESULT WINAPI CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT, DWORD, D3DRESOURCETYPE, D3DFORMAT f) override
    {
        if (!hasType(a, t))
            return D3DERR_NOTAVAILABLE;
        return adapters[a].depthFormats.count(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE, DWORD*) override
    {
        return D3DERR_NOTAVAILABLE;
    }
    // Accepts any pairing of formats on an existing device, so depth formats are ruled out by
    // CheckDeviceFormat alone.
    HRESULT WINAPI CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT, D3DFORMAT, D3DFORMAT) override
    {
        return hasType(a, t) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT WINAPI CheckDeviceFormatConversion(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return E_NOTIMPL; }
    HRESULT WINAPI GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override
    {
        *caps = {};
        // The caps are already zeroed here, so a failed call leaves no old values in them.
        if (!hasType(a, t))
            return D3DERR_NOTAVAILABLE;
        caps->DevCaps = t == D3DDEVTYPE_HAL ? adapters[a].halDevCaps : 0;
        return D3D_OK;
    }
    HMONITOR WINAPI GetAdapterMonitor(UINT) override { return nullptr; }
    HRESULT WINAPI CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override
    {
        return E_NOTIMPL;
    }

private:
    // Each adapter in range has a HAL device, and a REF device only with hasRef. The range test
    // stands first so that the vector is not read past its end.
    bool hasType(UINT a, D3DDEVTYPE t) const
    {
        return a < adapters.size() && (t == D3DDEVTYPE_HAL || (t == D3DDEVTYPE_REF && adapters[a].hasRef));
    }
    // Keeps the order and the duplicates of the list, since sorting and merging are the work of
    // the code under test. An adapter out of range gives an empty list.
    std::vector<D3DDISPLAYMODE> modesOf(UINT a, D3DFORMAT f) const
    {
        std::vector<D3DDISPLAYMODE> out;
        if (a < adapters.size())
            for (const D3DDISPLAYMODE& m : adapters[a].modes)
                if (m.Format == f)
                    out.push_back(m);
        return out;
    }
    // Starts at one, for the reference the creator of the object holds.
    ULONG m_refs = 1;
};

// The refresh rate is the last parameter so that it can be left out, although it comes before the
// format in D3DDISPLAYMODE.
inline D3DDISPLAYMODE mode(UINT w, UINT h, D3DFORMAT f, UINT refresh = 60)
{
    return {w, h, refresh, f};
}

} // namespace Tk3D::Testing
