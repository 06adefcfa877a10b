#include "engine/app/ErrorLog_win.h"

#include <windows.h>

#include <cstdio>

namespace Tk3D {

void appendErrorLogLine(const std::string& kind, const std::string& message)
{
    char date[32] = "";
    char time[32] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "MM'/'dd'/'yy", date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "HH':'mm':'ss", time, sizeof time);
    // The stream is in text mode: its line feed is written as carriage return and line feed.
    std::fprintf(stderr, "## %s # %s ## %s # %s\n", date, time, kind.c_str(), message.c_str());
    std::fflush(stderr);
}

} // namespace Tk3D
