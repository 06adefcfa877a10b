#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv)
{
    // Wine hands our output to a pipe; unbuffered output keeps a crash's last lines visible.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    // Under Wine, on a loaded machine, a test program now and then hung for a minute or more, or
    // was killed, while the process unloaded its DLLs after the last test had passed. Every test
    // ends its own work in its TearDown, so the program ends here, with its result, once its
    // output is out.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
    return result;
}
