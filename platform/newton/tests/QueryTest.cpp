// Ray casts and the sphere-overlap test against the table, and the tree format.
#include "platform/newton/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Tk3D::Physics::Testing;

// Checks the collision queries one at a time, away from any motion: rays against single trees and
// the whole world, sphere against tree, and the trees' byte stream. Trees 0, 1 and 2 of a
// PoolWorld are cloth, cushions and wood. A ray query answers with the fraction of the way from
// its first point to its second, and a value above 1 means no hit, so expected results are worked
// out from the table's dimensions. The tests share no state; those with hand-built trees create
// and destroy a bare world themselves.
TEST(Queries, VerticalRayHitsTheClothButNotAPocket)
{
    PoolWorld pw(makeTableMesh());
    const float p0[3] = {10, 10, 30}, p1[3] = {10, -10, 30};
    float normal[3] = {0, 0, 0};
    int attribute = -1;
    // The ray runs from y = 10 to y = -10 and the cloth lies at y = 0, so the hit is at 10 / 20 =
    // 0.5.
    EXPECT_FLOAT_EQ(NewtonCollisionRayCast(pw.trees[0], p0, p1, normal, &attribute), 0.5f);
    EXPECT_NEAR(normal[1], 1.0f, 1e-6f);
    EXPECT_EQ(attribute, 0);
    // From below the normal faces the ray's start.
    EXPECT_FLOAT_EQ(NewtonCollisionRayCast(pw.trees[0], p1, p0, normal, &attribute), 0.5f);
    EXPECT_NEAR(normal[1], -1.0f, 1e-6f);
    // One centimetre inside the long edge at z = 0, on the side pockets' centre line, where the
    // cloth has its hole.
    const float q0[3] = {kHalfWidth - 1, 10, 0}, q1[3] = {kHalfWidth - 1, -10, 0};
    EXPECT_GT(NewtonCollisionRayCast(pw.trees[0], q0, q1, normal, &attribute), 1.0f);
}

TEST(Queries, VerticalRaysAlongTheSeamsOfTheClothHitIt)
{
    // The cloth is a grid of cells whose shared edges round differently on their two sides; a ray
    // on a seam, or a hair's breadth beside one, must not slip through.
    PoolWorld pw(makeTableMesh());
    float normal[3];
    for (float z : {-60.0f, -10.0f, 0.0f, 20.0f, 70.0f})
        for (float offset : {0.0f, -8.742278e-07f, 8.742278e-07f, -1e-5f, 1e-5f}) {
            // std::to_string keeps six decimals, so the 8.742278e-07 offsets are printed as
            // 0.000001 and the 1e-5 ones as 0.000010.
            SCOPED_TRACE("z " + std::to_string(z) + ", off the seam x = 0 by " + std::to_string(offset));
            const float p0[3] = {offset, 10, z}, p1[3] = {offset, -10, z};
            EXPECT_FLOAT_EQ(NewtonCollisionRayCast(pw.trees[0], p0, p1, normal, nullptr), 0.5f);
        }
}

TEST(Queries, HorizontalRayFindsTheCushion)
{
    PoolWorld pw(makeTableMesh());
    const float length = 300;
    const float p0[3] = {0, kRadius, 30}, p1[3] = {length, kRadius, 30};
    float normal[3];
    const float t = NewtonCollisionRayCast(pw.trees[1], p0, p1, normal, nullptr);
    // The fraction is scaled back to a distance: the cushion face at x = 63.5 gives t of about
    // 63.5 / 300 = 0.2117.
    EXPECT_NEAR(t * length, kHalfWidth, 1e-3f);
    EXPECT_NEAR(normal[0], -1.0f, 1e-6f);
    // Missing the cushion over its top.
    const float h0[3] = {0, kCushionHeight + 1, 30}, h1[3] = {length, kCushionHeight + 1, 30};
    EXPECT_GT(NewtonCollisionRayCast(pw.trees[1], h0, h1, normal, nullptr), 1.0f);
}

TEST(Queries, WorldRayCastStopsAtTheFirstHit)
{
    PoolWorld pw(makeTableMesh());
    pw.addBall(0, 0);
    struct Hits {
        int calls = 0;
        const NewtonBody* body = nullptr;
        // Starts above 1, the largest fraction a hit can have, so an untouched value can be told
        // from a hit.
        float param = 2;
    } hits;
    auto stopAtFirstHit = [](const NewtonBody* body, const dFloat*, int, void* userData, dFloat t) -> dFloat {
        auto* h = static_cast<Hits*>(userData);
        ++h->calls;
        h->body = body;
        h->param = t;
        // The returned value is how much of the ray is still of interest. Zero leaves nothing to
        // search, so there is a single call although the ray crosses both the ball and the cloth.
        return 0;
    };
    const float p0[3] = {0, 20, 0}, p1[3] = {0, -20, 0};
    NewtonWorldRayCast(pw.world, p0, p1, stopAtFirstHit, &hits, nullptr);
    EXPECT_EQ(hits.calls, 1);
    // Keeping the nearest: the ball's top at 2R.
    struct Nearest {
        const NewtonBody* body = nullptr;
        float param = 2;
    } nearest;
    auto keepNearest = [](const NewtonBody* body, const dFloat*, int, void* userData, dFloat t) -> dFloat {
        auto* n = static_cast<Nearest*>(userData);
        if (t < n->param) {
            n->param = t;
            n->body = body;
        }
        // Cuts the ray off at this hit, so farther bodies can be skipped. The comparison above
        // keeps the result right in whatever order bodies are reported.
        return t;
    };
    NewtonWorldRayCast(pw.world, p0, p1, keepNearest, &nearest, nullptr);
    EXPECT_EQ(nearest.body, pw.balls[0].body);
    // The ray is 40 long and starts at y = 20; the ball's top is at 5.715, so the distance is
    // 14.285 and the fraction about 0.357, ahead of the cloth at 0.5.
    EXPECT_NEAR(nearest.param * 40, 20 - 2 * kRadius, 1e-3f);
    // A ray that misses everything calls nothing.
    Hits none;
    const float m0[3] = {0, 50, 0}, m1[3] = {0, 40, 0};
    NewtonWorldRayCast(pw.world, m0, m1, stopAtFirstHit, &none, nullptr);
    EXPECT_EQ(none.calls, 0);
}

TEST(Queries, SphereOverlapWithTheCushionsAndWood)
{
    PoolWorld pw(makeTableMesh());
    NewtonCollision* probe = NewtonCreateSphere(pw.world, kRadius * 1.001f, kRadius * 1.001f, kRadius * 1.001f,
                                                nullptr);
    // Places the probe at ball height over (x, z), with the translation in the last four entries
    // of the matrix, and returns the number of contacts. At most one is asked for, so the result
    // is 0 or 1 and the arrays hold a single contact.
    auto overlaps = [&](float x, float z, NewtonCollision* tree) {
        const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, kRadius, z, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float contacts[3], normals[3], depth[1];
        return NewtonCollisionCollide(pw.world, 1, probe, place, tree, identity, contacts, normals, depth);
    };
    EXPECT_EQ(overlaps(0, 0, pw.trees[1]), 0);
    EXPECT_EQ(overlaps(kHalfWidth - kRadius, 30, pw.trees[1]), 1); // touching within the probe's margin
    // The probe's radius is 1.001 R, about 2.8604, while the cushion is now 1.002 R, about 2.8632,
    // from its centre: a gap of roughly 0.003 is enough for no contact.
    EXPECT_EQ(overlaps(kHalfWidth - 1.002f * kRadius, 30, pw.trees[1]), 0);
    EXPECT_EQ(overlaps(kHalfWidth - kRadius, 30, pw.trees[2]), 0); // the wood lies above
    // A sphere in the wood.
    const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kHalfWidth + 5, kCushionHeight + 1, 30, 1};
    float contacts[6], normals[6], depth[2];
    // The tree is the first shape here and the sphere the second, the reverse of the lambda above,
    // which decides the direction of the normal. The arrays have room for the two contacts
    // allowed.
    const int n = NewtonCollisionCollide(pw.world, 2, pw.trees[2], nullptr, probe, place, contacts, normals, depth);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(normals[1], -1.0f, 1e-5f); // from the sphere towards the tree
    // The sphere's centre is at y = 6, one above the wood's top at 5, so it sinks in by its radius
    // less one, about 1.86.
    EXPECT_NEAR(depth[0], kRadius * 1.001f - 1, 1e-4f);
    NewtonReleaseCollision(pw.world, probe);
}

TEST(Queries, SerialisedTreesReadBackIdentically)
{
    const TableMesh mesh = makeTableMesh();
    PoolWorld built(mesh);
    PoolWorld loaded(mesh, &built.stream);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(loaded.trees[i], nullptr);
    std::vector<unsigned char> again;
    // The three trees are appended to one buffer in index order. The comparison with the built
    // stream depends on that order as well as on the bytes.
    for (NewtonCollision* tree : loaded.trees)
        NewtonTreeCollisionSerialize(
            tree,
            [](void* h, const void* data, size_t size) {
                auto* out = static_cast<std::vector<unsigned char>*>(h);
                out->insert(out->end(), static_cast<const unsigned char*>(data),
                            static_cast<const unsigned char*>(data) + size);
            },
            &again);
    EXPECT_EQ(again, built.stream);

    std::vector<unsigned char> broken = built.stream;
    broken[0] ^= 0xff;
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);
    struct Reader {
        const std::vector<unsigned char>* bytes;
        // Read position, moved on by the size of each request, since the loader takes the stream
        // in pieces.
        size_t at = 0;
    } reader{&broken};
    NewtonCollision* c = NewtonCreateTreeCollisionFromSerialization(
        world, nullptr,
        [](void* h, void* data, size_t size) {
            auto* r = static_cast<Reader*>(h);
            std::memcpy(data, r->bytes->data() + r->at, size);
            r->at += size;
        },
        &reader);
    EXPECT_EQ(c, nullptr);

    // A point that is not a number is refused when read and left out when built.
    std::vector<unsigned char> nan = built.stream;
    const float notANumber = std::nanf("");
    std::memcpy(nan.data() + 16, &notANumber, sizeof notANumber);
    // Puts the read position back to 0; otherwise reading would go on from where the damaged
    // stream was given up.
    reader = Reader{&nan};
    EXPECT_EQ(NewtonCreateTreeCollisionFromSerialization(
                  world, nullptr,
                  [](void* h, void* data, size_t size) {
                      auto* r = static_cast<Reader*>(h);
                      std::memcpy(data, r->bytes->data() + r->at, size);
                      r->at += size;
                  },
                  &reader),
              nullptr);
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    const float bad[9] = {0, 0, 0, notANumber, 0, 1, 1, 0, 0};
    const float good[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    // The stride is 12 bytes, three packed floats. The bad face comes first, so the good one after
    // it shows that leaving a face out does not spoil the build.
    NewtonTreeCollisionAddFace(tree, 3, bad, 12, 0);
    NewtonTreeCollisionAddFace(tree, 3, good, 12, 0);
    NewtonTreeCollisionEndBuild(tree, 1);
    // The point (0.2, 0.2) is inside the good triangle, whose long side is x + z = 1, and y = 0 is
    // halfway down the ray.
    const float p0[3] = {0.2f, 1, 0.2f}, p1[3] = {0.2f, -1, 0.2f};
    EXPECT_FLOAT_EQ(NewtonCollisionRayCast(tree, p0, p1, nullptr, nullptr), 0.5f);
    const float q0[3] = {notANumber, 1, 0}, q1[3] = {0, -1, 0};
    // Comparisons with NaN are false, so this also fails if the query lets the NaN through as its
    // result.
    EXPECT_GT(NewtonCollisionRayCast(tree, q0, q1, nullptr, nullptr), 1.0f);
    NewtonReleaseCollision(world, tree);
    NewtonDestroy(world);
}

TEST(Queries, LargeTrianglesOverAFineGridAreAllFound)
{
    // Many small faces make small cells; a thousand faces across the whole box would be entered in
    // more cells than a tree holds items, so the cells grow until they fit.
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);
    NewtonCollision* tree = NewtonCreateTreeCollision(world, nullptr);
    NewtonTreeCollisionBeginBuild(tree);
    for (int i = 0; i < 19000; ++i) {
        // Fills a 100 by 100 grid at y = 0 with the first 10000 faces and 90 rows of a second one
        // at y = 50 with the rest: i = 12345 gives x = 45, z = 23, y = 50.
        const float x = static_cast<float>(i % 100), z = static_cast<float>(i / 100 % 100);
        const float y = static_cast<float>(i / 10000) * 50;
        const float small[9] = {x, y, z, x, y, z + 0.01f, x + 0.01f, y, z};
        NewtonTreeCollisionAddFace(tree, 3, small, 12, 1);
    }
    for (int i = 0; i < 1000; ++i) {
        // The large faces share two corners, and the third slides along z from 0 to 9.99, so they
        // nearly coincide and crowd the same cells.
        const float s = static_cast<float>(i) * 0.01f;
        const float large[9] = {0, 0, s, 100, 100, 0, 100, 0, 100};
        NewtonTreeCollisionAddFace(tree, 3, large, 12, 2);
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    // Through the middle of the box, across the large faces.
    const float p0[3] = {100, 50, 0}, p1[3] = {0, 50, 100};
    int attribute = 0;
    EXPECT_LE(NewtonCollisionRayCast(tree, p0, p1, nullptr, &attribute), 1.0f);
    // The large face with s = 0 lies in the plane x - y - z = 0 and meets the ray a quarter of the
    // way along, at (75, 50, 25). Attribute 2 tells it from the small faces, which carry 1 and
    // also lie at y = 50.
    EXPECT_EQ(attribute, 2);
    NewtonReleaseCollision(world, tree);
    NewtonDestroy(world);
}
