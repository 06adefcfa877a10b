// COM on a test program's main thread, as the program's start-up initialises it before anything
// else (single-threaded apartment). A test program that compiles or links a file including this
// header has COM initialised before main runs; the tests need no CoInitialize of their own.
#pragma once

#include <objbase.h>

namespace Tk3D::Testing {

struct CComForTests {
    CComForTests() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
};

inline const CComForTests comForTests;

} // namespace Tk3D::Testing
