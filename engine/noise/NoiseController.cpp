/*
 * Turns one float input into three reads of the same one-dimensional noise field, taken at fixed
 * distances from each other. Validation links the controller to its input and invalidation undoes
 * the link, while evaluate alone computes the vector.
 */
#include "engine/noise/NoiseController.h"

#include "engine/animation/ValueInputs.h"
#include "engine/noise/Noise.h"

namespace Tk3D {

namespace {

// Where the second and third components read the noise, relative to the input.
constexpr float kNoiseControllerShiftY = 113.0f;
constexpr float kNoiseControllerShiftZ = 231.0f;
constexpr float kNoiseControllerCentre = 0.5f;

} // namespace

J3DNoiseController::J3DNoiseController() : m_input(CValueProperty<float>::none(0.0f)) {}

J3DNoiseController::J3DNoiseController(JAbstractValue<float>* input) : m_input(0.0f, input) {}

J3DNoiseController::J3DNoiseController(const J3DNoiseController& source, CloneMap* map)
    : JAbstractValue<CVector3f>(source, map)
{
    m_input.cloneFrom(source.m_input, map);
}

void J3DNoiseController::setInputValue(float value)
{
    m_input.set(*this, value);
}

void J3DNoiseController::setInput(JAbstractValue<float>* input)
{
    m_input.bind(*this, input);
}

void J3DNoiseController::validate()
{
    JAbstractValue<CVector3f>::validate();
    linkInput(m_input, this);
}

void J3DNoiseController::onInvalidate()
{
    if (!isExiting())
        unlinkInput(m_input, this);
    JAbstractValue<CVector3f>::onInvalidate();
}

void J3DNoiseController::evaluate()
{
    JAbstractValue<CVector3f>::evaluate();
    const float x = m_input.get();
    // The shifts are whole numbers, so at a whole input all three reads fall on lattice points,
    // where the noise is 0: input 7 reads 7, 120 and 238 and gives exactly (0.5, 0.5, 0.5).
    m_value = {noise1(x) + kNoiseControllerCentre, noise1(x + kNoiseControllerShiftY) + kNoiseControllerCentre,
               noise1(x + kNoiseControllerShiftZ) + kNoiseControllerCentre};
}

} // namespace Tk3D
