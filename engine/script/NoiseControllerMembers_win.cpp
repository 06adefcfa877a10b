/*
 * Gives scripts one property, Input, on the noise controller by handing its getter and two setters
 * to a shared template, and supplies the table that lists it.
 */
#include "engine/noise/NoiseController.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

using S = J3DNoiseController;

const DispatchEntry kNoiseControllerEntries[] = {
    {-1, L"Input", member<&animatedFloatProperty<S, &S::getInputValue, &S::setInputValue, &S::setInput>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& noiseControllerTable()
{
    static const CDispatchTable table(kNoiseControllerEntries);
    return table;
}

} // namespace Tk3D
