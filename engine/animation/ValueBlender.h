// JValueBlender<T>: a cross-fade of two values of one type by a float weight, so that two
// animations feeding one property (a translation, a rotation) can be blended by animating the
// weight. Weight 0 gives the first input, weight 1 exactly the second; between and beyond, vectors
// mix linearly and quaternions by spherical interpolation. The weight is not clamped.
#pragma once

#include <cassert>
#include <cstdint>

#include "engine/animation/ValueInputs.h"
#include "engine/core/Math.h"
#include "engine/scene/Value.h"

namespace Tk3D {

// The mix of two values at weight w, for the types a blender exists for.
inline CVector3f blendValues(const CVector3f& first, const CVector3f& second, float w)
{
    return first + (second - first) * w;
}
inline CQuaternionf blendValues(const CQuaternionf& first, const CQuaternionf& second, float w)
{
    return CQuaternionf::slerp(first, second, w);
}

template <class T>
class JValueBlender : public JAbstractValue<T> {
public:
    TK3D_ALIGNED_NEW

    // Holds the three inputs shared. The second may be null: the blender then gives the first
    // input's value whatever the weight. The first input and the weight must be given.
    JValueBlender(JAbstractValue<T>* first, JAbstractValue<T>* second, JAbstractValue<float>* weight)
        : m_first(T(), first), m_second(T(), second), m_weight(0.0f, weight)
    {
        assert(first && weight && "a blender needs a first input and a weight");
    }
    JValueBlender(const JValueBlender& source, CloneMap* map) : JAbstractValue<T>(source, map), m_tag(source.m_tag)
    {
        m_first.cloneFrom(source.m_first, map);
        m_second.cloneFrom(source.m_second, map);
        m_weight.cloneFrom(source.m_weight, map);
    }
    TK3D_SCENE_CLONE(JValueBlender)

    // Inputs: the current value, the value object and whether it is shared.
    const T& getFirst() const { return m_first.get(); }
    JAbstractValue<T>* getFirstValue() const { return m_first.object(); }
    bool isFirstShared() const { return m_first.isShared(); }
    const T& getSecond() const { return m_second.get(); }
    JAbstractValue<T>* getSecondValue() const { return m_second.object(); }
    bool isSecondShared() const { return m_second.isShared(); }
    float getWeight() const { return m_weight.get(); }
    JAbstractValue<float>* getWeightValue() const { return m_weight.object(); }
    bool isWeightShared() const { return m_weight.isShared(); }

    // Copy-on-write setters (a shared input is replaced by a private constant) and binders.
    void setFirst(const T& value) { m_first.set(*this, value); }
    void setSecond(const T& value) { m_second.set(*this, value); }
    void setWeight(float weight) { m_weight.set(*this, weight); }
    void setFirstValue(JAbstractValue<T>* value) { m_first.bind(*this, value); }
    void setSecondValue(JAbstractValue<T>* value) { m_second.bind(*this, value); }
    void setWeightValue(JAbstractValue<float>* value) { m_weight.bind(*this, value); }

    // A number the owner may keep with the blender; copied by a clone, never read by the blender.
    int32_t getTag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }

    void validate() override
    {
        linkInput(m_first, this);
        linkInput(m_second, this);
        linkInput(m_weight, this);
    }
    void onInvalidate() override
    {
        if (!isExiting()) {
            unlinkInput(m_weight, this);
            unlinkInput(m_first, this);
            unlinkInput(m_second, this);
        }
        JAbstractValue<T>::onInvalidate();
    }
    void evaluate() override
    {
        this->validateIfChanged();
        this->setValid(true);
        assert(m_first.hasObject() && m_weight.hasObject() && "a blender needs a first input and a weight");
        const float w = m_weight.get();
        if (!m_second.hasObject())
            this->m_value = m_first.get();
        else if (w == 1.0f)
            this->m_value = m_second.get();
        else
            this->m_value = blendValues(m_first.get(), m_second.get(), w);
    }

private:
    CValueProperty<T> m_first;
    CValueProperty<T> m_second;
    CValueProperty<float> m_weight;
    int32_t m_tag = 0;
};

} // namespace Tk3D
