/*
 * Turns the locale's "charset" entry into a Windows character-set number through a fixed table,
 * for the start-up code to apply.
 */
#include "game/main/StartupTexts.h"

#include <map>

#include "engine/core/NameCompare.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

std::optional<uint32_t> charsetOfName(const std::string& name)
{
    // CNameLess orders the keys and also does the lookup, so "Russian" finds "russian" and gives
    // 204.
    static const std::map<std::string, uint32_t, CNameLess> kCharsets = {
        {"ansi", 0},       {"baltic", 186}, {"chinesebig5", 136}, {"easteurope", 238}, {"gb2312", 134},
        {"greek", 161},    {"hangul", 129}, {"mac", 77},          {"oem", 255},        {"russian", 204},
        {"shiftjis", 128}, {"symbol", 2},   {"turkish", 162},     {"vietnamese", 163}, {"johab", 130},
        {"arabic", 178},   {"hebrew", 177}, {"thai", 222}};
    const auto it = kCharsets.find(name);
    if (it == kCharsets.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint32_t> readLocaleCharset(CStructuredDataText& reader)
{
    std::string name;
    // A missing key and an unknown name both end as nullopt, and readLocale then sets no character
    // set.
    if (!reader.readStringIf("charset", name))
        return std::nullopt;
    return charsetOfName(name);
}

} // namespace Tk3D
