#include "engine/script/LightMembers_win.h"

#include "engine/light/Light_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// A 3-vector property: a constant vector value is copied through the copy-on-write setter, any
// other vector value is bound; get gives a new constant holding the current vector.
template <class L, const CVector3f& (L::*Get)() const, void (L::*Set)(const CVector3f&),
          void (L::*Bind)(JAbstractValue<CVector3f>*)>
HRESULT vectorProperty(L& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultObject(call, makeValue((self.*Get)()).get());
        return S_OK;
    }
    if (const JPtr<JValue<CVector3f>> constant = castDispatchArg<JValue<CVector3f>>(call.arg(0))) {
        (self.*Set)(constant->getValue());
        return S_OK;
    }
    const JPtr<JAbstractValue<CVector3f>> value = argObject<JAbstractValue<CVector3f>>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    (self.*Bind)(value);
    return S_OK;
}

const DispatchEntry kLightEntries[] = {
    {-1, L"Ambient",
     member<&vectorProperty<JLight, &JLight::getAmbient, &JLight::setAmbient, &JLight::setAmbientValue>>},
    {-1, L"Diffuse",
     member<&vectorProperty<JLight, &JLight::getDiffuse, &JLight::setDiffuse, &JLight::setDiffuseValue>>},
    {-1, L"Specular",
     member<&vectorProperty<JLight, &JLight::getSpecular, &JLight::setSpecular, &JLight::setSpecularValue>>},
    {-1, nullptr, nullptr},
};

const DispatchEntry kPointLightEntries[] = {
    {-1, L"Position",
     member<&vectorProperty<JPointLight, &JPointLight::getPosition, &JPointLight::setPosition,
                            &JPointLight::setPositionValue>>},
    {-1, L"Attenuation",
     member<&vectorProperty<JPointLight, &JPointLight::getAttenuation, &JPointLight::setAttenuation,
                            &JPointLight::setAttenuationValue>>},
    {-1, nullptr, nullptr},
};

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
