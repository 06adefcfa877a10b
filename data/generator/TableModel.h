// The pool table of the game, in metres with the cloth at y = 0, the table's long axis along z and
// its head end (where the cue ball is placed after a break or a scratch) at negative z:
//   cloth     the bed inside the cushions, with six round pocket holes cut into its edge
//   cushions  six cushions between the pockets: a vertical face from the cloth to the nose, above
//             the centre of a ball, a top rising to the rails, jaws cut towards the pockets
//   wood      rail tops around the cushions with their sights, the table's apron and legs
//   pockets   a cup under each hole: its wall is wood (it catches a falling ball), its bottom
//             the pocket's own mesh (corners 1, 2 at the head, sides 3, 4, corners 5, 6 at the
//             foot; odd numbers at negative x)
//   marks     the head spot ("front"), the centre and the foot spot ("back") at ball height
// The playing area between the cushion noses is that of a nine-foot table, 2.54 m by 1.27 m.
// Every vertex carries texture coordinates in tiles of its material's image (TableImages.h):
// flat faces are mapped from above, the rails' and apron's grain runs along them, the legs' grain
// upright.
#pragma once

#include <array>
#include <vector>

#include "data/generator/MeshData.h"

namespace Tk3D::PoolData {

struct CTableSize {
    float halfWidth = 0.635f;   // cushion nose to the table's centre line, across
    float halfLength = 1.27f;   // and along
    float cushionDepth = 0.05f; // nose to the rail, in plan
    float noseHeight = 0.0365f; // the cushion's nose above the cloth
    float railHeight = 0.041f;  // the rail tops
    float railWidth = 0.12f;
    float cornerMouth = 0.117f; // between the two cushion noses of a corner pocket
    float sideMouth = 0.13f;    // between the two cushion noses of a side pocket
    float cornerHoleRadius = 0.062f;
    float sideHoleRadius = 0.064f;
    float pocketDepth = 0.14f;
    float apronBottom = -0.2f;
    float floor = -0.76f;
};

// Material slots of the table's meshes.
enum TableMaterial : uint32_t { kCloth, kCushion, kWood, kSight, kPocket, kTableMaterialCount };

struct CPocketHole {
    CVector3f centre; // on the cloth
    float radius = 0;
};

struct CTableModel {
    CMesh cloth, cushions, wood;
    // One per pocket (none on a carom table).
    std::vector<CMesh> pockets;
    std::vector<CPocketHole> holes;
    // Mark positions "front", "center", "back".
    std::array<CVector3f, 3> marks;
};

// The image tile of each material slot, in metres.
float tileOf(TableMaterial material);

// The table for balls of `ballRadius` (the marks lie at that height).
CTableModel buildPoolTable(float ballRadius, const CTableSize& size = {});

// The carom billiard table: no pockets; the cloth out to four cushions that meet in mitred
// corners, sights every eighth of the long rails and every quarter of the short ones; the marks
// are the head spot ("front"), the centre spot and the foot spot ("back"). The playing area of a
// match table, 2.84 m by 1.42 m, with the cushions' noses at 0.037 m for balls of 61 mm.
CTableSize caromTableSize();
CTableModel buildCaromTable(float ballRadius, const CTableSize& size = caromTableSize());

} // namespace Tk3D::PoolData
