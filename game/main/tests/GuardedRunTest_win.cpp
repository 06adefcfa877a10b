#include <gtest/gtest.h>

#include <comdef.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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

} // namespace
} // namespace Tk3D
