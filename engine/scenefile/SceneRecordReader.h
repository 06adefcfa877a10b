// Reads the records of a binary scene file into plain data (SceneRecords), checking every field
// against the bytes that are really there. No engine object is made and nothing is copied: names,
// literals, key arrays and data blocks stay in the given bytes, which must outlive the records.
//
// Errors: CVersionError for a version outside 11..19; std::runtime_error with the exact
// "Unsupported ID" texts for unknown tags; CMalformedSceneFile for everything else that breaks the
// format (truncation, counts past the end, names outside the name block, invalid references, a group
// that names itself, an ancestor or the scene as its child, a value bound to itself or to a value it
// is part of, the scene among its own named nodes or node sets, records nested too deeply).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneRecords.h"

namespace Tk3D::SceneFile {

// Deepest nesting of records inside records that the reader follows.
constexpr int kMaxRecordNesting = 256;

SceneRecords readSceneRecords(const uint8_t* data, std::size_t size);

} // namespace Tk3D::SceneFile
