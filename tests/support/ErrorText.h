// The message of the exception a call throws, for tests that compare error texts:
//
//   EXPECT_EQ(Tk3D::Testing::errorOf([&] { open("missing"); }), "File not found");
//   EXPECT_EQ(Tk3D::Testing::errorOf<CParseError>([&] { parse(text); }), "line 2: ...");
#pragma once

#include <exception>
#include <string>

namespace Tk3D::Testing {

// The what() of the `Exception` that `f` throws, or "no error" when it returns. An exception of
// another kind passes through (the test fails with it).
template <class Exception = std::exception, class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace Tk3D::Testing
