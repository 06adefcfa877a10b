// How the references report resolves a name of a scene's external-reference block against the
// files of the folder it reports on.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/NameCompare.h"

namespace TPKer {

// The relative names of a folder's files (sub-folders joined by "\"), without regard to case.
using CFileNameSet = std::set<std::string, Tk3D::CNameLess>;

// Reference names are read up to this many characters; a longer one is cut there and ends the block.
constexpr std::size_t kMaxReferenceNameLength = 259;

// The collected file a referenced name stands for: the name itself, or for a name of 3 or more
// characters ending in ".fx" (any case), "Shaders\" followed by the name. None when neither is
// collected.
std::optional<std::string> resolveReference(std::string_view name, const CFileNameSet& collected);

} // namespace TPKer
