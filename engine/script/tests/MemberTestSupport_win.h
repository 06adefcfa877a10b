// Helpers of the tests of script members of composed values (animation values, materials).
#pragma once

#include <vector>

#include "engine/scene/Value.h"
#include "engine/script/tests/ScriptTestSupport_win.h"

namespace Tk3D::Testing {

constexpr WORD M = DISPATCH_METHOD;
constexpr WORD GET = DISPATCH_PROPERTYGET;
constexpr WORD PUT = DISPATCH_PROPERTYPUT;

// A value that is not a constant: it computes `value` when read.
template <class T>
struct Computed : JAbstractValue<T> {
    TK3D_ALIGNED_NEW
    explicit Computed(const T& value) : result(value) {}
    Computed(const Computed& source, CloneMap* map) : JAbstractValue<T>(source, map), result(source.result) {}
    void evaluate() override
    {
        JAbstractValue<T>::evaluate();
        this->m_value = result;
    }
    TK3D_SCENE_CLONE(Computed)
    T result;
};

template <class T>
Var objectArg(const JPtr<T>& object)
{
    return Var(static_cast<IUnknown*>(object->comInterface()));
}

inline IDispatch* face(JDispatchClass* object)
{
    return object->comInterface();
}

// A dependant of any value: tells whether the value told it of a change.
struct Listener {
    explicit Listener(CDependentObject& value) : source(&value) { CDependentObject::addDependant(*source, &dependant); }
    ~Listener() { CDependentObject::removeDependant(*source, &dependant); }
    bool notified() const { return !dependant.isValid(); }
    CDependentObject* source;
    CDependentObject dependant{true};
};

// Calls that no property accepts, with the result each gives.
struct Refusal {
    WORD flags;
    std::vector<Var> args;
    HRESULT expected;
};

} // namespace Tk3D::Testing
