// The engine-wide buffers for geometry that changes every frame: a dynamic vertex buffer and a
// dynamic 16-bit index buffer, both filled one block at a time by appending, and a static index
// buffer for lists of quads.
//
// A caller writes one block at a time: lock, fill, unlock, then draws with the returned first
// vertex (base or start vertex) or first index (start index). A block larger than a whole buffer
// throws std::length_error; a lock the device refuses answers null, and the caller skips its draw.
// Using a buffer while the device holds none raises the COM error E_POINTER.
#pragma once

#include <cstdint>

namespace Tk3D {

constexpr uint32_t kDynamicVertexBufferBytes = 0x80000;
constexpr uint32_t kDynamicIndexBufferBytes = 0x10000;

void setDynamicVB(uint32_t stream, uint32_t stride);
void* lockDynamicVB(uint32_t vertexCount, uint32_t stride);
// Returns the first vertex of the block just written; -1 when no block was open.
int32_t unlockDynamicVB();

void setDynamicIB();
uint16_t* lockDynamicIB(uint32_t indexCount);
// Returns the first index of the block just written; -1 when no block was open.
int32_t unlockDynamicIB();

// Makes the quad index buffer hold at least `quads` quads and sets it as the device's indices.
// More than 16384 quads throws std::length_error; a buffer that cannot be built throws
// CDirectX_Exception.
void setQuadIndices(uint32_t quads);
uint32_t quadIndexCapacity();

void createDynamicBuffers();
void releaseDynamicBuffers();
void releaseQuadIndexBuffer();

// Connects these buffers to the device's restore, loss and replacement. Linking any of the
// functions above already does it before main; calling it again does nothing.
void installDynamicBuffers();

} // namespace Tk3D
