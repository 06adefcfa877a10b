// Texture generators of effects on a real device: technique records with their texture maps,
// generated plane and cube textures read back, the time-driven refill and every error.
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cstring>
#include <string>

#include "engine/core/Clock.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ProceduralImage_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "platform/d3dx_effect/D3DXEffect_win.h"

using namespace Tk3D;

namespace {

// An effect value over effect text whose evaluation runs the generators, as effect values do.
class GeneratorEffect : public JEffectValue {
public:
    explicit GeneratorEffect(const std::string& text)
    {
        // The effect text is served from memory. The name set below is the one that error messages
        // quote, as in "test.fx" No valid techniques in shader.
        m_source = new Testing::CMemoryMapping(text, "test.fx");
        setName("test.fx");
    }
    void onCreateDevice() override
    {
        const JMappedMemory& file = *m_source;
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        // On a failed compile the effect stays null and the value is set to null. Any message,
        // even with an effect made, fails the test.
        Fx::createEffect(getDevice(), file.getData(), file.getSize(), nullptr, nullptr, 0, nullptr, &effect, &errors);
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        setValue(effect);
        // Gives back the reference that createEffect handed over. The value is read long after
        // this, so it relies on setValue holding a reference of its own.
        if (effect)
            effect->Release();
    }
    void evaluate() override
    {
        // The base goes first, and the generators then work on the effect it leaves in m_value.
        // With a null effect they have nothing to generate.
        JEffectValue::evaluate();
        evaluateTextureGenerators(*this, m_value.get(), generated);
    }
    // The tests never need a copy of this value, so cloning gives null.
    void clone(JPtr<JSceneGraphObject>& result, CloneMap*) override { result = nullptr; }

    // Looks up a texture by its parameter's name through the effect's handle. The result is null
    // without an effect, for a parameter with no generated texture, and for a value that isn't a
    // procedural image.
    JProceduralImage* generatedByName(const char* name)
    {
        ID3DXEffect* effect = m_value.get();
        D3DXHANDLE h = effect ? effect->GetParameterByName(nullptr, name) : nullptr;
        auto it = generated.find(h);
        return it == generated.end() ? nullptr : dynamic_cast<JProceduralImage*>(it->second.get());
    }

    // Keyed by parameter handles, which belong to one effect object. The entries mean nothing once
    // that effect is replaced.
    CGeneratedTextures generated;
};

// The pass refers to both textures on purpose: a generator counts only if a valid technique uses
// its parameter.
const char* const kTechnique = "technique T < string _pipe_maps = \"mainMap 0 detailMap 0x1\"; >\n"
                               "{ pass P0 { Lighting = FALSE; Texture[0] = <genTex>; Texture[1] = <genCube>; } }\n";

// Builds an effect with one plane and one cube generator, whose annotations the tests vary. The
// plane function writes the texel size into blue, and the cube function depends on the parameter
// "scale", so both inputs can be checked in the texels.
std::string planeAndCube(const std::string& planeAnnotations, const std::string& cubeAnnotations,
                         const std::string& cubeSemantic = "texCubeGen")
{
    return "texture genTex : tex2DGen < " + planeAnnotations + " >;\n" + "texture genCube : " + cubeSemantic + " < " +
           cubeAnnotations + " >;\n" + "float scale = 0.5;\n" +
           "float4 plane(float2 uv : POSITION, float2 size : PSIZE) : COLOR { return float4(uv, size.x, 1); }\n" +
           "float4 cube(float3 p : POSITION) : COLOR { return float4(p * scale + 0.5, 1); }\n" + kTechnique;
}

// Format 21 is D3DFMT_A8R8G8B8, which the readers below rely on.
const char* const kPlaneAnnotations = "string _function = \"plane\"; int2 _size = {8, 4}; int _d3dFormat = 21;";
const char* const kCubeAnnotations = "string _function = \"cube\"; int _size = 4; int _mips = 2; int _d3dFormat = 21;";

// Reads one texel of the top level, for formats of 4 bytes per texel only. Rows are found by the
// pitch, which may be larger than the width times 4. A failed lock gives a marker value that no
// expected colour here equals.
uint32_t texelOf(IDirect3DTexture9* texture, UINT x, UINT y)
{
    D3DLOCKED_RECT r{};
    if (FAILED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return 0xDEADBEEF;
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(r.pBits) + y * r.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return v;
}

uint32_t argb(float r, float g, float b, float a)
{
    // Clamps to 0..1 and rounds to the nearest step: 0.125 gives 31.875 + 0.5, cut to 32, and a
    // negative value gives 0.
    auto u = [](float v) { return uint32_t(std::min(std::max(v, 0.0f), 1.0f) * 255 + 0.5f); };
    return u(a) << 24 | u(r) << 16 | u(g) << 8 | u(b);
}

class TextureGenerators : public Testing::DeviceTest {};

} // namespace

TEST_F(TextureGenerators, APlaneGeneratorGivesATextureWithTheFunctionsTexels)
{
    JPtr<GeneratorEffect> value(new GeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    // Asking for the interface creates the effect and runs the generators. Records and textures
    // exist only after this call, so it comes before the other checks.
    ASSERT_NE(value->getInterface(), nullptr);
    ASSERT_EQ(value->techniqueRecords().size(), 1u);
    JProceduralImage* image = value->generatedByName("genTex");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 8u);
    EXPECT_EQ(image->height(), 4);
    EXPECT_EQ(image->mipLevels(), 1u);
    EXPECT_EQ(image->format(), D3DFMT_A8R8G8B8);
    auto* texture = static_cast<IDirect3DTexture9*>(image->getInterface());
    ASSERT_NE(texture, nullptr);
    // The function is evaluated at texel centres. Texel (0, 0) gets uv (0.0625, 0.125) and the
    // size 1/8, which makes 0xFF102020.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(texelOf(texture, x, y), argb((x + 0.5f) / 8, (y + 0.5f) / 4, 1.0f / 8, 1)) << x << "," << y;
}

TEST_F(TextureGenerators, ACubeGeneratorUsesTheEffectsParameterValues)
{
    JPtr<GeneratorEffect> value(new GeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    ASSERT_NE(value->getInterface(), nullptr);
    JProceduralImage* image = value->generatedByName("genCube");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 4u);
    // A height of -1 marks a cube; its edge is in the width.
    EXPECT_EQ(image->height(), -1);
    EXPECT_EQ(image->mipLevels(), 2u);
    auto* cube = static_cast<IDirect3DCubeTexture9*>(image->getInterface());
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    std::memcpy(&texel, r.pBits, 4); // texel (0, 0) of -Y: direction (-0.75, -1, 0.75)
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 0);
    // With scale at 0.5 the direction gives red 0.125, green 0 and blue 0.875, or 32, 0 and 223 as
    // bytes. The direction isn't normalised, and another value of scale would change red and blue.
    EXPECT_EQ(texel, argb(-0.75f * 0.5f + 0.5f, 0.0f, 0.75f * 0.5f + 0.5f, 1));
}

TEST_F(TextureGenerators, TechniqueRecordsListTheirMapsAndResetTheirStages)
{
    // Stage 1 gets a transform flag before the effect is evaluated, so that the reset to "disable"
    // can be seen. The stage is one that the technique's map list names.
    dev.get()->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    JPtr<GeneratorEffect> value(new GeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    ASSERT_NE(value->getInterface(), nullptr);
    const auto& maps = value->techniqueRecords()[0].maps;
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "mainMap");
    EXPECT_EQ(maps[0].stage, 0u);
    EXPECT_EQ(maps[1].name, "detailMap");
    EXPECT_EQ(maps[1].stage, 1u);
    // Neither the flag set above nor the expected one, so a failed read can't pass.
    DWORD flags = 99;
    dev.get()->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, DWORD(D3DTTFF_DISABLE));
}

class TimeDriven : public TextureGenerators, public testing::WithParamInterface<const char*> {};

TEST_P(TimeDriven, GeneratorsAreRefilledAsTheClockAdvances)
{
    // Format 116 is D3DFMT_A32B32G32R32F. Its texels hold floats with red first, so the time can
    // be read back without rounding to 8 bits.
    JPtr<GeneratorEffect> value(new GeneratorEffect(
        "texture genTex : tex2DGen < string _function = \"f\"; int2 _size = {2, 2}; int _d3dFormat = 116; >;\n" +
        std::string(GetParam()) +
        " time;\n"
        "float4 f(float2 uv : POSITION) : COLOR { return float4(time, uv.y, 0, 1); }\n"
        "technique T { pass P0 { Texture[0] = <genTex>; } }\n"));
    ASSERT_NE(value->getInterface(), nullptr);
    JProceduralImage* image = value->generatedByName("genTex");
    ASSERT_NE(image, nullptr);
    // Asks the image for its interface on each call, since that is where a refill can happen.
    // Returns -1 if there is no texture or it can't be locked.
    auto red = [&] {
        auto* texture = static_cast<IDirect3DTexture9*>(image->getInterface());
        D3DLOCKED_RECT r{};
        float v = -1;
        if (texture && SUCCEEDED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) {
            std::memcpy(&v, r.pBits, 4);
            texture->UnlockRect(0);
        }
        return v;
    };
    EXPECT_FLOAT_EQ(red(), float(frameClock().time));
    // Only the clock moves here. The effect value isn't touched, so reading the image alone must
    // bring the new texels.
    frameClock().advance(33);
    EXPECT_FLOAT_EQ(red(), float(frameClock().time));
    frameClock().advance(17);
    EXPECT_FLOAT_EQ(red(), float(frameClock().time));
}

// The function's time parameter may be a float or an int, and both must follow the clock.
INSTANTIATE_TEST_SUITE_P(TimeTypes, TimeDriven, testing::Values("float", "int"), Tk3D::Testing::CaseName());

TEST_F(TextureGenerators, OnlyValidTechniquesAndTheirGeneratorParametersCount)
{
    // Four textures, of which one counts. The first is used only by an invalid technique, the
    // second by none, and the third has a semantic that names no generator. The last is used by
    // the valid technique, and its semantic in capitals shows that case doesn't matter.
    JPtr<GeneratorEffect> value(new GeneratorEffect(
        "texture onlyInvalid : tex2DGen < string _function = \"f\"; int2 _size = {2, 2}; int _d3dFormat = 21; >;\n"
        "texture unused : tex2DGen < string _function = \"f\"; int2 _size = {2, 2}; int _d3dFormat = 21; >;\n"
        "texture other : someSemantic < string _function = \"f\"; int2 _size = {2, 2}; int _d3dFormat = 21; >;\n"
        "texture upper : TEXCUBEGEN < string _function = \"g\"; int _size = 2; int _d3dFormat = 21; >;\n"
        "float4 f(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }\n"
        "float4 g(float3 p : POSITION) : COLOR { return float4(p, 1); }\n"
        "technique Bad { pass P0 { MagFilter[12] = Point; Texture[0] = <onlyInvalid>; } }\n"
        "technique Good { pass P0 { Texture[0] = <other>; Texture[1] = <upper>; } }\n"));
    ID3DXEffect* effect = value->getInterface();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(value->techniqueRecords().size(), 1u);
    EXPECT_EQ(value->techniqueRecords()[0].technique, effect->GetTechniqueByName("Good"));
    EXPECT_EQ(value->generatedByName("onlyInvalid"), nullptr);
    EXPECT_EQ(value->generatedByName("unused"), nullptr);
    EXPECT_EQ(value->generatedByName("other"), nullptr);
    JProceduralImage* upper = value->generatedByName("upper");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->height(), -1);
    EXPECT_EQ(value->generated.size(), 1u);
}

TEST_F(TextureGenerators, AnEffectWithoutValidTechniquesIsAnError)
{
    JPtr<GeneratorEffect> value(new GeneratorEffect("technique Bad { pass P0 { MagFilter[12] = Point; } }\n"));
    try {
        value->getInterface();
        ADD_FAILURE() << "no error";
    } catch (const CShaderException& e) {
        // The message starts with the name of the effect value.
        EXPECT_STREQ(e.what(), "\"test.fx\" No valid techniques in shader");
    }
    EXPECT_TRUE(value->techniqueRecords().empty());
}

TEST_F(TextureGenerators, AnEffectValueWithoutEffectHasNoRecords)
{
    // Without a device there is no effect at all. That is not the error of the test above: the
    // read must pass quietly and leave nothing behind.
    setDevice(nullptr);
    JPtr<GeneratorEffect> value(new GeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    EXPECT_NO_THROW(value->getInterface());
    EXPECT_TRUE(value->techniqueRecords().empty());
    EXPECT_TRUE(value->generated.empty());
}

namespace {

// An effect text with one fault and the start of the message it must give.
struct GeneratorError {
    const char* name;
    std::string effect;
    std::string message;
};

} // namespace

class GeneratorErrors : public TextureGenerators, public testing::WithParamInterface<GeneratorError> {};

TEST_P(GeneratorErrors, LeaveTheValueNotValidWithoutRecordsOrTextures)
{
    const GeneratorError& c = GetParam();
    JPtr<GeneratorEffect> value(new GeneratorEffect(c.effect));
    for (int attempt = 0; attempt < 2; ++attempt) { // not valid: the next read tries again
        try {
            value->getInterface();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CShaderException& e) {
            // Only the start is compared, because a failed compile appends the compiler's own text
            // after the colon.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.name;
        }
        EXPECT_FALSE(value->isValid()) << c.name;
        EXPECT_TRUE(value->techniqueRecords().empty()) << c.name;
        // Where the cube's annotations are at fault the plane's are valid. Even so no texture may
        // remain, whichever of the two is made first.
        EXPECT_TRUE(value->generated.empty()) << c.name;
    }
}

// Each case spoils a single annotation and leaves the rest valid, so the message can be traced to
// it. A plane wants two non-negative ints as its size and a cube exactly one int; a value of the
// wrong type counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Annotations, GeneratorErrors,
    testing::Values(
        GeneratorError{"no function", planeAndCube("int2 _size = {8, 4}; int _d3dFormat = 21;", kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen function name for \"genTex\""},
        GeneratorError{"function not a string",
                       planeAndCube("int _function = 1; int2 _size = {8, 4}; int _d3dFormat = 21;", kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen function name for \"genTex\""},
        GeneratorError{"plane size missing",
                       planeAndCube("string _function = \"plane\"; int _d3dFormat = 21;", kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen texture size for \"genTex\""},
        GeneratorError{"plane size of one int",
                       planeAndCube("string _function = \"plane\"; int _size = 8; int _d3dFormat = 21;",
                                    kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen texture size for \"genTex\""},
        GeneratorError{"plane size negative",
                       planeAndCube("string _function = \"plane\"; int2 _size = {8, -1}; int _d3dFormat = 21;",
                                    kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen texture size for \"genTex\""},
        GeneratorError{"cube size of two ints",
                       planeAndCube(kPlaneAnnotations,
                                    "string _function = \"cube\"; int2 _size = {4, 4}; int _d3dFormat = 21;"),
                       "\"test.fx\" Can't get a texgen cube texture size for \"genCube\""},
        GeneratorError{"cube size as float",
                       planeAndCube(kPlaneAnnotations,
                                    "string _function = \"cube\"; float _size = 4; int _d3dFormat = 21;"),
                       "\"test.fx\" Can't get a texgen cube texture size for \"genCube\""},
        GeneratorError{"format missing",
                       planeAndCube("string _function = \"plane\"; int2 _size = {8, 4};", kCubeAnnotations),
                       "\"test.fx\" Can't get a texgen pixel format for \"genTex\""},
        GeneratorError{"function missing from the file",
                       planeAndCube("string _function = \"nothere\"; int2 _size = {8, 4}; int _d3dFormat = 21;",
                                    kCubeAnnotations),
                       "\"test.fx\" Can't compile the texgen function \"nothere\" for \"genTex\": "}),
    Tk3D::Testing::CaseName());

TEST_F(TextureGenerators, AMalformedMapListIsTheReadersErrorAndLeavesTheValueNotValid)
{
    JPtr<GeneratorEffect> value(
        new GeneratorEffect("technique T < string _pipe_maps = \"mainMap 9\"; > { pass P0 { Lighting = FALSE; } }\n"));
    // Stage 9 is outside 0 to 7. The list reader's exception arrives as it is and isn't turned
    // into a CShaderException.
    EXPECT_THROW(value->getInterface(), CStructuredDataText::exception);
    EXPECT_FALSE(value->isValid());
    EXPECT_TRUE(value->techniqueRecords().empty());
}

TEST_F(TextureGenerators, ANewEffectObjectDropsTheTexturesOfTheOldOne)
{
    JPtr<GeneratorEffect> value(new GeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    ASSERT_NE(value->getInterface(), nullptr);
    ASSERT_EQ(value->generated.size(), 2u);
    // The next read evaluates the value with a null effect, which must clear both the textures and
    // the records. Their handles belonged to the effect that is gone.
    setDevice(nullptr); // the effect goes
    EXPECT_EQ(value->getInterface(), nullptr);
    EXPECT_TRUE(value->generated.empty());
    EXPECT_TRUE(value->techniqueRecords().empty());
}

namespace {

// An effect value whose evaluation is the engine's own: the generators run only when installed.
class InstalledGeneratorEffect : public GeneratorEffect {
public:
    using GeneratorEffect::GeneratorEffect;
    // Skips the direct generator call of the class above by going straight to the engine's
    // evaluation. The member "generated" therefore stays unused, and the textures are kept in the
    // value's generatorData.
    void evaluate() override { JEffectValue::evaluate(); }
};

} // namespace

TEST_F(TextureGenerators, InstalledGeneratorsRunInEveryEffectValueAndKeepTheirTexturesThere)
{
    // Must come before the first read, since that read runs the evaluation in which the installed
    // hook is called.
    installTextureGenerators();
    JPtr<InstalledGeneratorEffect> value(
        new InstalledGeneratorEffect(planeAndCube(kPlaneAnnotations, kCubeAnnotations)));
    ASSERT_NE(value->getInterface(), nullptr);
    EXPECT_EQ(value->techniqueRecords().size(), 1u);
    EXPECT_TRUE(value->generatorData());
    ID3DXEffect* effect = static_cast<ID3DXEffect*>(value->getInterface());
    EXPECT_NE(findGeneratedTexture(*value, effect->GetParameterByName(nullptr, "genTex")), nullptr);
    // "scale" is a plain float parameter, so looking it up must give null and not some other
    // parameter's texture.
    EXPECT_EQ(findGeneratedTexture(*value, effect->GetParameterByName(nullptr, "scale")), nullptr);
    // The hook applies to every effect value in the process, so it is taken out again for the
    // tests that follow.
    setEffectEvaluateHook(nullptr);
}
