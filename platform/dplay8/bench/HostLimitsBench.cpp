// The host's decisions per query and per accepted connection under a flood: a search query from one
// of many askers (the reply limits and shares), and a place for a hello when all are taken.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/dplay8/Endpoint.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/JoinLine.h"

using namespace Tk3D::Net;

namespace {

// Queries from `askers` addresses in turn, 1,280 a second (sixty-four askers at twenty a second).
void BM_SearchQueryAdmission(benchmark::State& state)
{
    const auto askers = uint32_t(state.range(0));
    CSearchReplyLimits limits;
    uint64_t query = 0;
    for (auto _ : state) {
        const uint32_t ip = ipOf(10, 3, uint8_t((query % askers) >> 8), uint8_t(query % askers));
        benchmark::DoNotOptimize(limits.admitAt(ip, 1'000'000 + query * 1000 / 1280));
        ++query;
    }
    state.SetItemsProcessed(int64_t(query));
}
BENCHMARK(BM_SearchQueryAdmission)->Arg(1)->Arg(64)->Arg(256)->Arg(1024);

// A connection from a new address when every place for a hello is taken, one per address.
void BM_HelloPlaceWhenFull(benchmark::State& state)
{
    std::vector<uint32_t> greeting;
    for (uint32_t i = 0; i < kMaxGreetingConnections; ++i)
        greeting.push_back(ipOf(10, 2, uint8_t(i >> 8), uint8_t(i)));
    const uint32_t newcomer = ipOf(10, 9, 9, 9);
    for (auto _ : state)
        benchmark::DoNotOptimize(admitGreeting(greeting, newcomer));
}
BENCHMARK(BM_HelloPlaceWhenFull);

// A whole hello from one of 10,000 addresses in turn when both lines of the join line are full: its
// line found and its place refused, what each further hello of a flood costs beyond its reading.
void BM_JoinLineArrivalWhenFull(benchmark::State& state)
{
    CJoinLine line;
    const uint64_t ms = 1'000'000;
    auto flooder = [](uint32_t i) { return ipOf(10, 2, uint8_t(i >> 8), uint8_t(i)); };
    for (uint32_t i = 0; line.waiting(CJoinLine::Line::Newcomers) < kNewcomerLinePlaces; ++i)
        line.arrive(flooder(i), ms);
    for (uint32_t i = 0; line.waiting(CJoinLine::Line::Returning) < kReturningLinePlaces; ++i)
        line.arrive(flooder(i), ms);
    uint32_t hello = 0;
    for (auto _ : state) {
        const uint32_t i = hello++ % 10000;
        benchmark::DoNotOptimize(line.arrive(ipOf(10, 3, uint8_t(i >> 8), uint8_t(i)), ms));
    }
    state.SetItemsProcessed(int64_t(hello));
}
BENCHMARK(BM_JoinLineArrivalWhenFull);

} // namespace
