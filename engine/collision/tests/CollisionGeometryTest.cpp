#include "engine/collision/CollisionGeometry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/collision/tests/CollisionBlockWriter.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

const CVector3f kLo(0, 0, 0), kHi(1, 1, 1);

BlockLayout oneLeaf()
{
    return boxesBlock({{kLo, kHi}}, {1});
}

// The leaves are nodes 0 and 1, so the single inner node has number 2 and number 3 is the first
// invalid one.
BlockLayout twoLeaves()
{
    return boxesBlock({{kLo, kHi}, {CVector3f(2, 0, 0), CVector3f(3, 1, 1)}}, {1, 2});
}

// Returns the message of the out_of_range thrown by the read, or an empty string if it succeeds.
// An exception of another type is not caught here, so it fails the calling test.
std::string readError(const std::vector<uint8_t>& block)
{
    CCollisionGeometry g;
    try {
        g.read(block);
    } catch (const std::out_of_range& e) {
        EXPECT_TRUE(g.empty());
        EXPECT_TRUE(g.hulls().empty() && g.leaves().empty() && g.innerNodes().empty());
        return e.what();
    }
    return "";
}

} // namespace

TEST(CollisionGeometry, OneHullOneLeafIsASingleLeafTree)
{
    CCollisionGeometry g;
    g.read(writeBlock(oneLeaf()));
    ASSERT_FALSE(g.empty());
    ASSERT_EQ(g.hulls().size(), 1u);
    EXPECT_EQ(g.hulls()[0].mask, 1u);
    EXPECT_EQ(g.hulls()[0].vertices.size(), 8u);
    // Corner 7 of a written box is its upper corner; the copy test below relies in the same way on
    // corner 0 being the lower one.
    EXPECT_EQ(g.hulls()[0].vertices[7], kHi);
    EXPECT_EQ(g.hulls()[0].centre, CVector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(g.innerNodes().empty());
    // With one leaf the root number 0 is below L = 1, so the root pointer must aim into the leaf
    // array although there is no inner node.
    EXPECT_EQ(g.root(), &g.leaves()[0]);
    EXPECT_TRUE(g.root()->isLeaf());
    EXPECT_EQ(g.root()->hull, &g.hulls()[0]);
    EXPECT_EQ(g.root()->first, nullptr);
    EXPECT_EQ(g.root()->boxMax, kHi);
}

// With L = 2 the root number 2 is not a leaf, and 2 - L = 0 picks inner node 0.
TEST(CollisionGeometry, RootNumberLDesignatesFirstInnerNode)
{
    CCollisionGeometry g;
    g.read(writeBlock(twoLeaves()));
    ASSERT_EQ(g.innerNodes().size(), 1u);
    EXPECT_EQ(g.root(), &g.innerNodes()[0]);
    EXPECT_FALSE(g.root()->isLeaf());
    EXPECT_EQ(g.root()->first, &g.leaves()[0]);
    EXPECT_EQ(g.root()->second, &g.leaves()[1]);
    EXPECT_EQ(g.leaves()[1].hull->mask, 2u);
}

TEST(CollisionGeometry, FormatWordIsIgnored)
{
    BlockLayout a = twoLeaves(), b = twoLeaves();
    b.format = 0xDEADBEEF;
    CCollisionGeometry ga, gb;
    ga.read(writeBlock(a));
    gb.read(writeBlock(b));
    ASSERT_EQ(ga.hulls().size(), gb.hulls().size());
    EXPECT_EQ(ga.hulls()[1].vertices, gb.hulls()[1].vertices);
    EXPECT_EQ(gb.root(), &gb.innerNodes()[0]);
}

TEST(CollisionGeometry, ReadingAgainReplacesEverything)
{
    CCollisionGeometry g;
    g.read(writeBlock(twoLeaves()));
    g.read(writeBlock(oneLeaf()));
    EXPECT_EQ(g.hulls().size(), 1u);
    EXPECT_EQ(g.leaves().size(), 1u);
    EXPECT_TRUE(g.innerNodes().empty());
    EXPECT_EQ(g.root(), &g.leaves()[0]);
}

// Nodes refer to children and hulls by address, so a copy has to aim its pointers into its own
// arrays. The source is cleared first, so that a link still leading to it could not pass by
// looking at live data.
TEST(CollisionGeometry, CopyIsAnIndependentDuplicate)
{
    CCollisionGeometry source;
    source.read(writeBlock(twoLeaves()));
    CCollisionGeometry copy(source);
    source.clear();
    ASSERT_EQ(copy.root(), &copy.innerNodes()[0]);
    EXPECT_EQ(copy.root()->first, &copy.leaves()[0]);
    EXPECT_EQ(copy.root()->second->hull, &copy.hulls()[1]);
    EXPECT_EQ(copy.hulls()[1].vertices[0], CVector3f(2, 0, 0));

    CCollisionGeometry moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.root()->second->hull, &moved.hulls()[1]);
}

// The geometry holds a good tree before the bad read, which shows that the old content is dropped
// too and not kept as a fallback.
TEST(CollisionGeometry, FailedReadLeavesGeometryEmpty)
{
    CCollisionGeometry g;
    g.read(writeBlock(twoLeaves()));
    BlockLayout bad = twoLeaves();
    bad.root = 3;
    EXPECT_THROW(g.read(writeBlock(bad)), std::out_of_range);
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.hulls().empty());
}

// Apart from the empty tree, each case starts from a valid layout and breaks one thing. A number
// beyond its array gives the subscript message, as do a hull without vertices and a tree without
// nodes; numbers that are in range but reach a node twice give the tree message.
TEST(CollisionGeometry, MalformedBlocksAreRejected)
{
    const std::string badIndex = "invalid vector<T> subscript";
    const std::string notATree = "collision node tree has a cycle or a shared node";
    struct Case {
        const char* name;
        BlockLayout layout;
        std::string message;
    };
    std::vector<Case> cases;
    {
        BlockLayout s = oneLeaf();
        s.leaves[0].hull = 1;
        cases.push_back({"hull index P", s, badIndex});
    }
    {
        BlockLayout s = twoLeaves();
        s.inner[0].second = 3;
        cases.push_back({"child number L+I", s, badIndex});
    }
    {
        BlockLayout s = twoLeaves();
        s.root = 3;
        cases.push_back({"root number L+I", s, badIndex});
    }
    {
        BlockLayout s = oneLeaf();
        s.hulls[0].vertices.clear();
        cases.push_back({"hull without vertices", s, badIndex});
    }
    {
        BlockLayout s;
        cases.push_back({"empty tree", s, badIndex});
    }
    {
        BlockLayout s = twoLeaves();
        s.inner[0].second = 2; // inner node 0 is its own child
        cases.push_back({"self cycle", s, notATree});
    }
    {
        // Three leaves take numbers 0 to 2, so inner nodes 0 and 1 are numbers 3 and 4.
        BlockLayout s = boxesBlock({{kLo, kHi}, {kLo, kHi}, {kLo, kHi}}, {1, 1, 1});
        s.inner[1].second = 3; // inner 1 points back to inner 0
        cases.push_back({"two-node cycle", s, notATree});
    }
    {
        BlockLayout s = boxesBlock({{kLo, kHi}, {kLo, kHi}, {kLo, kHi}}, {1, 1, 1});
        // Number 4 is in range and there is no cycle here, so a check for cycles alone would let
        // this layout through.
        s.inner[0] = {kLo, kHi, 4, 4}; // both children are inner node 1
        cases.push_back({"shared inner node", s, notATree});
    }
    for (const Case& c : cases)
        EXPECT_EQ(readError(writeBlock(c.layout)), c.message) << c.name;
}

// Here inner node 0 has number 3 and its second child number 4, so a reader cannot demand that a
// child comes earlier in the array than its parent.
TEST(CollisionGeometry, ChildrenMayFollowTheirParents)
{
    // Parents first, as the tool writes them: root inner 0 -> (leaf 0, inner 1 -> (leaf 1, leaf 2)).
    BlockLayout s = boxesBlock({{kLo, kHi}, {kLo, kHi}, {kLo, kHi}}, {1, 2, 4});
    CCollisionGeometry g;
    g.read(writeBlock(s));
    EXPECT_EQ(g.root()->second, &g.innerNodes()[1]);
    EXPECT_EQ(g.root()->second->second->hull->mask, 4u);
}

// The whole block must read first, or the loop would prove nothing. Then each shorter prefix, the
// empty one included, must be reported as truncated and not as a bad index.
TEST(CollisionGeometry, EveryTruncationIsAnError)
{
    const std::vector<uint8_t> full = writeBlock(twoLeaves());
    EXPECT_EQ(readError(full), "");
    for (std::size_t size = 0; size < full.size(); ++size) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(readError(cut), "truncated collision data block") << "size " << size;
    }
}

// The block is written word by word so that one count can claim far more than the bytes that
// follow. For example, 0x40000000 vertices of three 4-byte components need 0x300000000 bytes; the
// low 32 bits of that are zero, so a size computed in 32 bits would seem to fit.
TEST(CollisionGeometry, HugeCountsFailBeforeAllocating)
{
    for (int field = 0; field < 4; ++field) {
        BlockWriter w;
        w.u32(1);
        if (field == 0) {
            w.u32(0xFFFFFFFF); // hulls
        } else {
            w.u32(1);
            w.u32(1);
            w.u32(field == 1 ? 0x40000000u : 1u); // vertices
            w.vec({});
            w.vec({});
            w.u32(field == 2 ? 0xFFFFFFF0u : 1u); // leaves
            w.vec({});
            w.vec({});
            w.u32(0);
            w.u32(0xFFFFFFFF); // inner nodes
        }
        EXPECT_EQ(readError(w.bytes()), "truncated collision data block") << "field " << field;
    }
}

TEST(CollisionGeometry, MalformedCorpusIsRejected)
{
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(TK_TEST_DATA_DIR);
    int malformed = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (name.rfind("bad-", 0) != 0)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream buffer iterators do not skip white space and binary mode leaves line ends alone,
        // so the bytes arrive unchanged.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_NE(readError(bytes), "") << name;
        ++malformed;
    }
    // Without this a directory holding no matching files would pass, since the loop would check
    // nothing.
    EXPECT_GE(malformed, 8);
}
