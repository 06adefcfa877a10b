/*
 * Ties the particle simulation to the scene graph and to Direct3D 9. Reading a description sets
 * the node's properties through an adapter; every update gathers them into one settings value and
 * steps the simulation; render culls the system by its bounds and queues it under one depth; draw
 * then turns the living particles into quads. update must run before render for the count and the
 * bounds to be current, and draw reads the same simulation state later, when the ordered batches
 * are flushed.
 */
#include "engine/particles/ParticleSystem2_win.h"

#include <algorithm>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/Clock.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/particles/ParticleQuads.h"
#include "engine/render/OrderSorter.h"
#include "engine/scene/Group.h"
#include "engine/scene/SceneQueries.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

// Position plus two sets of texture coordinates, 12 + 2 x 8 = 28 bytes; the layout has to agree
// with CParticleVertex and with the stride given to setDynamicVB.
constexpr DWORD kParticleFvf = D3DFVF_XYZ | D3DFVF_TEX2;

CMatrix matrixOf(const float* v)
{
    return CMatrix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                   v[15]);
}

} // namespace

// What the description reader sets on the node.
class JParticleSystem2::CDescriptionTarget : public IParticleDescriptionTarget {
public:
    CDescriptionTarget(JParticleSystem2& node, const char* folder) : m_node(node), m_folder(folder) {}

    void setMaterialFile(const std::string& name) override { m_node.m_material = loadMaterial2File(name, m_folder); }
    // Builds a new material for each section described in place and hands it to the node only
    // after the read, so a read that throws leaves the previous material.
    void readMaterial(CStructuredDataText& text) override
    {
        JPtr<JMaterial2> material(new JMaterial2());
        material->read(text, m_folder);
        m_node.m_material = material;
    }
    void setInt(ParticleKey key, int32_t v) override
    {
        JParticleSystem2& n = m_node;
        switch (key) {
        case ParticleKey::Start:
            n.setStart(v);
            break;
        case ParticleKey::Stop:
            n.setStop(v);
            break;
        case ParticleKey::LifeTimeBase:
            n.setLifeTimeBase(v);
            break;
        case ParticleKey::LifeTimeVariation:
            n.setLifeTimeVariation(v);
            break;
        case ParticleKey::SizeFadeTime:
            n.setSizeFadeTime(v);
            break;
        case ParticleKey::SizeGrowTime:
            n.setSizeGrowTime(v);
            break;
        default:
            break;
        }
    }
    void setFloat(ParticleKey key, float v) override
    {
        JParticleSystem2& n = m_node;
        switch (key) {
        case ParticleKey::Delay:
            n.setDelay(v);
            break;
        case ParticleKey::AngularVariation:
            n.setAngularVariation(v);
            break;
        case ParticleKey::Drag:
            n.setDrag(v);
            break;
        case ParticleKey::Speed:
            n.setSpeed(v);
            break;
        case ParticleKey::SpeedDampening:
            n.setSpeedDampening(v);
            break;
        case ParticleKey::SpeedVariation:
            n.setSpeedVariation(v);
            break;
        case ParticleKey::RotationBase:
            n.setRotationBase(v);
            break;
        case ParticleKey::RotationSpeed:
            n.setRotationSpeed(v);
            break;
        case ParticleKey::RotationSpeedVariation:
            n.setRotationSpeedVariation(v);
            break;
        case ParticleKey::RotationVariation:
            n.setRotationVariation(v);
            break;
        case ParticleKey::SizeBase:
            n.setSizeBase(v);
            break;
        case ParticleKey::SizeVariation:
            n.setSizeVariation(v);
            break;
        case ParticleKey::TimeScale:
            n.setTimeScale(v);
            break;
        default:
            break;
        }
    }
    // A key with the wrong number of values matches no branch and leaves the property as it was.
    void setFloats(ParticleKey key, const float* v, std::size_t count) override
    {
        if (key == ParticleKey::EmitSize && count == 2)
            m_node.setEmitSize(D3DXVECTOR2(v[0], v[1]));
        else if (key == ParticleKey::Force && count == 3)
            m_node.setForce(CVector3f(v[0], v[1], v[2]));
        else if (key == ParticleKey::EmitXForm && count == 16)
            m_node.setEmitTransform(matrixOf(v));
    }
    // Answers from the node rather than from the text, so a delay, life time or material set
    // before the read counts as well, and a Start or Stop left out keeps the node's present value.
    CParticleEmissionState emissionState() const override
    {
        CParticleEmissionState s;
        s.hasDelay = m_node.m_delay.hasObject();
        s.delay = m_node.m_delay.get();
        s.hasLifeTime = m_node.m_lifeTimeBase.hasObject();
        s.hasMaterial = m_node.m_material.get() != nullptr;
        s.start = m_node.m_sim.start;
        s.stop = m_node.m_sim.stop;
        return s;
    }

private:
    JParticleSystem2& m_node;
    // Borrowed, not copied: the string must outlive this object, which loadDescription keeps on
    // its stack for a single read.
    const char* m_folder;
};

JParticleSystem2::JParticleSystem2() = default;

JParticleSystem2::JParticleSystem2(const JParticleSystem2& s, CloneMap* map) : JNode(s, map)
{
    // Copied one by one so that the particles, bounds, visible count and emission clock start
    // fresh; with lastEmitClock at -1 the first emission begins at the copy's own time instead of
    // an inherited nextEmit.
    m_sim.localTime = s.m_sim.localTime;
    m_sim.emitting = s.m_sim.emitting;
    m_sim.start = s.m_sim.start;
    m_sim.stop = s.m_sim.stop;
    m_sim.timeScale = s.m_sim.timeScale;
    m_delay.cloneFrom(s.m_delay, map);
    m_emitSize.cloneFrom(s.m_emitSize, map);
    m_emitTransform.cloneFrom(s.m_emitTransform, map);
    m_lifeTimeBase.cloneFrom(s.m_lifeTimeBase, map);
    m_lifeTimeVariation.cloneFrom(s.m_lifeTimeVariation, map);
    m_angularVariation.cloneFrom(s.m_angularVariation, map);
    m_drag.cloneFrom(s.m_drag, map);
    m_force.cloneFrom(s.m_force, map);
    m_speed.cloneFrom(s.m_speed, map);
    m_speedDampening.cloneFrom(s.m_speedDampening, map);
    m_speedVariation.cloneFrom(s.m_speedVariation, map);
    m_rotationBase.cloneFrom(s.m_rotationBase, map);
    m_rotationSpeed.cloneFrom(s.m_rotationSpeed, map);
    m_rotationSpeedVariation.cloneFrom(s.m_rotationSpeedVariation, map);
    m_rotationVariation.cloneFrom(s.m_rotationVariation, map);
    m_sizeBase.cloneFrom(s.m_sizeBase, map);
    m_sizeFadeTime.cloneFrom(s.m_sizeFadeTime, map);
    m_sizeGrowTime.cloneFrom(s.m_sizeGrowTime, map);
    m_sizeVariation.cloneFrom(s.m_sizeVariation, map);
    m_material = cloneComponent<JMaterial2>(s.m_material.get(), map);
}

JParticleSystem2::~JParticleSystem2() = default;

void JParticleSystem2::setChanged(bool changed)
{
    JNode::setChanged(changed);
    if (m_material)
        m_material->setChanged(changed);
}

void JParticleSystem2::loadDescription(CStructuredDataText& text, const char* folder)
{
    CDescriptionTarget target(*this, folder);
    readParticleDescription(text, target);
}

// Converts stored units to the simulation's: a speed of 1.5 per second becomes 0.0015 per
// millisecond, a delay of 0.1 s becomes 100 ms, and a cone of 30 degrees (0.5236 rad) becomes
// 0.2618 either side of the axis. Drag and force pass unchanged, as they are not stored per
// second.
CEmitterSettings JParticleSystem2::emitterSettings() const
{
    CEmitterSettings s;
    s.transform = m_emitTransform.get();
    const D3DXVECTOR2& half = m_emitSize.get();
    s.halfWidth = half.x;
    s.halfHeight = half.y;
    s.speed = m_speed.get() * 0.001f;
    s.speedVariation = m_speedVariation.get() * 0.001f;
    s.halfCone = m_angularVariation.get() * 0.5f;
    s.sizeBase = m_sizeBase.get();
    s.sizeVariation = m_sizeVariation.get();
    s.rotationBase = m_rotationBase.get();
    s.rotationVariation = m_rotationVariation.get();
    s.rotationSpeed = m_rotationSpeed.get() * 0.001f;
    s.rotationSpeedVariation = m_rotationSpeedVariation.get() * 0.001f;
    s.lifeBase = m_lifeTimeBase.get();
    s.lifeVariation = m_lifeTimeVariation.get();
    s.dampening = m_speedDampening.get();
    s.delay = m_delay.get() * 1000.0f;
    s.force = m_force.get();
    s.drag = m_drag.get();
    return s;
}

void JParticleSystem2::update()
{
    const int32_t frameMs = std::max(currentFrameStep(), 0);
    const int32_t clockMs = int32_t(frameClock().time);
    if (m_sim.step(frameMs, clockMs, emitterSettings()) != CParticleSimulation::Step::Finished)
        return;
    // Under a parent that is no JGroup, or under none, the node stays and reaches this point again
    // on its next update.
    if (auto* group = dynamic_cast<JGroup*>(getParent())) {
        JPtr<JNode> keep(this); // the group's reference may be the last
        group->removeChild(this);
    }
}

void JParticleSystem2::render(bool soundFlag, IRenderContext* context)
{
    // With nothing living, the bounds may be left over from an earlier frame, so this test comes
    // before they are used.
    if (m_sim.visibleCount == 0)
        return;
    validateIfChanged();
    JNode* frame = getFrameNode();
    if (JBoundingPolytope* view = getViewPolytope(frame); view && !view->testBox(m_sim.bounds, ~0u))
        return;
    // The middle of the bounds gives one depth for the whole system; its particles are sorted
    // among themselves only in draw.
    CVector3f centre = (m_sim.bounds.min + m_sim.bounds.max) * 0.5f;
    if (const CMatrix* toCamera = getToCameraMatrix(frame))
        centre = toCamera->transformCoord(centre);
    {
        CLightScope scope(this);
        // With a context the batch is only queued here; without one it goes through a sorter of
        // its own, flushed before render returns.
        if (context) {
            context->add(centre, this);
            return;
        }
    }
    // Drawn on its own: transparent, as the order sorter's batches are.
    COrderSorter own;
    own.add(centre, this);
    IDirect3DDevice9* d = device().get();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Depth writes are off because a nearly clear square would otherwise hide what is drawn behind
    // it afterwards.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    own.flush();
}

void JParticleSystem2::draw()
{
    if (!m_material)
        return;
    const int32_t now = m_sim.now();
    const CParticleCamera camera = CParticleCamera::fromToCamera(getToCameraMatrix(getFrameNode()));
    // Holds pointers into the simulation's queue, so the queue must not change until the last
    // block is written.
    std::vector<CParticle*>& sorted = particleScratch();
    gatherFarthestFirst(m_sim.particles, now, camera, sorted);
    const CParticleSizing sizing{m_sizeGrowTime.get(), m_sizeFadeTime.get()};
    // More living particles than the buffer holds are drawn in several blocks, farthest first.
    const size_t block = particlesPerBlock(kDynamicVertexBufferBytes);
    // If a block holds 4,681, then 10,000 particles go out as 4,681, 4,681 and 638.
    for (size_t first = 0; first < sorted.size(); first += block)
        drawBlock(sorted.data() + first, uint32_t(std::min(block, sorted.size() - first)), now, sizing, camera);
}

void JParticleSystem2::drawBlock(CParticle* const* particles, uint32_t count, int32_t now,
                                 const CParticleSizing& sizing, const CParticleCamera& camera)
{
    void* memory = lockDynamicVB(count * 4, kParticleVertexBytes);
    if (!memory)
        return; // the device refused the lock: nothing to draw this frame
    writeParticleQuads(particles, count, now, sizing, camera, static_cast<CParticleVertex*>(memory));
    // The buffer has to be unlocked before drawing; Direct3D adds the returned base to each index,
    // so the same indices serve a block anywhere in the buffer.
    const int32_t baseVertex = unlockDynamicVB();
    beginScene();
    setQuadIndices(count);
    setDynamicVB(0, kParticleVertexBytes);
    IDirect3DDevice9* d = device().get();
    d->SetFVF(kParticleFvf);
    RenderStats& stats = renderStats();
    CEffectDraw scope(*m_material, this, 0);
    // Each pass draws the same vertices again and is counted again: 100 particles in two passes
    // add 2 draw calls, 400 triangles and 800 vertices.
    while (m_material->nextPass()) {
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, count * 4, 0, count * 2);
        ++stats.drawCalls;
        stats.primitives += int32_t(count * 2);
        stats.vertices += int32_t(count * 4);
    }
}

} // namespace Tk3D
