// Lines of the error log (the process's standard error stream, which the program redirects to a
// file in its Storage folder).
#pragma once

#include <exception>
#include <string>

namespace Tk3D {

// Appends "## date # time ## kind # message" and a line end, and flushes.
void appendErrorLogLine(const std::string& kind, const std::string& message);

// The readable type name of an exception object (from run-time type information).
std::string exceptionTypeName(const std::exception& e);

} // namespace Tk3D
