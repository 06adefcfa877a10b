// Scene files of a pool table and a ball model for tests and benchmarks, written with the test
// scene writer (version 19), so that the host and Windows read the same bytes.
//
// The table (scene units, metres; the cloth at y = 0, 1.27 wide along x and 2.54 long along z):
//   "sukno", "rezina", "derevo"  model groups with the cloth (six pocket holes), the cushions and
//                                the wooden rail tops of the physics test table
//   "luza_1" .. "luza_6"         model groups with a box under each pocket hole, reaching
//                                kPocketBag beyond the table's edge
//   "mark_front", "mark_center", "mark_back"  nodes at z = -0.635, 0 and 0.635
// The ball: one model group "ball" with a sphere of radius 1 (position, normal, texture
// coordinates) drawn with the material "BallMtl" of the effect "ball.fx", whose texture map
// "mainMap" holds the texture "Textures/ball.bmp".
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"

namespace Tk3D::Testing {

constexpr float kTableHalfWidth = 0.635f;
constexpr float kTableHalfLength = 1.27f;
constexpr float kCushionHeight = 0.05f;
// The pocket holes: centres on the cloth edge and their radius.
extern const CVector3f kPocketCentres[6];
constexpr float kPocketRadius = 0.065f;
// How far the box of a pocket ("luza_N", its bag) reaches beyond the hole away from the table.
constexpr float kPocketBag = 0.25f;

std::vector<uint8_t> writeTableScene();

// Another table in the same shape of scene: the triangles of its cloth, cushions and wood (9 floats
// each, physics units), a box per pocket ("luza_1" on, scene units) and its marks "front",
// "center" and "back" (scene units).
struct CTableParts {
    std::vector<float> cloth, cushions, wood;
    std::vector<CBoundingBoxf> pockets;
    CVector3f marks[3];
};
std::vector<uint8_t> writeTableScene(const CTableParts& parts);

struct CBallSceneOptions {
    bool withBallMaterial = true; // false: the material is named "Mtl"
    bool withMainMap = true;      // false: "BallMtl" has no texture maps
};
std::vector<uint8_t> writeBallScene(const CBallSceneOptions& options = {});

} // namespace Tk3D::Testing
