// What a data author relies on in the table's and cue's look, without the engine: the images are
// of their sizes, repeat seamlessly and carry the surfaces' colours; the table's texture
// coordinates measure its surfaces in image tiles; the cue is a closed lathe along -z whose image
// coordinates follow its length, and each cue style paints tip, ferrule, shaft and butt where the
// model puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "data/generator/CueImages.h"
#include "data/generator/CueModel.h"
#include "data/generator/TableImages.h"
#include "data/generator/TableModel.h"
#include "engine/text/StructuredDataText.h"
#include "game/pool/GameScript.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

// The mean absolute difference of the channels of two columns (or rows) of an image.
float edgeStep(const CImage& image, bool columns, uint32_t a, uint32_t b)
{
    const uint32_t n = columns ? image.height : image.width;
    float sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const CColour p = colourOf(columns ? image.at(a, i) : image.at(i, a));
        const CColour q = colourOf(columns ? image.at(b, i) : image.at(i, b));
        sum += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b);
    }
    return sum / float(n);
}

CColour meanOf(const CImage& image)
{
    CColour mean;
    for (uint32_t p : image.pixels) {
        const CColour c = colourOf(p);
        mean.r += c.r;
        mean.g += c.g;
        mean.b += c.b;
    }
    const float n = float(image.pixels.size());
    return {mean.r / n, mean.g / n, mean.b / n};
}

} // namespace

TEST(TableImages, SizesSeamlessTilingAndColours)
{
    struct CCase {
        const char* name;
        CImage image;
        uint32_t size;
    };
    const CCase cases[] = {{"cloth", paintCloth(), kClothImageSize},
                           {"wood", paintWood(), kWoodImageSize},
                           {"leather", paintLeather(), kLeatherImageSize},
                           {"pearl", paintPearl(), kPearlImageSize}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.image.width, c.size);
        ASSERT_EQ(c.image.height, c.size);
        // Across the image's edge the texels change no more than between neighbours inside it.
        const uint32_t last = c.size - 1, mid = c.size / 2;
        for (bool columns : {true, false}) {
            const float inside = std::max(edgeStep(c.image, columns, mid, mid + 1), edgeStep(c.image, columns, 1, 2));
            EXPECT_LE(edgeStep(c.image, columns, last, 0), 2.0f * inside + 0.02f);
        }
    }
    // The cloth is near white with a visible weave (its material makes it green); the wood is a
    // reddish brown; the leather dark.
    const CColour cloth = meanOf(cases[0].image), wood = meanOf(cases[1].image), leather = meanOf(cases[2].image);
    EXPECT_GT(cloth.g, 0.75f);
    EXPECT_GT(edgeStep(cases[0].image, true, 10, 11), 0.02f) << "the threads show";
    EXPECT_GT(wood.r, 1.6f * wood.g);
    EXPECT_GT(wood.g, wood.b);
    EXPECT_LT(leather.r + leather.g + leather.b, 0.75f);
}

TEST(TableModel, TextureCoordinatesMeasureTheSurfacesInImageTiles)
{
    const CTableModel table = buildPoolTable(0.028575f);
    // The cloth is mapped from above: u along x, v along z.
    for (const CMeshVertex& v : table.cloth.vertices) {
        EXPECT_NEAR(v.u, v.position.x / kClothTile, 1e-4f);
        EXPECT_NEAR(v.v, v.position.z / kClothTile, 1e-4f);
    }
    // The long rails' tops carry the grain along z; the legs' grain stands upright.
    size_t railTops = 0, legs = 0;
    const CTableSize size;
    for (size_t t = 0; t < table.wood.triangleCount(); ++t) {
        if (table.wood.materials[t] != kWood)
            continue;
        const CMeshVertex& v = table.wood.vertices[table.wood.indices[3 * t]];
        const CVector3f& p = v.position;
        if (v.normal.y > 0.9f && std::fabs(p.x) > size.halfWidth + size.cushionDepth + 0.01f &&
            std::fabs(p.z) < size.halfLength * 0.9f) {
            ++railTops;
            EXPECT_NEAR(v.u, p.z / kWoodTile, 1e-4f);
        }
        if (p.y < size.apronBottom - 0.01f && std::fabs(v.normal.y) < 0.1f) {
            ++legs;
            EXPECT_NEAR(v.u, p.y / kWoodTile, 1e-4f);
        }
    }
    EXPECT_GT(railTops, 0u);
    EXPECT_GT(legs, 0u);
    // The pockets' bottoms are leather, mapped from above.
    for (const CMesh& pocket : table.pockets)
        for (const CMeshVertex& v : pocket.vertices) {
            EXPECT_NEAR(v.u, v.position.x / kLeatherTile, 1e-4f);
            EXPECT_NEAR(v.v, v.position.z / kLeatherTile, 1e-4f);
        }
}

TEST(CueModel, ALatheAlongMinusZWithItsImageAlongTheLength)
{
    const CMesh cue = buildCueModel();
    float zMin = 0, zMax = -1, rMax = 0;
    for (const CMeshVertex& v : cue.vertices) {
        zMin = std::min(zMin, v.position.z);
        zMax = std::max(zMax, v.position.z);
        const float r = std::hypot(v.position.x, v.position.y);
        rMax = std::max(rMax, r);
        EXPECT_NEAR(v.normal.length(), 1.0f, 1e-4f);
        // On the side, the image's u is the distance from the tip.
        if (r > 0.99f * cueRadiusAt(-v.position.z) && v.position.z < 0 && v.position.z > -1) {
            EXPECT_NEAR(v.u, -v.position.z, 1e-5f);
        }
    }
    EXPECT_NEAR(zMax, 0.002f, 1e-6f) << "the tip's dome";
    EXPECT_NEAR(zMin, -1.0f, 1e-6f) << "the butt's flat end";
    EXPECT_NEAR(rMax, kCueButtRadius, 1e-6f);
    EXPECT_LT(cueRadiusAt(0), cueRadiusAt(0.5f));
    EXPECT_LT(cueRadiusAt(0.5f), cueRadiusAt(1));
    // Closed: every edge is shared by exactly two triangles.
    using CKey = std::tuple<long, long, long>; // a corner, in micrometres of the unit cue
    std::map<std::pair<CKey, CKey>, int> edges;
    const auto key = [&](uint16_t i) {
        const CVector3f& p = cue.vertices[i].position;
        return CKey(std::lround(p.x * 1e6), std::lround(p.y * 1e6), std::lround(p.z * 1e6));
    };
    for (size_t t = 0; t < cue.triangleCount(); ++t)
        for (int k = 0; k < 3; ++k) {
            const CKey a = key(cue.indices[3 * t + k]), b = key(cue.indices[3 * t + (k + 1) % 3]);
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    for (const auto& [edge, count] : edges)
        EXPECT_EQ(count, 2);
}

TEST(CueImages, ThreeStylesPaintTheSectionsOfTheModel)
{
    using S = CCueSections;
    std::set<std::string> names;
    std::set<uint32_t> butts;
    for (int style = 0; style < kCueStyleCount; ++style) {
        SCOPED_TRACE(style);
        names.insert(cueImageName(CueStyle(style)));
        const CImage image = paintCue(CueStyle(style));
        ASSERT_EQ(image.width, kCueImageWidth);
        ASSERT_EQ(image.height, kCueImageHeight);
        const auto at = [&](float u) { return colourOf(image.at(uint32_t(u * float(image.width)), image.height / 3)); };
        const CColour tip = at(S::tip / 2), ferrule = at((S::tip + S::ferrule) / 2), shaft = at(0.3f);
        EXPECT_GT(tip.b, tip.r) << "blue chalk on the tip";
        EXPECT_GT(ferrule.r + ferrule.g + ferrule.b, 2.5f) << "a white ferrule";
        EXPECT_GT(shaft.r, shaft.b + 0.2f) << "a light wooden shaft";
        butts.insert(image.at(uint32_t(0.95f * float(image.width)), 0));
    }
    EXPECT_EQ(names, (std::set<std::string>{"kiy_bg.dds", "kiy_w.dds", "kiy_rus.dds"}));
    EXPECT_EQ(butts.size(), 3u) << "each style its own butt";
    EXPECT_THROW(paintCue(kCueStyleCount), std::out_of_range);
}

// The game types' ball ids fit the network's simulation sync (seven bits, below 127), and every
// ball class of a rack has the one ball model the generator writes.
TEST(GameScripts, BallIdsStayBelow127)
{
    for (const char* type : {"9ball", "billiard"}) {
        SCOPED_TRACE(type);
        std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + kGameScriptFolder + "/" + gameScriptName(type),
                         std::ios::binary);
        ASSERT_TRUE(in);
        const std::vector<char> text{std::istreambuf_iterator<char>(in), {}};
        CStructuredDataText reader;
        reader.open(text.data(), text.size());
        const CRackScript rack = readRackScript(reader);
        ASSERT_FALSE(rack.classes.empty());
        for (const CBallClassEntry& entry : rack.classes) {
            EXPECT_GE(entry.id, 0);
            EXPECT_LT(entry.id, 127);
            EXPECT_EQ(entry.model, rack.classes.front().model);
        }
    }
}
