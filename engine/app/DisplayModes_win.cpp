/*
 * Builds the table of adapters, device types and full-screen modes, and picks an entry from the
 * settings. For each adapter, collectModes gathers the modes and their formats, then
 * describeDevice tests those formats per device type and keeps the modes whose format passed.
 * Device types without modes and adapters without devices are left out, and selectDisplayMode
 * relies on this when it indexes the lists. It must run after enumerateDisplayModes has filled the
 * table.
 */
#include "engine/app/DisplayModes_win.h"

#include <algorithm>

#include "engine/core/ComPtr.h"

namespace Tk3D {

namespace {

const D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
// In order of preference: checkFormat takes the first one that passes, so D16 is used only when
// the four before it fail.
const D3DFORMAT kDepthFormats[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1};

// What one device type can do with one display format. The list is shared by all device types of
// an adapter and rewritten for each.
struct FormatUse {
    D3DFORMAT format;
    bool usable = false;
    DWORD behavior = 0;
    D3DFORMAT depth = D3DFMT_UNKNOWN;
};

std::vector<D3DDISPLAYMODE> collectModes(IDirect3D9* d3d, UINT adapter, std::vector<FormatUse>& formats)
{
    std::vector<D3DDISPLAYMODE> modes;
    for (D3DFORMAT f : kModeFormats) {
        const UINT count = d3d->GetAdapterModeCount(adapter, f);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE m{};
            if (FAILED(d3d->EnumAdapterModes(adapter, f, i, &m)))
                continue;
            if (m.Width < 640 || m.Height < 400)
                continue;
            // Direct3D lists a mode once per refresh rate, so 1024x768 at 60 and 75 Hz arrives
            // twice; only the first is kept.
            const bool known = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& k) {
                return k.Width == m.Width && k.Height == m.Height && k.Format == m.Format;
            });
            if (known)
                continue;
            modes.push_back(m);
            const bool listed = std::any_of(formats.begin(), formats.end(),
                                            [&](const FormatUse& u) { return u.format == m.Format; });
            // Appending keeps the desktop format, which the caller put in first, at the front,
            // where describeDevice expects it.
            if (!listed)
                formats.push_back({m.Format});
        }
    }
    // Formats compare by their enum values, which puts the 16-bit formats before X8R8G8B8. Mode 0
    // is therefore the smallest size of the highest-valued format, and findMode meets X1R5G5B5
    // before R5G6B5.
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Format != b.Format)
            return a.Format > b.Format;
        if (a.Width != b.Width)
            return a.Width < b.Width;
        return a.Height < b.Height;
    });
    return modes;
}

DWORD behaviorFor(const D3DCAPS9& caps)
{
    const bool tnl = caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    if (tnl && (caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    if (tnl)
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

void checkFormat(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, const D3DCAPS9& caps, FormatUse& u)
{
    // Clears the verdict of the previous device type; otherwise a format usable on HAL would still
    // count as usable on REF.
    u.usable = false;
    if (FAILED(d3d->CheckDeviceType(adapter, type, u.format, u.format, FALSE)))
        return;
    for (D3DFORMAT depth : kDepthFormats) {
        if (SUCCEEDED(
                d3d->CheckDeviceFormat(adapter, type, u.format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)) &&
            SUCCEEDED(d3d->CheckDepthStencilMatch(adapter, type, u.format, u.format, depth))) {
            u.usable = true;
            u.behavior = behaviorFor(caps);
            u.depth = depth;
            return;
        }
    }
}

D3DDeviceInfo describeDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, const char* name,
                             const std::vector<D3DDISPLAYMODE>& modes, std::vector<FormatUse>& formats)
{
    D3DDeviceInfo dev;
    dev.deviceType = type;
    dev.description = name;
    d3d->GetDeviceCaps(adapter, type, &dev.caps);
    // The formats must be tested before the loop below, which copies each format's behavior and
    // depth format into the modes.
    for (FormatUse& u : formats)
        checkFormat(d3d, adapter, type, dev.caps, u);
    for (const D3DDISPLAYMODE& m : modes) {
        const auto use = std::find_if(formats.begin(), formats.end(),
                                      [&](const FormatUse& u) { return u.format == m.Format; });
        if (use != formats.end() && use->usable)
            dev.modes.push_back({m.Width, m.Height, m.Format, use->behavior, use->depth});
    }
    // The front entry is the desktop format, the one a window has to render in. The list is never
    // empty because enumerateWith seeds it.
    if (formats.front().usable) {
        dev.canDoWindowed = TRUE;
        dev.windowed = TRUE;
    }
    return dev;
}

UINT enumerateWith(AdapterTable& table, IDirect3D9* d3d)
{
    table.clear();
    const UINT adapters = d3d->GetAdapterCount();
    for (UINT a = 0; a < adapters; ++a) {
        D3DAdapterInfo info;
        d3d->GetAdapterIdentifier(a, 0, &info.identifier);
        d3d->GetAdapterDisplayMode(a, &info.desktopMode);
        std::vector<FormatUse> formats{{info.desktopMode.Format}};
        const std::vector<D3DDISPLAYMODE> modes = collectModes(d3d, a, formats);
        const struct {
            D3DDEVTYPE type;
            const char* name;
        } types[] = {{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_REF, "REF"}};
        for (const auto& t : types) {
            D3DDeviceInfo dev = describeDevice(d3d, a, t.type, t.name, modes, formats);
            if (!dev.modes.empty())
                info.devices.push_back(std::move(dev));
        }
        if (!info.devices.empty())
            table.push_back(std::move(info));
    }
    return static_cast<UINT>(table.size());
}

// The first mode of the device with this size and bit depth, if any.
bool findMode(const D3DDeviceInfo& dev, UINT width, UINT height, UINT bits, UINT& index)
{
    for (UINT i = 0; i < dev.modes.size(); ++i) {
        const D3DModeInfo& m = dev.modes[i];
        if (m.width == width && m.height == height && bitsPerPixel(m.format) == bits) {
            index = i;
            return true;
        }
    }
    return false;
}

// The requested mode, else the desktop mode, else the desktop size in any format, else the first.
UINT chooseMode(const D3DAdapterInfo& adapter, const D3DDeviceInfo& dev, const AppSettings& s)
{
    UINT index = 0;
    if (findMode(dev, s.width, s.height, s.bitsPerPixel, index))
        return index;
    const D3DDISPLAYMODE& desk = adapter.desktopMode;
    for (UINT i = 0; i < dev.modes.size(); ++i)
        if (dev.modes[i].width == desk.Width && dev.modes[i].height == desk.Height &&
            dev.modes[i].format == desk.Format)
            return i;
    for (UINT i = 0; i < dev.modes.size(); ++i)
        if (dev.modes[i].width == desk.Width && dev.modes[i].height == desk.Height)
            return i;
    // Index 0 is valid here because a device without modes never enters the table.
    return 0;
}

} // namespace

UINT bitsPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_R8G8B8:
        return 32;
    // X1R5G5B5 also counts as 16, although only 15 of its bits carry colour, so a 16-bit request
    // matches either format.
    default:
        return 16;
    }
}

UINT enumerateDisplayModes(AdapterTable& table, IDirect3D9* d3d)
{
    if (d3d)
        return enumerateWith(table, d3d);
    ComPtr<IDirect3D9> own = ComPtr<IDirect3D9>::attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!own) {
        table.clear();
        return 0;
    }
    return enumerateWith(table, own.get());
}

UINT selectDisplayMode(AdapterTable& table, const AppSettings& s)
{
    // An adapter index out of range falls back to 0 and drops the device index with it, since that
    // belonged to another adapter: with one adapter, adapter 2 and device 1 select adapter 0,
    // device 0. On an empty table, at() throws std::out_of_range.
    UINT a = s.adapter < table.size() ? s.adapter : 0;
    D3DAdapterInfo& adapter = table.at(a);
    adapter.currentDevice = (s.adapter < table.size() && s.device < adapter.devices.size()) ? s.device : 0;
    D3DDeviceInfo& dev = adapter.devices.at(adapter.currentDevice);
    dev.currentMode = chooseMode(adapter, dev, s);
    // A windowed request is granted only if the device can render in the desktop format; otherwise
    // the chosen mode is used full screen.
    dev.windowed = (s.windowed && dev.canDoWindowed) ? TRUE : FALSE;
    return a;
}

} // namespace Tk3D
