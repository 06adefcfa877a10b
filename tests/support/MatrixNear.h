// Element-wise comparison of two matrices in tests; each element out of tolerance is reported with
// its row and column:
//
//   Tk3D::Testing::expectMatrixNear(node->getWorldMatrix(), expected);
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Math.h"

namespace Tk3D::Testing {

inline void expectMatrixNear(const CMatrix& actual, const CMatrix& expected, float tolerance = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "at row " << r << ", column " << c;
}

} // namespace Tk3D::Testing
