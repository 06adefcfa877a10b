// J3DNoiseController: an animated vector that wanders smoothly as its float input changes, for
// jitter and drift (a swaying lamp, a hovering camera). Each component is one-dimensional gradient
// noise at the input (shifted by 0, 113 and 231 units) plus 0.5, so it stays around 0.5.
//
//   JPtr<J3DNoiseController> sway = makeJ<J3DNoiseController>(clockValue);
//   node->setTranslationValue(sway.get());
//
// Contracts:
// - The input is a value property: setInput binds a value object (shared, may be null),
//   setInputValue stores a constant (a shared input is then replaced by a private one).
// - The controller is a dependant of its input while it is valid: a change of the input makes it
//   recompute on the next read.
// - Without an input object the controller reads its input as 0.
// - A clone shares a shared input (through the clone map) and copies a private one.
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class J3DNoiseController : public JAbstractValue<CVector3f> {
public:
    TK3D_ALIGNED_NEW

    J3DNoiseController();
    explicit J3DNoiseController(JAbstractValue<float>* input);
    J3DNoiseController(const J3DNoiseController& source, CloneMap* map);
    TK3D_SCENE_CLONE(J3DNoiseController)

    float getInputValue() const { return m_input.get(); }
    JAbstractValue<float>* getInput() const { return m_input.object(); }
    bool isInputShared() const { return m_input.isShared(); }
    void setInputValue(float value);
    void setInput(JAbstractValue<float>* input);

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

private:
    CValueProperty<float> m_input;
};

} // namespace Tk3D
