// The script members of scene-graph objects, nodes, groups, components, cameras and scenes,
// called through IDispatch alone.
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/script/tests/MemberTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class SceneMembers : public ScriptTest {};

} // namespace

TEST_F(SceneMembers, EachClassAnswersOnlyItsOwnTable)
{
    JPtr<JNode> node(new JNode);
    JPtr<JGroup> group(new JGroup);
    JPtr<JScene> scene(new JScene);
    JPtr<JCamera> camera(new JCamera);
    JPtr<JValue<float>> component(new JValue<float>(1.0f));
    // Each table numbers its members from 1, so an id means something only for the object it came
    // from: 1 is Transform on a node but addChild on a group. A derived class does not fall back
    // on its base's table, so a group does not answer Transform and a scene does not answer
    // addChild.
    const struct {
        JDispatchClass* object;
        const wchar_t* name;
        DISPID id;
    } cases[] = {
        {node.get(), L"transform", 1},
        {node.get(), L"Name", DISPID_UNKNOWN},
        {group.get(), L"ADDCHILD", 1},
        {group.get(), L"Name", DISPID_UNKNOWN},
        {group.get(), L"Transform", DISPID_UNKNOWN},
        {scene.get(), L"getNamedNode", 1},
        {scene.get(), L"addChild", DISPID_UNKNOWN},
        {camera.get(), L"FOVMode", 1},
        {camera.get(), L"isActive", 6},
        {camera.get(), L"Transform", DISPID_UNKNOWN},
        {component.get(), L"duplicateOnClone", 1},
        {component.get(), L"getCopy", DISPID_UNKNOWN},
    };
    // The object is passed by reference to typeid, so a failure names its real class and not
    // JDispatchClass.
    for (const auto& c : cases)
        EXPECT_EQ(idOf(face(c.object), c.name), c.id) << typeid(*c.object).name();
}

TEST_F(SceneMembers, NameOfASceneGraphObject)
{
    // Only objects whose class binds no nearer table answer Name: a component's own table wins,
    // so the member is reached through the scene-graph object table itself.
    JPtr<JValue<float>> value(new JValue<float>(0.0f));
    // A name set from the engine side first, so that the put has something to replace.
    value->setName("before");
    const CDispatchTable& table = sceneGraphObjectTable();
    const DISPID id = table.idOf(L"name");
    ASSERT_EQ(id, 1);
    Var text(L"après");
    // COM marks the new value of a property put as a named argument with this id, so the one
    // argument is counted both as an argument and as a named one below.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&text, &putId, 1, 1};
    EXPECT_EQ(table.invoke(*value, id, DispatchCall{PUT, &put}), S_OK);
    // The byte e8 is è in the Western European code page 1252, so this check relies on a system
    // code page that places è there.
    EXPECT_EQ(value->getName(), "apr\xe8s"); // narrowed with the system code page
    Var result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(table.invoke(*value, id, DispatchCall{GET, &none, &result}), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_STREQ(result.bstrVal, L"après");
    EXPECT_EQ(table.invoke(*value, id, DispatchCall{M, &none}), DISP_E_MEMBERNOTFOUND);
}

TEST_F(SceneMembers, TransformSetFromAConstantAndBoundToAnyOtherMatrixValue)
{
    JPtr<JNode> node(new JNode);
    // Starts from a known transform, so the translation read back below can only come from the
    // put.
    node->setTransform(CMatrix::identity());
    EXPECT_EQ(putProperty(face(node), L"Transform", valueArg(CMatrix::translation(1, 2, 3))), S_OK);
    EXPECT_TRUE(node->getTransform() == CMatrix::translation(1, 2, 3));
    EXPECT_FALSE(node->isTransformShared());

    // Not a constant, so the node must bind this object itself, where the JValue above was only
    // copied.
    JPtr<Computed<CMatrix>> computed = makeJ<Computed<CMatrix>>(CMatrix::translation(9, 9, 9));
    EXPECT_EQ(putProperty(face(node), L"Transform", Var(static_cast<IUnknown*>(face(computed)))), S_OK);
    EXPECT_EQ(node->getTransformValue(), computed.get());
    EXPECT_TRUE(node->isTransformShared());
    EXPECT_TRUE(node->getTransform() == CMatrix::translation(9, 9, 9));

    Var got;
    EXPECT_EQ(getProperty(face(node), L"Transform", &got), S_OK);
    EXPECT_TRUE(valueIn<CMatrix>(got) == CMatrix::translation(9, 9, 9));
    // Even a bound transform is read as a separate object, so the script does not receive the one
    // the node is bound to.
    EXPECT_NE(engineObjectOf(got.punkVal), static_cast<JClass*>(computed.get()));

    const struct {
        WORD flags;
        std::vector<Var> args;
        HRESULT expected;
    } refused[] = {
        {PUT, {2.0f}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CVector3f())}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CMatrix()), valueArg(CMatrix())}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : refused)
        EXPECT_EQ(invokeName(face(node), L"Transform", c.flags, c.args), c.expected);
    // The refused puts must leave the earlier binding in place, not just an equal matrix.
    EXPECT_EQ(node->getTransformValue(), computed.get());
}

TEST_F(SceneMembers, AddChildTakesNodesOnly)
{
    JPtr<JGroup> group(new JGroup);
    JPtr<JNode> child(new JNode);
    EXPECT_EQ(callMethod(face(group), L"addChild", {Var(static_cast<IUnknown*>(face(child)))}), S_OK);
    // An ASSERT, since the next line reads child 0 and needs it to exist.
    ASSERT_EQ(group->getNumChildren(), 1u);
    EXPECT_EQ(group->getChild(0), child.get());

    Var result;
    // addChild gives no result, so a call that asks for one is refused before the child is added a
    // second time.
    EXPECT_EQ(callMethod(face(group), L"addChild", {Var(static_cast<IUnknown*>(face(child)))}, &result),
              DISP_E_MEMBERNOTFOUND);
    // A number, an engine object that is no node and a null pointer are refused alike, by argument
    // type.
    EXPECT_EQ(callMethod(face(group), L"addChild", {3.0f}), DISP_E_BADVARTYPE);
    EXPECT_EQ(callMethod(face(group), L"addChild", {valueArg(CMatrix())}), DISP_E_BADVARTYPE);
    EXPECT_EQ(callMethod(face(group), L"addChild", {Var(static_cast<IUnknown*>(nullptr))}), DISP_E_BADVARTYPE);
    // A group cannot become its own child: the refusal comes back as an error, not an exception.
    EXPECT_EQ(callMethod(face(group), L"addChild", {Var(static_cast<IUnknown*>(face(group)))}), E_FAIL);
    // Still the one child from the first call: none of the refused calls added anything.
    EXPECT_EQ(group->getNumChildren(), 1u);
}

TEST_F(SceneMembers, DuplicateOnCloneOfAComponent)
{
    JPtr<JValue<float>> component(new JValue<float>(1.0f));
    Var flag;
    EXPECT_EQ(getProperty(face(component), L"duplicateOnClone", &flag), S_OK);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
    // The integer 1 is taken as true, although the property reads back as VT_BOOL.
    EXPECT_EQ(putProperty(face(component), L"DuplicateOnClone", Var(1)), S_OK);
    EXPECT_TRUE(component->duplicateOnClone());
}

TEST_F(SceneMembers, CameraProperties)
{
    JPtr<JCamera> camera(new JCamera(0.5f, 1.0f, 100.0f, 0));
    IDispatch* c = face(camera);
    EXPECT_EQ(putProperty(c, L"FOV", 0.25f), S_OK);
    // Text that holds a number is converted, so this gives 2.0.
    EXPECT_EQ(putProperty(c, L"NearPlane", L"2"), S_OK);
    EXPECT_EQ(putProperty(c, L"FarPlane", 0.0f), S_OK); // 0 is a number like any other
    EXPECT_EQ(putProperty(c, L"FOVMode", 1), S_OK);
    EXPECT_EQ(camera->getFOV(), 0.25f);
    EXPECT_EQ(camera->getNearPlane(), 2.0f);
    EXPECT_EQ(camera->getFarPlane(), 0.0f);
    EXPECT_EQ(camera->getFOVMode(), 1u);

    Var got;
    EXPECT_EQ(getProperty(c, L"fov", &got), S_OK);
    EXPECT_EQ(got.vt, VT_R4);
    EXPECT_EQ(got.fltVal, 0.25f);
    EXPECT_EQ(getProperty(c, L"FOVMode", &got), S_OK);
    // The mode was put as a signed integer but reads back unsigned, unlike the float properties.
    EXPECT_EQ(got.vt, VT_UINT);
    EXPECT_EQ(got.uintVal, 1u);

    // The same property that held the plain number 0.25 can be bound to an object afterwards, and
    // then reads 0.75 from it.
    JPtr<Computed<float>> animated = makeJ<Computed<float>>(0.75f);
    EXPECT_EQ(putProperty(c, L"FOV", Var(static_cast<IUnknown*>(face(animated)))), S_OK);
    EXPECT_EQ(camera->getFOVValue(), animated.get());
    EXPECT_EQ(camera->getFOV(), 0.75f);
    // The two failures differ: a matrix object is the wrong kind of argument, while the text near
    // is a kind that is accepted but does not convert. Both leave the 2 set earlier.
    EXPECT_EQ(putProperty(c, L"NearPlane", valueArg(CMatrix())), DISP_E_BADVARTYPE);
    EXPECT_EQ(putProperty(c, L"NearPlane", L"near"), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(camera->getNearPlane(), 2.0f);
    EXPECT_EQ(invokeName(c, L"FarPlane", PUT, {1.0f, 2.0f}), DISP_E_BADPARAMCOUNT);
}

TEST_F(SceneMembers, ActivatingACamera)
{
    JPtr<JCamera> camera(new JCamera);
    IDispatch* c = face(camera);
    Var result;
    // activate returns nothing, so asking for a result is refused, and the isActive call that
    // follows shows that the camera was not activated on the way.
    EXPECT_EQ(callMethod(c, L"activate", {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(callMethod(c, L"isActive", {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    EXPECT_EQ(callMethod(c, L"activate"), S_OK);
    EXPECT_EQ(callMethod(c, L"isActive", {}, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    // isActive answers method calls only; reading it as a property is refused.
    EXPECT_EQ(invokeName(c, L"isActive", GET, {}, &result), DISP_E_MEMBERNOTFOUND);
    JCamera::applyViewProjection(nullptr);
}

TEST_F(SceneMembers, NamedNodesOfAScene)
{
    JPtr<JScene> scene(new JScene);
    JPtr<JNode> cue(new JNode);
    // Stored as Cue and asked for below as cUE and cue, to show that the lookup ignores case.
    scene->namedNodes["Cue"] = cue;
    IDispatch* s = face(scene);

    Var found;
    EXPECT_EQ(invokeName(s, L"getNamedNode", GET, {L"cUE"}, &found), S_OK);
    EXPECT_EQ(objectIn<JNode>(found), cue.get());
    EXPECT_EQ(cue->refCount(), 3u); // the map, the test and the result

    Var missing;
    // An unknown name is no error: the call succeeds and the result is the unsigned number 0, not
    // a null object. A caller has to look at the variant type to tell the two apart.
    EXPECT_EQ(invokeName(s, L"getNamedNode", GET, {L"ball"}, &missing), S_OK);
    EXPECT_EQ(missing.vt, VT_UINT);
    EXPECT_EQ(missing.uintVal, 0u);

    EXPECT_EQ(invokeName(s, L"getNamedNode", GET, {L"cue"}), S_OK); // no result pointer: nothing written
    // Despite its name, getNamedNode is a property get with one argument, so a method call is
    // refused.
    EXPECT_EQ(invokeName(s, L"getNamedNode", M, {L"cue"}, &missing), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokeName(s, L"getNamedNode", GET, {}, &missing), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeName(s, L"getNamedNode", GET, {L"a", L"b"}, &missing), DISP_E_BADPARAMCOUNT);
}
