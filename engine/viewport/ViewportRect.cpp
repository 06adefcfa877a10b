/*
 * Turns a normalised rectangle into a pixel viewport in three steps: put the corner at the top
 * left, scale and round into the outer viewport, and cut the result to the render target. The
 * rectangle may reach outside until the last step, hence the signed 64-bit numbers in between.
 */
#include "engine/viewport/ViewportRect.h"

#include <algorithm>
#include <cmath>

namespace Tk3D {

CViewportRect normalizeViewportRect(const CViewportRect& rect)
{
    CViewportRect r = rect;
    if (r.w < 0.0f) {
        r.x += r.w;
        r.w = -r.w;
    }
    if (r.h > 0.0f) {
        r.y += r.h;
        r.h = -r.h;
    }
    return r;
}

bool coversWholeViewport(const CViewportRect& r)
{
    return r.x == -1.0f && r.y == 1.0f && r.w == 2.0f && r.h == -2.0f;
}

long long roundHalfEven(double value)
{
    // Values that are not numbers or lie far outside any render target give 0 or the bound.
    if (!(value == value))
        return 0;
    value = std::clamp(value, -1e15, 1e15);
    const double lower = std::floor(value);
    const double fraction = value - lower;
    long long n = static_cast<long long>(lower);
    // The remainder is nonzero for odd n of either sign, so 2.5 stays 2, 3.5 becomes 4 and -0.5 (n
    // = -1) becomes 0.
    if (fraction > 0.5 || (fraction == 0.5 && (n % 2 != 0)))
        ++n;
    return n;
}

CPixelRect pixelRectInside(const CViewportRect& r, const D3DVIEWPORT9& outer)
{
    const double W0 = outer.Width, H0 = outer.Height;
    CPixelRect p;
    p.x = outer.X + roundHalfEven((double(r.x) + 1.0) * W0 / 2.0);
    // Pixel rows count downwards, so y = 1 gives the top row of the outer viewport.
    p.y = outer.Y + roundHalfEven((1.0 - double(r.y)) * H0 / 2.0);
    p.width = roundHalfEven(double(r.w) * W0 / 2.0);
    p.height = roundHalfEven(double(-r.h) * H0 / 2.0);
    return p;
}

D3DVIEWPORT9 clampToTarget(const CPixelRect& rect, const D3DVIEWPORT9& depthRange, uint32_t targetWidth,
                           uint32_t targetHeight)
{
    const long long left = std::clamp<long long>(rect.x, 0, targetWidth);
    const long long top = std::clamp<long long>(rect.y, 0, targetHeight);
    // Using left as the lower bound keeps the width from going negative. With x = 64, width 256
    // and a target of 128, right becomes 128 and the width 64.
    const long long right = std::clamp<long long>(rect.x + rect.width, left, targetWidth);
    const long long bottom = std::clamp<long long>(rect.y + rect.height, top, targetHeight);
    D3DVIEWPORT9 vp = depthRange;
    vp.X = static_cast<uint32_t>(left);
    vp.Y = static_cast<uint32_t>(top);
    vp.Width = static_cast<uint32_t>(right - left);
    vp.Height = static_cast<uint32_t>(bottom - top);
    return vp;
}

} // namespace Tk3D
