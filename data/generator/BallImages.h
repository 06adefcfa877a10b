// The images of the balls ("pool_tex"), painted for the ball model's equirectangular mapping
// (BallModel.h), so discs and numbers come out round and upright on the sphere:
//   0        the cue ball, white
//   1 .. 8   solids: the ball's colour all over, with a white disc bearing the number on two
//            opposite sides (+z and -z of the model)
//   9 .. 15  stripes: white, with a band of the colour of (number - 8) around the middle and the
//            numbered discs on the band
// Numbers are drawn with a round pen along the strokes of digits of our own, anti-aliased by
// supersampling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tk3D::PoolData {

struct CImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, top row first

    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// The colour of a pool ball's number (1 to 15; 9 to 15 repeat 1 to 7), and the white of the cue
// ball, the discs and the stripes' caps.
uint32_t poolBallColour(int number);
inline constexpr uint32_t kBallWhite = 0xFFF6F3EA;
inline constexpr uint32_t kNumberInk = 0xFF141414;
// Latitude (radians) of the stripes' band edges and angular radius of the number discs.
inline constexpr float kStripeHalfWidth = 0.66f;
inline constexpr float kDiscRadius = 0.44f;

// The image of pool ball `number` (0 to 15), `width` x width / 2 texels.
CImage paintPoolBall(int number, uint32_t width = 512);
// A ball of one colour (the carom balls).
CImage paintPlainBall(uint32_t colour, uint32_t width = 64);

} // namespace Tk3D::PoolData
