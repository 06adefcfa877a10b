// The preprocessor of effect text: #include through an include handler, object-like #define and
// #undef, the definitions given by the caller, #if / #ifdef / #ifndef / #elif / #else / #endif,
// #error; #pragma and #line are ignored.
#pragma once

#include "platform/d3dx_effect/Token.h"

#include <string>
#include <utility>
#include <vector>

namespace Tk3D::Fx {

// Supplies included files. open() answers false with a message when the file cannot be had; every
// successful open() is matched by one close() once its text has been read to the end.
class IncludeHandler {
public:
    virtual ~IncludeHandler() = default;
    virtual bool open(bool system, const std::string& name, std::string& text, std::string& error) = 0;
    virtual void close() = 0;
};

using Definitions = std::vector<std::pair<std::string, std::string>>;

// Preprocesses the text of the main file. Throws EffectError.
TokenStream preprocess(const std::string& text, const std::string& fileName, const Definitions& defines,
                       IncludeHandler* includes);

} // namespace Tk3D::Fx
