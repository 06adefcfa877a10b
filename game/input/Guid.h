// A GUID as a value, and its registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the
// form the settings file stores device identifiers in). Portable: the same layout as the
// platform's GUID, so the two convert by copying.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tk3D {

struct CGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    bool isNull() const;
    friend bool operator==(const CGuid&, const CGuid&) = default;
};

// The registry form with upper-case digits (38 characters).
std::string formatGuid(const CGuid& guid);

// Parses exactly the registry form: 38 characters, braces, hyphens after 8, 4, 4 and 4 digits,
// hexadecimal digits of either case. Anything else (a longer or shorter token included) is nullopt.
std::optional<CGuid> parseGuid(std::string_view text);

} // namespace Tk3D
