// The options page and the key page of the tests: a UI description "ui/options.ui" over two PSD
// images of the test screen (256 x 128): eleven selector lines, the next button of "sens" at
// pixel (244, 10), "apply"; the key table "table0" of two columns and fourteen visible rows.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/psd/tests/PSDWriter.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/ui/tests/UIPageFixture_win.h"

namespace Tk3D::UI::Testing {

inline const char* const kSelectorNames[] = {"mode", "alias", "detail",  "vsync",  "post",   "invert",
                                             "sens", "hw",    "quality", "volume", "mvolume"};

inline CPSDTestPath boxPath(const std::string& name, float x, float y, float w, float h)
{
    return CPSDTestPath(name, polygonPath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, kWidth, kHeight));
}

// Eleven text lines in two columns, the next button of "sens" and the button "apply".
inline std::vector<uint8_t> optionsImage()
{
    CPSDTestFile file(kWidth, kHeight);
    file.layers.push_back(solidLayer("back", 0, 0, kWidth, kHeight, {255, 0x20, 0x20, 0x20}));
    for (int i = 0; i < 11; ++i) {
        const int32_t x = i < 6 ? 4 : 130, top = 4 + (i % 6) * 16;
        file.layers.push_back(whiteTextLayer(kSelectorNames[i], kSelectorNames[i], x, top + 11, 10, top, 120, 14));
    }
    // "sens" has its "next" button beside its line.
    file.paths.push_back(boxPath("sens_next", 236, 4, 16, 14));
    file.layers.push_back(solidLayer("sens_next", 236, 4, 16, 14, {255, 0x20, 0xC0, 0x40}));
    file.paths.push_back(boxPath("apply", 200, 104, 50, 20));
    file.layers.push_back(solidLayer("apply", 200, 104, 50, 20, {255, 0x20, 0x40, 0xC0}));
    return file.write();
}

// The key table: a line button per row and the text cells of rows 0 and 1, rows 8 pixels apart.
inline std::vector<uint8_t> keysImage()
{
    CPSDTestFile file(kWidth, kHeight);
    file.paths.push_back(boxPath("table0_line_0", 4, 2, 240, 8));
    for (int32_t row = 0; row < 2; ++row) {
        const int32_t top = 2 + row * 8;
        const std::string prefix = "table0_" + std::to_string(row) + "_";
        file.layers.push_back(whiteTextLayer(prefix + "0", prefix + "0", 6, top + 7, 7, top, 110, 8));
        file.layers.push_back(whiteTextLayer(prefix + "1", prefix + "1", 120, top + 7, 7, top, 120, 8));
    }
    return file.write();
}

inline const char* const kOptionsDescription = R"(
uiobject page_options_set {
    psd options.psd
    prevNextLine mode prevNextLine alias prevNextLine detail prevNextLine vsync prevNextLine post
    prevNextLine invert prevNextLine sens prevNextLine hw prevNextLine quality prevNextLine volume
    prevNextLine mvolume
}
uiobject page_options_key {
    hidden
    psd keys.psd
    scrollTable table0 { columns 2 rowOffset 8 visibleRows 14 }
}
)";

inline void writeOptionsPages(TempTree& files)
{
    files.write("ui/options.psd", optionsImage());
    files.write("ui/keys.psd", keysImage());
    files.write("ui/options.ui",
                std::vector<uint8_t>(kOptionsDescription, kOptionsDescription + std::strlen(kOptionsDescription)));
}

} // namespace Tk3D::UI::Testing
