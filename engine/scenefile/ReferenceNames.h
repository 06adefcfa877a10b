// The names a scene file's external-reference block lists, read leniently for reports: the block
// as far as the file holds it, whatever its size word claims. (Loading a scene reads the block
// strictly: SceneFormat.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Tk3D::SceneFile {

// The little-endian word S at the start of the file is the block's size, the word included; the
// names follow it, each ended by a zero byte, and are read while the position is below S - 1 (a
// word below 6 names nothing). Empty names (zero bytes between names) are left out. A name longer
// than `maxNameLength` is cut there and ends the block. Nothing past the bytes given is read: a
// block cut short gives the names read until its end, a name cut by the end of the bytes included.
std::vector<std::string> readReferenceNames(std::span<const uint8_t> file, std::size_t maxNameLength);

} // namespace Tk3D::SceneFile
