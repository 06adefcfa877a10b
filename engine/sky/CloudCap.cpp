/*
 * Computes the cloud cap's geometry and the matrices that place it and its texture. The vertex and
 * index writers share one numbering, apex first and then ring after ring, so a change to the order
 * in one must be made in the other. The two matrix functions follow the camera, so the vertices
 * depend on the cloud radius alone.
 */
#include "engine/sky/CloudCap.h"

#include <cmath>

#include "engine/core/ColourBytes.h"

namespace Tk3D {

namespace {

constexpr int kCapRings = 16;
constexpr int kCapSpokes = 16;
constexpr float kCapRadius = 40000.0f;
constexpr float kCapRingStep = 0.0163624622f; // 15 degrees / 16
constexpr float kCapSpokeStep = 0.392699093f; // pi / 8
constexpr float kCapSin15 = 0.258819044f;
constexpr float kCapCos15 = 0.965925813f;

} // namespace

void writeCloudCapVertices(CSkyVertex* vertices, float r1)
{
    const float apex = kCloudHeight - 0.8f * r1;
    vertices[0] = {0.0f, apex, 0.0f, 0xFF000000u, 0.0f, 0.0f};
    for (int j = 1; j <= kCapRings; ++j) {
        const float theta = float(j) * kCapRingStep;
        const bool rim = j == kCapRings;
        // The rim is set outright, so rounding cannot leave its height or alpha slightly off 0.
        const float rho = rim ? 1.0f : std::sin(theta) / kCapSin15;
        const float height = rim ? 0.0f : apex * (std::cos(theta) - kCapCos15) / (1.0f - kCapCos15);
        // Ring 8 has rho of about 0.504, so alpha is about 0.746 * 255 = 190.
        const uint32_t alpha = uint32_t(colourChannelByte(1.0f - rho * rho)) << 24;
        for (int k = 0; k < kCapSpokes; ++k) {
            const float x = kCapRadius * rho * std::cos(float(k) * kCapSpokeStep);
            const float z = kCapRadius * rho * std::sin(float(k) * kCapSpokeStep);
            vertices[1 + kCapSpokes * (j - 1) + k] = {x, height, z, alpha, x, z};
        }
    }
}

void writeCloudCapIndices(uint16_t* indices, uint16_t firstVertex)
{
    const int ring0 = firstVertex + 1;
    uint16_t* out = indices;
    for (int c = 0; c < kCapSpokes; ++c) {
        *out++ = firstVertex;
        *out++ = uint16_t(ring0 + c);
        *out++ = uint16_t(ring0 + (c + 1) % kCapSpokes);
    }
    for (int r = 0; r < kCapRings - 1; ++r) {
        for (int c = 0; c < kCapSpokes; ++c) {
            const int a = ring0 + kCapSpokes * r + c;
            const int b = a + kCapSpokes;
            // The modulo closes the ring: spoke 15 joins spoke 0 of the same ring.
            const int a2 = ring0 + kCapSpokes * r + (c + 1) % kCapSpokes;
            const int b2 = a2 + kCapSpokes;
            const uint16_t tri[6] = {uint16_t(a), uint16_t(b), uint16_t(b2), uint16_t(a), uint16_t(b2), uint16_t(a2)};
            for (uint16_t i : tri)
                *out++ = i;
        }
    }
}

CMatrix cloudTextureMatrix(const CVector3f& camera, const CVector3f& drift, float scale)
{
    CMatrix t;
    t(2, 0) = camera.x + drift.x;
    t(2, 1) = camera.z + drift.z;
    // Scaling comes last so that it also applies to the offset, which is in position units.
    return t * CMatrix::scaling(scale, scale, scale);
}

CMatrix cloudCapFrame(const CVector3f& camera, float r1, bool upperLayer)
{
    // The camera's height is left out, so climbing brings the viewer nearer the clouds.
    return CMatrix::translation(camera.x, upperLayer ? 1.7f * r1 : 0.0f, camera.z);
}

} // namespace Tk3D
