/*
 * Drives the Alpha property of an image sequence through IDispatch and checks the outcome on the
 * engine object. The sequence is built around a float value that the test also holds, so a put
 * that wrote through to the shared value would show there. The puts run in order on one sequence,
 * so each refusal must leave the alpha set by the step before it.
 */
#include <gtest/gtest.h>

#include "engine/script/tests/MemberTestSupport_win.h"
#include "engine/texture/ImageSequence_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class ImageSequenceMembers : public ScriptTest {};

} // namespace

TEST_F(ImageSequenceMembers, AlphaPutsRefuseZeroAndSetNumbersCopyOnWrite)
{
    const JPtr<JValue<float>> shared = makeJ<JValue<float>>(0.75f);
    JPtr<JImageSequence> sequence = makeJ<JImageSequence>(shared.get(), nullptr, 0);
    IDispatch* script = face(sequence.get());

    Var got;
    ASSERT_EQ(invokeName(script, L"alpha", GET, {}, &got), S_OK);
    EXPECT_EQ(got.vt, VT_R4);
    EXPECT_EQ(got.fltVal, 0.75f);

    struct Case {
        Var arg;
        HRESULT expected;
        float alpha;
    };
    const Case cases[] = {
        {Var(0), DISP_E_BADVARTYPE, 0.75f}, // zero is false, refused
        {Var(0.0f), DISP_E_BADVARTYPE, 0.75f},
        {Var(0.5), S_OK, 0.5f},
        {Var(L"0.25"), S_OK, 0.25f},
    };
    // The two zeros come first, while the sequence still reads 0.75 from the shared value; 0.5 and
    // the text 0.25 then replace it.
    for (const Case& c : cases) {
        EXPECT_EQ(invokeName(script, L"Alpha", PUT, {c.arg}), c.expected);
        EXPECT_EQ(sequence->getAlphaValue(), c.alpha);
    }
    EXPECT_FALSE(sequence->isAlphaShared()); // the first number set made Alpha private
    EXPECT_EQ(shared->getValue(), 0.75f);

    // None of these calls may disturb the 0.25 left by the last case.
    EXPECT_TRUE(FAILED(invokeName(script, L"Alpha", PUT, {Var(L"not a number")})));
    EXPECT_EQ(invokeName(script, L"Alpha", PUT, {Var(1), Var(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeName(script, L"Alpha", GET, {Var(1)}, &got), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeName(script, L"Alpha", M, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(sequence->getAlphaValue(), 0.25f);
}
