/*
 * Checks how the display modes of each adapter and device are gathered into a table, and how one
 * of them is picked for given settings. One test uses the Direct3D of the machine; the others
 * describe their adapters to a FakeDirect3D, so their results do not depend on the hardware.
 * Enumeration has to come first, because selection searches the filled table and leaves its choice
 * there, in currentDevice, currentMode and windowed. The value selection returns is the index of
 * the adapter it chose.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <set>
#include <tuple>

#include "engine/app/DisplayModes_win.h"
#include "engine/app/tests/FakeDirect3D_win.h"

namespace Tk3D {
namespace {

using Testing::FakeAdapter;
using Testing::FakeDirect3D;
using Testing::mode;

// Expects the format value to fall along the list and, within one format, the width and then the
// height to rise. For example, X1R5G5B5 (24) comes before R5G6B5 (23), and that before X8R8G8B8
// (22).
void expectSortedAndDistinct(const D3DDeviceInfo& dev)
{
    // The key leaves out the refresh rate, so two entries that differ only in that count as a
    // duplicate.
    std::set<std::tuple<UINT, UINT, D3DFORMAT>> seen;
    for (size_t i = 0; i < dev.modes.size(); ++i) {
        const D3DModeInfo& m = dev.modes[i];
        EXPECT_GE(m.width, 640u);
        EXPECT_GE(m.height, 400u);
        EXPECT_TRUE(seen.insert({m.width, m.height, m.format}).second) << m.width << "x" << m.height;
        EXPECT_NE(m.depthStencilFormat, D3DFMT_UNKNOWN);
        if (i > 0) {
            const D3DModeInfo& p = dev.modes[i - 1];
            EXPECT_TRUE(p.format > m.format ||
                        (p.format == m.format && (p.width < m.width || (p.width == m.width && p.height < m.height))));
        }
    }
}

TEST(DisplayModes, RealDirect3DGivesSortedDistinctModesAndSelectsThem)
{
    AdapterTable table;
    // With no object passed, the real Direct3D is enumerated, so the checks below hold for any
    // list of modes and name no fixed size.
    const UINT count = enumerateDisplayModes(table, nullptr);
    ASSERT_GT(count, 0u);
    ASSERT_EQ(count, table.size());
    const D3DDeviceInfo& hal = table[0].devices.at(0);
    EXPECT_EQ(hal.deviceType, D3DDEVTYPE_HAL);
    EXPECT_STREQ(hal.description, "HAL");
    ASSERT_FALSE(hal.modes.empty());
    expectSortedAndDistinct(hal);

    // Ask for the last mode listed: it is found exactly.
    const D3DModeInfo wanted = hal.modes.back();
    AppSettings s;
    s.width = wanted.width;
    s.height = wanted.height;
    // The settings carry a bit depth and not a format. Two formats can share one depth, so only
    // the width and height of the choice are compared below.
    s.bitsPerPixel = bitsPerPixel(wanted.format);
    s.windowed = 1;
    EXPECT_EQ(selectDisplayMode(table, s), 0u);
    const D3DDeviceInfo& chosen = table[0].devices[table[0].currentDevice];
    EXPECT_EQ(chosen.modes[chosen.currentMode].width, wanted.width);
    EXPECT_EQ(chosen.modes[chosen.currentMode].height, wanted.height);
    // Windowed was asked for, so the result depends only on whether the device can do it.
    EXPECT_EQ(chosen.windowed, chosen.canDoWindowed);
}

// Lists nine modes in mixed order. 320 x 240 and 640 x 350 are below the 640 x 400 minimum, and
// 1024 x 768 in X8R8G8B8 appears at two refresh rates, so six entries are left after enumeration.
// The desktop stays at the default, 1024 x 768 in X8R8G8B8.
FakeAdapter typicalAdapter()
{
    FakeAdapter a;
    a.modes = {mode(1024, 768, D3DFMT_X8R8G8B8, 60), mode(1024, 768, D3DFMT_X8R8G8B8, 75),
               mode(640, 480, D3DFMT_X8R8G8B8),      mode(800, 600, D3DFMT_X8R8G8B8),
               mode(320, 240, D3DFMT_X8R8G8B8),      mode(800, 600, D3DFMT_R5G6B5),
               mode(800, 600, D3DFMT_X1R5G5B5),      mode(640, 350, D3DFMT_R5G6B5),
               mode(1024, 768, D3DFMT_R5G6B5)};
    return a;
}

TEST(DisplayModes, ModesAreCollectedOnceSmallOnesSkippedAndSorted)
{
    FakeDirect3D d3d;
    d3d.adapters = {typicalAdapter()};
    AdapterTable table;
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    ASSERT_EQ(table[0].devices.size(), 1u);
    const D3DDeviceInfo& dev = table[0].devices[0];
    expectSortedAndDistinct(dev);
    std::vector<std::tuple<UINT, UINT, D3DFORMAT>> got;
    for (const D3DModeInfo& m : dev.modes)
        got.emplace_back(m.width, m.height, m.format);
    EXPECT_EQ(got, (std::vector<std::tuple<UINT, UINT, D3DFORMAT>>{{800, 600, D3DFMT_X1R5G5B5},
                                                                   {800, 600, D3DFMT_R5G6B5},
                                                                   {1024, 768, D3DFMT_R5G6B5},
                                                                   {640, 480, D3DFMT_X8R8G8B8},
                                                                   {800, 600, D3DFMT_X8R8G8B8},
                                                                   {1024, 768, D3DFMT_X8R8G8B8}}));
    // The default device caps of the fake offer both hardware transform and a pure device, so both
    // flags are expected.
    EXPECT_EQ(dev.modes[0].behavior, DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE));
    // The fake accepts D24S8 and D16; D24S8 has to win.
    EXPECT_EQ(dev.modes[0].depthStencilFormat, D3DFMT_D24S8);
    EXPECT_TRUE(dev.canDoWindowed);
}

// The first three numbers are the request; the expected values describe the mode that currentMode
// must point to afterwards.
struct SelectCase {
    const char* name;
    UINT width, height, bits;
    UINT expectWidth, expectHeight;
    D3DFORMAT expectFormat;
};

class DisplayModeSelection : public testing::TestWithParam<SelectCase> {};

TEST_P(DisplayModeSelection, PicksTheRequestOrTheDesktopMode)
{
    const SelectCase& c = GetParam();
    FakeDirect3D d3d;
    d3d.adapters = {typicalAdapter()};
    AdapterTable table;
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    AppSettings s;
    s.width = c.width;
    s.height = c.height;
    s.bitsPerPixel = c.bits;
    selectDisplayMode(table, s);
    const D3DDeviceInfo& dev = table[0].devices[0];
    const D3DModeInfo& m = dev.modes.at(dev.currentMode);
    EXPECT_EQ(m.width, c.expectWidth);
    EXPECT_EQ(m.height, c.expectHeight);
    EXPECT_EQ(m.format, c.expectFormat);
}

// At 800 x 600 with 16 bits two formats match, and X1R5G5B5 wins because it is sorted first. 1600
// x 1200 is not listed at all, and 640 x 480 is listed only with 32 bits, so both requests end at
// the desktop mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayModeSelection,
    testing::Values(SelectCase{"Exact32", 800, 600, 32, 800, 600, D3DFMT_X8R8G8B8},
                    SelectCase{"First16BitIsX1R5G5B5", 800, 600, 16, 800, 600, D3DFMT_X1R5G5B5},
                    SelectCase{"NoMatchFallsBackToTheDesktop", 1600, 1200, 32, 1024, 768, D3DFMT_X8R8G8B8},
                    SelectCase{"WrongDepthFallsBackToTheDesktop", 640, 480, 16, 1024, 768, D3DFMT_X8R8G8B8}),
    Tk3D::Testing::CaseName());

TEST(DisplayModes, DesktopSizeInAnotherFormatWhenTheDesktopFormatHasNoMode)
{
    FakeDirect3D d3d;
    FakeAdapter a;
    a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    // No mode has the desktop format, so only the desktop size can decide. That size is the second
    // entry, so falling back to entry 0 would give 800 and fail the test.
    a.modes = {mode(800, 600, D3DFMT_R5G6B5), mode(1024, 768, D3DFMT_R5G6B5)};
    d3d.adapters = {a};
    AdapterTable table;
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    AppSettings s; // 1024 x 768 x 32: not listed
    selectDisplayMode(table, s);
    const D3DDeviceInfo& dev = table[0].devices[0];
    EXPECT_EQ(dev.modes[dev.currentMode].width, 1024u);
}

TEST(DisplayModes, ManyAdaptersAndModesAllFit)
{
    FakeDirect3D d3d;
    FakeAdapter a;
    // Widths 640 to 939 give 300 distinct modes of one format, already in sorted order, so the
    // mode at index i has width 640 + i.
    for (UINT w = 640; w < 640 + 300; ++w)
        a.modes.push_back(mode(w, 480, D3DFMT_X8R8G8B8));
    a.hasRef = true;
    d3d.adapters.assign(12, a);
    AdapterTable table;
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 12u);
    for (const D3DAdapterInfo& info : table) {
        ASSERT_EQ(info.devices.size(), 2u);
        EXPECT_STREQ(info.devices[1].description, "REF");
        EXPECT_EQ(info.devices[0].modes.size(), 300u);
        // The fake reports no device caps for REF, which leaves software vertex processing as the
        // expected behavior.
        EXPECT_EQ(info.devices[1].modes[0].behavior, DWORD(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    }
    // The fake writes the adapter index into DeviceId, so this shows that the table keeps the
    // adapter order.
    EXPECT_EQ(table[11].identifier.DeviceId, 11u);

    AppSettings s;
    s.adapter = 11;
    s.device = 1;
    // The last width, 640 + 299 = 939, must be found at index 299.
    s.width = 939;
    s.height = 480;
    EXPECT_EQ(selectDisplayMode(table, s), 11u);
    EXPECT_EQ(table[11].currentDevice, 1u);
    EXPECT_EQ(table[11].devices[1].currentMode, 299u);

    s.adapter = 12; // out of range: adapter 0, device 0
    EXPECT_EQ(selectDisplayMode(table, s), 0u);
    EXPECT_EQ(table[0].currentDevice, 0u);
    // A wrong device index falls back alone: the valid adapter 3 is kept.
    s.adapter = 3;
    s.device = 2; // out of range: device 0
    EXPECT_EQ(selectDisplayMode(table, s), 3u);
    EXPECT_EQ(table[3].currentDevice, 0u);
}

TEST(DisplayModes, UnusableFormatsDevicesAndAdaptersAreLeftOut)
{
    FakeDirect3D d3d;
    FakeAdapter noDepth16 = typicalAdapter();
    noDepth16.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}; // X1R5G5B5 cannot be displayed
    // Without the pure device cap, the expected behavior below has no D3DCREATE_PUREDEVICE.
    noDepth16.halDevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    FakeAdapter nothing = typicalAdapter();
    nothing.depthFormats.clear(); // no depth buffer for any format: no device, no adapter
    d3d.adapters = {nothing, noDepth16};
    AdapterTable table;
    // The adapter without devices takes no row, so table[0] is the second adapter of the fake.
    // Table indices and Direct3D adapter indices can therefore differ.
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    const D3DDeviceInfo& dev = table[0].devices.at(0);
    for (const D3DModeInfo& m : dev.modes) {
        EXPECT_NE(m.format, D3DFMT_X1R5G5B5);
        EXPECT_EQ(m.behavior, DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING));
    }
    // Six modes remain of the typical list, less the single X1R5G5B5 one.
    EXPECT_EQ(dev.modes.size(), 5u);
}

// Windowed mode needs both a request and a desktop format that the device can display; each of the
// two is taken away in turn.
TEST(DisplayModes, WindowedNeedsAUsableDesktopFormat)
{
    FakeDirect3D d3d;
    FakeAdapter a = typicalAdapter();
    a.desktop.Format = D3DFMT_R8G8B8; // a desktop format the device cannot display
    d3d.adapters = {a};
    AdapterTable table;
    // The full-screen modes do not depend on the desktop format, so the adapter is still listed.
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    EXPECT_FALSE(table[0].devices[0].canDoWindowed);
    AppSettings s;
    s.windowed = 1;
    selectDisplayMode(table, s);
    EXPECT_FALSE(table[0].devices[0].windowed);

    d3d.adapters[0].desktop.Format = D3DFMT_X8R8G8B8;
    // The same table is filled again and still has one row, so enumeration replaces the old
    // contents and refreshes canDoWindowed.
    ASSERT_EQ(enumerateDisplayModes(table, &d3d), 1u);
    selectDisplayMode(table, s);
    EXPECT_TRUE(table[0].devices[0].windowed);
    s.windowed = 0;
    selectDisplayMode(table, s);
    EXPECT_FALSE(table[0].devices[0].windowed);
}

TEST(DisplayModes, NoAdaptersGivesAnEmptyTable)
{
    FakeDirect3D d3d;
    // The table starts with three rows to show that enumeration clears it even when it finds
    // nothing.
    AdapterTable table(3);
    EXPECT_EQ(enumerateDisplayModes(table, &d3d), 0u);
    EXPECT_TRUE(table.empty());
}

} // namespace
} // namespace Tk3D
