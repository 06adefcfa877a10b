// Giving the loading screen a random picture of a splash set.
#pragma once

#include <string>

namespace Tk3D {

// Reads "splash_set.txt" of the folder "ui" into the splash sets (a missing file or a syntax error
// raises its error).
void loadSplashSets();

// Clears the loading screen's picture, then gives it an image of set `name` (opened relative to
// "ui"): true when one was chosen, false when the set is missing or empty.
bool pickSplashFrom(const std::string& name);

// pickSplashFrom("default").
bool pickSplash();

} // namespace Tk3D
