/*
 * Checks how a search of the local network picks whom to ask and what it reports. Interface
 * addresses are reduced to one broadcast address per network, and searchTargets crosses those with
 * a range of ports, optionally putting the loopback in front. onlyLoopback then classifies the
 * resulting list, while CSessionSightings filters the answers so that a session reached over
 * several addresses counts once. Addresses are held in network byte order throughout, with 0
 * standing for no address.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/dplay8/LocalSearch.h"

namespace Tk3D::Net {
namespace {

// The two flags mean up and loopback, in that order, so this is a running interface of a real
// network.
InterfaceAddress up(uint32_t ip, uint8_t prefix)
{
    return InterfaceAddress{ip, prefix, true, false};
}

TEST(LocalSearch, AddressesKeepTheirBytesInNetworkOrder)
{
    const uint32_t ip = ipOf(10, 213, 7, 1);
    // Read byte by byte, the check holds on a machine of either byte order; comparing integers
    // alone would not show the layout in memory.
    const auto* b = reinterpret_cast<const uint8_t*>(&ip);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 213);
    EXPECT_EQ(b[2], 7);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(hostOrderOf(ip), 0x0AD50701u);
    EXPECT_EQ(ipOfHostOrder(0x0AD50701u), ip);
}

TEST(LocalSearch, BroadcastSetsEveryHostBitOfTheNetwork)
{
    struct Case {
        const char* name;
        uint32_t ip;
        uint8_t prefix;
        uint32_t broadcast;
    };
    const Case cases[] = {
        {"a /24", ipOf(192, 168, 1, 20), 24, ipOf(192, 168, 1, 255)},
        {"a /16", ipOf(172, 16, 4, 9), 16, ipOf(172, 16, 255, 255)},
        {"a /8", ipOf(10, 1, 2, 3), 8, ipOf(10, 255, 255, 255)},
        {"a /30", ipOf(10, 0, 0, 5), 30, ipOf(10, 0, 0, 7)},
        {"a /1", ipOf(10, 0, 0, 5), 1, ipOf(127, 255, 255, 255)},
        {"a /23 from its upper half", ipOf(10, 0, 3, 1), 23, ipOf(10, 0, 3, 255)},
        {"a /31 has none", ipOf(10, 0, 0, 4), 31, 0},
        {"a /32 has none", ipOf(10, 0, 0, 4), 32, 0},
        {"no prefix has none", ipOf(10, 0, 0, 4), 0, 0},
        {"a prefix above 32 has none", ipOf(10, 0, 0, 4), 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(broadcastOf(c.ip, c.prefix), c.broadcast);
    }
}

TEST(LocalSearch, AsksEveryNetworkThatIsUpOnce)
{
    const std::vector<InterfaceAddress> interfaces{
        up(ipOf(10, 213, 0, 2), 24),
        InterfaceAddress{ipOf(127, 0, 0, 1), 8, true, true},      // the loopback interface
        InterfaceAddress{ipOf(192, 168, 5, 3), 24, false, false}, // down
        up(ipOf(10, 213, 0, 9), 24),                              // a second address of the same network
        up(ipOf(127, 0, 1, 1), 8),                                // a loopback address elsewhere
        up(0, 24),                                                // no address yet
        up(ipOf(10, 9, 9, 9), 32),                                // no network
        up(ipOf(172, 20, 1, 1), 16),
    };
    EXPECT_EQ(broadcastAddresses(interfaces), (std::vector<uint32_t>{ipOf(10, 213, 0, 255), ipOf(172, 20, 255, 255)}));
    EXPECT_TRUE(broadcastAddresses({}).empty());
}

TEST(LocalSearch, AsksAtMostTheFirstNetworks)
{
    std::vector<InterfaceAddress> interfaces;
    // Each pass gives a different /24, so the limit alone can shorten the result; the count must
    // stay above kMaxSearchNetworks.
    for (int i = 0; i < 40; ++i)
        interfaces.push_back(up(ipOf(10, uint8_t(i), 0, 1), 24));
    const std::vector<uint32_t> networks = broadcastAddresses(interfaces);
    ASSERT_EQ(networks.size(), kMaxSearchNetworks);
    EXPECT_EQ(networks.front(), ipOf(10, 0, 0, 255));
    EXPECT_EQ(networks.back(), ipOf(10, uint8_t(kMaxSearchNetworks - 1), 0, 255));
}

TEST(LocalSearch, TargetsAreEveryPortOfEveryAddressLoopbackFirst)
{
    const uint32_t networks[] = {ipOf(10, 213, 0, 255), ipOf(192, 168, 1, 255)};
    const std::vector<Endpoint> targets = searchTargets(networks, true, kSessionPortFirst, kSessionPortCount);
    // Three addresses of 16 ports each make 48 targets. The ports run fastest: index 15 is the
    // loopback's last port, 16 starts the next address and 47 is the end.
    ASSERT_EQ(targets.size(), 3u * kSessionPortCount);
    EXPECT_EQ(targets[0], (Endpoint{ipOf(127, 0, 0, 1), 2302}));
    EXPECT_EQ(targets[15], (Endpoint{ipOf(127, 0, 0, 1), 2317}));
    EXPECT_EQ(targets[16], (Endpoint{ipOf(10, 213, 0, 255), 2302}));
    EXPECT_EQ(targets[47], (Endpoint{ipOf(192, 168, 1, 255), 2317}));

    // A typed host on a typed port: that one endpoint alone.
    const uint32_t typed[] = {ipOf(10, 0, 0, 8)};
    EXPECT_EQ(searchTargets(typed, false, 2305, 1), (std::vector<Endpoint>{Endpoint{ipOf(10, 0, 0, 8), 2305}}));
    // A computer without networks asks itself.
    EXPECT_EQ(searchTargets({}, true, 2302, 2),
              (std::vector<Endpoint>{Endpoint{ipOf(127, 0, 0, 1), 2302}, Endpoint{ipOf(127, 0, 0, 1), 2303}}));
}

TEST(LocalSearch, OnlyLoopbackTargetsSearchFromTheLoopback)
{
    const uint32_t networks[] = {ipOf(10, 213, 0, 255)};
    EXPECT_TRUE(onlyLoopback(searchTargets({}, true, 2302, 16)));
    EXPECT_FALSE(onlyLoopback(searchTargets(networks, true, 2302, 16)));
    const uint32_t otherLoopback[] = {ipOf(127, 1, 2, 3)};
    EXPECT_TRUE(onlyLoopback(searchTargets(otherLoopback, false, 2302, 1)));
    // An empty list does not count as loopback only.
    EXPECT_FALSE(onlyLoopback({}));
}

TEST(LocalSearch, ASessionHeardOnSeveralAddressesIsReportedOnce)
{
    Guid a{};
    a[0] = 1;
    Guid b{};
    b[15] = 2;
    CSessionSightings sightings(2);
    EXPECT_TRUE(sightings.firstSighting(a));  // over the loopback
    EXPECT_FALSE(sightings.firstSighting(a)); // the same session over a network
    EXPECT_TRUE(sightings.firstSighting(b));
    EXPECT_FALSE(sightings.firstSighting(b));
    Guid c{};
    c[7] = 3;
    // False therefore means either already seen or no room left: c is new, but both places are
    // taken and it is not stored.
    EXPECT_FALSE(sightings.firstSighting(c)); // past the limit
    EXPECT_EQ(sightings.size(), 2u);
}

} // namespace
} // namespace Tk3D::Net
