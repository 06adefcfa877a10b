// Where the terrain's debug lines go: the system's debug output on Windows (installed by the
// device half), a test's recorder on the host, nowhere by default.
#pragma once

namespace Tk3D::Terrain {

using DebugOutput = void (*)(const char* text);
void setDebugOutput(DebugOutput output);
void writeDebug(const char* text);

} // namespace Tk3D::Terrain
