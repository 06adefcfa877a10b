// Effect values over the resource search and the engine device: the compiled-form precedence, the
// shared cached value, compile on device creation, device loss and destruction, the definition
// list, system and local includes, and the messages of compile errors.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "platform/d3dx_effect/D3DXEffect_win.h"

using namespace Tk3D;

namespace {

// The technique name is the mark by which a test recognises the file that was compiled. The extra
// text goes in front, so its includes and declarations are read first.
std::string flatEffect(const std::string& technique, const std::string& extra = "")
{
    return extra + "float4 color = {1, 0, 0, 1};\ntechnique " + technique +
           " { pass P0 { Lighting = FALSE; TextureFactor = <color>; ColorOp[0] = SelectArg1; ColorArg1[0] = TFactor; } "
           "}\n";
}

// Returns an empty string when the compile fails. The length is passed along because compiled
// bytes may contain zeros, which would cut a plain C string short.
std::string compiledForm(const std::string& text)
{
    ID3DXBuffer* compiled = nullptr;
    ID3DXBuffer* errors = nullptr;
    if (FAILED(Fx::compileEffect(text.data(), UINT(text.size()), nullptr, nullptr, 0, &compiled, &errors)))
        return {};
    std::string bytes(static_cast<const char*>(compiled->GetBufferPointer()), compiled->GetBufferSize());
    compiled->Release();
    return bytes;
}

// Every failure gives an empty string, so a missing effect shows up as a failed comparison and not
// as a crash.
std::string firstTechniqueName(ID3DXEffect* effect)
{
    D3DXTECHNIQUE_DESC desc{};
    if (!effect || FAILED(effect->GetTechniqueDesc(effect->GetTechnique(0), &desc)) || !desc.Name)
        return {};
    return desc.Name;
}

// The fixture makes a device but does not hand it to the engine. Each test does that with
// useAsEngineDevice, which lets some of them load values while the engine has none.
class EffectValues : public Testing::DeviceTest {
protected:
    EffectValues() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        // The search is reset here and again in TearDown, so one test's folder is not left mounted
        // for the next.
        resetResourceSearch();
        media.write("shaders\\plain.fx", flatEffect("FromText"));
        media.write("shaders\\both.fx", flatEffect("FromText"));
        // The two forms carry different technique names, so the name tells which one was loaded.
        media.write("shaders\\both.fxo", compiledForm(flatEffect("FromCompiledForm")));
        ASSERT_EQ(mountResources(media.path().c_str()), 1);
    }
    void TearDown() override
    {
        // The device goes first, while the cached values still exist to be told about it. The
        // cache follows, since its values hold mapped files, and then the search. The temporary
        // folder is a member and outlives all three.
        DeviceTest::TearDown();
        clearEffectCache();
        resetResourceSearch();
    }

    Testing::TempTree media;
};

} // namespace

TEST_F(EffectValues, TheCompiledFormTakesPrecedenceOverTheText)
{
    useAsEngineDevice();
    JPtr<JMappedShader> both = loadEffectValue("both.fx", "shaders");
    JPtr<JMappedShader> plain = loadEffectValue("plain.fx", "shaders");
    // The first read of the interface is what compiles the effect.
    EXPECT_EQ(firstTechniqueName(both->getInterface()), "FromCompiledForm");
    EXPECT_EQ(firstTechniqueName(plain->getInterface()), "FromText");
}

TEST_F(EffectValues, TheSameFileGivesTheSameValue)
{
    JPtr<JMappedShader> a = loadEffectValue("plain.fx", "shaders");
    // The cache is keyed by mapped file and not by name, so this passes only if the search
    // resolves both spellings to the same file. No device is needed because nothing is compiled.
    JPtr<JMappedShader> b = loadEffectValue("PLAIN.FX", "shaders");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(getMappedShader(a->mappedFile()).get(), a.get());
}

TEST_F(EffectValues, AValueValidatedWithoutDeviceCompilesWhenTheDeviceComes)
{
    JPtr<JMappedShader> value = loadEffectValue("plain.fx", "shaders");
    // Reading validates the value, which registers it, but without a device there is nothing to
    // compile with and the effect is null. Being registered is what lets the value hear of the
    // device below.
    EXPECT_EQ(value->getInterface(), nullptr);
    EXPECT_TRUE(value->isRegistered());
    useAsEngineDevice();
    ID3DXEffect* effect = value->getInterface();
    ASSERT_NE(effect, nullptr);
    // The description is filled in by the evaluation that the read above triggers, and the file
    // has one technique.
    EXPECT_EQ(value->effectDesc().Techniques, 1u);
    EXPECT_EQ(value->getName(), value->mappedFile()->getName());
}

TEST_F(EffectValues, LossAndResetKeepTheEffectWhileDestroyingTheDeviceDropsIt)
{
    useAsEngineDevice();
    JPtr<JMappedShader> value = loadEffectValue("plain.fx", "shaders");
    ID3DXEffect* effect = value->getInterface();
    ASSERT_NE(effect, nullptr);
    // Direct3D refuses a reset while default-pool resources are alive, so the engine has to let go
    // of them first and may rebuild them only afterwards.
    setDeviceRestored(false);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    // The same pointer shows that the effect was carried through the reset and not compiled anew.
    EXPECT_EQ(value->getInterface(), effect);
    setDevice(nullptr);
    EXPECT_EQ(value->getInterface(), nullptr);
    useAsEngineDevice();
    // Only null is ruled out here, since a newly compiled effect may reuse the old address.
    EXPECT_NE(value->getInterface(), nullptr);
}

TEST_F(EffectValues, InvalidatingTheValueReleasesTheEffectAndTheNextReadCompilesAgain)
{
    useAsEngineDevice();
    JPtr<JMappedShader> value = loadEffectValue("plain.fx", "shaders");
    ASSERT_NE(value->getInterface(), nullptr);
    const std::string name = value->getName();
    // Invalidation unregisters the value and drops the effect. No other call is needed before the
    // next read, which validates, registers and compiles again.
    value->invalidate();
    EXPECT_FALSE(value->isRegistered());
    EXPECT_TRUE(value->getName().empty()); // the name taken from the file goes with the validation
    EXPECT_NE(value->getInterface(), nullptr);
    EXPECT_EQ(value->getName(), name);
}

TEST_F(EffectValues, EvaluationHandsTheEffectToTheGeneratorHook)
{
    // The hook is a plain function pointer, so its lambda can capture nothing and the counter has
    // to be static. It outlives the test, hence the separate reset for repeated runs.
    static int calls;
    calls = 0;
    setEffectEvaluateHook([](JEffectValue& value, ID3DXEffect* effect) {
        ++calls;
        value.techniqueRecords().push_back({effect->GetTechnique(0), {{"mainMap", 0}}});
    });
    useAsEngineDevice();
    JPtr<JMappedShader> value = loadEffectValue("plain.fx", "shaders");
    value->getInterface();
    // The hook is global, so it is removed before the assertion below, which could leave the test
    // early.
    setEffectEvaluateHook(nullptr);
    // One read leads to exactly one evaluation.
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(value->techniqueRecords().size(), 1u);
    EXPECT_EQ(value->techniqueRecords()[0].maps[0].name, "mainMap");
}

TEST_F(EffectValues, TheDefinitionListHoldsOnlyItsTerminator)
{
    useAsEngineDevice();
    // The list already holds its null entry, because giving the engine a device runs initDefines
    // through the device hooks.
    ASSERT_EQ(JMappedShader::defines().size(), 1u);
    // Clearing comes first, as initDefines appends and would otherwise leave two entries.
    JMappedShader::clearDefines();
    JMappedShader::initDefines();
    ASSERT_EQ(JMappedShader::defines().size(), 1u);
    EXPECT_EQ(JMappedShader::defines()[0].Name, nullptr);
    EXPECT_EQ(JMappedShader::defines()[0].Definition, nullptr);
    setDevice(nullptr);
    // Taking the device away runs clearDefines, which removes the terminator as well.
    EXPECT_TRUE(JMappedShader::defines().empty());
}

TEST_F(EffectValues, SystemIncludesComeFromTheShaderFolderAndLocalOnesFromTheRoot)
{
    // Both files are called common.fxh but declare different parameters, so finding both proves
    // that each form of include looked in its own place.
    media.write("shaders\\common.fxh", "float fromShaders = 1;\n");
    media.write("common.fxh", "float fromRoot = 2;\n");
    // The file includes itself, so it is opened a second time while the first open is still
    // pending. The guard makes that second pass empty and ends the recursion.
    media.write("shaders\\guarded.fxh",
                "#ifndef GUARDED\n#define GUARDED\nfloat guarded;\n#include <guarded.fxh>\n#endif\n");
    media.write("shaders\\includes.fx",
                flatEffect("T", "#include <common.fxh>\n#include \"common.fxh\"\n#include <guarded.fxh>\n"));
    useAsEngineDevice();
    JPtr<JMappedShader> value = loadEffectValue("includes.fx", "shaders");
    ID3DXEffect* effect = value->getInterface();
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->GetParameterByName(nullptr, "fromShaders"), nullptr);
    EXPECT_NE(effect->GetParameterByName(nullptr, "fromRoot"), nullptr);
    EXPECT_NE(effect->GetParameterByName(nullptr, "guarded"), nullptr);
    // Every open made during the compile was matched by a close.
    EXPECT_EQ(shaderInclude().openCount(), 0u);
}

TEST_F(EffectValues, AFileIncludedAgainWhileOpenStaysMappedUntilItsLastClose)
{
    media.write("shaders\\twice.fxh", "float twice;\n");
    const void* first = nullptr;
    const void* second = nullptr;
    UINT size = 0;
    ASSERT_EQ(shaderInclude().Open(D3DXINC_SYSTEM, "twice.fxh", nullptr, &first, &size), S_OK);
    // The second open raises the count to 2 and returns the same pointer. The first close lowers
    // it to 1, the next removes the entry, and a third finds nothing to close.
    ASSERT_EQ(shaderInclude().Open(D3DXINC_SYSTEM, "twice.fxh", first, &second, &size), S_OK);
    ASSERT_EQ(first, second);
    EXPECT_EQ(shaderInclude().Close(second), S_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(first), size), "float twice;\n"); // still mapped
    EXPECT_EQ(shaderInclude().Close(first), S_OK);
    EXPECT_EQ(shaderInclude().Close(first), E_FAIL);
    EXPECT_EQ(shaderInclude().openCount(), 0u);
}

TEST_F(EffectValues, AnIncludeTheSearchCannotFindFailsTheCompileWithTheQuotedName)
{
    // The include stands on the second line, which is the 2 in the expected message.
    media.write("shaders\\broken.fx", "float a;\n#include <missing.fxh>\n");
    useAsEngineDevice();
    JPtr<JMappedShader> value = loadEffectValue("broken.fx", "shaders");
    try {
        value->getInterface();
        FAIL() << "no exception";
    } catch (const CShaderException& e) {
        const std::string expected = "\"" + value->mappedFile()->getName() +
                                     "\" memory(2): error: cannot open include file 'missing.fxh'";
        // Searching backwards from position 0 can match only at the start, so this checks the
        // beginning of the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
    EXPECT_EQ(shaderInclude().openCount(), 0u);
    // A failed compile leaves the value unregistered and marked as changed. That is why the next
    // read throws again and why, once the include exists, a read succeeds without an explicit
    // invalidate.
    EXPECT_FALSE(value->isRegistered());
    EXPECT_THROW(value->getInterface(), CShaderException); // every reader meets the error
    media.write("shaders\\missing.fxh", "float b;\n");     // once the include exists, the next read compiles
    EXPECT_NE(value->getInterface(), nullptr);
}

TEST_F(EffectValues, AMissingEffectFileRaisesTheSearchError)
{
    // The error comes from opening the file, before a value is made, so no device is involved.
    EXPECT_THROW(loadEffectValue("nothing.fx", "shaders"), std::runtime_error);
}

TEST(ShaderException, QuotesTheNameOnlyWhenThereIsOne)
{
    // No mapped file is needed, since only the name is used and nothing is validated.
    JPtr<JMappedShader> unnamed(new JMappedShader(nullptr));
    EXPECT_STREQ(CShaderException(unnamed.get(), "Shader compile error").what(), "Shader compile error");
    unnamed->setName("water.fx");
    EXPECT_STREQ(CShaderException(unnamed.get(), "Shader compile error").what(), "\"water.fx\" Shader compile error");
}

TEST(ShaderInclude, ClosingAPointerNeverHandedOutFails)
{
    // The address of a local cannot be in the table, so Close finds no entry and leaves the counts
    // alone.
    int data = 0;
    EXPECT_EQ(shaderInclude().Close(&data), E_FAIL);
}
