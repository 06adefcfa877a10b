#include <gtest/gtest.h>

#include <string>

#include "platform/dplay8/Endpoint.h"
#include "platform/dplay8/PeerLineTally.h"

namespace Tk3D::Net {
namespace {

uint32_t flooder(uint32_t i)
{
    return ipOf(10, 1, uint8_t(i >> 8), uint8_t(i));
}

const uint32_t kCopy = ipOf(192, 168, 1, 7);

TEST(PeerLineTally, NothingLeftOutSumsUpToNoLine)
{
    CPeerLineTally tally;
    EXPECT_EQ(tally.take(), "");
}

// What the summing line says of the lines it sums, address by address: the fewest first, so that
// a copy refused once amid a flood is named; the rest of the addresses together, naming the one
// with the most; lines of no address apart. Then it counts afresh.
TEST(PeerLineTally, TheSumNamesTheAddressesWithTheFewestLinesAndTheOneWithTheMost)
{
    struct Case {
        const char* name;
        uint32_t flooders;
        uint32_t linesEach;
        bool copy;
        uint32_t withoutAddress;
        std::string expected;
    };
    const Case cases[] = {
        {"one address", 1, 30, false, 0, "30 more lines of peers not listed: 30 from 10.1.0.0"},
        {"one address and a copy", 1, 30, true, 0,
         "31 more lines of peers not listed: 1 from 192.168.1.7, 30 from 10.1.0.0"},
        {"lines of no address", 2, 3, false, 4,
         "10 more lines of peers not listed: 3 from 10.1.0.0, 3 from 10.1.0.1; 4 about no address"},
        {"a copy amid 64 addresses", 64, 5, true, 2,
         "323 more lines of peers not listed: 1 from 192.168.1.7, 5 from 10.1.0.0, 5 from 10.1.0.1, 5 from "
         "10.1.0.2, 5 from 10.1.0.3, 5 from 10.1.0.4, 5 from 10.1.0.5, 5 from 10.1.0.6, and 285 from 57 other "
         "addresses (at most 5 from 10.1.0.7); 2 about no address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPeerLineTally tally;
        for (uint32_t line = 0; line < c.linesEach; ++line) {
            for (uint32_t i = 0; i < c.flooders; ++i)
                tally.add(flooder(i));
            // The copy's one line comes amid the flood's.
            if (c.copy && line == c.linesEach / 2)
                tally.add(kCopy);
        }
        for (uint32_t i = 0; i < c.withoutAddress; ++i)
            tally.add(0);
        EXPECT_EQ(tally.total(), uint64_t(c.flooders) * c.linesEach + (c.copy ? 1 : 0) + c.withoutAddress);
        EXPECT_EQ(tally.take(), c.expected);
        EXPECT_EQ(tally.take(), "") << "counted afresh";
    }
}

// However many addresses, the line names a few and counts the rest; one address that floods more
// than the others is named as the one with the most.
TEST(PeerLineTally, ManyAddressesAreSummedUpInALineOfBoundedLength)
{
    CPeerLineTally tally;
    for (uint32_t i = 0; i < 10000; ++i)
        tally.add(flooder(i));
    for (int i = 0; i < 7; ++i)
        tally.add(flooder(500));
    const std::string line = tally.take();
    EXPECT_EQ(line.rfind("10007 more lines of peers not listed: 1 from 10.1.0.0, 1 from 10.1.0.1, ", 0), 0u) << line;
    const std::string others = ", and " + std::to_string(kMaxTalliedAddresses - kMaxSummedAddresses + 7) + " from " +
                               std::to_string(kMaxTalliedAddresses - kMaxSummedAddresses) +
                               " other addresses (at most 8 from 10.1.1.244); " +
                               std::to_string(10000 - kMaxTalliedAddresses) + " from further addresses";
    EXPECT_NE(line.find(others), std::string::npos) << line;
    EXPECT_LE(line.size(), 400u);
}

} // namespace
} // namespace Tk3D::Net
