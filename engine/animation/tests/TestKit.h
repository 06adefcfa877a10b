// Helpers of the animation tests: near comparisons of the key types and matrices, a derived value
// that records when it is evaluated, and paths made of keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/Path.h"
#include "engine/core/Math.h"
#include "engine/scene/Value.h"
#include "tests/support/MatrixNear.h"

namespace Tk3D::Testing {

constexpr float kTolerance = 1e-5f;

inline void expectNear(float actual, float expected)
{
    EXPECT_NEAR(actual, expected, kTolerance);
}
inline void expectNear(unsigned long actual, unsigned long expected)
{
    EXPECT_EQ(actual, expected);
}
inline void expectNear(bool actual, bool expected)
{
    EXPECT_EQ(actual, expected);
}
inline void expectNear(const CVector3f& a, const CVector3f& e)
{
    EXPECT_NEAR(a.x, e.x, kTolerance);
    EXPECT_NEAR(a.y, e.y, kTolerance);
    EXPECT_NEAR(a.z, e.z, kTolerance);
}
inline void expectNear(const CVector4f& a, const CVector4f& e)
{
    EXPECT_NEAR(a.x, e.x, kTolerance);
    EXPECT_NEAR(a.y, e.y, kTolerance);
    EXPECT_NEAR(a.z, e.z, kTolerance);
    EXPECT_NEAR(a.w, e.w, kTolerance);
}
inline void expectNear(const CQuaternionf& a, const CQuaternionf& e)
{
    EXPECT_NEAR(a.x, e.x, kTolerance);
    EXPECT_NEAR(a.y, e.y, kTolerance);
    EXPECT_NEAR(a.z, e.z, kTolerance);
    EXPECT_NEAR(a.w, e.w, kTolerance);
}
inline void expectNear(const CMatrix& a, const CMatrix& e)
{
    expectMatrixNear(a, e, kTolerance);
}

// A derived value holding a settable result; every evaluation appends its label to a shared log.
template <class T>
class JLoggedValue : public JAbstractValue<T> {
public:
    JLoggedValue(std::string label, std::vector<std::string>& log, const T& result)
        : m_label(std::move(label)), m_log(log), m_result(result)
    {
    }
    JLoggedValue(const JLoggedValue& source, CloneMap* map)
        : JAbstractValue<T>(source, map), m_label(source.m_label), m_log(source.m_log), m_result(source.m_result)
    {
    }
    TK3D_SCENE_CLONE(JLoggedValue)

    void evaluate() override
    {
        this->validateIfChanged();
        this->setValid(true);
        m_log.push_back(m_label);
        this->m_value = m_result;
    }
    // A new result: the value stops being valid and tells its dependants.
    void setResult(const T& result)
    {
        m_result = result;
        this->invalidateValue();
    }

private:
    std::string m_label;
    std::vector<std::string>& m_log;
    T m_result;
};

inline bool holds(CDependentObject& source, CDependentObject* dependant)
{
    return source.dependants().count(dependant) != 0;
}

// A new path of these keys.
template <class T>
JPtr<JPath<T>> pathOf(std::vector<typename JPath<T>::KNOT> keys)
{
    JPtr<JPath<T>> path = makeJ<JPath<T>>();
    path->setKeys(std::move(keys));
    return path;
}

} // namespace Tk3D::Testing
