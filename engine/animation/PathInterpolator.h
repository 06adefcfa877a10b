// JPathInterpolator<T>: a value that samples a keyed path at the current value of a float input
// (usually an alpha timer or a scene time). The path is shared and never changes, so only the
// input is linked.
#pragma once

#include "engine/animation/Path.h"
#include "engine/animation/ValueInputs.h"
#include "engine/scene/Value.h"

namespace Tk3D {

template <class T>
class JPathInterpolator : public JAbstractValue<T> {
public:
    // Input: a private constant 0.0; no path.
    JPathInterpolator() : m_input(0.0f) {}
    // Clone copy: a shared input follows cloneComponent, a private one is copied as a constant of its
    // current value; the path always follows cloneComponent.
    JPathInterpolator(const JPathInterpolator& source, CloneMap* map) : JAbstractValue<T>(source, map)
    {
        m_input.cloneFrom(source.m_input, map);
        m_path = cloneComponent(source.m_path.get(), map);
    }
    TK3D_SCENE_CLONE(JPathInterpolator)

    void setPath(JPath<T>* path)
    {
        this->invalidate();
        m_path = path;
    }
    JPath<T>* getPath() const { return m_path.get(); }

    // Binds a float value as the input (shared).
    void setInputValue(JAbstractValue<float>* input) { m_input.bind(*this, input); }
    // Assigns the input (copy-on-write).
    void setInput(float input) { m_input.set(*this, input); }
    JAbstractValue<float>* getInputValue() const { return m_input.object(); }
    bool isInputShared() const { return m_input.isShared(); }
    const CValueProperty<float>& input() const { return m_input; }

    void validate() override { linkInput(m_input, this); }
    void onInvalidate() override
    {
        if (!isExiting())
            unlinkInput(m_input, this);
        JAbstractValue<T>::onInvalidate();
    }
    // Samples the path at the input's current value. Without a path the value is the type's default,
    // as for a path without keys.
    void evaluate() override
    {
        this->validateIfChanged();
        this->setValid(true);
        const float t = m_input.get();
        this->m_value = m_path ? m_path->interpolate(t) : CValueDefault<T>::make();
    }

private:
    CValueProperty<float> m_input;
    JPtr<JPath<T>> m_path;
};

} // namespace Tk3D
