// JSmokeInstance: a scene node that draws a column of smoke as the twenty shared puffs
// (SmokePuffs.h), tinted with its own colour and faded with distance through its fade transform.
//
// Contracts:
// - The puffs are built once per frame by the first smoke node that renders; the terrain's render
//   ends the frame (smokeFrame().endFrame()).
// - Each visible node adds itself to the render context at the centre of the puff box; its draw
//   copies the frame's puff vertices into the engine's shared dynamic vertex buffer, which keeps
//   one buffer across frames and is released and made again with the device's loss and reset.
// - A node draws only while a terrain has set the smoke material of the frame (smokeFrame()).
// - Clones copy the node part, the fade transform, the colour and the size.
#pragma once

#include "engine/effectmaterial/Material2_win.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Node.h"

namespace Tk3D {

class JSmokeInstance : public JNode, public IRenderContext::COrderedBatch {
public:
    TK3D_ALIGNED_NEW

    JSmokeInstance();
    JSmokeInstance(const JSmokeInstance& source, CloneMap* map);
    TK3D_SCENE_CLONE(JSmokeInstance)

    void render(bool soundFlag, IRenderContext* context) override;
    void draw() override;

    // Maps camera-space positions to the coordinates of the distance-fade texture.
    const CMatrix& fadeTransform() const { return m_fadeTransform; }
    void setFadeTransform(const CMatrix& m) { m_fadeTransform = m; }
    const CVector3f& colour() const { return m_colour; }
    void setColour(const CVector3f& colour) { m_colour = colour; }
    // The uniform scale of a placed clone.
    float size() const { return m_size; }
    void setSize(float size) { m_size = size; }

private:
    CMatrix m_fadeTransform;
    CVector3f m_colour;
    float m_size = 1.0f;
};

// What the terrain hands the smoke nodes for one frame.
struct CSmokeFrame {
    JPtr<JMaterial2> material; // the terrain's smoke material; null: smoke is not drawn
    CMatrix viewDepth;         // the terrain's view-depth matrix of the frame
    // Clears the puff buffer's built flag; the next frame's first smoke node builds it again.
    void endFrame();
};
CSmokeFrame& smokeFrame();

} // namespace Tk3D
