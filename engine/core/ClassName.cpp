#include "engine/core/ClassName.h"

#include <cstdlib>

#include <cxxabi.h>

namespace Tk3D {

std::string className(const std::type_info& type)
{
    // The toolchain's type information holds mangled names; the demangler gives the source form.
    const char* mangled = type.name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

} // namespace Tk3D
