// Element-wise comparison of two matrices, or two vectors, in tests; each element out of tolerance
// is reported with its place:
//
//   Tk3D::Testing::expectMatrixNear(node->getWorldMatrix(), expected);
//   Tk3D::Testing::expectVectorNear(colour, expected, 1e-5f);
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

inline void expectVectorNear(const CVector3f& actual, const CVector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << "x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << "y";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << "z";
}

} // namespace Tk3D::Testing
