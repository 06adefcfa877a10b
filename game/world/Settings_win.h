// The settings file on Windows: read through the resources ("global.txt" of the first source that
// holds it), written into the Storage folder ("Storage\global.txt").
#pragma once

namespace Tk3D {

class JWorld;

// Reads the settings into the world, the input action map's bindings and the application frame's
// settings block (with the engine's texture settings). No file: everything keeps its defaults.
// Errors of the reader propagate.
void readSettings(JWorld& world);

// Rewrites "Storage\global.txt" through a temporary file. On failure the old file stays, one line
// is appended to the error log, and the result is false.
bool writeSettings(const JWorld& world);

} // namespace Tk3D
