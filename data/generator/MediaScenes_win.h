// The game's fixture scenes as engine objects, ready for the scene writer: the ball, the tables,
// the room, the cue and the aiming aids. The data generator saves them into the Media folder; tests
// take them, change what a case needs, and save them where they mount their resources.
//
//   CBuiltScene room = roomScene({});            // the game's room
//   room.scene->namedNodes.erase("naves");       // a case's variant
//   saveScene(folder / "Models" / "room_2.scn", room);
//
// Effects and images are stored by name (CSceneExternals): the game finds "table.fx" and "ball.fx"
// in "shaders", and the ball image in its own folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/generator/TableModel.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneFileSave.h"

namespace Tk3D::PoolData {

struct CBuiltScene {
    JPtr<JScene> scene;
    CSceneExternals names;
};

// The ball: material "BallMtl" on "ball.fx" with the texture map "mainMap" showing `textureName`.
CBuiltScene ballScene(const std::string& textureName);

// The images the table's materials show (TableImages.h), as the scenes name them.
inline constexpr const char* kClothImage = "pool_tex\\table_cloth.tga";
inline constexpr const char* kWoodImage = "pool_tex\\table_wood.tga";
inline constexpr const char* kLeatherImage = "pool_tex\\table_leather.tga";
inline constexpr const char* kPearlImage = "pool_tex\\table_pearl.tga";

// A table: "sukno", "rezina", "derevo", "luza_1" .. "luza_<n>", "mark_front", "mark_center",
// "mark_back", drawn with "pooltable.fx", each material showing its image through "mainMap".
CBuiltScene tableScene(const CTableModel& model);

struct CRoomOptions {
    // Which room (RoomHall.h): 1 the hall, 2 the club, 3 the terrace.
    int room = 1;
    // The description text: the sky's preset, sun angle and turn.
    std::string description = "Sky \"clear\"\r\nSunAngle 30\r\nSkyAngleH 90\r\n";
    // The lamp fixture "naves" over the table.
    bool canopy = true;
    // A shallow basin by the far wall on material "WaterMtl" (drawn with "table.fx" until the game
    // dresses it), beside the room's own water (the terrace's sea).
    bool water = true;
    // Particle placeholders: one node "ps <file>" per entry, spread along the far wall.
    std::vector<std::string> particles = {"smoke.txt", "dust.txt"};
};
// The options of the game's own room `room` (1 to 3): its description, no basin, no placeholders
// but the room's own (RoomHall.h).
CRoomOptions gameRoomOptions(int room);
// A room (RoomHall.h): the room's shell as node "hall" and its lamp fixture "naves", drawn with
// "room.fx" (the room's images in "room_tex", the light baked into the vertices), its first light
// (from above; the terrace's sun) and one point light per lamp lighting the room, the water (the
// terrace's "sea", the options' "pool"), the placeholders (the room's own and the options') and
// the description.
CBuiltScene roomScene(const CRoomOptions& options);

// The cue (CueModel.h): material "KiyMtl" on "cue.fx" with the texture map "mainMap" showing the
// classic cue's image of "pool_tex/kii" (the cue selector swaps it).
CBuiltScene cueScene();
// The aiming aids, drawn with "table.fx": "center_pointer", "goal_arrow" (its material is named
// "Mtl") and "ball_mover".
CBuiltScene centerPointerScene();
CBuiltScene goalArrowScene();
CBuiltScene ballMoverScene();

// Writes the scene file, replacing one there (a failed write leaves the old file); the folders
// are made.
void saveScene(const std::filesystem::path& file, const CBuiltScene& built);

} // namespace Tk3D::PoolData
