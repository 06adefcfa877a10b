// Script members of the constant values of Direct3D's colour, material and vertex-buffer records.
#include "engine/core/D3DTypes.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

using ColourValue = JValue<D3DCOLORVALUE>;
using MaterialValue = JValue<D3DMATERIAL9>;
using DescValue = JValue<D3DVERTEXBUFFER_DESC>;

// A colour of the material: get gives a new colour value holding a copy, put copies a colour value.
template <D3DCOLORVALUE D3DMATERIAL9::*Field>
HRESULT materialColour(MaterialValue& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        // The script receives a separate value, so writing r on the colour it got from Diffuse
        // leaves the material alone; the colour must be put back into Diffuse to take effect.
        resultObject(call, makeValue(self.getValue().*Field).get());
        return S_OK;
    }
    const JPtr<ColourValue> colour = argObject<ColourValue>(call, 0);
    if (!colour)
        return DISP_E_BADVARTYPE;
    // Only the colour itself is taken over, not the value object, so later changes to that object
    // do not reach the material.
    const D3DCOLORVALUE c = colour->getValue();
    changeValue(self, [&](D3DMATERIAL9& m) { m.*Field = c; });
    return S_OK;
}

// The enumerated fields of the description, read and written as signed integers.
template <class F, F D3DVERTEXBUFFER_DESC::*Field>
HRESULT signedField(DescValue& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Put) {
        // The script's integer is converted to the field's own enumerated type before the change,
        // so the lambda is a plain assignment.
        const F x = static_cast<F>(argInt(call, 0));
        changeValue(self, [&](D3DVERTEXBUFFER_DESC& d) { d.*Field = x; });
    } else {
        resultInt(call, static_cast<int32_t>(self.getValue().*Field));
    }
    return S_OK;
}

// The unsigned fields: Usage and FVF as unsigned 32-bit integers, Size as an unsigned integer.
template <class F, F D3DVERTEXBUFFER_DESC::*Field, bool AsUInt>
HRESULT unsignedField(DescValue& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Put) {
        // AsUInt picks the argument reader here and the matching result writer below. Both must
        // stay paired, so that a script reads a field back in the same integer type it is written
        // in: Size goes through argUInt and resultUInt, Usage through argUI4 and resultUI4.
        const F x = static_cast<F>(AsUInt ? argUInt(call, 0) : argUI4(call, 0));
        changeValue(self, [&](D3DVERTEXBUFFER_DESC& d) { d.*Field = x; });
    } else if (AsUInt) {
        resultUInt(call, static_cast<unsigned>(self.getValue().*Field));
    } else {
        resultUI4(call, static_cast<uint32_t>(self.getValue().*Field));
    }
    return S_OK;
}

using Desc = D3DVERTEXBUFFER_DESC;

// Unlike the matrix and quaternion tables, the tables here have no DISPID_VALUE row, so these
// values offer no default member and no getCopy.
const DispatchEntry kColourEntries[] = {
    {-1, L"r", member<&floatField<D3DCOLORVALUE, &D3DCOLORVALUE::r>>},
    {-1, L"g", member<&floatField<D3DCOLORVALUE, &D3DCOLORVALUE::g>>},
    {-1, L"b", member<&floatField<D3DCOLORVALUE, &D3DCOLORVALUE::b>>},
    {-1, L"a", member<&floatField<D3DCOLORVALUE, &D3DCOLORVALUE::a>>},
    {-1, nullptr, nullptr},
};

// The four colours travel as colour value objects, while Power is a plain float and uses the
// shared float template.
const DispatchEntry kMaterialEntries[] = {
    {-1, L"Diffuse", member<&materialColour<&D3DMATERIAL9::Diffuse>>},
    {-1, L"Ambient", member<&materialColour<&D3DMATERIAL9::Ambient>>},
    {-1, L"Specular", member<&materialColour<&D3DMATERIAL9::Specular>>},
    {-1, L"Emissive", member<&materialColour<&D3DMATERIAL9::Emissive>>},
    {-1, L"Power", member<&floatField<D3DMATERIAL9, &D3DMATERIAL9::Power>>},
    {-1, nullptr, nullptr},
};

// A member pointer used as a template argument has to match the field's exact type, so decltype
// takes F from the structure itself. The last argument of unsignedField is true for Size alone.
const DispatchEntry kDescEntries[] = {
    {-1, L"Format", member<&signedField<decltype(Desc::Format), &Desc::Format>>},
    {-1, L"Type", member<&signedField<decltype(Desc::Type), &Desc::Type>>},
    {-1, L"Usage", member<&unsignedField<decltype(Desc::Usage), &Desc::Usage, false>>},
    {-1, L"Pool", member<&signedField<decltype(Desc::Pool), &Desc::Pool>>},
    {-1, L"Size", member<&unsignedField<decltype(Desc::Size), &Desc::Size, true>>},
    {-1, L"FVF", member<&unsignedField<decltype(Desc::FVF), &Desc::FVF, false>>},
    {-1, nullptr, nullptr},
};

} // namespace

// The table is built on the first call and lives until the program ends, which matters because
// bindScriptTables keeps hold of its address by passing it to bindToClass.
const CDispatchTable& colourValueTable()
{
    static const CDispatchTable table(kColourEntries);
    return table;
}

const CDispatchTable& materialValueTable()
{
    static const CDispatchTable table(kMaterialEntries);
    return table;
}

const CDispatchTable& vertexBufferDescValueTable()
{
    static const CDispatchTable table(kDescEntries);
    return table;
}

} // namespace Tk3D
