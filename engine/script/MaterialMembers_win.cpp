// Script members of the fixed-function material: its four colours and its two numbers.
#include "engine/material/Material.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// A colour: a constant 3-vector value is copied, any other 3-vector value is bound.
template <const CValueProperty<CVector3f>& (JMaterial::*Property)() const, void (JMaterial::*Set)(const CVector3f&),
          void (JMaterial::*Bind)(JAbstractValue<CVector3f>*)>
constexpr DispatchMember colour = member<&valueProperty<JMaterial, CVector3f, Property, Set, Bind>>;

// A number: a number (0 included) is assigned through the copy-on-write setter, a float value
// object is bound; get gives the current value.
template <const CValueProperty<float>& (JMaterial::*Property)() const, void (JMaterial::*Set)(float),
          void (JMaterial::*Bind)(JAbstractValue<float>*)>
HRESULT number(JMaterial& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultFloat(call, (self.*Property)().get());
        return S_OK;
    }
    if (!isObjectArg(call.arg(0))) {
        (self.*Set)(argFloat(call, 0));
        return S_OK;
    }
    const JPtr<JAbstractValue<float>> value = argObject<JAbstractValue<float>>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    (self.*Bind)(value);
    return S_OK;
}

const DispatchEntry kMaterialEntries[] = {
    {-1, L"Ambient", colour<&JMaterial::ambient, &JMaterial::setAmbient, &JMaterial::setAmbientValue>},
    {-1, L"Diffuse", colour<&JMaterial::diffuse, &JMaterial::setDiffuse, &JMaterial::setDiffuseValue>},
    {-1, L"Specular", colour<&JMaterial::specular, &JMaterial::setSpecular, &JMaterial::setSpecularValue>},
    {-1, L"Glossiness",
     member<&number<&JMaterial::glossiness, &JMaterial::setGlossiness, &JMaterial::setGlossinessValue>>},
    {-1, L"Emissive", colour<&JMaterial::emissive, &JMaterial::setEmissive, &JMaterial::setEmissiveValue>},
    {-1, L"Opacity", member<&number<&JMaterial::opacity, &JMaterial::setOpacity, &JMaterial::setOpacityValue>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& fixedMaterialTable()
{
    static const CDispatchTable table(kMaterialEntries);
    return table;
}

} // namespace Tk3D
