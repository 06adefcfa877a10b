// The message of the exception a call throws, for tests that compare error texts:
//
//   EXPECT_EQ(Tk3D::Testing::errorOf([&] { open("missing"); }), "File not found");
#pragma once

#include <exception>
#include <string>

namespace Tk3D::Testing {

// The what() of the std::exception `f` throws, or "no error" when it returns.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace Tk3D::Testing
