/*
 * Checks that a hello reader fed from a byte stream stops exactly where it should, whatever the
 * size of the pieces. A table gives streams with the status, byte count and refusal text expected
 * of each, and a helper plays the host's receive loop, asking the reader before each piece how
 * much it wants. Each case gets a fresh reader for each piece size, so no state carries over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "platform/dplay8/HelloReader.h"

namespace Tk3D::Net {
namespace {

// Takes `a` by value, so the caller's vector stays as it was and can be used again in later cases.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Feeds `stream` as a host reads it: never more than the reader wants, in pieces of at most `piece`
// bytes. Returns how many bytes of the stream the reader took.
size_t feed(CHelloReader& reader, const std::vector<uint8_t>& stream, size_t piece)
{
    size_t at = 0;
    while (reader.status() == CHelloReader::Status::NeedMore && at < stream.size()) {
        const size_t n = std::min({piece, reader.wanted(), stream.size() - at});
        EXPECT_GT(n, 0u);
        reader.add(std::span<const uint8_t>(stream.data() + at, n));
        at += n;
    }
    // Less than the whole stream when the reader finishes early: of the 6 bytes of the over-long
    // announcement it takes the 4 of the length word.
    return at;
}

TEST(HelloReader, ReadsTheFirstFrameAndNoMoreAndRefusesWhatCannotBeAHello)
{
    HelloFrame hello;
    hello.application[0] = 0x42;
    hello.player.name = u"Ann";
    const std::vector<uint8_t> helloBytes = encodeFrame(hello);
    const std::vector<uint8_t> after = encodeFrame(KeepAliveFrame{});
    const std::vector<uint8_t> payload{1, 2, 3};
    const std::span<const uint8_t> parts[] = {payload};
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        CHelloReader::Status status;
        size_t taken;        // bytes of the stream the reader takes
        std::string refusal; // with Refused
    };
    // A bad length is refused on its 4 bytes alone, while an unknown type or a message is refused
    // once its whole frame is in: 4 + 6 = 10 bytes for the garbage.
    const std::vector<Case> cases = {
        {"a hello and what follows it", join(helloBytes, after), CHelloReader::Status::Hello, helloBytes.size(), ""},
        {"a keep-alive before the hello", join(after, helloBytes), CHelloReader::Status::Hello,
         after.size() + helloBytes.size(), ""},
        {"half a hello", std::vector<uint8_t>(helloBytes.begin(), helloBytes.begin() + 20),
         CHelloReader::Status::NeedMore, 20, ""},
        {"more announced than a hello may have", join(CByteWriter().u32(kMaxHelloFrameBytes + 1).take(), {1, 2}),
         CHelloReader::Status::Refused, 4, "a frame of 8753 bytes announced, at most 8752 allowed"},
        {"an empty frame", CByteWriter().u32(0).take(), CHelloReader::Status::Refused, 4,
         "a frame of 0 bytes announced, none may be empty"},
        {"garbage", join(CByteWriter().u32(6).take(), {0x55, 0xDE, 0xAD, 0xBE, 0xEF, 0x00}),
         CHelloReader::Status::Refused, 10, "a frame of 6 bytes refused at byte 1: unknown frame type"},
        {"a message before the hello", encodeDataFrame(2, 0, 0, parts), CHelloReader::Status::Refused,
         encodeDataFrame(2, 0, 0, parts).size(), "a frame of type 6 before its hello"},
    };
    for (const Case& c : cases)
        for (const size_t piece : {size_t(1), size_t(7), size_t(65536)}) {
            // Pieces of 1 split even the length word; at 65536 only `wanted()` and the stream's
            // end set the size.
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            CHelloReader reader;
            EXPECT_EQ(feed(reader, c.stream, piece), c.taken);
            EXPECT_EQ(reader.status(), c.status);
            EXPECT_EQ(reader.received(), c.taken);
            if (c.status == CHelloReader::Status::Refused) {
                EXPECT_EQ(reader.refusal(), c.refusal);
            }
            if (c.status == CHelloReader::Status::Hello) {
                // An ASSERT, since `std::get` on another alternative would throw.
                ASSERT_TRUE(std::holds_alternative<HelloFrame>(reader.decoded()));
                EXPECT_EQ(std::get<HelloFrame>(reader.decoded()), hello);
                // `frame()` comes without its length word, so the word is put back before
                // comparing with the encoded hello.
                EXPECT_EQ(join(CByteWriter().u32(uint32_t(reader.frame()->size())).take(), *reader.frame()),
                          helloBytes);
            }
            if (c.status != CHelloReader::Status::NeedMore) {
                EXPECT_EQ(reader.wanted(), 0u);
            }
        }
}

} // namespace
} // namespace Tk3D::Net
