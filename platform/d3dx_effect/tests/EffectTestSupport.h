// Helpers for the effect description tests: an include handler over a map of file texts.
#pragma once

#include "platform/d3dx_effect/EffectFormat.h"

#include <map>
#include <string>
#include <vector>

namespace Tk3D::Fx::Testing {

// Looks names up in files by exact key and counts opens against closes, so a test can check that
// both the order of includes and their pairing are right.
class MapIncludes : public IncludeHandler {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> log; // "open <name>", "system <name>", "close"
    int openNow = 0;

    bool open(bool system, const std::string& name, std::string& text, std::string& error) override
    {
        auto it = files.find(name);
        // A failed lookup returns before the log and the counter are touched, so log and openNow
        // cover successful opens alone.
        if (it == files.end()) {
            error = "not found";
            return false;
        }
        log.push_back((system ? "system " : "open ") + name);
        ++openNow;
        text = it->second;
        return true;
    }
    void close() override
    {
        log.push_back("close");
        --openNow;
    }
};

inline EffectData parse(const std::string& text, IncludeHandler* includes = nullptr, const Definitions& defines = {})
{
    return parseEffectText(text, "test.fx", defines, includes);
}

// Turns an EffectError into its message for comparison. Other exceptions pass through, and a parse
// that succeeds yields "(no error)", which fails a comparison with an expected message.
inline std::string parseError(const std::string& text, IncludeHandler* includes = nullptr)
{
    try {
        parse(text, includes);
    } catch (const EffectError& e) {
        return e.what();
    }
    return "(no error)";
}

inline float asFloat(uint32_t bits)
{
    float f;
    static_assert(sizeof f == sizeof bits);
    __builtin_memcpy(&f, &bits, 4);
    return f;
}

} // namespace Tk3D::Fx::Testing
