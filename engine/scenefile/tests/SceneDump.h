// A text dump of the records of a scene file: one line per object-table entry, then the scene's own
// lists. Tests compare it with the structure they expect.
#pragma once

#include <string>

#include "engine/scenefile/SceneRecords.h"

namespace Tk3D::SceneFile::Testing {

std::string dumpRecords(const SceneRecords& records);

} // namespace Tk3D::SceneFile::Testing
