/*
 * Publishes the image sequence's single script property, Alpha, through a table built on first
 * use; the shared animatedFloatProperty template handles its gets and puts.
 */
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"
#include "engine/texture/ImageSequence_win.h"

namespace Tk3D {

namespace {

using S = JImageSequence;

const DispatchEntry kImageSequenceEntries[] = {
    {-1, L"Alpha", member<&animatedFloatProperty<S, &S::getAlphaValue, &S::setAlphaValue, &S::setAlpha>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& imageSequenceTable()
{
    static const CDispatchTable table(kImageSequenceEntries);
    return table;
}

} // namespace Tk3D
