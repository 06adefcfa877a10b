// The serialised tree format: whatever bytes arrive, reading either fails cleanly or gives a tree
// that answers queries and writes back the bytes it was read from.
#include "platform/newton/Newton.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

void readBytes(void* handle, void* buffer, size_t size)
{
    auto* r = static_cast<Reader*>(handle);
    const size_t n = r->at < r->size ? (size < r->size - r->at ? size : r->size - r->at) : 0;
    if (n)
        std::memcpy(buffer, r->data + r->at, n);
    std::memset(static_cast<uint8_t*>(buffer) + n, 0, size - n); // an exhausted stream reads zeros
    r->at += size;
}

void writeBytes(void* handle, const void* buffer, size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(handle);
    out->insert(out->end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs that announce far more bytes than they hold would only measure how fast zeros are read.
    // The counts are taken as the reader takes them: an input shorter than the header reads zeros
    // past its end, and its last bytes still announce counts.
    uint8_t header[16] = {};
    if (size)
        std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    int32_t counts[2];
    std::memcpy(counts, header + 8, sizeof counts);
    const double announced = 16.0 + 12.0 * counts[0] + 16.0 * counts[1];
    if (announced > 4.0 * static_cast<double>(size) + 4096)
        return 0;
    NewtonWorld* world = NewtonCreate(nullptr, nullptr);
    Reader reader{data, size};
    NewtonCollision* tree = NewtonCreateTreeCollisionFromSerialization(world, nullptr, readBytes, &reader);
    if (tree) {
        const float p0[3] = {0, 10, 0}, p1[3] = {1, -10, 2};
        float normal[3];
        int attribute;
        NewtonCollisionRayCast(tree, p0, p1, normal, &attribute);
        NewtonCollision* sphere = NewtonCreateSphere(world, 1, 1, 1, nullptr);
        const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1};
        float contacts[12], normals[12], depth[4];
        NewtonCollisionCollide(world, 4, sphere, place, tree, nullptr, contacts, normals, depth);
        NewtonReleaseCollision(world, sphere);
        std::vector<uint8_t> again;
        NewtonTreeCollisionSerialize(tree, writeBytes, &again);
        if (again.size() != reader.at || (reader.at <= size && std::memcmp(again.data(), data, again.size()) != 0))
            __builtin_trap(); // a tree read back must write the same bytes
        NewtonReleaseCollision(world, tree);
    }
    NewtonDestroy(world);
    return 0;
}
