// Paths of the host's file system (as the build names its test data) in the form Windows programs
// under Wine open them: on drive Z:, with backslashes.
#pragma once

#include <string>

namespace Tk3D::Testing {

inline std::string hostPathForWine(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

} // namespace Tk3D::Testing
