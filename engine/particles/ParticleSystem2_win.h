// JParticleSystem2: a scene node that emits, moves and draws particles, small camera-facing
// textured squares born at an emitter that fly, turn, grow, fade and die (the room's smoke). Its
// emitter parameters are properties (a value object and a shared flag, copy-on-write setters);
// its description comes from structured text (engine/particles/ParticleDescription.h).
//
// Every frame its update steps the simulation (engine/particles/ParticleSimulation.h) and, once
// emission has ended and the last particle died, removes the node from its parent. Its render
// hands it to the render context as one ordered batch; its draw writes the living particles,
// farthest first, into the shared dynamic vertex buffer and draws them through its material, one
// draw call per pass, in blocks of what the buffer holds (4,681 particles).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/D3DTypes.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/particles/ParticleDescription.h"
#include "engine/particles/ParticleQuads.h"
#include "engine/particles/ParticleSimulation.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Node.h"
#include "engine/text/StructuredIO.h"

namespace Tk3D {

class CStructuredDataText;

class JParticleSystem2 : public JNode, public IRenderContext::COrderedBatch, public CStructuredIO<JParticleSystem2> {
public:
    TK3D_ALIGNED_NEW

    JParticleSystem2();
    // Clone copy: parameters by the property rule, the material through cloneComponent, time,
    // emission state, start, stop and time scale copied; no particles, so the copy emits afresh.
    JParticleSystem2(const JParticleSystem2& source, CloneMap* map);
    ~JParticleSystem2() override;

    TK3D_SCENE_CLONE(JParticleSystem2)
    // Marks the node, and its material, changed or not.
    void setChanged(bool changed) override;
    void update() override;
    void render(bool soundFlag, IRenderContext* context) override;
    // The ordered batch: draws the living particles through the material.
    void draw() override;

    // Reads an emitter description; material files are looked up in `folder`. One material is
    // kept per material file for the whole run. Errors leave what was set before them.
    void loadDescription(CStructuredDataText& text, const char* folder);

    // Emitter parameters (units as stored: seconds, milliseconds, radians, per millisecond).
    void setDelay(float seconds) { m_delay.set(*this, seconds); }
    void setEmitSize(const D3DXVECTOR2& halfSize) { m_emitSize.set(*this, halfSize); }
    void setEmitTransform(const CMatrix& m) { m_emitTransform.set(*this, m); }
    void setLifeTimeBase(int ms) { m_lifeTimeBase.set(*this, ms); }
    void setLifeTimeVariation(int ms) { m_lifeTimeVariation.set(*this, ms); }
    void setAngularVariation(float radians) { m_angularVariation.set(*this, radians); }
    void setDrag(float perMs) { m_drag.set(*this, perMs); }
    void setForce(const CVector3f& force) { m_force.set(*this, force); }
    void setSpeed(float unitsPerSecond) { m_speed.set(*this, unitsPerSecond); }
    void setSpeedDampening(float d) { m_speedDampening.set(*this, d); }
    void setSpeedVariation(float unitsPerSecond) { m_speedVariation.set(*this, unitsPerSecond); }
    void setRotationBase(float radians) { m_rotationBase.set(*this, radians); }
    void setRotationSpeed(float radiansPerSecond) { m_rotationSpeed.set(*this, radiansPerSecond); }
    void setRotationSpeedVariation(float radiansPerSecond) { m_rotationSpeedVariation.set(*this, radiansPerSecond); }
    void setRotationVariation(float radians) { m_rotationVariation.set(*this, radians); }
    void setSizeBase(float halfSide) { m_sizeBase.set(*this, halfSide); }
    void setSizeFadeTime(int ms) { m_sizeFadeTime.set(*this, ms); }
    void setSizeGrowTime(int ms) { m_sizeGrowTime.set(*this, ms); }
    void setSizeVariation(float v) { m_sizeVariation.set(*this, v); }
    void setMaterial(JMaterial2* material) { m_material = material; }
    void setStart(int32_t particleMs) { m_sim.start = particleMs; }
    void setStop(int32_t particleMs) { m_sim.stop = particleMs; }
    // Rescales the local time so that particle time goes on without a jump.
    void setTimeScale(float scale) { m_sim.setTimeScale(scale); }

    const CValueProperty<float>& delayProperty() const { return m_delay; }
    const CValueProperty<D3DXVECTOR2>& emitSizeProperty() const { return m_emitSize; }
    const CValueProperty<int>& lifeTimeBaseProperty() const { return m_lifeTimeBase; }
    const CValueProperty<float>& rotationBaseProperty() const { return m_rotationBase; }
    const CValueProperty<float>& sizeBaseProperty() const { return m_sizeBase; }
    JMaterial2* getMaterial() const { return m_material.get(); }

    // The simulation state (particles, times, bounds), for the game and its tests.
    const CParticleSimulation& simulation() const { return m_sim; }
    CParticleSimulation& simulation() { return m_sim; }

    // The parameters of one step as the simulation takes them (values evaluated when not valid).
    CEmitterSettings emitterSettings() const;

private:
    class CDescriptionTarget;

    void drawBlock(CParticle* const* particles, uint32_t count, int32_t now, const CParticleSizing& sizing,
                   const CParticleCamera& camera);

    CParticleSimulation m_sim;
    CValueProperty<float> m_delay;
    CValueProperty<D3DXVECTOR2> m_emitSize{D3DXVECTOR2(0.0f, 0.0f)};
    CValueProperty<CMatrix> m_emitTransform;
    CValueProperty<int> m_lifeTimeBase;
    CValueProperty<int> m_lifeTimeVariation{0};
    CValueProperty<float> m_angularVariation{0.0f};
    CValueProperty<float> m_drag{0.0f};
    CValueProperty<CVector3f> m_force{CVector3f()};
    CValueProperty<float> m_speed{0.0f};
    CValueProperty<float> m_speedDampening{0.0f};
    CValueProperty<float> m_speedVariation{0.0f};
    CValueProperty<float> m_rotationBase{0.0f};
    CValueProperty<float> m_rotationSpeed{0.0f};
    CValueProperty<float> m_rotationSpeedVariation{0.0f};
    CValueProperty<float> m_rotationVariation{0.0f};
    CValueProperty<float> m_sizeBase{1.0f};
    CValueProperty<int> m_sizeFadeTime{0};
    CValueProperty<int> m_sizeGrowTime{0};
    CValueProperty<float> m_sizeVariation{0.0f};
    JPtr<JMaterial2> m_material;
};

} // namespace Tk3D
