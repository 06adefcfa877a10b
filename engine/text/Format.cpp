/*
 * Runs vsnprintf either twice, to measure and then to fill a buffer of the right size, or once
 * into a fixed buffer that cuts long results.
 */
#include "engine/text/Format.h"

#include <cstdio>
#include <vector>

namespace Tk3D {

std::string formatStringV(const char* format, std::va_list args)
{
    // vsnprintf uses up the list it walks, so the measuring pass gets a copy and `args` stays
    // fresh for the second.
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string formatString(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string result = formatStringV(format, args);
    va_end(args);
    return result;
}

void formatIntoBuffer(char (&buffer)[kFormatBufferSize], const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // After an encoding error the buffer's content cannot be relied on, so it becomes an empty
    // text.
    if (std::vsnprintf(buffer, kFormatBufferSize, format, args) < 0)
        buffer[0] = '\0';
    va_end(args);
}

} // namespace Tk3D
