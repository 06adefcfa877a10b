// The pass protocol on a real device: a lit quad, pass sequences, the state blocks of the render
// settings, refused codes, and the render phase when drawing throws.
#include <stdexcept>

#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/tests/MaterialTestSupport_win.h"
#include "engine/light/LightScopes.h"
#include "engine/light/Light_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// Position first, then normal: the order that D3DFVF_XYZ | D3DFVF_NORMAL prescribes. Its size, 24
// bytes, is the stride passed to DrawPrimitiveUP, so an added member must also be added to the FVF
// code.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
};

// Draws a square over -1 to 1 in x and y at depth 0.5, with normals along -z. The strip order
// (lower left, upper left, lower right, upper right) makes the first triangle clockwise with y up,
// so the square survives D3DCULL_CCW. Two triangles use the four vertices.
void drawQuad(IDirect3DDevice9* d)
{
    const Vertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1},
                            {-1, 1, 0.5f, 0, 0, -1},
                            {1, -1, 0.5f, 0, 0, -1},
                            {1, 1, 0.5f, 0, 0, -1}};
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
}

// Value initialisation leaves specular, emissive and power at zero, so diffuse and ambient are the
// terms that can contribute.
D3DMATERIAL9 colours(float r, float g, float b)
{
    D3DMATERIAL9 m{};
    m.Diffuse = {r, g, b, 1};
    m.Ambient = {1, 1, 1, 1};
    return m;
}

class MaterialDrawing : public MaterialDeviceTest {};

} // namespace

// The expected pixel is half the diffuse colour in bytes: 1.0 gives 127 (7F), 0.8 gives 102 (66)
// and 0.4 gives 51 (33).
TEST_F(MaterialDrawing, LitQuadShowsHalfTheMaterialDiffuseUnderTheLight)
{
    JPtr<JMaterial2> mtl = material("lit.fx");
    mtl->setMaterial(colours(1.0f, 0.8f, 0.4f));
    JPtr<JDirectionalLight> sun = makeJ<JDirectionalLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f());
    JPtr<JNode> node = makeJ<JNode>();
    CMatrix half;
    // The scaled quad covers the middle half of the 64 by 48 target, about x 16 to 48 and y 12 to
    // 36. Pixel 32,24 is therefore inside it, and 3,3 keeps the clear colour.
    half.m[0][0] = half.m[1][1] = 0.5f;
    node->setTransform(half);
    sun->addLitNode(node.get());

    // The light scope opens before the effect is begun and closes after the scene ends, so the
    // node's lights are in force for the whole draw.
    pushLightScope(node.get());
    d3d()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    beginScene();
    {
        // The draw object holds the render phase at 3 while it lives. The inner block destroys it
        // before endScene, so the effect is finished inside the scene.
        CEffectDraw draw(*mtl, node.get(), 0);
        EXPECT_EQ(renderPhase(), 3);
        while (mtl->nextPass())
            drawQuad(d3d());
    }
    endScene();
    popLightScope(node.get());

    EXPECT_EQ(mtl->lightCapacity(), 2u);
    EXPECT_TRUE(closeTo(dev.readBackBufferPixel(32, 24), 0x7F6633)) << std::hex << dev.readBackBufferPixel(32, 24);
    EXPECT_EQ(dev.readBackBufferPixel(3, 3), 0u) << "outside the half-size quad";
}

// Runs the pass walk through a material. Where the effect has no pass or one pass, the sequence
// continues through repeated loops: with no pass the first loop stops at once and each later one
// still draws once.
TEST_F(MaterialDrawing, PassSequencesForZeroOneAndTwoPasses)
{
    struct Case {
        const char* map; // the texture map that selects the technique
        int passes;
        std::vector<bool> results; // nextPass results over three loops
    } cases[] = {
        {nullptr, 0, {false, true, false, true, false}},
        {"oneMap", 1, {true, false, true, false, true, false}},
        {"twoMap", 2, {true, true, false}},
    };
    for (const Case& c : cases) {
        JPtr<JMaterial2> mtl = material("passes.fx");
        JPtr<JRecordingMap> map = makeJ<JRecordingMap>();
        if (c.map)
            mtl->setTextureMap(c.map, map.get());
        // The map is bound before begin, because begin is where the technique is chosen from what
        // the material can supply.
        mtl->begin(nullptr, 0);
        EXPECT_EQ(mtl->passCount(), c.passes) << c.passes;
        std::vector<bool> results;
        for (size_t k = 0; k < c.results.size(); ++k)
            results.push_back(mtl->nextPass());
        EXPECT_EQ(results, c.results) << c.passes;
        // Read before end(), while the device is still as the walk left it. The closing false from
        // nextPass does not undo the second pass.
        if (c.passes == 2) {
            EXPECT_EQ(renderState(D3DRS_TEXTUREFACTOR), 0xFF0000FFu) << "the second pass is begun";
        }
        mtl->end();
        // An index of -3 marks a material that is not begun, and nextPass answers false in that
        // state.
        EXPECT_EQ(mtl->passIndex(), -3);
        EXPECT_EQ(renderPhase(), 0);
        EXPECT_FALSE(mtl->nextPass()) << "no pass outside begin";
    }
}

// Reads the device between begin and end, and again after end. The apply block must set the
// requested states, and the restore block must put back the engine's defaults.
TEST_F(MaterialDrawing, StateBlocksFollowTheSettings)
{
    struct Case {
        const char* name;
        RenderSettings settings;
        bool material;
        // False where the settings and the material ask for nothing that differs from the
        // defaults, so there is nothing to put back. An apply block is expected in every case.
        bool expectRestoreBlock;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> during, after;
    } cases[] = {
        {"defaults",
         {},
         true,
         false,
         {{D3DRS_LIGHTING, TRUE}, {D3DRS_CULLMODE, D3DCULL_CCW}},
         {{D3DRS_LIGHTING, TRUE}}},
        {"no material", {}, false, true, {{D3DRS_LIGHTING, FALSE}}, {{D3DRS_LIGHTING, TRUE}}},
        {"blend 3, cull none, wireframe",
         {3, D3DFILL_WIREFRAME, 1, 1},
         true,
         true,
         {{D3DRS_SRCBLEND, D3DBLEND_ZERO},
          {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR},
          {D3DRS_CULLMODE, D3DCULL_NONE},
          {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
          {D3DRS_NORMALIZENORMALS, TRUE}},
         {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRS_CULLMODE, D3DCULL_CCW},
          {D3DRS_FILLMODE, D3DFILL_SOLID},
          {D3DRS_NORMALIZENORMALS, FALSE}}},
    };
    for (const Case& c : cases) {
        JPtr<JMaterial2> mtl = material("flat.fx");
        if (c.material)
            mtl->setMaterial(colours(1, 1, 1));
        mtl->settings = c.settings;
        // Lighting starts switched on, so in the case without a material the FALSE seen during
        // drawing must come from the apply block and the TRUE seen afterwards from the restore
        // block.
        d3d()->SetRenderState(D3DRS_LIGHTING, TRUE);
        mtl->begin(nullptr, 0);
        ASSERT_NE(mtl->applyBlock(), nullptr) << c.name;
        EXPECT_EQ(mtl->restoreBlock() != nullptr, c.expectRestoreBlock) << c.name;
        for (auto [state, value] : c.during)
            EXPECT_EQ(renderState(state), value) << c.name << " during, state " << state;
        mtl->end();
        for (auto [state, value] : c.after)
            EXPECT_EQ(renderState(state), value) << c.name << " after, state " << state;
    }
}

// The first begin and end use the default blend mode, so blocks for it already exist when the mode
// changes. Invalidation comes between the two so that the next begin works from the new settings.
// The destination factor is the telling one: SRCALPHA as source is also what a restore block sets,
// while ONE belongs to mode 2.
TEST_F(MaterialDrawing, AChangedBlendModeTakesEffectAfterInvalidation)
{
    JPtr<JMaterial2> mtl = material("flat.fx");
    mtl->setMaterial(colours(1, 1, 1));
    mtl->begin(nullptr, 0);
    mtl->end();
    mtl->invalidate();
    mtl->settings.blendMode = 2;
    mtl->begin(nullptr, 0);
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(renderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    mtl->end();
}

TEST_F(MaterialDrawing, CodesOutsideTheTablesAreRefusedAndLeaveNothingBehind)
{
    // Each pair has one bad code and one good one, so the message shows which of the two was
    // refused.
    for (auto [blend, cull] : {std::pair<uint32_t, uint32_t>{9, 3}, {0, 7}}) {
        JPtr<JMaterial2> mtl = material("flat.fx");
        mtl->settings.blendMode = blend;
        mtl->settings.cullMode = cull;
        try {
            mtl->begin(nullptr, 0);
            ADD_FAILURE() << "accepted blend " << blend << " cull " << cull;
            // Reached if begin accepts the codes. The end keeps the render phase balanced, so the
            // failure does not spread to the phase check below.
            mtl->end();
        } catch (const CShaderException& e) {
            EXPECT_NE(std::string(e.what()).find(blend == 9 ? "Blend mode 9 is not supported"
                                                            : "Cull mode 7 is not supported"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(renderPhase(), 0);
    }
}

// The exception leaves through the draw object, whose destruction has to end the effect. No
// material is set, so lighting is off while drawing, and TRUE afterwards shows that the restore
// ran during unwinding.
TEST_F(MaterialDrawing, DrawingThatThrowsLeavesTheRenderPhaseBalanced)
{
    JPtr<JMaterial2> mtl = material("flat.fx");
    JPtr<JNode> node = makeJ<JNode>();
    EXPECT_THROW(
        {
            CEffectDraw draw(*mtl, node.get(), 0);
            while (mtl->nextPass())
                throw std::runtime_error("draw failed");
        },
        std::runtime_error);
    EXPECT_EQ(renderPhase(), 0);
    EXPECT_EQ(renderState(D3DRS_LIGHTING), DWORD(TRUE)) << "the restore block ran";
}

TEST_F(MaterialDrawing, NoBindableTechniqueLeavesTheDeviceUntouched)
{
    JPtr<JMaterial2> mtl = material("binding.fx"); // every technique needs a map or a named value
    mtl->settings.blendMode = 2;
    // ONE differs from SRCALPHA, which is the source factor both of blend mode 2 and of the
    // restore states. If either block had run before the failure, the final check would see it.
    d3d()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    try {
        mtl->begin(nullptr, 0);
        ADD_FAILURE() << "begun";
    } catch (const CShaderException& e) {
        EXPECT_NE(std::string(e.what()).find("No bindable techniques in shader"), std::string::npos) << e.what();
    }
    EXPECT_EQ(renderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(renderPhase(), 0);
}
