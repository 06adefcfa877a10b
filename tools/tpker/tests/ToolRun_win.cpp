/*
 * Starts the tool as a child process with its output sent into a pipe, and offers helpers for
 * checking folders, text and file times. Constructing a CToolProcess launches the child, and
 * finish() then drains the pipe and collects the exit code, so it is called once per process.
 * runTool does both in one go, while runTools launches the whole batch before finishing the first.
 * Failures to start a process or to open or stamp a file surface as std::runtime_error.
 */
#include "tools/tpker/tests/ToolRun_win.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/resource/tests/HostPath_win.h"
#include "tools/tpker/Files_win.h"

namespace TPKer::Testing {

namespace {

// TPKER_EXE is the program's path on the build machine.
std::string toolPath()
{
    return Tk3D::Testing::hostPathForWine(TPKER_EXE);
}

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        // CreateFileA reports failure as INVALID_HANDLE_VALUE, while a handle not yet filled in is
        // null, so both are skipped.
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

// A started TPKer.exe whose output is read when it is finished.
class CToolProcess {
public:
    CToolProcess(const std::string& arguments, const std::string& currentDirectory)
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle writeEnd, input;
        if (!CreatePipe(&m_readEnd.h, &writeEnd.h, &inherit, 0))
            throw std::runtime_error("CreatePipe failed");
        // The pipe was made with both ends inheritable; the reading end must stay in this process
        // alone, or children would hold copies of it.
        SetHandleInformation(m_readEnd.h, HANDLE_FLAG_INHERIT, 0);
        // Reading from NUL gives end of file at once, so a child that asks for input does not
        // hang.
        input.h = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.h;
        startup.hStdOutput = writeEnd.h;
        startup.hStdError = writeEnd.h;
        const std::string exe = toolPath();
        std::string commandLine = "\"" + exe + "\"";
        if (!arguments.empty())
            commandLine += " " + arguments;
        PROCESS_INFORMATION process{};
        // Wine may fail to bring a new process up on a loaded machine (ERROR_INTERNAL_ERROR):
        // that start is tried again, twice.
        for (int attempt = 1;; ++attempt) {
            if (CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               currentDirectory.c_str(), &startup, &process))
                break;
            const DWORD error = GetLastError();
            // Any other error throws at once. Failures 1 and 2 each wait 200 ms, and the third
            // throws.
            if (error != ERROR_INTERNAL_ERROR || attempt == 3)
                throw std::runtime_error("cannot start " + exe + " (error " + std::to_string(error) + ")");
            Sleep(200);
        }
        m_process.h = process.hProcess;
        CloseHandle(process.hThread);
    }

    // Reads everything the program prints and waits for its end.
    CToolRun finish()
    {
        CToolRun run;
        char buffer[4096];
        DWORD got = 0;
        // Ends once the last write handle is closed. The parent's copy went with the constructor's
        // locals, so only the child's side keeps the pipe open. Draining comes before the wait
        // because a child blocked on a full pipe would never exit.
        while (ReadFile(m_readEnd.h, buffer, sizeof(buffer), &got, nullptr) && got)
            run.output.append(buffer, got);
        WaitForSingleObject(m_process.h, INFINITE);
        GetExitCodeProcess(m_process.h, &run.exitCode);
        return run;
    }

private:
    Handle m_readEnd, m_process;
};

} // namespace

CToolRun runTool(const std::string& arguments, const std::string& currentDirectory)
{
    return CToolProcess(arguments, currentDirectory).finish();
}

std::vector<CToolRun> runTools(const std::vector<std::string>& arguments, const std::string& currentDirectory)
{
    // Held by pointer because the Handle members make CToolProcess impossible to copy or move.
    std::vector<std::unique_ptr<CToolProcess>> started;
    for (const std::string& line : arguments)
        started.push_back(std::make_unique<CToolProcess>(line, currentDirectory));
    std::vector<CToolRun> runs;
    // Results follow the order of the arguments, not of completion; a child that fills its pipe
    // pauses until its turn here.
    for (auto& process : started)
        runs.push_back(process->finish());
    return runs;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const CListedEntry& entry : listMatches(folder + "\\*"))
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string consoleText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // "a\nb" becomes "a\r\nb"; text that already has "\r\n" would get a second '\r'.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

namespace {

void changeWriteTime(const std::string& path, const std::function<void(ULARGE_INTEGER&)>& change)
{
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    FILETIME written{};
    GetFileTime(h, nullptr, nullptr, &written);
    // The two 32-bit halves are joined so that a change carries from the low into the high one.
    ULARGE_INTEGER value;
    value.LowPart = written.dwLowDateTime;
    value.HighPart = written.dwHighDateTime;
    change(value);
    written.dwLowDateTime = value.LowPart;
    written.dwHighDateTime = value.HighPart;
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot set the time of " + path);
}

} // namespace

void shiftFileTime(const std::string& path, int64_t delta)
{
    // A negative delta works through unsigned wraparound: -1 becomes 2^64-1, and adding that
    // lowers the time by one unit.
    changeWriteTime(path, [&](ULARGE_INTEGER& v) { v.QuadPart += static_cast<uint64_t>(delta); });
}

void setFileTime(const std::string& path, uint64_t time)
{
    changeWriteTime(path, [&](ULARGE_INTEGER& v) { v.QuadPart = time; });
}

} // namespace TPKer::Testing
