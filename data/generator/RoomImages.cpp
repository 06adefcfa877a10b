#include "data/generator/RoomImages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "data/generator/MeshData.h"
#include "engine/noise/Noise.h"

namespace Tk3D::PoolData {

namespace {

using CRoomColour = CVector3f; // 0..255 per channel

uint32_t argbOf(const CRoomColour& c, float alpha = 255.0f)
{
    const auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return channel(alpha) << 24 | channel(c.x) << 16 | channel(c.y) << 8 | channel(c.z);
}

// 0 below edge0, 1 above edge1, smooth between.
float imageRamp(float edge0, float edge1, float x)
{
    const float r = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return r * r * (3 - 2 * r);
}

CRoomColour mix(const CRoomColour& a, const CRoomColour& b, float t)
{
    return a + (b - a) * t;
}

// An image whose texel at (s, t), both 0..1 across it, comes from `paint`.
CImage paintImage(uint32_t size, const std::function<CRoomColour(float, float)>& paint)
{
    CImage image;
    image.width = image.height = size;
    image.pixels.resize(size_t(size) * size);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            image.pixels[size_t(y) * size + x] = argbOf(
                paint((float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size)));
    return image;
}

// Noise that repeats across the image: `cells` lattice cells (a power of two) along each side.
float tiled(float s, float t, int cells, float seed = 0)
{
    return noise2Periodic(s * float(cells) + seed * float(cells * 16), t * float(cells), cells - 1);
}

// Noise of a few octaves that repeats across the image, roughly within [-0.5, 0.5].
float tiledFractal(float s, float t, int cells, int octaves, float seed = 0)
{
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves && cells <= 256; ++o, cells *= 2, amplitude *= 0.5f) {
        sum += amplitude * tiled(s, t, cells, seed + float(o) * 3.1f);
        total += amplitude;
    }
    return sum / total;
}

// A small hash of an integer to 0..1, for per-board colour changes.
float hash01(int n)
{
    uint32_t h = uint32_t(n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return float(h & 0xFFFF) / 65535.0f;
}

// Noise that repeats across the image with its own number of cells (powers of two) along s and t.
float tiledAlong(float s, float t, int cellsS, int cellsT, float seed)
{
    return noise3Periodic(s * float(cellsS), t * float(cellsT), seed, cellsS - 1, cellsT - 1, 255);
}

// Wood grain running along t: 0 in the soft wood, 1 on a late-wood line. `lines` rings across the
// image's width, wavering slowly along the grain, with fine streaks between.
float grain(float s, float t, float lines, float seed)
{
    const float waver = tiledAlong(s, t, 4, 2, seed) * 0.8f + tiledAlong(s, t, 8, 4, seed + 1.5f) * 0.3f;
    const float ring = s * lines + waver * lines * 0.12f;
    const float f = ring - std::floor(ring);
    const float line = std::pow(std::abs(std::sin(f * kPi)), 10.0f);
    const float streak = std::max(0.0f, tiledAlong(s, t, 128, 4, seed + 3.7f)) * 0.9f;
    return line * 0.75f + streak;
}

CRoomColour wood(float s, float t, const CRoomColour& light, const CRoomColour& dark, float lines, float seed)
{
    const float g = std::clamp(grain(s, t, lines, seed), 0.0f, 1.0f);
    const float tone = 0.5f + tiledFractal(s, t, 4, 2, seed + 11) * 0.5f;
    return mix(mix(light, dark, 0.25f * tone), dark, g * 0.75f);
}

CRoomColour oakBoards(float s, float t)
{
    constexpr int kBoards = 6;
    const float across = s * kBoards;
    const int board = int(std::floor(across));
    const float inBoard = across - float(board);
    // Each board's ends stand at its own place along t.
    const float shift = hash01(board * 7 + 1);
    const float along = t + shift;
    const int piece = int(std::floor(along * 2));
    const float inPiece = along * 2 - float(piece);
    const float variant = hash01(board * 31 + piece * 17);
    const CRoomColour light = mix(CRoomColour(196, 140, 84), CRoomColour(170, 112, 62), variant);
    const CRoomColour dark = mix(CRoomColour(120, 74, 36), CRoomColour(98, 58, 28), variant);
    CRoomColour c = wood(s, t, light, dark, 24.0f, float(board % 3));
    const float seam = std::min(std::min(inBoard, 1 - inBoard) * 256.0f / kBoards,
                                std::min(inPiece, 1 - inPiece) * 128.0f);
    if (seam < 1.2f)
        c = c * (0.45f + 0.4f * seam / 1.2f);
    // A hint of wear and varnish: brighter in the middle of a board.
    return c * (0.95f + 0.08f * std::sin(inBoard * kPi));
}

CRoomColour carpet(float s, float t)
{
    const CRoomColour field(112, 20, 28), deep(70, 10, 20), gold(196, 150, 70);
    // Two diamonds per repeat along each side.
    const float u = s * 2, v = t * 2;
    const float fu = u - std::floor(u) - 0.5f, fv = v - std::floor(v) - 0.5f;
    const float diamond = std::abs(fu) + std::abs(fv); // 0 at a diamond's centre, 0.5 on its edge
    CRoomColour c = mix(field, deep, imageRamp(0.3f, 0.48f, diamond));
    if (std::abs(diamond - 0.46f) < 0.02f)
        c = gold * 0.85f;
    // A small four-petal motif in each centre.
    const float petal = std::abs(std::sin(std::atan2(fv, fu) * 2)) * 0.12f + 0.04f;
    if (std::hypot(fu, fv) < petal)
        c = gold;
    const float pile = tiled(s, t, 128, 5) * 0.18f + tiledFractal(s, t, 8, 3, 9) * 0.12f;
    return c * (1.0f + pile);
}

CRoomColour panel(float s, float t, const CRoomColour& light, const CRoomColour& dark)
{
    // Two panels across; the frame's stiles and rails around raised fields with bevelled edges;
    // the skirting in the lowest eighth.
    const float u = s * 2 - std::floor(s * 2);
    CRoomColour c = wood(s, t, light, dark, 10.0f, 4.0f);
    if (t > 0.87f) {
        const CRoomColour skirting = wood(s * 0.5f, t, light * 0.7f, dark * 0.6f, 6.0f, 8.0f);
        return t < 0.885f ? skirting * 1.3f : skirting;
    }
    constexpr float kStile = 0.09f, kRailTop = 0.1f, kRailBottom = 0.78f, kBevel = 0.04f;
    const float left = u - kStile, right = (1 - kStile) - u, top = t - kRailTop, bottom = kRailBottom - t;
    const float inside = std::min(std::min(left, right) * 0.5f, std::min(top, bottom));
    if (inside < 0) {
        // The frame: grain along its length (horizontal for the rails).
        const bool rail = std::min(left, right) * 0.5f > std::min(top, bottom);
        c = rail ? wood(t * 2, s, light, dark, 14.0f, 5.0f) : c;
        if (inside > -0.008f)
            c = c * 0.55f; // the groove around the field
        return c;
    }
    if (inside < kBevel) {
        // The bevel: lit from above and the left, shaded below and on the right.
        const float m = std::min({left * 0.5f, right * 0.5f, top, bottom});
        if (m == top || m == left * 0.5f)
            return c * 1.25f;
        return c * 0.7f;
    }
    return c * 1.05f;
}

CRoomColour plaster(float s, float t)
{
    const float mottle = tiledFractal(s, t, 4, 4, 21) * 0.14f + tiled(s, t, 128, 22) * 0.04f;
    return CRoomColour(222, 206, 176) * (1.0f + mottle);
}

CRoomColour greenPaper(float s, float t)
{
    // Six stripes per repeat, broad and narrow, with gold pinstripes between.
    const float u = s * 6 - std::floor(s * 6);
    CRoomColour c = u < 0.62f ? CRoomColour(30, 72, 48) : CRoomColour(22, 54, 36);
    if (std::abs(u - 0.62f) < 0.015f || std::abs(u - 0.985f) < 0.015f)
        c = CRoomColour(170, 140, 70);
    // A faint damask of the broad stripe.
    if (u < 0.6f) {
        const float fu = (u / 0.6f) - 0.5f, fv = t * 4 - std::floor(t * 4) - 0.5f;
        const float leaf = std::abs(fu) * 1.6f + std::abs(fv);
        if (leaf < 0.4f && leaf > 0.3f)
            c = c * 1.25f;
    }
    return c * (1.0f + tiledFractal(s, t, 8, 3, 31) * 0.12f);
}

CRoomColour ceilingPlaster(float s, float t)
{
    return CRoomColour(200, 192, 178) * (1.0f + tiledFractal(s, t, 4, 4, 41) * 0.1f);
}

CRoomColour darkBoards(float s, float t)
{
    const float across = s * 8;
    const float inBoard = across - std::floor(across);
    CRoomColour c = wood(s, t, CRoomColour(92, 58, 36), CRoomColour(48, 28, 16), 30.0f, 51);
    return inBoard < 0.04f ? c * 0.5f : c;
}

CRoomColour darkWood(float s, float t)
{
    return wood(s, t, CRoomColour(104, 56, 30), CRoomColour(52, 24, 12), 12.0f, 61);
}

CRoomColour greenEnamel(float s, float t)
{
    // Lighter towards the rim (t near 0), a glossy band a third of the way up.
    const float band = std::exp(-std::pow((t - 0.3f) * 8.0f, 2.0f));
    return mix(CRoomColour(22, 86, 44), CRoomColour(12, 56, 30), t) + CRoomColour(90, 120, 100) * band * 0.6f +
           CRoomColour(1, 1, 1) * tiled(s, t, 8, 71) * 6.0f;
}

CRoomColour glow(float s, float t)
{
    return CRoomColour(255, 246, 222) * (0.95f + 0.05f * tiled(s, t, 4, 81));
}

CRoomColour brass(float s, float t)
{
    const float streak = tiled(s * 0.1f, t, 64, 91) * 0.25f;
    return mix(CRoomColour(200, 160, 80), CRoomColour(120, 86, 36), 0.5f + streak + 0.2f * std::sin(t * 2 * kPi));
}

CRoomColour maple(float s, float t)
{
    return wood(s, t, CRoomColour(232, 200, 150), CRoomColour(196, 150, 96), 8.0f, 101);
}

// A small landscape in oils: an evening sky, blue hills, a field with a path; the picture's frame
// shows the image's upper seven tenths.
CRoomColour landscape(float s, float t)
{
    const float horizon = 0.34f + tiledAlong(s, 0.5f, 4, 1, 111) * 0.08f;
    const float hills = 0.3f + tiledAlong(s, 0.5f, 8, 1, 112) * 0.12f;
    CRoomColour c;
    if (t < hills)
        c = mix(CRoomColour(120, 150, 190), CRoomColour(236, 200, 150), t / hills) +
            CRoomColour(30, 30, 30) * tiledAlong(s, t, 8, 16, 113);
    else if (t < horizon)
        c = mix(CRoomColour(70, 90, 120), CRoomColour(60, 84, 80), (t - hills) / std::max(horizon - hills, 0.01f));
    else
        c = mix(CRoomColour(110, 130, 60), CRoomColour(70, 90, 40), (t - horizon) * 2.5f) +
            CRoomColour(40, 30, 0) * tiledAlong(s, t, 16, 32, 114);
    const float path = std::abs(s - 0.5f - (t - horizon) * 0.6f) - (t - horizon) * 0.25f;
    if (t > horizon && path < 0)
        c = CRoomColour(170, 150, 110);
    // Canvas and varnish.
    return c * (0.9f + tiled(s, t, 128, 115) * 0.12f) * 0.85f;
}

// The terrace's paving: sandstone slabs, three by three per repeat, each of its own tone, with
// mortar joints and worn, speckled faces.
CRoomColour sandstonePaving(float s, float t)
{
    constexpr int kSlabs = 3;
    const float u = s * kSlabs, v = t * kSlabs;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const float fu = u - float(i), fv = v - float(j);
    const float tone = hash01(i * 13 + j * 7 + 3);
    CRoomColour c = mix(CRoomColour(214, 186, 142), CRoomColour(186, 150, 108), tone);
    c = c * (1.0f + tiledFractal(s, t, 8, 4, 121) * 0.22f + tiled(s, t, 128, 122) * 0.08f);
    const float joint = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv)) * 256.0f / kSlabs;
    if (joint < 2.0f)
        c = mix(CRoomColour(120, 108, 92), c, joint / 2.0f * 0.6f);
    return c;
}

CRoomColour limestone(float s, float t)
{
    const float grain = tiledFractal(s, t, 4, 5, 131) * 0.16f + tiled(s, t, 64, 132) * 0.06f;
    return CRoomColour(226, 214, 188) * (1.0f + grain);
}

// The house's ochre render: a warm wash, cloudy where it has weathered.
CRoomColour ochreRender(float s, float t)
{
    const float wash = tiledFractal(s, t, 4, 4, 141);
    return mix(CRoomColour(214, 150, 84), CRoomColour(196, 124, 70), 0.5f + wash) *
           (1.0f + tiled(s, t, 128, 142) * 0.05f);
}

CRoomColour wroughtIron(float s, float t)
{
    const float rust = std::max(0.0f, tiledFractal(s, t, 8, 3, 151));
    return mix(CRoomColour(38, 36, 36), CRoomColour(92, 52, 30), rust);
}

CRoomColour terracotta(float s, float t)
{
    return CRoomColour(178, 92, 56) * (1.0f + tiledFractal(s, t, 4, 3, 161) * 0.18f);
}

// Leaves: dark and light greens in small clusters.
CRoomColour foliage(float s, float t)
{
    const float leaf = tiled(s, t, 32, 171) * 0.7f + tiled(s, t, 64, 172) * 0.5f;
    return mix(CRoomColour(30, 62, 26), CRoomColour(96, 132, 54), std::clamp(0.45f + leaf, 0.0f, 1.0f));
}

// Window glass: the dark room behind it, lighter towards the top where the sky shows in it.
CRoomColour glass(float, float t)
{
    return mix(CRoomColour(120, 140, 156), CRoomColour(34, 44, 52), imageRamp(0.0f, 0.7f, t));
}

} // namespace

std::vector<CRoomImage> roomImages()
{
    const auto image = [](const char* name, uint32_t size, CRoomColour (*paint)(float, float)) {
        return CRoomImage{std::string("room_tex\\") + name + ".tga", paintImage(size, paint)};
    };
    std::vector<CRoomImage> images;
    images.push_back(image("oak_boards", 256, oakBoards));
    images.push_back(image("carpet", 256, carpet));
    images.push_back(CRoomImage{"room_tex\\panel_mahogany.tga", paintImage(256, [](float s, float t) {
                                    return panel(s, t, CRoomColour(130, 54, 30), CRoomColour(64, 22, 12));
                                })});
    images.push_back(CRoomImage{"room_tex\\panel_walnut.tga", paintImage(256, [](float s, float t) {
                                    return panel(s, t, CRoomColour(120, 84, 52), CRoomColour(60, 38, 22));
                                })});
    images.push_back(image("plaster", 128, plaster));
    images.push_back(image("paper_green", 256, greenPaper));
    images.push_back(image("ceiling", 128, ceilingPlaster));
    images.push_back(image("ceiling_dark", 256, darkBoards));
    images.push_back(image("dark_wood", 128, darkWood));
    images.push_back(image("shade_green", 64, greenEnamel));
    images.push_back(image("shade_glow", 32, glow));
    images.push_back(image("brass", 64, brass));
    images.push_back(image("maple", 64, maple));
    images.push_back(image("picture", 128, landscape));
    // The terrace's.
    images.push_back(image("terrace_paving", 256, sandstonePaving));
    images.push_back(image("limestone", 128, limestone));
    images.push_back(image("render_ochre", 128, ochreRender));
    images.push_back(image("iron", 64, wroughtIron));
    images.push_back(image("terracotta", 64, terracotta));
    images.push_back(image("foliage", 128, foliage));
    images.push_back(image("glass", 32, glass));
    return images;
}

} // namespace Tk3D::PoolData
