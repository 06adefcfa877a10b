// Constant values as script arguments and results, for the tests of the script objects.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/scene/Value.h"
#include "engine/script/JEngine_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/tests/DispatchTestSupport_win.h"

namespace Tk3D::Testing {

// Every test of the script objects runs with the engine object made (COM initialised, the
// constant-value tables bound), as a program does.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { engineObject(); }
};

// A new constant value as a script argument (the VARIANT holds the only reference).
template <class T>
Var valueArg(const T& value)
{
    const JPtr<JValue<T>> object(new JValue<T>(value));
    return Var(static_cast<IUnknown*>(object->comInterface()));
}

// A new constant value held by the test, with its IDispatch face.
template <class T>
struct Held {
    explicit Held(const T& value) : object(new JValue<T>(value)) {}
    IDispatch* face() const { return object->comInterface(); }
    Var arg() const { return Var(static_cast<IUnknown*>(face())); }
    const T& value() const { return object->getValue(); }
    JPtr<JValue<T>> object;
};

// The contents of the constant value of type T held by a result; fails the test when there is none.
template <class T>
T valueIn(const VARIANT& v)
{
    JValue<T>* object = objectIn<JValue<T>>(v);
    EXPECT_NE(object, nullptr) << "result holds no value of the expected type (vt " << v.vt << ")";
    return object ? object->getValue() : T{};
}

inline bool closeTo(float a, float b, float tolerance = 1e-5f)
{
    return std::fabs(a - b) <= tolerance;
}

inline bool nearMatrix(const CMatrix& a, const CMatrix& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!closeTo(a.m[r][c], b.m[r][c], tolerance))
                return false;
    return true;
}

inline bool nearVector(const CVector3f& a, const CVector3f& b, float tolerance = 1e-5f)
{
    return closeTo(a.x, b.x, tolerance) && closeTo(a.y, b.y, tolerance) && closeTo(a.z, b.z, tolerance);
}

inline bool nearQuaternion(const CQuaternionf& a, const CQuaternionf& b, float tolerance = 1e-5f)
{
    return closeTo(a.x, b.x, tolerance) && closeTo(a.y, b.y, tolerance) && closeTo(a.z, b.z, tolerance) &&
           closeTo(a.w, b.w, tolerance);
}

// A dependant of a value: tells whether the value notified it.
struct Watcher {
    template <class T>
    explicit Watcher(JValue<T>& value) : source(&value.dependency())
    {
        CDependentObject::addDependant(*source, &dependant);
    }
    ~Watcher() { CDependentObject::removeDependant(*source, &dependant); }
    bool notified() const { return !dependant.isValid(); }

    CDependentObject* source;
    CDependentObject dependant{true};
};

} // namespace Tk3D::Testing
