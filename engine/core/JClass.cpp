/*
 * Keeps the process-wide exit flag, which nothing here clears once set.
 */
#include "engine/core/JClass.h"

namespace Tk3D {

namespace {
bool g_exiting = false;
}

bool isExiting()
{
    return g_exiting;
}

void beginExit()
{
    g_exiting = true;
}

} // namespace Tk3D
