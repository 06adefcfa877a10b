// Small value and node classes that tests build graphs from.
#pragma once

#include "engine/scene/Value.h"

namespace Tk3D::Testing {

// A derived value: the sum of two float inputs, following the evaluation template of derived values.
class JSumValue : public JAbstractValue<float> {
public:
    // The 0.0f is what a property reads as while its input is null.
    JSumValue(JAbstractValue<float>* a, JAbstractValue<float>* b) : m_a(0.0f, a), m_b(0.0f, b) {}
    JSumValue(const JSumValue& source, CloneMap* map) : JAbstractValue<float>(source, map)
    {
        // Both inputs go through the same map, so an object used for both is copied at most once.
        m_a.cloneFrom(source.m_a, map);
        m_b.cloneFrom(source.m_b, map);
    }
    TK3D_SCENE_CLONE(JSumValue)

    void validate() override
    {
        // Registers this value with its inputs, so that their changes reach it. Runs on the first
        // read, not at construction.
        link(m_a.object());
        link(m_b.object());
    }
    void onInvalidate() override
    {
        // Drops the links that validate made; the next evaluate makes them again. Once exit
        // processing has begun they are left in place.
        if (!isExiting()) {
            unlink(m_a.object());
            unlink(m_b.object());
        }
        JAbstractValue<float>::onInvalidate();
    }
    void evaluate() override
    {
        ++evaluations;
        validateIfChanged();
        // Marked valid before the inputs are read: if an input depends on this value, it finds it
        // valid and does not evaluate it again, which ends the recursion.
        setValid(true);
        if (m_a.object() && !m_a.object()->isValid())
            m_a.object()->evaluate();
        if (m_b.object() && !m_b.object()->isValid())
            m_b.object()->evaluate();
        m_value = m_a.get() + m_b.get();
    }

    void setA(float v) { m_a.set(*this, v); }
    void setAValue(JAbstractValue<float>* v) { m_a.bind(*this, v); }
    void setBValue(JAbstractValue<float>* v) { m_b.bind(*this, v); }
    JAbstractValue<float>* a() const { return m_a.object(); }
    JAbstractValue<float>* b() const { return m_b.object(); }
    bool aShared() const { return m_a.isShared(); }

    int evaluations = 0;

private:
    void link(JAbstractValue<float>* input)
    {
        // An input may be null, which leaves nothing to register with.
        if (input)
            CDependentObject::addDependant(input->dependency(), this);
    }
    void unlink(JAbstractValue<float>* input)
    {
        if (input)
            CDependentObject::removeDependant(input->dependency(), this);
    }

    CValueProperty<float> m_a;
    CValueProperty<float> m_b;
};

inline bool holdsDependant(JAbstractValue<float>* source, CDependentObject* dependant)
{
    return source->dependants().count(dependant) != 0;
}

} // namespace Tk3D::Testing
