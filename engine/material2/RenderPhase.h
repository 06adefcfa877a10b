// Where effect drawing stands, engine-wide: 0 idle, 1 while a material is being begun, 2 when an
// effect is begun and no object's states are set, 3 when an object's states are set and must be
// undone. Main thread only.
#pragma once

namespace Tk3D {

int& renderPhase();

// Adds to the render phase and takes the addition back when it goes out of scope without
// keep() - so an exception that passes leaves the counter as it found it.
class CRenderPhaseStep {
public:
    explicit CRenderPhaseStep(int delta = 1) : m_delta(delta) { renderPhase() += delta; }
    ~CRenderPhaseStep()
    {
        if (m_delta)
            renderPhase() -= m_delta;
    }
    CRenderPhaseStep(const CRenderPhaseStep&) = delete;
    CRenderPhaseStep& operator=(const CRenderPhaseStep&) = delete;
    void keep() { m_delta = 0; }

private:
    int m_delta;
};

} // namespace Tk3D
