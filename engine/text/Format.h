// printf-style formatting helpers with which the engine builds its messages.
#pragma once

#include <cstdarg>
#include <string>

namespace Tk3D {

#if defined(__GNUC__)
#define TK3D_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TK3D_PRINTF(fmt, args)
#endif

// Formats into a string of whatever length the result needs.
std::string formatString(const char* format, ...) TK3D_PRINTF(1, 2);
std::string formatStringV(const char* format, std::va_list args);

// Formats into a caller's buffer of 256 characters; a longer result is cut and always ended by
// a zero byte.
constexpr int kFormatBufferSize = 256;
void formatIntoBuffer(char (&buffer)[kFormatBufferSize], const char* format, ...) TK3D_PRINTF(2, 3);

} // namespace Tk3D
