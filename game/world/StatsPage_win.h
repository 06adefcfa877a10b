// The statistics page of the current game's type ("page_stats_<type>") and its table "curPlayer",
// which the rules' statistics write into (the world's effects hand it on as the score table).
#pragma once

#include <string>

#include "game/pool/WorldEffects.h"

namespace Tk3D {

class JWorld;

// Makes "page_stats_" + gameType current and keeps its "curPlayer" as the world's statistics
// table. A missing page or table raises the lookup error naming it.
void showStatsPage(JWorld& world, const std::string& gameType);
// The kept table as the rules' score table; null when none is kept.
IScoreTable* statsScoreTable(JWorld& world);
void releaseStatsTable(JWorld& world);

} // namespace Tk3D
