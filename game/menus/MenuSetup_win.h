// The menu set-up's steps between loading "all.ui" and loading the first room (JWorld::setupMenus
// runs them on the loaded user interface): the start and in-game menus, every family's pages, the
// target actions, the subtitle line, the confirmation pop-ups, the start menu's empty page made
// current and the game settings' first selections. Tests run them on small descriptions.
#pragma once

#include <functional>

#include "engine/scene/Scene.h"
#include "game/pool/World.h"

namespace Tk3D {

// Opens the subtitle line's layered image ("game_subtitles.psd" of folder "ui" in the game).
using SubtitleSceneOpener = std::function<JPtr<JScene>()>;

void bindMenuPages(JWorld& world, const SubtitleSceneOpener& openSubtitles);

// The subtitle line of `scene`: its text sheet "Layers\subtitlelinetext", the step from one line
// to the next, the height of its path "Pathes\subtitleline" in world space, and how wide a line
// may be, to the path's right edge.
void bindSubtitleLine(JWorld& world, const JPtr<JScene>& scene);

} // namespace Tk3D
