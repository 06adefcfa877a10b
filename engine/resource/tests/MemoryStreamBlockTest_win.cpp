/*
 * Checks a growing in-memory stream whose bytes are also read as mapped memory. Each test writes
 * through stream() and compares getSize, getData and complete with what was written. The order of
 * calls matters: a non-const getData freezes the block, after which writes must fit the buffer
 * whose address was handed out.
 */
#include "engine/resource/MemoryStreamBlock_win.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Tk3D;

namespace {

std::string contents(JMappedMemory& memory)
{
    // The cast picks the const overload. The parameter is non-const, so a plain call would pick
    // the one that freezes the block.
    const uint8_t* data = static_cast<const JMappedMemory&>(memory).getData();
    return data ? std::string(reinterpret_cast<const char*>(data), memory.getSize()) : std::string();
}

} // namespace

TEST(MemoryStreamBlock, SizeAndBytesFollowTheWrites)
{
    struct Case {
        std::vector<std::string> writes;
        std::string expected;
    };
    // The last case passes its length because a zero byte would end a plain literal. Its 1000 and
    // 4 bytes must give 1004, with CR, LF and 0x1A unchanged.
    const Case cases[] = {
        {{}, ""},
        {{"abcd"}, "abcd"},
        {{"abcd", "efghijklmnop"}, "abcdefghijklmnop"}, // 4 and 12 bytes
        {{std::string(1000, 'x'), std::string("\0\r\n\x1a", 4)}, std::string(1000, 'x') + std::string("\0\r\n\x1a", 4)},
    };
    for (const Case& c : cases) {
        JPtr<JMemoryStreamBlock> block = makeJ<JMemoryStreamBlock>();
        for (const std::string& w : c.writes)
            block->stream().write(w.data(), std::streamsize(w.size()));
        SCOPED_TRACE(c.expected.size());
        EXPECT_TRUE(block->stream().good());
        EXPECT_EQ(block->getSize(), c.expected.size());
        EXPECT_EQ(contents(*block), c.expected);
        EXPECT_EQ(block->complete().get(), block.get());
    }
}

TEST(MemoryStreamBlock, TheDataPointerStaysOnceHandedOut)
{
    JPtr<JMemoryStreamBlock> block = makeJ<JMemoryStreamBlock>();
    block->stream().write("abcd", 4);
    const uint8_t* first = block->getData();
    EXPECT_TRUE(block->isFrozen());
    EXPECT_EQ(static_cast<const JMappedMemory&>(*block).getData(), first);
    block->stream().write("ef", 2); // still fits the frozen buffer
    EXPECT_TRUE(block->stream().good());
    EXPECT_EQ(block->getData(), first);
    EXPECT_EQ(contents(*block), "abcdef");
}

TEST(MemoryStreamBlock, AWriteThatNoLongerFitsFailsAndTheBlockIsRefused)
{
    JPtr<JMemoryStreamBlock> block = makeJ<JMemoryStreamBlock>();
    block->stream().write("abcd", 4);
    const uint8_t* data = block->getData();
    // Far more than four bytes' buffer leaves free. Growing would move the data and invalidate the
    // pointer already handed out.
    const std::string big(100000, 'y');
    block->stream().write(big.data(), std::streamsize(big.size()));
    EXPECT_TRUE(block->stream().fail());
    EXPECT_EQ(block->getData(), data);
    EXPECT_EQ(contents(*block).substr(0, 4), "abcd");
    EXPECT_THROW(block->complete(), std::runtime_error);
}

TEST(MemoryStreamBlock, ReadsBackAndPatchesWhatWasWritten)
{
    JPtr<JMemoryStreamBlock> block = makeJ<JMemoryStreamBlock>();
    std::iostream& s = block->stream();
    s.write("0000rest", 8);
    EXPECT_EQ(s.tellp(), std::streampos(8));
    s.seekp(0);
    s.write("HEAD", 4);
    EXPECT_EQ(block->getSize(), 8u); // patching the start does not shorten the block
    char read[8] = {};
    // Reading starts at byte 0 although writing stopped at 4, so the two positions are separate.
    s.read(read, 8);
    EXPECT_EQ(std::string(read, 8), "HEADrest");
    EXPECT_EQ(contents(*block), "HEADrest");
}
