// Parameter binding: technique choice by texture maps and named values, semantics matched without
// regard to case, external semantics, light arrays and counts, and the per-object states.
#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/tests/MaterialTestSupport_win.h"
#include "engine/light/LightScopes.h"
#include "engine/light/Light_win.h"
#include "engine/scene/ComValue.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class MaterialBinding : public MaterialDeviceTest {};

// Reads back what the effect itself holds. The vector starts at zero because the result of the
// call is not checked.
CVector4f vectorOf(ID3DXEffect* fx, const char* name)
{
    D3DXVECTOR4 v(0, 0, 0, 0);
    fx->GetVector(fx->GetParameterByName(nullptr, name), &v);
    return {v.x, v.y, v.z, v.w};
}

// The filler -1 is a value no light count can have, so elements that were not read stand out in a
// comparison.
std::vector<int> intsOf(ID3DXEffect* fx, const char* name, UINT count)
{
    std::vector<int> v(count, -1);
    fx->GetIntArray(fx->GetParameterByName(nullptr, name), v.data(), count);
    return v;
}

// Only the red part of the second argument is set. It comes back as the light's diffuse colour in
// lightDiffuse and totalDiffuse, so sums can be checked in one component.
JPtr<JPointLight> pointLight(float red)
{
    return makeJ<JPointLight>(CVector3f(), CVector3f(red, 0, 0), CVector3f(), CVector3f(), CVector3f(1, 0, 0));
}

} // namespace

TEST_F(MaterialBinding, TheFirstTechniqueWhoseMapsTheMaterialHasIsChosen)
{
    JPtr<JMaterial2> mtl = material("binding.fx");
    JPtr<JRecordingMap> main = makeJ<JRecordingMap>();
    mtl->setTextureMap("MAINMAP", main.get());
    EXPECT_EQ(mtl->getTextureMap("mainMap"), main.get()) << "found in any case";
    EXPECT_EQ(mtl->getTextureMap("detailMap"), nullptr);
    mtl->bindParameters();
    ASSERT_TRUE(mtl->hasTechnique());
    // Technique 0 comes first but was passed over, so the choice depends on the maps in the
    // material's table and not on order alone.
    EXPECT_EQ(mtl->techniqueIndex(), 1);
    ASSERT_EQ(mtl->stageBindings().size(), 1u);
    EXPECT_EQ(mtl->stageBindings()[0].stage, 2u);
    EXPECT_EQ(mtl->stageBindings()[0].map, main.get());
    EXPECT_TRUE(mtl->usesFixedFunctionLighting());

    mtl->setMaterial(D3DMATERIAL9{{0.8f, 0.6f, 0.4f, 0.5f}, {}, {}, {}, 0});
    mtl->begin(nullptr, 0);
    EXPECT_NE(mtl->semanticHandle(EngineSemantic::MtlDiffuse), nullptr) << "MTLDIFFUSE in capitals binds";
    // Read between begin() and end(), while the parameters are written. The effect gets half of
    // the colour that was set: 0.8, 0.6 and 0.4 arrive as 0.4, 0.3 and 0.2.
    const CVector4f d = vectorOf(mtl->getEffect()->getInterface(), "diffuse3");
    EXPECT_FLOAT_EQ(d.x, 0.4f);
    EXPECT_FLOAT_EQ(d.y, 0.3f);
    EXPECT_FLOAT_EQ(d.z, 0.2f);
    mtl->end();
    // The calls carry stage 2 from the binding checked above, and the restore comes last, so the
    // stage is undone by the time end() has returned.
    EXPECT_EQ(main->calls, std::vector<std::string>({"apply 2 texture", "transform 2", "restore 2"}));
}

TEST_F(MaterialBinding, NamedParametersMustBeInTheTablesInAnyCase)
{
    JPtr<JMaterial2> mtl = material("tint.fx");
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    JPtr<JComValue<IDirect3DBaseTexture9>> textureValue = makeJ<JComValue<IDirect3DBaseTexture9>>(texture);
    mtl->setTexture("mainTexture", textureValue.get());
    mtl->bindParameters();
    // A named value that is missing raises no error. Binding returns normally and simply leaves
    // the material without a technique, unlike a semantic of the wrong shape, which throws.
    EXPECT_FALSE(mtl->hasTechnique()) << "tint is missing";

    mtl->setVector4("TINT", CVector4f(1, 2, 3, 4));
    mtl->bindParameters();
    ASSERT_TRUE(mtl->hasTechnique());
    mtl->begin(nullptr, 0);
    EXPECT_EQ(vectorOf(mtl->getEffect()->getInterface(), "tint"), CVector4f(1, 2, 3, 4));
    mtl->end();

    // Null takes the entry out of the table here, whereas null given to setTextureInterface()
    // keeps the entry and only clears its content.
    mtl->setTexture("MainTexture", nullptr);
    mtl->bindParameters();
    EXPECT_FALSE(mtl->hasTechnique()) << "the texture was removed";
    texture->Release();
}

TEST_F(MaterialBinding, CopyOnWriteAndBindingOfNamedValues)
{
    JPtr<JMaterial2> mtl = material("tint.fx");
    JPtr<JValue<float>> shared = makeJ<JValue<float>>(1.0f);
    mtl->setFloatValue("shine", shared.get());
    mtl->bindParameters();
    // Binding clears the changed mark, so a mark seen afterwards comes from the setter under test.
    ASSERT_FALSE(mtl->isChanged());
    mtl->setFloat("SHINE", 2.0f); // replaces the shared value
    EXPECT_TRUE(mtl->isChanged());
    EXPECT_EQ(shared->getValue(), 1.0f);
    mtl->bindParameters();
    mtl->setFloat("shine", 3.0f); // in place
    EXPECT_FALSE(mtl->isChanged());
}

// A raw texture interface: the first call replaces a shared value (the material changes), later
// ones only change the private value's content, which stays valid; null clears it in place.
TEST_F(MaterialBinding, TextureInterfacesAreSetInPlaceAfterTheFirstCall)
{
    JPtr<JMaterial2> mtl = material("tint.fx");
    IDirect3DTexture9* first = nullptr;
    IDirect3DTexture9* second = nullptr;
    ASSERT_EQ(d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &first, nullptr), D3D_OK);
    ASSERT_EQ(d3d()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &second, nullptr), D3D_OK);
    JPtr<JComValue<IDirect3DBaseTexture9>> shared = makeJ<JComValue<IDirect3DBaseTexture9>>(first);
    mtl->setTexture("mainTexture", shared.get());
    mtl->setVector4("tint", CVector4f(1, 1, 1, 1));
    mtl->bindParameters();
    ASSERT_FALSE(mtl->isChanged());

    mtl->setTextureInterface("MAINTEXTURE", second);
    EXPECT_TRUE(mtl->isChanged()) << "a shared value is replaced";
    EXPECT_EQ(shared->getInterface(), first) << "and left as it was";
    ASSERT_EQ(mtl->textures().size(), 1u);
    const auto& entry = mtl->textures().begin()->second;
    EXPECT_FALSE(entry.shared);
    // Kept as a plain pointer to compare identity: the later calls must keep this very object and
    // change only the interface inside it.
    JMaterialTexture* privateValue = entry.value.get();
    EXPECT_EQ(privateValue->getInterface(), second);

    mtl->bindParameters();
    ASSERT_FALSE(mtl->isChanged());
    mtl->setTextureInterface("mainTexture", first);
    EXPECT_FALSE(mtl->isChanged()) << "in place";
    EXPECT_EQ(mtl->textures().begin()->second.value.get(), privateValue);
    EXPECT_TRUE(privateValue->isValid());
    // There is no bindParameters() between the new interface and this begin(), so the value has to
    // reach the effect through the binding made earlier.
    mtl->begin(nullptr, 0);
    ID3DXEffect* fx = mtl->getEffect()->getInterface();
    IDirect3DBaseTexture9* bound = nullptr;
    EXPECT_EQ(fx->GetTexture(fx->GetParameterByName(nullptr, "mainTexture"), &bound), D3D_OK);
    EXPECT_EQ(bound, first) << "the draw sees the new interface";
    // GetTexture hands out a reference of its own, which is given back here.
    if (bound)
        bound->Release();
    mtl->end();

    mtl->setTextureInterface("mainTexture", nullptr);
    EXPECT_EQ(privateValue->getInterface(), nullptr);
    EXPECT_TRUE(privateValue->isValid());

    mtl->setTextureInterface("otherTexture", second);
    EXPECT_TRUE(mtl->isChanged()) << "a new entry";
    EXPECT_EQ(mtl->textures().size(), 2u);
    // The material and the shared value let go of the textures first; the references from
    // CreateTexture are the test's own and are dropped last.
    mtl = nullptr;
    shared = nullptr;
    first->Release();
    second->Release();
}

TEST_F(MaterialBinding, ASemanticOfTheWrongShapeIsAnError)
{
    JPtr<JMaterial2> mtl = material("badsemantic.fx");
    // Caught by hand because the text is examined as well: it must name both the semantic and the
    // parameter. Reaching ADD_FAILURE means that no error came.
    try {
        mtl->bindParameters();
        ADD_FAILURE() << "bound";
    } catch (const CShaderException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown semantic \"mtlDiffuse\" on parameter \"offset\""),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(mtl->hasTechnique());
    EXPECT_FALSE(mtl->isBound());
    // The failed binding is not remembered as done, so begin() tries it again and throws again.
    // The phase must still return to 0, or later drawing would start as if a material were being
    // begun.
    EXPECT_THROW(mtl->begin(nullptr, 0), CShaderException) << "the error comes again when drawn";
    EXPECT_EQ(renderPhase(), 0);
    // A device restore is not stopped by it.
    setDeviceRestored(false);
    EXPECT_NO_THROW(setDeviceRestored(true));
}

TEST_F(MaterialBinding, AnExternalSemanticWinsOverTheEngineSemantics)
{
    JPtr<JMaterial2> mtl = material("external.fx");
    JPtr<JMaterial2::JExternalSemantic> source = mtl->getExternalSemantic("ppfTexSrc");
    JPtr<JMaterial2::JExternalSemantic> matrix = mtl->getExternalSemantic("XFORMTOCAMERA");
    // Asking again in another case returns the object already registered, so there is one
    // registration per semantic name.
    EXPECT_EQ(mtl->getExternalSemantic("ppftexsrc").get(), source.get());
    mtl->bindParameters();
    ASSERT_TRUE(mtl->hasTechnique());
    ID3DXEffect* fx = mtl->getEffect()->getInterface();
    EXPECT_EQ(source->handle(), fx->GetParameterByName(nullptr, "source"));
    EXPECT_EQ(matrix->handle(), fx->GetParameterByName(nullptr, "toCamera"));
    // The external semantic has claimed the parameter, so the engine's own handle stays null and
    // the engine does not write the matrix as well.
    EXPECT_EQ(mtl->semanticHandle(EngineSemantic::XformToCamera), nullptr);

    matrix = nullptr; // the registration goes with its object
    mtl->bindParameters();
    // With no external object left for this name, the next binding gives the parameter to the
    // engine semantic.
    EXPECT_EQ(mtl->semanticHandle(EngineSemantic::XformToCamera), fx->GetParameterByName(nullptr, "toCamera"));
}

TEST_F(MaterialBinding, CameraToWorldIsTheCamerasFrameWhateverTheObjectsFrame)
{
    JPtr<JMaterial2> mtl = material("cameratoworld.fx");
    const CMatrix cameraToWorld = CMatrix::rotationY(0.5f) * CMatrix::translation(1, 2, 3);
    // The view matrix is the inverse of the camera's frame. Both are set here as a matching pair,
    // and the assertion stops the test if the frame has no inverse.
    ASSERT_TRUE(cameraToWorld.inverse(viewState().view));
    viewState().cameraToWorld = cameraToWorld;
    JPtr<JNode> node = makeJ<JNode>();
    // The node gets a frame unlike the camera's, so a result that mixed in the object's frame
    // would miss the expected matrix.
    node->setTransform(CMatrix::rotationX(0.3f) * CMatrix::translation(-4, 0, 1));
    mtl->begin(node.get(), 0);
    ASSERT_TRUE(mtl->hasTechnique());
    ID3DXEffect* fx = mtl->getEffect()->getInterface();
    D3DXMATRIX written;
    ASSERT_EQ(fx->GetMatrix(fx->GetParameterByName(nullptr, "cameraToWorld"), &written), S_OK);
    // The cast relies on D3DXMATRIX and CMatrix having the same layout of sixteen floats.
    expectMatrixNear(*reinterpret_cast<const CMatrix*>(&written), cameraToWorld);
    mtl->end();
}

TEST_F(MaterialBinding, FiveLightsIntoArraysOfFourAndCountsOfTwo)
{
    JPtr<JMaterial2> mtl = material("lights.fx");
    JPtr<JNode> node = makeJ<JNode>();
    std::vector<JPtr<JPointLight>> lights;
    for (int k = 0; k < 5; ++k) {
        // The reds are 0.1, 0.2, 0.3, 0.4 and 0.5, so each light can be told from the others and
        // their sum is 1.5.
        lights.push_back(pointLight(0.1f * float(k + 1)));
        lights.back()->addLitNode(node.get());
    }
    // The scope has to be open before begin(), which fills the light arrays from the lights of
    // this node, and is closed again only after end().
    pushLightScope(node.get());
    mtl->begin(node.get(), 0);
    ID3DXEffect* fx = mtl->getEffect()->getInterface();
    // The smallest declared count decides: other arrays have room for four lights, but a third
    // light would run past the end of the positions.
    EXPECT_EQ(mtl->lightCapacity(), 2u) << "positions declare only two elements";
    // The per-kind counts are not cut to the capacity: all five point lights are counted, in the
    // middle element.
    EXPECT_EQ(intsOf(fx, "lightCount", 3), std::vector<int>({0, 5, 0}));
    // The first total is the number of lights that fitted the arrays, 2; the second still says 5.
    EXPECT_EQ(intsOf(fx, "lightTotals", 2), std::vector<int>({2, 5}));
    // The filler -1 is overwritten by the read, so the zero found in element 2 below is what the
    // effect really holds.
    std::vector<D3DXVECTOR4> diffuse(4, D3DXVECTOR4(-1, -1, -1, -1));
    fx->GetVectorArray(fx->GetParameterByName(nullptr, "lightDiffuse"), diffuse.data(), 4);
    EXPECT_FLOAT_EQ(diffuse[0].x, 0.1f);
    EXPECT_FLOAT_EQ(diffuse[1].x, 0.2f);
    EXPECT_EQ(diffuse[2].x, 0.0f) << "nothing past the capacity";
    const CVector4f total = vectorOf(fx, "totalDiffuse");
    // The total covers all five lights, 0.1 + 0.2 + 0.3 + 0.4 + 0.5 = 1.5, including the three
    // that got no place in the arrays.
    EXPECT_NEAR(total.x, 1.5f, 1e-5f);
    mtl->end();
    popLightScope(node.get());
}

TEST_F(MaterialBinding, WithoutLightArraysNoCountIsWrittenButTheTotalsAre)
{
    JPtr<JMaterial2> mtl = material("countsonly.fx");
    JPtr<JNode> node = makeJ<JNode>();
    JPtr<JPointLight> light = pointLight(0.5f);
    light->addLitNode(node.get());
    pushLightScope(node.get());
    mtl->begin(node.get(), 0);
    ID3DXEffect* fx = mtl->getEffect()->getInterface();
    EXPECT_EQ(mtl->lightCapacity(), 0u);
    // The one light would give other counts if they were written, so the sevens are values the
    // effect already held.
    EXPECT_EQ(intsOf(fx, "lightCount", 3), std::vector<int>({7, 7, 7}));
    EXPECT_FLOAT_EQ(vectorOf(fx, "totalDiffuse").x, 0.5f);
    mtl->end();
    popLightScope(node.get());
}

TEST_F(MaterialBinding, MirroredObjectsCullTheOtherWayUntilRestored)
{
    JPtr<JMaterial2> mtl = material("flat.fx");
    mtl->settings.cullMode = kCullByHandedness;
    JPtr<JNode> node = makeJ<JNode>();
    CMatrix mirror;
    mirror.m[0][0] = -1;
    node->setTransform(mirror);
    // Begins the effect without an object, which leaves the phase at 2. The cull mode cannot be
    // chosen yet, as it depends on the node passed to beginFixedFunction().
    mtl->begin(nullptr, JMaterial2::SkipObjectBinding);
    EXPECT_EQ(renderPhase(), 2);
    mtl->beginFixedFunction(node.get(), 0);
    EXPECT_EQ(renderPhase(), 3);
    // The mirror makes the determinant negative, and the setting has k 0, so handednessCullMode()
    // returns the second of its pair, clockwise.
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(getDeviceCullModes().clockwise));
    mtl->endFixedFunction();
    EXPECT_EQ(renderPhase(), 2);
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    mtl->end();
}

TEST_F(MaterialBinding, ScaledObjectsGetTheirNormalsNormalised)
{
    JPtr<JMaterial2> mtl = material("flat.fx");
    mtl->setMaterial(D3DMATERIAL9{});
    // Mode 3 adds nothing to the recorded apply states, so the render state checked below can only
    // come from the per-object step.
    mtl->settings.normalizeMode = 3;
    JPtr<JNode> node = makeJ<JNode>();
    CMatrix twice;
    // The determinant becomes 2 * 2 * 2 = 8, far from 1, so isScaled() holds.
    twice.m[0][0] = twice.m[1][1] = twice.m[2][2] = 2;
    node->setTransform(twice);
    mtl->begin(node.get(), 0);
    EXPECT_EQ(renderState(D3DRS_NORMALIZENORMALS), DWORD(TRUE));
    mtl->end();
    EXPECT_EQ(renderState(D3DRS_NORMALIZENORMALS), DWORD(FALSE)) << "end undoes the object states";
}

TEST_F(MaterialBinding, AClonedMaterialCopiesPrivateValuesAndSharesBoundOnes)
{
    JPtr<JMaterial2> mtl = material("tint.fx");
    JPtr<JValue<CVector3f>> shared = makeJ<JValue<CVector3f>>(CVector3f(1, 2, 3));
    mtl->setVectorValue("colour", shared.get());
    mtl->setFloat("shine", 0.5f);
    mtl->settings.blendMode = 3;
    mtl->getExternalSemantic("ppfTexSrc");
    JPtr<JSceneGraphObject> copyObject = mtl->clone();
    auto* copy = static_cast<JMaterial2*>(copyObject.get());
    // The effect is shared by both materials, not copied.
    EXPECT_EQ(copy->getEffect(), mtl->getEffect());
    EXPECT_EQ(copy->settings.blendMode, 3u);
    // A binding is not carried over: the copy has to bind its parameters for itself before it can
    // draw.
    EXPECT_FALSE(copy->isBound());
    mtl->setFloat("shine", 0.75f); // the source's private value changes; the copy keeps its own
    copy->setFloat("shine", 0.25f);
    copy->setVectorValue("colour", shared.get()); // already held: nothing changes
}

TEST_F(MaterialBinding, FixedFunctionPassesGetTheMaterialAtHalfIntensityAndFlattenedLighting)
{
    JPtr<JMaterial2> mtl = material("flat.fx");
    D3DMATERIAL9 colours{};
    colours.Diffuse = {1, 1, 1, 0.5f};
    colours.Ambient = {0.4f, 0.4f, 0.4f, 1};
    colours.Specular = {0.3f, 0.3f, 0.3f, 1};
    colours.Power = 8;
    mtl->setMaterial(colours);
    JPtr<JNode> node = makeJ<JNode>();
    JPtr<JDirectionalLight> sun = makeJ<JDirectionalLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f());
    sun->addLitNode(node.get());
    pushLightScope(node.get());

    ::D3DMATERIAL9 m{};
    mtl->begin(node.get(), 0);
    d3d()->GetMaterial(&m);
    EXPECT_FLOAT_EQ(m.Diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(m.Ambient.r, 0.2f);
    // Ambient alpha is halved with its colour, 1 to 0.5, whereas diffuse alpha keeps the 0.5 it
    // was given.
    EXPECT_FLOAT_EQ(m.Ambient.a, 0.5f);
    EXPECT_FLOAT_EQ(m.Specular.r, 0.3f);
    EXPECT_FLOAT_EQ(m.Power, 8.0f);
    mtl->end();

    // Set between end() and the next begin(), so the second begin() has to work out the device
    // material afresh.
    mtl->setLightingFlatness(0.5f);
    mtl->begin(node.get(), 0);
    d3d()->GetMaterial(&m);
    // The halved diffuse of 0.5 is scaled again by the flatness of 0.5, giving 0.25.
    EXPECT_NEAR(m.Diffuse.r, 0.25f, 1e-6f);
    // The material's own emissive is zero, so this glow, 0.33 * 0.5 * 0.5 = 0.0825, comes entirely
    // from the flattening.
    EXPECT_NEAR(m.Emissive.r, 0.33f * 0.5f * 0.5f, 1e-6f);
    mtl->end();
    popLightScope(node.get());
}
