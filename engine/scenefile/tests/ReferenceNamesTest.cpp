// The names of a scene file's external-reference block as reports read them: up to the block's
// size word, never past the file, long names cut.
#include "engine/scenefile/ReferenceNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::SceneFile {
namespace {

using std::string_literals::operator""s;

// A block whose size word is `size`, then `text` (names and their zero bytes) as it stands.
std::vector<uint8_t> blockOf(uint32_t size, const std::string& text)
{
    CByteWriter out;
    out.u32(size);
    out.append(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return out.take();
}

struct BlockCase {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::string> names;
};

TEST(ReferenceNames, ReadUpToTheBlockSizeAndNeverPastTheFile)
{
    const std::string longName(300, 'n');
    const BlockCase cases[] = {
        {"two names", blockOf(4 + 6 + 5, "a.dds\0b.fx\0"s), {"a.dds", "b.fx"}},
        {"zero bytes between names", blockOf(4 + 11, "\0\0a.dds\0\0b\0"s), {"a.dds", "b"}},
        {"the body after the block", blockOf(4 + 6, "a.dds\0\x13\0\0\0"s), {"a.dds"}},
        {"a size word below 6 names nothing", blockOf(5, "a\0"s), {}},
        {"a size word of 0", blockOf(0, "a\0"s), {}},
        {"a block larger than the file", blockOf(1000, "a.dds\0b.fx\0"s), {"a.dds", "b.fx"}},
        {"a file cut inside a name", blockOf(1000, "a.dds\0wat"s), {"a.dds", "wat"}},
        {"a file cut inside the size word", {0x20, 0}, {}},
        {"an empty file", {}, {}},
        {"a name over the longest ends the block", blockOf(1000, longName + "\0b\0"s), {longName.substr(0, 259)}},
        {"a name of the longest length",
         blockOf(1000, longName.substr(0, 259) + "\0b\0"s),
         {longName.substr(0, 259), "b"}},
    };
    for (const BlockCase& c : cases)
        EXPECT_EQ(readReferenceNames(c.file, 259), c.names) << c.what;
}

} // namespace
} // namespace Tk3D::SceneFile
