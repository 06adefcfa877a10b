// Links between a derived value and the value objects its properties hold: a derived value is in
// the dependant sets of its inputs from its first evaluation until its next structural change.
#pragma once

#include "engine/scene/Value.h"

namespace Tk3D {

// Puts `dependant` into the dependant set of the property's value object (none: nothing to link).
template <class T>
void linkInput(const CValueProperty<T>& input, CDependentObject* dependant)
{
    if (JAbstractValue<T>* object = input.object())
        CDependentObject::addDependant(object->dependency(), dependant);
}

// Takes `dependant` out of the property's value object's dependant set.
template <class T>
void unlinkInput(const CValueProperty<T>& input, CDependentObject* dependant)
{
    if (JAbstractValue<T>* object = input.object())
        CDependentObject::removeDependant(object->dependency(), dependant);
}

} // namespace Tk3D
