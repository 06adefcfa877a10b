// Effects on a real device: drawing, state saving around Begin and End, device loss and reset,
// the compiled form.
#include "platform/d3dx_effect/tests/EffectDeviceTest_win.h"
#include "tests/support/CaseName.h"

using namespace Tk3D::Fx;
using namespace Tk3D::Fx::Testing;

namespace {

D3DXMATRIX identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

} // namespace

class EffectDrawing : public EffectDeviceTest {};

TEST_F(EffectDrawing, FixedFunctionPassDrawsTheColourParameter)
{
    ID3DXEffect* e = loadFile("fixed.fx");
    ASSERT_NE(e, nullptr);
    D3DXVECTOR4 blue(0, 0, 1, 1);
    ASSERT_EQ(e->SetVector(e->GetParameterByName(nullptr, "color"), &blue), D3D_OK);
    // Clearing to black first means that blue at the centre can only come from the draw.
    clear(0);
    drawEffect(e, [&] { drawScreenQuad(); });
    EXPECT_TRUE(closeTo(pixel(32, 32), 0x0000FF)) << std::hex << pixel(32, 32);
    e->Release();
}

TEST_F(EffectDrawing, FixedFunctionPassSamplesTheTextureParameterThroughItsSampler)
{
    ID3DXEffect* e = loadFile("fixed.fx");
    ASSERT_NE(e, nullptr);
    // The texture is one colour throughout, so the pixel tested below may lie anywhere in the
    // quad.
    IDirect3DTexture9* tex = solidTexture(0x00FF8000);
    ASSERT_EQ(e->SetTexture("diffuseMap", tex), D3D_OK);
    ASSERT_EQ(e->SetTechnique(e->GetTechniqueByName("Textured")), D3D_OK);
    clear(0);
    drawEffect(e, [&] { drawScreenQuad(); });
    EXPECT_TRUE(closeTo(pixel(10, 50), 0xFF8000)) << std::hex << pixel(10, 50);
    e->Release();
    // This gives up the test's own reference, which is separate from whatever the effect holds
    // after SetTexture.
    tex->Release();
}

TEST_F(EffectDrawing, AssemblyShadersReadTheirRegisterBoundParameters)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    D3DXMATRIX half;
    // Halving x and y shrinks the quad from -1..1 to -0.5..0.5 in clip space, which is pixels 16
    // to 48 of the 64. Pixel (32, 32) is then inside, and (2, 2) keeps the clear colour. That
    // shows the matrix reached the vertex shader.
    D3DXMatrixScaling(&half, 0.5f, 0.5f, 1.0f);
    e->SetMatrix("transform", &half);
    clear(0x00102030);
    drawEffect(e, [&] { drawClipQuad(); });
    EXPECT_TRUE(closeTo(pixel(32, 32), 0x00FF00)) << std::hex << pixel(32, 32); // initial value of tint
    EXPECT_TRUE(closeTo(pixel(2, 2), 0x102030)) << std::hex << pixel(2, 2);     // outside the scaled quad
    e->Release();
}

TEST_F(EffectDrawing, AssemblyPixelShaderSamplesTheBoundSampler)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    IDirect3DTexture9* tex = solidTexture(0x00336699);
    D3DXMATRIX id = identity();
    e->SetMatrix("transform", &id);
    // The result of this mismatched call is left unchecked. The call after it must still succeed
    // and supply the colour that is drawn.
    e->SetTexture("diffuseSampler" /* not a texture */, tex);
    ASSERT_EQ(e->SetTexture("diffuseMap", tex), D3D_OK);
    ASSERT_EQ(e->SetTechnique("Textured"), D3D_OK);
    clear(0);
    drawEffect(e, [&] { drawClipQuad(); });
    EXPECT_TRUE(closeTo(pixel(40, 20), 0x336699)) << std::hex << pixel(40, 20);
    e->Release();
    tex->Release();
}

TEST_F(EffectDrawing, CompiledVertexShaderTakesItsParametersFromTheConstantTable)
{
    ID3DXEffect* e = loadFile("compiled.fx");
    ASSERT_NE(e, nullptr);
    D3DXMATRIX id = identity();
    // Finds the matrix by semantic, while the next test sets the same file's matrix by its name,
    // worldViewProj.
    ASSERT_EQ(e->SetMatrix(e->GetParameterBySemantic(nullptr, "WorldViewProjection"), &id), D3D_OK);
    clear(0);
    drawEffect(e, [&] { drawClipQuad(); });
    EXPECT_TRUE(closeTo(pixel(32, 32), 0x0000FF)) << std::hex << pixel(32, 32);
    e->Release();
}

TEST_F(EffectDrawing, DefinitionsFromTheCallerSelectBranches)
{
    // The macro list has no count; the pair of null pointers marks its end.
    const D3DXMACRO defines[] = {{"USE_RED", "1"}, {nullptr, nullptr}};
    std::string errors;
    ID3DXEffect* e = load(readTestFile("compiled.fx"), &errors, nullptr, defines);
    ASSERT_NE(e, nullptr) << errors;
    D3DXMATRIX id = identity();
    e->SetMatrix("worldViewProj", &id);
    clear(0);
    drawEffect(e, [&] { drawClipQuad(); });
    // The same file draws blue when USE_RED is not defined, so red proves that the definition took
    // effect.
    EXPECT_TRUE(closeTo(pixel(32, 32), 0xFF0000)) << std::hex << pixel(32, 32);
    e->Release();
}

TEST_F(EffectDrawing, PixelShaderTheCompilerCannotBuildFailsWithItsMessage)
{
    std::string errors;
    ID3DXEffect* e = load(readTestFile("sampling_ps.fx"), &errors);
    EXPECT_EQ(e, nullptr);
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix. The compiler's own text may follow it freely.
    EXPECT_EQ(errors.rfind("memory(13): error: cannot compile 'mainPs' for ps_2_0", 0), 0u) << errors;
    if (e)
        e->Release();
}

TEST_F(EffectDrawing, SurvivesDeviceLossAndReset)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    D3DXMATRIX id = identity();
    e->SetMatrix("transform", &id);
    // Drawing once before the reset means the effect has already been used on the device when the
    // loss is announced.
    drawEffect(e, [&] { drawClipQuad(); });
    // The order matters: the effect lets go of its device resources before the reset and takes
    // them up again after it.
    ASSERT_EQ(e->OnLostDevice(), D3D_OK);
    ASSERT_EQ(reset(), D3D_OK);
    ASSERT_EQ(e->OnResetDevice(), D3D_OK);
    D3DXVECTOR4 magenta(1, 0, 1, 1);
    // Only tint is set after the reset. The quad still needs the transform set before it, so the
    // draw also shows that parameter values survive.
    e->SetVector("tint", &magenta);
    clear(0);
    drawEffect(e, [&] { drawClipQuad(); });
    EXPECT_TRUE(closeTo(pixel(32, 32), 0xFF00FF)) << std::hex << pixel(32, 32);
    e->Release();
}

TEST_F(EffectDrawing, LostDeviceInsideBeginDropsTheSavedStateSoResetSucceeds)
{
    ID3DXEffect* e = loadFile("fixed.fx");
    ASSERT_NE(e, nullptr);
    IDirect3DTexture9* tex = nullptr;
    // Default-pool resources must all be gone before a Direct3D 9 device can be reset, so one
    // leftover reference to this texture makes the reset below fail.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr),
              D3D_OK);
    device->SetTexture(0, tex);
    e->SetTechnique("Textured");
    UINT passes = 0;
    e->Begin(&passes, 0); // saves the default-pool texture on stage 0
    // Called between Begin and End, this must drop the saved reference to the texture. The test
    // then clears the other two, the device's binding on stage 0 and its own.
    e->OnLostDevice();
    e->End();
    device->SetTexture(0, nullptr);
    tex->Release();
    EXPECT_EQ(reset(), D3D_OK);
    e->Release();
}

TEST_F(EffectDrawing, CompiledFormLoadsAndDrawsLikeTheText)
{
    for (const char* file : {"asm.fx", "compiled.fx"}) {
        std::string text = readTestFile(file);
        ID3DXBuffer* compiled = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(compileEffect(text.data(), UINT(text.size()), nullptr, nullptr, 0, &compiled, &errors), D3D_OK)
            << file;
        ID3DXEffect* e = nullptr;
        ASSERT_EQ(createEffect(device, compiled->GetBufferPointer(), compiled->GetBufferSize(), nullptr, nullptr, 0,
                               nullptr, &e, &errors),
                  D3D_OK);
        // The buffer is released before the effect is first used, so the effect must not depend on
        // it while drawing.
        compiled->Release();
        D3DXMATRIX id = identity();
        // The two files name their matrix differently, transform and worldViewProj, so it is
        // reached by position; it has to be the first parameter in both.
        e->SetMatrix(e->GetParameter(nullptr, 0), &id);
        D3DXVECTOR4 yellow(1, 1, 0, 1);
        e->SetVector("tint", &yellow);
        clear(0);
        drawEffect(e, [&] { drawClipQuad(); });
        EXPECT_TRUE(closeTo(pixel(32, 32), 0xFFFF00)) << file << " " << std::hex << pixel(32, 32);
        e->Release();
    }
}

// ---- state saving ------------------------------------------------------------------------------

struct SaveCase {
    // The flags go to Begin. Each bool tells whether the caller's value is back after End; where
    // it is false, the value set by the pass is expected to remain.
    DWORD flags;
    bool renderStateRestored, samplerStateRestored, shaderRestored;
};

class StateSaving : public EffectDeviceTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(StateSaving, RestoresWhatTheFlagsAskFor)
{
    const SaveCase& c = GetParam();
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    e->SetTechnique("Textured");
    // These three values are chosen to differ from what the pass sets: depth test off, point
    // filtering and a vertex shader. Had the fixture's depth setting been kept, a restored state
    // would look the same as one left by the pass.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetVertexShader(nullptr);
    drawEffect(
        e, [&] { drawClipQuad(); }, c.flags);

    DWORD z = 0, filter = 0;
    device->GetRenderState(D3DRS_ZENABLE, &z);
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
    IDirect3DVertexShader9* vs = nullptr;
    device->GetVertexShader(&vs);
    EXPECT_EQ(z, c.renderStateRestored ? DWORD(D3DZB_TRUE) : DWORD(D3DZB_FALSE));
    EXPECT_EQ(filter, c.samplerStateRestored ? DWORD(D3DTEXF_LINEAR) : DWORD(D3DTEXF_POINT));
    EXPECT_EQ(vs == nullptr, c.shaderRestored);
    // GetVertexShader adds a reference to the shader it returns, so it is released here.
    if (vs)
        vs->Release();
    e->Release();
}

// With no flags everything comes back, and with D3DXFX_DONOTSAVESTATE nothing does. The other two
// flags each leave out one group: the sampler flag leaves only the filter changed, the shader flag
// only the vertex shader.
INSTANTIATE_TEST_SUITE_P(Flags, StateSaving,
                         ::testing::Values(SaveCase{0, true, true, true},
                                           SaveCase{D3DXFX_DONOTSAVESTATE, false, false, false},
                                           SaveCase{D3DXFX_DONOTSAVESAMPLERSTATE, true, false, true},
                                           SaveCase{D3DXFX_DONOTSAVESHADERSTATE, true, true, false}),
                         Tk3D::Testing::CaseName());
