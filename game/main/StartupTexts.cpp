#include "game/main/StartupTexts.h"

#include <algorithm>
#include <cctype>

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::optional<uint32_t> charsetOfName(const std::string& name)
{
    static const std::map<std::string, uint32_t> kCharsets = {
        {"ansi", 0},       {"baltic", 186}, {"chinesebig5", 136}, {"easteurope", 238}, {"gb2312", 134},
        {"greek", 161},    {"hangul", 129}, {"mac", 77},          {"oem", 255},        {"russian", 204},
        {"shiftjis", 128}, {"symbol", 2},   {"turkish", 162},     {"vietnamese", 163}, {"johab", 130},
        {"arabic", 178},   {"hebrew", 177}, {"thai", 222}};
    const auto it = kCharsets.find(lowered(name));
    if (it == kCharsets.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint32_t> readLocaleCharset(CStructuredDataText& reader)
{
    std::string name;
    if (!reader.readStringIf("charset", name))
        return std::nullopt;
    return charsetOfName(name);
}

std::map<std::string, std::string> readTopLevelTexts(CStructuredDataText& reader)
{
    std::map<std::string, std::string> texts;
    while (reader.state() != CStructuredDataText::kNone) {
        if (reader.state() == CStructuredDataText::kSection) {
            reader.beginSection();
            reader.skipSection();
            reader.endSection();
            continue;
        }
        const std::string key = lowered(reader.getToken());
        if (reader.state() == CStructuredDataText::kElement)
            texts[key] = reader.getToken();
    }
    return texts;
}

std::string textOf(const std::map<std::string, std::string>& texts, const std::string& key)
{
    const auto it = texts.find(lowered(key));
    return it == texts.end() ? key : it->second;
}

} // namespace Tk3D
