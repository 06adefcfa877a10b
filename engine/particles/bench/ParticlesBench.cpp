// One frame of a 4,000-particle system: the simulation step (expiry, emission, motion, bounds) and
// the squares of every living particle, sorted farthest first, written into a vertex block. After
// warming up, a frame allocates nothing; the benchmark counts the allocations and reports them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/Random.h"
#include "engine/particles/ParticleQuads.h"
#include "engine/particles/ParticleSimulation.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The pair above is ours; the compiler cannot tell when it inlines the library's own uses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

using namespace Tk3D;

namespace {

void BM_ParticleFrame(benchmark::State& st)
{
    constexpr int32_t kFrameMs = 16;
    seedRandom(7);
    CParticleSimulation sim;
    CEmitterSettings s;
    // One birth per millisecond living 4 s: 4,000 particles once warm.
    s.delay = 1.0f;
    s.lifeBase = 4000;
    s.halfWidth = s.halfHeight = 0.5f;
    s.speed = 0.001f;
    s.speedVariation = 0.0005f;
    s.halfCone = 0.3f;
    s.sizeBase = 0.2f;
    s.sizeVariation = 0.05f;
    s.rotationSpeed = 0.001f;
    s.rotationSpeedVariation = 0.001f;
    s.force = CVector3f(0, 1e-6f, 0);
    s.drag = 0.0005f;
    const CMatrix toCamera = CMatrix::rotationY(0.4f) * CMatrix::translation(0, -1, 8);
    const CParticleCamera camera = CParticleCamera::fromToCamera(&toCamera);
    const CParticleSizing sizing{300, 500};
    std::vector<CParticleVertex> block(size_t(particlesPerBlock(524288)) * 4);

    int32_t clock = 0;
    auto frame = [&] {
        clock += kFrameMs;
        sim.step(kFrameMs, clock, s);
        std::vector<CParticle*>& sorted = particleScratch();
        gatherFarthestFirst(sim.particles, sim.now(), camera, sorted);
        for (size_t first = 0; first < sorted.size(); first += particlesPerBlock(524288)) {
            const uint32_t n = uint32_t(std::min<size_t>(sorted.size() - first, particlesPerBlock(524288)));
            writeParticleQuads(sorted.data() + first, n, sim.now(), sizing, camera, block.data());
        }
        benchmark::DoNotOptimize(block.data());
    };
    for (int i = 0; i < 600; ++i) // warm: the container and the scratch array reach their size
        frame();

    const uint64_t before = g_allocations.load();
    uint64_t frames = 0;
    for (auto _ : st) {
        frame();
        ++frames;
    }
    const uint64_t allocations = g_allocations.load() - before;
    st.counters["particles"] = double(sim.visibleCount);
    st.counters["allocations_per_frame"] = double(allocations) / double(frames ? frames : 1);
    if (allocations != 0)
        st.SkipWithError("a warm frame allocated");
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
