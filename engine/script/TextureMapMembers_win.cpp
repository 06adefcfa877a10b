#include "engine/script/DispatchArgs_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

using JConstantTexture = JValue<IDirect3DBaseTexture9>;

// Get: a new constant texture value holding the map's current texture. Put: a constant texture
// value lends its texture to the map's private value; any other texture value is bound shared.
HRESULT texture(JModelTextureMap& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultObject(call, makeJ<JConstantTexture>(self.getTexture()).get());
        return S_OK;
    }
    if (const JPtr<JConstantTexture> constant = castDispatchArg<JConstantTexture>(call.arg(0))) {
        self.setTexture(constant->getInterface());
        return S_OK;
    }
    const JPtr<JTextureValue> value = argObject<JTextureValue>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    self.setTextureValue(value);
    return S_OK;
}

// A number of the map's settings: get gives it as VT_INT; put converts the argument to VT_UI4
// (VT_INT for the coordinate source) and stores it through the setter.
template <uint32_t TextureMapSettings::*Field, void (JModelTextureMap::*Set)(uint32_t), VARTYPE PutType>
HRESULT number(JModelTextureMap& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultVtInt(call, int(self.settings().*Field));
        return S_OK;
    }
    const uint32_t value = PutType == VT_INT ? uint32_t(argVtInt(call, 0)) : argUI4(call, 0);
    (self.*Set)(value);
    return S_OK;
}

using S = TextureMapSettings;
using M = JModelTextureMap;

const DispatchEntry kTextureMapEntries[] = {
    {-1, L"Texture", member<&texture>},
    {-1, L"MagFilter", member<&number<&S::magFilter, &M::setMagFilter, VT_UI4>>},
    {-1, L"MinFilter", member<&number<&S::minFilter, &M::setMinFilter, VT_UI4>>},
    {-1, L"MipFilter", member<&number<&S::mipFilter, &M::setMipFilter, VT_UI4>>},
    {-1, L"WrapModeU", member<&number<&S::wrapU, &M::setWrapU, VT_UI4>>},
    {-1, L"WrapModeV", member<&number<&S::wrapV, &M::setWrapV, VT_UI4>>},
    {-1, L"CoordTransformFlags", member<&number<&S::coordTransformFlags, &M::setCoordTransformFlags, VT_UI4>>},
    {-1, L"CoordSource", member<&number<&S::coordSource, &M::setCoordSource, VT_INT>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& textureMapTable()
{
    static const CDispatchTable table(kTextureMapEntries);
    return table;
}

} // namespace Tk3D
