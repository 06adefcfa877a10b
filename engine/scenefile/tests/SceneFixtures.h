// Scene files written for tests: one that holds every kind of record the given version knows, and
// the expected dump of its records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::SceneFile::Testing {

// Resource names of the full fixture's name block, in order.
extern const std::vector<std::string> kFixtureNames;

std::vector<uint8_t> writeFullScene(int32_t version);
std::string expectedFullSceneDump(int32_t version);

// The smallest scene: no names, literal identity transform and masks, every count zero, no time.
std::vector<uint8_t> writeEmptyScene(int32_t version);

} // namespace Tk3D::SceneFile::Testing
