// The in-place sort of everything drawn farthest from the camera first: ordered batches, particles.
// A quicksort with a selection pass for short ranges; the larger part of each split is pushed and
// the smaller sorted next, so the stack stays below log2 of the count. Not stable; allocates
// nothing. `depthOf(element)` gives the key; larger keys come first.
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>

namespace Tk3D {

template <class T, class DepthOf>
void sortFarthestFirst(T* a, std::size_t count, DepthOf depthOf)
{
    if (count < 2)
        return;
    auto depth = [&](std::ptrdiff_t i) { return depthOf(a[i]); };
    auto swapAt = [a](std::ptrdiff_t i, std::ptrdiff_t j) {
        using std::swap;
        swap(a[i], a[j]);
    };

    struct Range {
        std::ptrdiff_t lo, hi;
    };
    Range stack[64];
    int top = 0;
    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(count) - 1;

    for (;;) {
        if (hi - lo + 1 <= 8) {
            // Selection: move the nearest entry to the end of the range, repeatedly.
            while (hi > lo) {
                std::ptrdiff_t pick = lo;
                for (std::ptrdiff_t k = lo + 1; k <= hi; ++k)
                    if (depth(k) - depth(pick) < 0.0f)
                        pick = k;
                swapAt(pick, hi);
                --hi;
            }
        } else {
            swapAt(lo + (hi - lo + 1) / 2, lo);
            const float pivot = depth(lo);
            std::ptrdiff_t i = lo;
            std::ptrdiff_t j = hi + 1;
            for (;;) {
                do
                    ++i;
                while (i <= hi && !(depth(i) - pivot < 0.0f));
                do
                    --j;
                while (j > lo && !(depth(j) - pivot > 0.0f));
                if (j < i)
                    break;
                swapAt(i, j);
            }
            swapAt(lo, j);

            const bool leftLarger = (j - 1 - lo) >= (hi - i);
            const Range left{lo, j - 1}, right{i, hi};
            const bool leftWorth = lo + 1 < j, rightWorth = i < hi;
            const Range& pushed = leftLarger ? left : right;
            const Range& next = leftLarger ? right : left;
            if (leftLarger ? leftWorth : rightWorth) {
                assert(top < 64);
                stack[top++] = pushed;
            }
            if (leftLarger ? rightWorth : leftWorth) {
                lo = next.lo;
                hi = next.hi;
                continue;
            }
        }
        if (top == 0)
            return;
        --top;
        lo = stack[top].lo;
        hi = stack[top].hi;
    }
}

} // namespace Tk3D
