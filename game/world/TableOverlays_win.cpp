/*
 * Draws the ball shadows and the aim trace over the scene, either as a batch queued on the render
 * context or at once. Both ways end in drawWorldOverlays, which draws shadows first and then
 * decides whether a trace is due.
 */
#include "game/world/TableOverlays_win.h"

#include <d3d9.h>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/RenderStats.h"
#include "engine/core/VertexFormat.h"
#include "engine/device/Device_win.h"
#include "game/pool/BallShadow.h"
#include "game/pool/Game.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

void JTableOverlays::render(bool, IRenderContext* context)
{
    if (context)
        context->add(CVector3f{0, 0, kReferenceDistance}, this);
    else
        draw();
}

void JTableOverlays::draw()
{
    drawWorldOverlays(JWorld::instance());
}

void drawBallShadows(JWorld& world)
{
    if (world.balls.empty() || !world.device || !world.device->ballShadowMaterial)
        return;
    const uint32_t quads = uint32_t(world.balls.size());
    const uint32_t vertices = quads * BallShadow::kVerticesPerBall;
    constexpr uint32_t stride = sizeof(CShadowVertex);
    auto* corners = static_cast<CShadowVertex*>(lockDynamicVB(vertices, stride));
    if (!corners)
        return; // the device refused the lock: no shadows this frame
    writeBallShadows(world.balls, world.ballRadius, corners);
    // Gives the position of the first written vertex in the shared buffer; a negative value means
    // there is nothing to draw from.
    const int32_t first = unlockDynamicVB();
    if (first < 0)
        return;

    JMaterial2& material = *world.device->ballShadowMaterial;
    IDirect3DDevice9* d = device().get();
    RenderStats& stats = renderStats();
    CEffectDraw effect(material, &world, 0);
    // Position plus one texture coordinate pair; this must agree with the layout of CShadowVertex,
    // whose size is the stride.
    d->SetFVF(Fvf::XYZ | Fvf::Tex1);
    setQuadIndices(quads);
    setDynamicVB(0, stride);
    while (material.nextPass()) {
        // The quad indices count from 0, and `first` shifts them to this frame's vertices. With 16
        // balls that is 64 vertices and 32 triangles per pass.
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(first), 0, vertices, 0, quads * 2);
        ++stats.drawCalls;
        stats.primitives += int32_t(quads * 2);
        stats.vertices += int32_t(vertices);
    }
}

void drawWorldOverlays(JWorld& world)
{
    drawBallShadows(world);
    if (!world.aimTraces || (world.state != kStateAiming && world.state != kStatePickingTargets))
        return;
    JGame* game = getCurrentGame();
    if (!game || !world.device || !world.device->tracesMaterial)
        return;
    JMaterial2& material = *world.device->tracesMaterial;
    CEffectDraw effect(material, &world, 0);
    if (material.nextPass())
        game->drawTrajectory(world.shot); // the first pass only
}

} // namespace Tk3D
