// The noise controller: its vector from the input, its input property (shared and private), its
// place in the input's dependants, and its clone.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/noise/Noise.h"
#include "engine/noise/NoiseController.h"

using namespace Tk3D;

namespace {

// Works out the controller's vector a second time, straight from noise1, for exact comparison. The
// offsets 113 and 231 keep the three components apart: at x = 1.25 they read the noise at 1.25,
// 114.25 and 232.25. The offsets are whole numbers, so an integer x puts all three on lattice
// points.
CVector3f expectedAt(float x)
{
    return {noise1(x) + 0.5f, noise1(x + 113.0f) + 0.5f, noise1(x + 231.0f) + 0.5f};
}

// Asks the input for its registered dependants, so it shows what the input knows of the
// controller, whatever input the controller itself reports.
bool isDependantOf(JAbstractValue<float>& input, CDependentObject* controller)
{
    return input.dependency().dependants().count(controller) != 0;
}

} // namespace

TEST(NoiseController, ComponentsAreNoiseAtShiftedInputsAroundOneHalf)
{
    const JPtr<JValue<float>> input = makeJ<JValue<float>>(0.0f);
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>(input.get());
    EXPECT_EQ(controller->getValue(), CVector3f(0.5f, 0.5f, 0.5f)) << "integers are lattice points";
    float spread = 0.0f;
    // Starting at 0.05 with a step of 0.37 gives about 108 samples at varying distances from the
    // lattice points.
    for (float x = 0.05f; x < 40.0f; x += 0.37f) {
        input->setValue(x);
        const CVector3f v = controller->getValue();
        EXPECT_EQ(v, expectedAt(x)) << x;
        for (float c : {v.x, v.y, v.z}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LE(c, 1.0f);
            spread = std::max(spread, std::fabs(c - 0.5f));
        }
    }
    // If the noise were zero everywhere, controller and expectedAt would agree on 0.5 and every
    // check in the loop would pass. This one would fail.
    EXPECT_GT(spread, 0.1f);
}

TEST(NoiseController, FollowsItsSharedInputWhileValid)
{
    const JPtr<JValue<float>> input = makeJ<JValue<float>>(1.25f);
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>(input.get());
    EXPECT_EQ(controller->getInput(), input.get());
    EXPECT_TRUE(controller->isInputShared());
    EXPECT_EQ(controller->getInputValue(), 1.25f);
    EXPECT_EQ(controller->getValue(), expectedAt(1.25f));
    EXPECT_TRUE(controller->isValid());
    EXPECT_TRUE(isDependantOf(*input, controller.get()));

    input->setValue(2.75f);
    // Tested before the next getValue, because it is setValue itself that must invalidate the
    // controller.
    EXPECT_FALSE(controller->isValid());
    EXPECT_EQ(controller->getValue(), expectedAt(2.75f));

    // Another shared input: the old one lets go of the controller.
    const JPtr<JValue<float>> other = makeJ<JValue<float>>(7.5f);
    controller->setInput(other.get());
    // No getValue stands between setInput and this check, so the old input has to be released by
    // setInput and not by a later evaluation.
    EXPECT_FALSE(isDependantOf(*input, controller.get()));
    EXPECT_EQ(controller->getValue(), expectedAt(7.5f));
    EXPECT_TRUE(isDependantOf(*other, controller.get()));
}

TEST(NoiseController, SettingTheInputValueMakesAPrivateInputAndLeavesTheSharedOneAlone)
{
    const JPtr<JValue<float>> shared = makeJ<JValue<float>>(1.25f);
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>(shared.get());
    // Evaluated once while the input is still shared, so that the switch below starts from a
    // controller that has already used that input.
    controller->getValue();

    controller->setInputValue(3.5f);
    EXPECT_FALSE(controller->isInputShared());
    EXPECT_NE(controller->getInput(), shared.get());
    EXPECT_EQ(shared->getValue(), 1.25f);
    EXPECT_FALSE(isDependantOf(*shared, controller.get()));
    // This read also brings the controller up to date at 3.5. If the change to 4.25 below went
    // unnoticed, the last check would get the old vector.
    EXPECT_EQ(controller->getValue(), expectedAt(3.5f));

    // A private input is set in place, and the controller hears of it.
    JAbstractValue<float>* privateInput = controller->getInput();
    controller->setInputValue(4.25f);
    EXPECT_EQ(controller->getInput(), privateInput);
    EXPECT_EQ(controller->getValue(), expectedAt(4.25f));
}

TEST(NoiseController, WithoutInputReadsItsInputAsZero)
{
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>();
    EXPECT_EQ(controller->getInput(), nullptr);
    // An absent input counts as shared: only an input made by setInputValue is reported as private
    // here.
    EXPECT_TRUE(controller->isInputShared());
    EXPECT_EQ(controller->getInputValue(), 0.0f);
    EXPECT_EQ(controller->getValue(), expectedAt(0.0f));
    controller->setInput(nullptr);
    EXPECT_EQ(controller->getValue(), expectedAt(0.0f));
    controller->setInputValue(0.6f);
    EXPECT_EQ(controller->getValue(), expectedAt(0.6f));
}

TEST(NoiseController, CloneSharesASharedInputAndCopiesAPrivateOne)
{
    const JPtr<JValue<float>> shared = makeJ<JValue<float>>(5.5f);
    const JPtr<J3DNoiseController> controller = makeJ<J3DNoiseController>(shared.get());
    controller->setName("sway");
    // The handle that clone() returns lives until the end of the return expression, so the new
    // JPtr is built before that handle goes away.
    auto cloneOf = [](J3DNoiseController& source) {
        return JPtr<J3DNoiseController>(static_cast<J3DNoiseController*>(source.clone().get()));
    };

    const JPtr<J3DNoiseController> sharing = cloneOf(*controller);
    EXPECT_EQ(sharing->getName(), "sway");
    EXPECT_EQ(sharing->getInput(), shared.get());
    EXPECT_TRUE(sharing->isInputShared());
    EXPECT_EQ(sharing->getValue(), expectedAt(5.5f));
    // Changed through neither controller: the clone, already evaluated at 5.5, has to follow the
    // shared input by itself.
    shared->setValue(6.5f);
    EXPECT_EQ(sharing->getValue(), expectedAt(6.5f));

    controller->setInputValue(8.25f);
    const JPtr<J3DNoiseController> copying = cloneOf(*controller);
    EXPECT_FALSE(copying->isInputShared());
    EXPECT_NE(copying->getInput(), controller->getInput());
    EXPECT_EQ(copying->getInputValue(), 8.25f);
    // Sets the original's private input in place. A clone that held the same input object would
    // now read 9.0 instead of 8.25.
    controller->setInputValue(9.0f);
    EXPECT_EQ(copying->getValue(), expectedAt(8.25f));
    EXPECT_EQ(controller->getValue(), expectedAt(9.0f));
}
