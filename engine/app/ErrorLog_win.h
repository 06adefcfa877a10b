// Lines of the error log (the process's standard error stream, which the program redirects to a
// file in its Storage folder).
#pragma once

#include <string>

namespace Tk3D {

// Appends "## date # time ## kind # message" and a line end, and flushes.
void appendErrorLogLine(const std::string& kind, const std::string& message);

} // namespace Tk3D
