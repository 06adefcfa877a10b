// JInterpolator<CVector3<float>>: the straight line from a start vector to an end vector, driven by
// a float value (0 gives the start, 1 the end). The game's own animations use it.
#pragma once

#include "engine/animation/ValueInputs.h"
#include "engine/core/Math.h"
#include "engine/scene/Value.h"

namespace Tk3D {

template <class T>
class JInterpolator;

template <>
class JInterpolator<CVector3<float>> : public JAbstractValue<CVector3<float>> {
public:
    // Binds `alpha` (shared); the line runs from `start` to `end`.
    JInterpolator(JAbstractValue<float>* alpha, const CVector3<float>& start, const CVector3<float>& end)
        : m_start(start), m_delta(end - start), m_alpha(0.0f, alpha)
    {
    }
    JInterpolator(const JInterpolator& source, CloneMap* map)
        : JAbstractValue<CVector3<float>>(source, map), m_start(source.m_start), m_delta(source.m_delta)
    {
        m_alpha.cloneFrom(source.m_alpha, map);
    }
    TK3D_SCENE_CLONE(JInterpolator)

    const CVector3<float>& start() const { return m_start; }
    const CVector3<float>& delta() const { return m_delta; }
    JAbstractValue<float>* getAlphaValue() const { return m_alpha.object(); }

    void validate() override { linkInput(m_alpha, this); }
    void onInvalidate() override
    {
        if (!isExiting())
            unlinkInput(m_alpha, this);
        JAbstractValue<CVector3<float>>::onInvalidate();
    }
    void evaluate() override
    {
        validateIfChanged();
        setValid(true);
        const float a = m_alpha.get();
        m_value = {m_start.x + a * m_delta.x, m_start.y + a * m_delta.y, m_start.z + a * m_delta.z};
    }

private:
    CVector3<float> m_start;
    CVector3<float> m_delta;
    CValueProperty<float> m_alpha;
};

} // namespace Tk3D
