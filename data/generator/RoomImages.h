// The images of the rooms (RoomHall.h), painted texel by texel: every one repeats seamlessly
// across its edges, and each is named by the file the rooms' materials refer to:
//   oak_boards      honey oak planks along the image's height, staggered board ends
//   carpet          burgundy with a gold diamond lattice and a small motif in each diamond
//   panel_mahogany  the hall's dado: two raised panels per repeat in their frame, a skirting at
//   panel_walnut    the bottom (the image's height is the dado's), and the club's the same in walnut
//   plaster         warm cream plaster, softly mottled
//   paper_green     the club's paper: broad green stripes with gold pinstripes
//   ceiling         pale plaster; ceiling_dark dark boards
//   dark_wood       trims, frames, rails and beams
//   shade_green     green enamel of the hall's lamp shades
//   shade_glow      the shades' lit lining and bulbs
//   brass           the fixture's metal (and the club's shades)
//   maple           the cues' shafts
//   picture         a small landscape in the walls' frames
//   terrace_paving  the terrace's sandstone slabs; limestone its kerbs, cornice and walls
//   render_ochre    the house's ochre render; glass its windows and door
//   iron            the railing; terracotta the pots; foliage the shrubs in them
#pragma once

#include <string>
#include <vector>

#include "data/generator/BallImages.h"

namespace Tk3D::PoolData {

struct CRoomImage {
    std::string file; // under the Media folder, "room_tex\\<name>.tga"
    CImage image;
};

std::vector<CRoomImage> roomImages();

} // namespace Tk3D::PoolData
