// The table overlays: a node of the scene group that draws, after the scene's opaque models, a soft
// shadow square under every ball and, when the aim traces are on and a player aims, the paths the
// aimed shot would take. It holds nothing itself: it reads everything it draws from the world
// (its balls and radius, the two materials of its device members, the traces switch, the state and
// the aimed shot).
//
//   sceneGroup->addChild(makeJ<JTableOverlays>().get());   // JWorld::initialise
#pragma once

#include "engine/render/RenderContext.h"
#include "engine/scene/Node.h"

namespace Tk3D {

class JWorld;
struct CWorldDevice;

class JTableOverlays : public JNode, public IRenderContext::COrderedBatch {
public:
    TK3D_ALIGNED_NEW

    // The camera-space reference point of its batch: so far away that the batch is the farthest of
    // the frame's ordered batches, drawn before every other one.
    static constexpr float kReferenceDistance = 9.9999998e17f;

    JTableOverlays() = default;
    JTableOverlays(const JTableOverlays& source, CloneMap* map) : JNode(source, map) {}
    TK3D_SCENE_CLONE(JTableOverlays)

    // Hands the node's batch to the render context at (0, 0, kReferenceDistance); without a
    // context it draws at once. It has no children to render.
    void render(bool soundFlag, IRenderContext* context) override;
    // The batch: drawWorldOverlays on the one world.
    void draw() override;
};

// The ball shadows, then, when the world's aimTraces is on and its state is 2 or 3, the aim trace of
// its shot drawn by the current game in the first pass of the traces material. Nothing of a world
// without device members.
void drawWorldOverlays(JWorld& world);
// One shadow square per ball of the world's list (four vertices in the shared dynamic vertex
// buffer, the shared quad indices), all drawn by one indexed draw per pass of the ball shadow
// material; nothing without balls. Allocates nothing.
void drawBallShadows(JWorld& world);

// The two materials of the overlays: "ball_Shadow.fx" with its texture "texShadow" =
// "ballshadow.dds" (folder "textures"), and "traces.fx"; both of folder "shaders", validated.
void createOverlayMaterials(CWorldDevice& device);

} // namespace Tk3D
