/*
 * Defines which properties scripts can reach on lights. Each row hands valueProperty a getter, a
 * setter for a plain value and a second setter for a value object, and the accessors build their
 * table from the rows on first use and return the same one afterwards.
 */
#include "engine/script/LightMembers_win.h"

#include "engine/light/Light_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

const DispatchEntry kLightEntries[] = {
    {-1, L"Ambient",
     member<&valueProperty<JLight, CVector3f, &JLight::getAmbient, &JLight::setAmbient, &JLight::setAmbientValue>>},
    {-1, L"Diffuse",
     member<&valueProperty<JLight, CVector3f, &JLight::getDiffuse, &JLight::setDiffuse, &JLight::setDiffuseValue>>},
    {-1, L"Specular",
     member<&valueProperty<JLight, CVector3f, &JLight::getSpecular, &JLight::setSpecular, &JLight::setSpecularValue>>},
    {-1, nullptr, nullptr},
};

// Kept apart from the general light rows because these accessors exist on JPointLight, not on
// every light.
const DispatchEntry kPointLightEntries[] = {
    {-1, L"Position",
     member<&valueProperty<JPointLight, CVector3f, &JPointLight::getPosition, &JPointLight::setPosition,
                           &JPointLight::setPositionValue>>},
    {-1, L"Attenuation",
     member<&valueProperty<JPointLight, CVector3f, &JPointLight::getAttenuation, &JPointLight::setAttenuation,
                           &JPointLight::setAttenuationValue>>},
    {-1, nullptr, nullptr},
};

// Holds just the closing row, so a lookup in this table finds no name.
const DispatchEntry kNoEntries[] = {{-1, nullptr, nullptr}};

} // namespace

const CDispatchTable& lightTable()
{
    static const CDispatchTable table(kLightEntries);
    return table;
}

const CDispatchTable& pointLightTable()
{
    static const CDispatchTable table(kPointLightEntries);
    return table;
}

const CDispatchTable& emptyLightTable()
{
    static const CDispatchTable table(kNoEntries);
    return table;
}

} // namespace Tk3D
