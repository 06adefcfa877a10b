/*
 * Drives the Input property of a noise controller through IDispatch, reading it as a float and
 * putting numbers, text and calls it must refuse. The controller starts on a float value that the
 * test keeps, so copy-on-write shows as that value staying 2.5. The steps share one controller and
 * build on each other, ending with an input of 7.5.
 */
#include <gtest/gtest.h>

#include "engine/noise/Noise.h"
#include "engine/noise/NoiseController.h"
#include "engine/script/tests/MemberTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class NoiseControllerMembers : public ScriptTest {};

} // namespace

TEST_F(NoiseControllerMembers, InputReadsAndSetsNumbersCopyOnWrite)
{
    const JPtr<JValue<float>> shared = makeJ<JValue<float>>(2.5f);
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>(shared.get());
    IDispatch* script = face(controller.get());

    Var got;
    ASSERT_EQ(invokeName(script, L"input", GET, {}, &got), S_OK);
    EXPECT_EQ(got.vt, VT_R4);
    EXPECT_EQ(got.fltVal, 2.5f);

    struct Case {
        Var arg;
        HRESULT expected;
        float input;
    };
    const Case cases[] = {
        {Var(0), DISP_E_BADVARTYPE, 2.5f}, // zero is false, refused
        {Var(3.25), S_OK, 3.25f},
        {Var(L"7.5"), S_OK, 7.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(invokeName(script, L"Input", PUT, {c.arg}), c.expected);
        EXPECT_EQ(controller->getInputValue(), c.input);
    }
    EXPECT_FALSE(controller->isInputShared());
    EXPECT_EQ(shared->getValue(), 2.5f);
    // Shows that the last put reaches the computed output and not only the stored input: x is the
    // noise at 7.5 moved up by 0.5.
    EXPECT_EQ(controller->getValue().x, noise1(7.5f) + 0.5f);

    // An object is no number: the script's put fails and leaves the input as it was.
    const JPtr<JValue<float>> other = makeJ<JValue<float>>(11.75f);
    EXPECT_TRUE(FAILED(invokeName(script, L"Input", PUT, {objectArg(other)})));
    EXPECT_EQ(controller->getInputValue(), 7.5f);
    EXPECT_EQ(invokeName(script, L"Input", PUT, {Var(1), Var(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeName(script, L"Input", M, {}), DISP_E_MEMBERNOTFOUND);
}
