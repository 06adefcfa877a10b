#include <gtest/gtest.h>

#include <comdef.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/app/Application_win.h"
#include "game/main/GuardedRun_win.h"

namespace Tk3D {
namespace {

// The error log is the standard error stream: this test sends it to a file of its own.
class GuardedRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        // One file per test: the file of the test before stays open until this one replaces it.
        m_path = std::string(folder) + "guarded-run-" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                 ".txt";
        std::remove(m_path.c_str());
        ASSERT_NE(std::freopen(m_path.c_str(), "a", stderr), nullptr);
    }
    std::string log() const
    {
        std::fflush(stderr);
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_path;
};

TEST_F(GuardedRunTest, ResultOfANormalRunPassesThrough)
{
    EXPECT_EQ(runGuarded([] { return 7; }, false), 7);
    EXPECT_EQ(log(), "");
}

TEST_F(GuardedRunTest, StandardExceptionsAndComErrorsAreLoggedOnceEach)
{
    EXPECT_EQ(runGuarded([]() -> int { throw std::runtime_error("Can not open resource file \"x\""); }, false), 1);
    EXPECT_EQ(runGuarded([]() -> int { throw _com_error(E_POINTER); }, false), 1);
    const std::string text = log();
    const size_t first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    const std::string line1 = text.substr(0, first);
    const std::string line2 = text.substr(first + 2);
    EXPECT_EQ(line1.substr(0, 3), "## ");
    EXPECT_NE(line1.find(" ## std::runtime_error # Can not open resource file \"x\""), std::string::npos) << line1;
    EXPECT_NE(line2.find(" ## _com_error # 0x80004003"), std::string::npos) << line2;
    EXPECT_EQ(line2.substr(line2.size() - 2), "\r\n");
    EXPECT_EQ(line2.find("\r\n"), line2.size() - 2); // one line each
}

TEST_F(GuardedRunTest, OtherExceptionsPassOn)
{
    EXPECT_THROW(runGuarded([]() -> int { throw 42; }, false), int);
    EXPECT_EQ(log(), "");
}

// The window class whose windows the hook below refuses; null: every window.
const char* g_refusedClass = nullptr;

// Refuses the windows made on the thread that hooks it: every one, or those of g_refusedClass.
LRESULT CALLBACK refuseWindows(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        char name[64] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        if (!g_refusedClass || std::string(name) == g_refusedClass)
            return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The program's start-up when its window or its device cannot be made: it ends with 1, and the log
// has one line that names the call that failed (an unattended run: no error box). Direct3D makes a
// window of its own for its GL context: without any window (as on a display whose Wine prefix has
// no desktop process) Direct3D itself cannot be made.
TEST_F(GuardedRunTest, AWindowOrDeviceThatCannotBeMadeIsNamedInTheLog)
{
    struct Case {
        const char* refusedClass;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, " ## CApplication::createWindowAndDevice # Direct3DCreate9 failed\r\n"},
        {"D3D Window", " ## CApplication::createWindowAndDevice # CreateWindowExA failed (error "},
    };
    application().errorBoxes = false;
    size_t from = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedClass ? c.refusedClass : "every window");
        g_refusedClass = c.refusedClass;
        const HHOOK hook = SetWindowsHookExA(WH_CBT, refuseWindows, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        const int code = runGuarded([] { return application().create(nullptr) != 0 ? 1 : 0; }, false);
        UnhookWindowsHookEx(hook);
        EXPECT_EQ(code, 1);
        const std::string text = log().substr(from);
        from += text.size();
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text; // one line
    }
}

} // namespace
} // namespace Tk3D
