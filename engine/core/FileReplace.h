// Writing a file so that a failed write never loses the old one: the bytes go to a temporary file
// in the same folder, are flushed to the disk, and the temporary file then replaces the old file
// in one rename (on Windows MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
// Every file the game writes into its Storage folder goes through here.
#pragma once

#include <span>
#include <stdexcept>
#include <string>

namespace Tk3D {

// Why a replacing write failed; the message names the file and the step that failed.
class CFileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` as the whole content of `path`. On failure throws CFileWriteError and leaves the
// file at `path` (when there was one) as it was; the temporary file is removed. On Windows a
// read-only file at `path` is a failure.
void writeFileReplacing(const std::string& path, std::span<const char> bytes);

} // namespace Tk3D
