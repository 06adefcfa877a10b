// Setters reaching shader constants and device states, reflection, includes.
#include "platform/d3dx_effect/tests/EffectDeviceTest_win.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

using namespace Tk3D::Fx;
using namespace Tk3D::Fx::Testing;

namespace {

// Fills the matrix row by row with 1 to 16, so m[0] is 1, 2, 3, 4 and m[1][0] is 5. As all values
// differ, a transposed or shifted copy cannot pass for the right one.
D3DXMATRIX sample()
{
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = float(r * 4 + c + 1);
    return m;
}

// One setter call and the registers it should change. The table follows the layout of asm.fx:
// transform starts at register 0, tint is at 4, the two elements of extra are at 8 and 9, and
// scale is at 10.
struct SetterCase {
    const char* name;
    std::function<void(ID3DXEffect*)> set;
    UINT reg;                    // first vertex shader float register to read
    // The size must be a multiple of four, because the test divides it by four to get the number
    // of registers to read. A scalar such as 3.5 is expected as 3.5, 0, 0, 0.
    std::vector<float> expected; // its contents, four floats per register
};

std::vector<SetterCase> setterCases()
{
    // Both objects are static because the lambdas capture nothing and run after this function has
    // returned. SetMatrix is expected to put columns into registers, so register 0 holds 1, 5, 9,
    // 13; the transposing setters give 1, 2, 3, 4.
    static const D3DXMATRIX m = sample();
    static const D3DXMATRIX* pm = &m;
    return {
        {"SetMatrix fills columns",
         [](ID3DXEffect* e) { e->SetMatrix("transform", &m); },
         0,
         {1, 5, 9, 13, 2, 6, 10, 14}},
        {"SetMatrixTranspose fills rows",
         [](ID3DXEffect* e) { e->SetMatrixTranspose("transform", &m); },
         0,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"SetMatrixArray", [](ID3DXEffect* e) { e->SetMatrixArray("transform", &m, 1); }, 0, {1, 5, 9, 13}},
        {"SetMatrixPointerArray",
         [](ID3DXEffect* e) { e->SetMatrixPointerArray("transform", &pm, 1); },
         0,
         {1, 5, 9, 13}},
        {"SetMatrixTransposeArray",
         [](ID3DXEffect* e) { e->SetMatrixTransposeArray("transform", &m, 1); },
         0,
         {1, 2, 3, 4}},
        {"SetVector",
         [](ID3DXEffect* e) {
             D3DXVECTOR4 v(1, 2, 3, 4);
             e->SetVector("tint", &v);
         },
         4,
         {1, 2, 3, 4}},
        {"SetFloatArray",
         [](ID3DXEffect* e) {
             float f[4] = {5, 6, 7, 8};
             e->SetFloatArray("tint", f, 4);
         },
         4,
         {5, 6, 7, 8}},
        {"SetIntArray converts",
         [](ID3DXEffect* e) {
             // The parameter is a float vector, so each integer must arrive as the float of equal
             // value, not as its bit pattern.
             INT n[4] = {1, -2, 3, 0};
             e->SetIntArray("tint", n, 4);
         },
         4,
         {1, -2, 3, 0}},
        {"SetBoolArray converts",
         [](ID3DXEffect* e) {
             // Any nonzero value counts as true and becomes 1, so the 5 must not arrive as 5.
             WINBOOL b[4] = {TRUE, FALSE, 5, 0};
             e->SetBoolArray("tint", b, 4);
         },
         4,
         {1, 0, 1, 0}},
        {"SetValue copies bytes",
         [](ID3DXEffect* e) {
             // SetValue takes its size in bytes, 16 here, whereas the array setters take a count
             // of elements.
             float f[4] = {9, 8, 7, 6};
             e->SetValue("tint", f, sizeof f);
         },
         4,
         {9, 8, 7, 6}},
        {"SetVectorArray",
         [](ID3DXEffect* e) {
             D3DXVECTOR4 v[2] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
             e->SetVectorArray("extra", v, 2);
         },
         8,
         {1, 1, 1, 1, 2, 2, 2, 2}},
        {"SetArrayRange then SetVectorArray",
         [](ID3DXEffect* e) {
             D3DXVECTOR4 v(3, 3, 3, 3);
             // The range covers element 0 alone, and only register 8 is compared, so the case says
             // nothing about element 1.
             e->SetArrayRange("extra", 0, 1);
             e->SetVectorArray("extra", &v, 1);
         },
         8,
         {3, 3, 3, 3}},
        {"element handle",
         [](ID3DXEffect* e) {
             // Element 1 lies one register after the start of extra, hence register 9 in this
             // case.
             D3DXVECTOR4 v(4, 5, 6, 7);
             e->SetVector(e->GetParameterElement("extra", 1), &v);
         },
         9,
         {4, 5, 6, 7}},
        {"SetFloat", [](ID3DXEffect* e) { e->SetFloat("scale", 3.5f); }, 10, {3.5f, 0, 0, 0}},
        {"SetInt converts", [](ID3DXEffect* e) { e->SetInt("scale", 7); }, 10, {7, 0, 0, 0}},
        {"SetBool converts", [](ID3DXEffect* e) { e->SetBool("scale", TRUE); }, 10, {1, 0, 0, 0}},
    };
}

// An include handler that serves files from the test data directory and logs each call, so that a
// test can check the order of opens and closes and that no buffer is left open.
class TestInclude : public ID3DXInclude {
public:
    std::vector<std::string> log;
    // Maps each buffer handed out to its file name. Close gets only the pointer and finds the name
    // here; an empty map at the end means that every buffer was given back.
    std::map<const void*, std::string> open;

    // The include type only changes the log entry; local and system files are looked up in the
    // same directory. The pointer to the including file's data is ignored.
    STDMETHOD(Open)(D3DXINCLUDE_TYPE type, const char* name, const void*, const void** data, UINT* bytes) override
    {
        std::string text = readTestFile(name);
        // Logged before the check below, so failed opens are in the log too.
        log.push_back((type == D3DXINC_SYSTEM ? "system " : "local ") + std::string(name));
        // readTestFile gives an empty string for a missing file, so empty text counts as a
        // failure. Nothing has been allocated or recorded at this point.
        if (text.empty())
            return E_FAIL;
        // The text is a local variable, so the caller gets a heap copy that lives until Close
        // deletes it.
        char* copy = new char[text.size()];
        std::memcpy(copy, text.data(), text.size());
        *data = copy;
        *bytes = UINT(text.size());
        open[copy] = name;
        return S_OK;
    }
    STDMETHOD(Close)(const void* data) override
    {
        // The name has to be read before the entry is erased.
        log.push_back("close " + open[data]);
        open.erase(data);
        delete[] static_cast<const char*>(data);
        return S_OK;
    }
};

} // namespace

class EffectParameters : public EffectDeviceTest {};

TEST_F(EffectParameters, EverySetterReachesTheShaderConstants)
{
    for (const SetterCase& c : setterCases()) {
        // A fresh effect for each case keeps values set by one setter from showing up in the next.
        ID3DXEffect* e = loadFile("asm.fx");
        ASSERT_NE(e, nullptr);
        c.set(e);
        UINT passes = 0;
        ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(e->BeginPass(0), D3D_OK);
        std::vector<float> got(c.expected.size());
        // Must be read inside the pass: Begin was called without flags, so End puts the earlier
        // constants back. The count is in registers, so eight expected floats read two.
        device->GetVertexShaderConstantF(c.reg, got.data(), UINT(got.size() / 4));
        e->EndPass();
        e->End();
        EXPECT_EQ(got, c.expected) << c.name;
        e->Release();
    }
}

TEST_F(EffectParameters, CommitChangesUploadsValuesSetInsideAPass)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    UINT passes = 0;
    e->Begin(&passes, 0);
    e->BeginPass(0);
    // BeginPass has already uploaded the old constants, so the new value needs CommitChanges to
    // reach the device. The third component of tint starts at 0 in asm.fx, so reading 0.75 cannot
    // be the old value.
    D3DXVECTOR4 v(0.25f, 0.5f, 0.75f, 1);
    e->SetVector("tint", &v);
    ASSERT_EQ(e->CommitChanges(), D3D_OK);
    float got[4] = {};
    device->GetVertexShaderConstantF(4, got, 1);
    EXPECT_EQ(got[2], 0.75f);
    e->EndPass();
    e->End();
    e->Release();
}

TEST_F(EffectParameters, StateAssignmentsFromParametersReachTheDevice)
{
    ID3DXEffect* e = loadFile("fixed.fx");
    ASSERT_NE(e, nullptr);
    D3DXVECTOR4 c(1, 0.5f, 0, 1);
    e->SetVector("color", &c);
    UINT passes = 0;
    e->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    e->BeginPass(0);
    DWORD factor = 0;
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    // The float colour is packed as ARGB bytes. Alpha and red are 1 and give FF, green 0.5 * 255 =
    // 127.5 rounds up to 80 hex, and blue is 0.
    EXPECT_EQ(factor, 0xFFFF8000u);
    e->EndPass();
    e->End();

    IDirect3DTexture9* tex = solidTexture(0);
    e->SetTexture("diffuseMap", tex);
    e->SetTechnique("Textured");
    e->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    e->BeginPass(0);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, tex);
    // GetTexture adds a reference, which is given back here.
    if (bound)
        bound->Release();
    DWORD filter = 0;
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
    EXPECT_EQ(filter, DWORD(D3DTEXF_POINT));
    e->EndPass();
    e->End();
    // The effect was begun without saving state, so End left the texture bound to stage 0; it is
    // unbound by hand.
    device->SetTexture(0, nullptr);
    e->Release();
    tex->Release();
}

TEST_F(EffectParameters, GettersReadBackWhatSettersWrote)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    D3DXMATRIX m = sample(), back;
    e->SetMatrix("transform", &m);
    e->GetMatrix("transform", &back);
    // The matrix must come back in the layout in which it was given, even though the shader
    // registers hold it by columns.
    EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
    FLOAT f = 0;
    e->SetFloat("scale", 2.5f);
    e->GetFloat("scale", &f);
    EXPECT_EQ(f, 2.5f);
    INT n = 0;
    e->GetInt("scale", &n);
    // Reading a float as an integer drops the fraction, so 2.5 gives 2.
    EXPECT_EQ(n, 2);
    D3DXVECTOR4 v;
    e->GetVector("tint", &v);
    // Nothing in this test sets tint, so this is the initial value from asm.fx.
    EXPECT_EQ(v, D3DXVECTOR4(0, 1, 0, 1));
    e->Release();
}

TEST_F(EffectParameters, ReflectionDescribesParametersTechniquesPassesAndAnnotations)
{
    ID3DXEffect* e = loadFile("fixed.fx");
    ASSERT_NE(e, nullptr);
    D3DXEFFECT_DESC desc;
    e->GetDesc(&desc);
    EXPECT_EQ(desc.Parameters, 3u);
    EXPECT_EQ(desc.Techniques, 3u);

    // Semantics are matched without regard to case: diffuse finds DIFFUSE, and the description
    // returns the spelling of the file.
    D3DXHANDLE color = e->GetParameterBySemantic(nullptr, "diffuse");
    ASSERT_NE(color, nullptr);
    D3DXPARAMETER_DESC pd;
    e->GetParameterDesc(color, &pd);
    EXPECT_STREQ(pd.Name, "color");
    EXPECT_STREQ(pd.Semantic, "DIFFUSE");
    EXPECT_EQ(pd.Class, D3DXPC_VECTOR);
    EXPECT_EQ(pd.Type, D3DXPT_FLOAT);
    EXPECT_EQ(pd.Columns, 4u);
    EXPECT_EQ(pd.Annotations, 1u);
    EXPECT_EQ(pd.Bytes, 16u);
    const char* text = nullptr;
    e->GetString(e->GetAnnotationByName(color, "UIName"), &text);
    EXPECT_STREQ(text, "colour");

    D3DXHANDLE flat = e->GetTechnique(0);
    e->GetString(e->GetAnnotationByName(flat, "_pipe_maps"), &text);
    EXPECT_STREQ(text, "mainMap 0");
    D3DXHANDLE pass = e->GetPass(flat, 0);
    INT order = 0;
    e->GetInt(e->GetAnnotation(pass, 0), &order);
    EXPECT_EQ(order, 7);
    D3DXPASS_DESC passDesc;
    e->GetPassDesc(pass, &passDesc);
    EXPECT_STREQ(passDesc.Name, "P0");
    // A fixed-function pass has no vertex shader code to report.
    EXPECT_EQ(passDesc.pVertexShaderFunction, nullptr);

    D3DXHANDLE textured = e->GetTechniqueByName("Textured");
    D3DXHANDLE map = e->GetParameterByName(nullptr, "diffuseMap");
    EXPECT_TRUE(e->IsParameterUsed(color, flat));
    EXPECT_FALSE(e->IsParameterUsed(map, flat));
    EXPECT_TRUE(e->IsParameterUsed(map, textured)); // through the sampler's Texture state
    EXPECT_FALSE(e->IsParameterUsed(color, textured));

    EXPECT_EQ(e->ValidateTechnique(flat), D3D_OK);
    EXPECT_NE(e->ValidateTechnique(e->GetTechniqueByName("TooManyTextures")), D3D_OK);
    D3DXHANDLE next = nullptr;
    // A null handle starts the search at the first technique, which is valid and so is returned
    // itself.
    e->FindNextValidTechnique(nullptr, &next);
    EXPECT_EQ(next, flat);
    // The search starts after the given technique. No valid one follows Textured, and since next
    // still held flat, the null must have been written by this call.
    e->FindNextValidTechnique(textured, &next);
    EXPECT_EQ(next, nullptr);
    e->Release();
}

TEST_F(EffectParameters, AssemblyPassesReportTheirShaderCodeAndUsedRegisters)
{
    ID3DXEffect* e = loadFile("asm.fx");
    ASSERT_NE(e, nullptr);
    D3DXPASS_DESC pd;
    e->GetPassDesc(e->GetPass(e->GetTechnique(0), 0), &pd);
    ASSERT_NE(pd.pVertexShaderFunction, nullptr);
    // Shader code begins with its version token, so this shows that the pointer leads to assembled
    // code and not to the source text.
    EXPECT_EQ(pd.pVertexShaderFunction[0], 0xFFFE0101u);
    EXPECT_NE(pd.pPixelShaderFunction, nullptr);
    D3DXHANDLE tinted = e->GetTechnique(0), textured = e->GetTechnique(1);
    // Each parameter is checked against both techniques, so a method that gave the same answer for
    // everything would fail.
    EXPECT_TRUE(e->IsParameterUsed("tint", tinted));
    EXPECT_FALSE(e->IsParameterUsed("tint", textured));
    EXPECT_TRUE(e->IsParameterUsed("diffuseMap", textured));
    EXPECT_FALSE(e->IsParameterUsed("diffuseMap", tinted));
    e->Release();
}

TEST_F(EffectParameters, IncludesGoThroughTheIncludeInterfaceAndAreClosed)
{
    TestInclude include;
    std::string errors;
    ID3DXEffect* e = load(readTestFile("include.fx"), &errors, &include);
    ASSERT_NE(e, nullptr) << errors;
    // The second open of common.fxh comes before the first close, so includes nest, and each is
    // closed when its text has been read. The angle-bracket form arrives as a system include.
    EXPECT_EQ(include.log, (std::vector<std::string>{"local common.fxh", "local common.fxh", "close common.fxh",
                                                     "close common.fxh", "system system.fxh", "close system.fxh"}));
    EXPECT_TRUE(include.open.empty());
    clear(0);
    drawEffect(e, [&] { drawScreenQuad(); });
    EXPECT_TRUE(closeTo(pixel(5, 5), 0x00FFFF)) << std::hex << pixel(5, 5);
    e->Release();
}

TEST_F(EffectParameters, AnIncludeThatCannotBeOpenedFailsWithFileAndLine)
{
    TestInclude include;
    std::string errors;
    ID3DXEffect* e = load("float a;\n#include \"missing.fxh\"\n", &errors, &include);
    EXPECT_EQ(e, nullptr);
    // The include stands on the second line of the text, hence memory(2).
    EXPECT_EQ(errors, "memory(2): error: cannot open include file 'missing.fxh': the include handler failed");
    EXPECT_TRUE(include.open.empty());
}

TEST_F(EffectParameters, PassStatesSetTransformsLightsMaterialAndConstantsAndEndRestoresThem)
{
    ID3DXEffect* e = loadFile("states.fx");
    ASSERT_NE(e, nullptr);
    const D3DXMATRIX m = sample();
    e->SetMatrix("world", &m);
    e->SetFloat("power", 16);

    // Light 1, the world transform and the alpha reference get known values that differ from those
    // of the pass. Without that, the checks after End could not tell restored values from ones
    // that were never changed.
    D3DLIGHT9 before{};
    before.Type = D3DLIGHT_DIRECTIONAL;
    before.Direction = {0, 0, 1};
    device->SetLight(1, &before);
    device->LightEnable(1, FALSE);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    device->SetTransform(D3DTS_WORLD, &id);
    device->SetRenderState(D3DRS_ALPHAREF, 0);

    UINT passes = 0;
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(e->BeginPass(0), D3D_OK);
    D3DMATRIX world, view;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(std::memcmp(&world, &m, sizeof world), 0);
    EXPECT_EQ(view._43, 5.0f);
    D3DLIGHT9 light{};
    device->GetLight(1, &light);
    BOOL enabled = FALSE;
    device->GetLightEnable(1, &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_EQ(light.Position.z, 3.0f);
    EXPECT_EQ(light.Range, 10.0f);
    D3DMATERIAL9 material{};
    device->GetMaterial(&material);
    EXPECT_EQ(material.Diffuse.b, 0.25f);
    EXPECT_EQ(material.Power, 16.0f);
    float vs[8] = {}, ps[4] = {};
    // Reads registers 20 and 21, so vs[7] is the last component of register 21 and shows that the
    // second register was filled too.
    device->GetVertexShaderConstantF(20, vs, 2);
    device->GetPixelShaderConstantF(3, ps, 1);
    EXPECT_EQ(vs[7], 8.0f);
    EXPECT_EQ(ps[0], 9.0f);
    DWORD ref = 0, fog = 0;
    device->GetRenderState(D3DRS_ALPHAREF, &ref);
    device->GetRenderState(D3DRS_FOGDENSITY, &fog);
    EXPECT_EQ(ref, 0x40u);
    float density;
    // Direct3D keeps float render states as the raw bits in a DWORD, so the bits are copied back
    // into a float rather than converted.
    std::memcpy(&density, &fog, 4);
    EXPECT_EQ(density, 0.25f);
    e->EndPass();
    e->End();

    // From here on the values set before Begin must be back: identity matrix, light 1 directional
    // and disabled, alpha reference 0.
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(std::memcmp(&world, &id, sizeof world), 0);
    device->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);
    device->GetLight(1, &light);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    device->GetRenderState(D3DRS_ALPHAREF, &ref);
    EXPECT_EQ(ref, 0u);
    e->Release();
}
