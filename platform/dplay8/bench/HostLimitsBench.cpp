// The host's decisions per query and per accepted connection under a flood: a search query from one
// of many askers (the reply limits and shares), a place for a hello when all are taken, and the
// join line's work for a flood's hellos and joins.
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

// A returning line full of the hellos of 64 addresses, three each, as a flood of joins and leaves
// from 64 addresses leaves it.
void fillFromSixtyFour(CJoinLine& line, uint64_t ms)
{
    for (uint32_t i = 0; i < 64; ++i)
        line.knock(ipOf(10, 4, 0, uint8_t(i)));
    for (int round = 0; round < 3; ++round)
        for (uint32_t i = 0; i < 64; ++i)
            line.arrive(ipOf(10, 4, 0, uint8_t(i)), ms);
}

// A further hello of one of those 64 addresses: refused at once (its address has hellos waiting).
void BM_JoinLineFloodHelloWhenFullFromAFewAddresses(benchmark::State& state)
{
    CJoinLine line;
    const uint64_t ms = 1'000'000;
    fillFromSixtyFour(line, ms);
    uint32_t hello = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(line.arrive(ipOf(10, 4, 0, uint8_t(hello++ % 64)), ms));
    state.SetItemsProcessed(int64_t(hello));
}
BENCHMARK(BM_JoinLineFloodHelloWhenFullFromAFewAddresses);

// A hello of an address with none waiting takes the place of the newest hello of the address that
// holds the most; then it leaves, and that address's next hello fills the line again.
void BM_JoinLinePlaceMadeWhenFull(benchmark::State& state)
{
    CJoinLine line;
    const uint64_t ms = 1'000'000;
    fillFromSixtyFour(line, ms);
    const uint32_t copy = ipOf(10, 5, 0, 1);
    line.knock(copy);
    uint32_t hello = 0;
    for (auto _ : state) {
        const CJoinLine::Arrival a = line.arrive(copy, ms);
        line.leave(a.ticket);
        benchmark::DoNotOptimize(line.arrive(ipOf(10, 4, 0, uint8_t(hello++ % 64)), ms));
    }
    state.SetItemsProcessed(int64_t(hello));
}
BENCHMARK(BM_JoinLinePlaceMadeWhenFull);

// A returning join in its turn on that full line: the offers, the take of the first, and the next
// hello of the address taken.
void BM_JoinLineReturningTurn(benchmark::State& state)
{
    CJoinLine line;
    uint64_t ms = 1'000'000;
    fillFromSixtyFour(line, ms);
    // The address of each waiting hello, by its ticket (a hello waits a few hundred tickets).
    std::vector<uint32_t> ipOfTicket(4096, 0);
    uint64_t ticket = 1;
    for (int round = 0; round < 3; ++round)
        for (uint32_t i = 0; i < 64; ++i)
            ipOfTicket[ticket++ % ipOfTicket.size()] = ipOf(10, 4, 0, uint8_t(i));
    uint64_t joins = 0;
    for (auto _ : state) {
        ms += 1000 / kMaxReturningJoinsPerSecond;
        const uint64_t first = line.offers(ms).front();
        line.taken(first, ms);
        const uint32_t ip = ipOfTicket[first % ipOfTicket.size()];
        ipOfTicket[line.arrive(ip, ms).ticket % ipOfTicket.size()] = ip;
        ++joins;
    }
    state.SetItemsProcessed(int64_t(joins));
}
BENCHMARK(BM_JoinLineReturningTurn);

} // namespace
