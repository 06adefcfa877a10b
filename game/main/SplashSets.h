// The splash sets: named lists of loading-screen pictures ("ui/splash_set.txt"), from which start-up
// shows one at random. Set names compare without regard to case (A to Z folded).
//
// The file holds only sections: "name { image image ... }". A repeated name adds to the same set.
// A top-level token that is not followed by a section fails with "Section is expected", a section
// inside a set with "Opening section while data is expected"; errors are the reader's exception.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/NameLists.h"

namespace Tk3D {

class CStructuredDataText;

struct JSplashSets {
    CNamedLists sets;
};

// The process's splash sets.
JSplashSets& splashSets();

// Empties `sets` and reads the file of `reader` into it.
void loadSplashSets(JSplashSets& sets, CStructuredDataText& reader);

// An image of set `name` chosen with the game's random generator (one draw), or nullopt (and no
// draw) when there is no such set or it is empty.
std::optional<std::string> chooseSplash(const JSplashSets& sets, std::string_view name);

} // namespace Tk3D
