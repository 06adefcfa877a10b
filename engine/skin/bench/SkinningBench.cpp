// The per-frame work of a mesh skinned on the processor: the palette of its bones (skinning and
// normal matrices) and the skinning of every vertex, four bones on each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/VertexFormat.h"
#include "engine/skin/SkinPalette.h"
#include "platform/d3dx_skin/SkinVertices.h"

using namespace Tk3D;

namespace {

constexpr uint32_t kFvf = Fvf::XYZ | Fvf::Normal | (1u << Fvf::TexCountShift); // 32 bytes
constexpr uint32_t kBones = 16;

void BM_SoftwareSkinningFrame(benchmark::State& st)
{
    const uint32_t vertices = uint32_t(st.range(0));
    // Eight floats make the 32 bytes of kFvf: position, normal, one texture coordinate pair.
    // Floats not set below stay zero.
    std::vector<float> source(size_t(vertices) * 8);
    for (uint32_t v = 0; v < vertices; ++v) {
        float* p = source.data() + size_t(v) * 8;
        // The vertices form a grid 64 wide: vertex 130 lies at (2, 2).
        p[0] = float(v % 64);
        p[1] = float(v / 64);
        p[2] = 0;
        p[5] = -1;
        p[6] = p[0] / 64;
        p[7] = p[1] / 64;
    }
    CSkinInfo info(vertices, kFvf, kBones);
    std::vector<std::vector<CSkinInfo::CInfluence>> lists(kBones);
    // Steps of 5 modulo 16 keep the four bones of a vertex distinct: vertices 0 to 6 get bones 0,
    // 5, 10 and 15, and the weights sum to 1.
    for (uint32_t v = 0; v < vertices; ++v)
        for (uint32_t k = 0; k < 4; ++k)
            lists[(v / 7 + 5 * k) % kBones].push_back({v, 0.25f});
    for (uint32_t b = 0; b < kBones; ++b)
        info.setBoneInfluence(b, lists[b]);

    std::vector<CMatrix> offsets(kBones), binds(kBones), toCamera(kBones), fromCamera(kBones);
    for (uint32_t b = 0; b < kBones; ++b) {
        // Positions use the inverse of the bind matrix and the to-camera matrix; normals use the
        // opposite pair, so both directions are prepared before the timing starts.
        binds[b] = CMatrix::translation(float(b), 0, 0);
        binds[b].inverse(offsets[b]);
        toCamera[b] = CMatrix::rotationZ(0.1f * float(b)) * CMatrix::translation(0, 0, 20);
        toCamera[b].inverse(fromCamera[b]);
    }
    // Skinning matrices fill the first half and normal matrices the second, as the two pointers
    // passed below expect.
    std::vector<CMatrix> palette(2 * kBones);
    std::vector<float> target(source.size());
    info.vertexTable(); // built once, as when the mesh is made
    for (auto _ : st) {
        for (uint32_t b = 0; b < kBones; ++b) {
            palette[b] = skinningMatrix(offsets[b], &toCamera[b]);
            palette[kBones + b] = skinningNormalMatrix(binds[b], &fromCamera[b]);
        }
        updateSkinnedMesh(info, palette.data(), palette.data() + kBones, source.data(), target.data());
        // Nothing reads the target, so these two calls keep the compiler from dropping the writes
        // to it.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    // Counting vertices rather than frames makes the rates of the three mesh sizes comparable.
    st.SetItemsProcessed(st.iterations() * vertices);
}
BENCHMARK(BM_SoftwareSkinningFrame)->Arg(1024)->Arg(4096)->Arg(16384);

} // namespace
