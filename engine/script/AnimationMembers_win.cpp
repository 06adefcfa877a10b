// Script members of the animated values: the parameters of alpha timers, the four parts of a
// position-rotation-scale transform and the source of a 3D-to-2D transform conversion.
#include <type_traits>

#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// An alpha parameter: put converts the one argument to the parameter's type and stores it through
// the alpha's setter (a structural change); get gives the stored parameter.
template <class P, P (JAlpha::*Get)() const, void (JAlpha::*Set)(P)>
HRESULT alphaParameter(JAlpha& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if constexpr (std::is_same_v<P, bool>) {
        if (access == PropertyAccess::Put)
            (self.*Set)(argBool(call, 0));
        else
            resultBool(call, (self.*Get)());
    } else {
        if (access == PropertyAccess::Put)
            (self.*Set)(argInt(call, 0));
        else
            resultInt(call, (self.*Get)());
    }
    return S_OK;
}

template <const CValueProperty<CVector3f>& (JPRSTransform::*Property)() const,
          void (JPRSTransform::*Set)(const CVector3f&), void (JPRSTransform::*Bind)(JAbstractValue<CVector3f>*)>
constexpr DispatchMember prsVector = member<&valueProperty<JPRSTransform, CVector3f, Property, Set, Bind>>;

const DispatchEntry kAlphaEntries[] = {
    {-1, L"LoopCount", member<&alphaParameter<int32_t, &JAlpha::getLoopCount, &JAlpha::setLoopCount>>},
    {-1, L"IncreasingAlphaDuration",
     member<&alphaParameter<int32_t, &JAlpha::getIncreasingAlphaDuration, &JAlpha::setIncreasingAlphaDuration>>},
    {-1, L"Time", member<&alphaParameter<int32_t, &JAlpha::getTime, &JAlpha::setTime>>},
    {-1, L"Extrapolate", member<&alphaParameter<bool, &JAlpha::getExtrapolate, &JAlpha::setExtrapolate>>},
    {-1, L"Invert", member<&alphaParameter<bool, &JAlpha::getInvert, &JAlpha::setInvert>>},
    {-1, nullptr, nullptr},
};

const DispatchEntry kPRSTransformEntries[] = {
    {-1, L"Position",
     prsVector<&JPRSTransform::position, &JPRSTransform::setPosition, &JPRSTransform::setPositionValue>},
    {-1, L"Rotation",
     member<&valueProperty<JPRSTransform, CQuaternionf, &JPRSTransform::rotation, &JPRSTransform::setRotation,
                           &JPRSTransform::setRotationValue>>},
    {-1, L"Scale", prsVector<&JPRSTransform::scale, &JPRSTransform::setScale, &JPRSTransform::setScaleValue>},
    {-1, L"Shear", prsVector<&JPRSTransform::shear, &JPRSTransform::setShear, &JPRSTransform::setShearValue>},
    {-1, nullptr, nullptr},
};

// Source: the matrix that is converted, not the converted one.
const DispatchEntry kConvertTransformEntries[] = {
    {-1, L"Source",
     member<&valueProperty<JConvertTransform3D2D, CMatrix, &JConvertTransform3D2D::source,
                           &JConvertTransform3D2D::setSource, &JConvertTransform3D2D::setSourceValue>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& alphaTable()
{
    static const CDispatchTable table(kAlphaEntries);
    return table;
}

const CDispatchTable& prsTransformTable()
{
    static const CDispatchTable table(kPRSTransformEntries);
    return table;
}

const CDispatchTable& convertTransform3D2DTable()
{
    static const CDispatchTable table(kConvertTransformEntries);
    return table;
}

} // namespace Tk3D
