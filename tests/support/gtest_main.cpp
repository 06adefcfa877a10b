#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Wine hands our output to a pipe; unbuffered output keeps a crash's last lines visible.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
