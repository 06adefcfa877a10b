// Readable, stable names for the cases of parameterised tests:
//
//   INSTANTIATE_TEST_SUITE_P(Corpus, MalformedBlock, ::testing::ValuesIn(kCases), Tk3D::Testing::CaseName());
//
// A case whose parameter has a `name` member is named after it in UpperCamelCase ("no function"
// becomes "NoFunction"); any other case keeps its index. Never the parameter's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace Tk3D::Testing {

// The letters and digits of `text`, each word starting with a capital letter.
inline std::string upperCamelCase(std::string_view text)
{
    std::string out;
    bool wordStart = true;
    for (const char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            wordStart = true;
            continue;
        }
        out += wordStart ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return out;
}

struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        if constexpr (requires { std::string_view(info.param.name); }) {
            std::string name = upperCamelCase(info.param.name);
            if (!name.empty())
                return name;
        }
        return std::to_string(info.index);
    }
};

} // namespace Tk3D::Testing
