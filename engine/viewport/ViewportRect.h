// The arithmetic of viewport rectangles: a rectangle in normalised device coordinates (corner and
// extent, either sign) becomes a pixel viewport inside the current one, clamped to the render
// target.
#pragma once

#include <cstdint>

#include "engine/core/D3DTypes.h"

namespace Tk3D {

// A rectangle in normalised device coordinates: corner (x, y) and extent (w, h), either sign.
struct CViewportRect {
    float x = -1.0f;
    float y = -1.0f;
    float w = 2.0f;
    float h = 2.0f;
    bool operator==(const CViewportRect&) const = default;
};

// Puts the corner at the top left: afterwards w >= 0 and h <= 0.
CViewportRect normalizeViewportRect(const CViewportRect& rect);

// True for the normalised rectangle that covers the whole current viewport, (-1, 1, 2, -2).
bool coversWholeViewport(const CViewportRect& normalized);

// Nearest integer, ties to even.
long long roundHalfEven(double value);

// A pixel rectangle before it is fitted to a render target; it may reach outside.
struct CPixelRect {
    long long x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CPixelRect&) const = default;
};

// The pixel rectangle of a normalised rectangle inside the viewport `outer`.
CPixelRect pixelRectInside(const CViewportRect& normalized, const D3DVIEWPORT9& outer);

// The part of `rect` that lies on a render target of the given size, as a viewport with the depth
// range of `depthRange`; an empty remainder has zero width or height at the nearest edge.
D3DVIEWPORT9 clampToTarget(const CPixelRect& rect, const D3DVIEWPORT9& depthRange, uint32_t targetWidth,
                           uint32_t targetHeight);

} // namespace Tk3D
