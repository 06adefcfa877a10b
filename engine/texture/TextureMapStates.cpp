/*
 * Turns a map's settings into plain lists of device states, without touching a device. A changed
 * state is entered in both lists at once, so restoring undoes what applying did, apart from the
 * border colour. The matrix for generated coordinates is worked out separately, for one drawn node
 * at a time, from the same coordinate source and transform flags.
 */
#include "engine/texture/TextureMapStates.h"

namespace Tk3D {

StageBlockPlan planStageBlocks(const TextureMapSettings& map, const BestFilters& best, uint32_t stage)
{
    StageBlockPlan plan;
    const bool generated = hasGeneratedCoords(map.coordSource);
    // The generation mode stays in the index: source 0x1020000 gives 0x20000, which differs from a
    // small stage number and so is recorded.
    const uint32_t coordIndex = map.coordSource & 0xFFFFFFu;
    auto both = [&plan](StageState::Kind kind, uint32_t state, uint32_t restoreValue, uint32_t applyValue) {
        plan.restore.push_back({kind, state, restoreValue});
        plan.apply.push_back({kind, state, applyValue});
    };
    using S = StageState;
    // With a best filter of 3, a map asking for 2 records 2 to apply and 3 to restore; one asking
    // for 3 records nothing.
    if (map.magFilter < best.mag)
        both(S::Sampler, SamplerStateType::MagFilter, best.mag, map.magFilter);
    if (map.minFilter < best.min)
        both(S::Sampler, SamplerStateType::MinFilter, best.min, map.minFilter);
    if (map.mipFilter < best.mip)
        both(S::Sampler, SamplerStateType::MipFilter, best.mip, map.mipFilter);
    if (map.wrapU != kAddressWrap)
        both(S::Sampler, SamplerStateType::AddressU, kAddressWrap, map.wrapU);
    if (map.wrapV != kAddressWrap)
        both(S::Sampler, SamplerStateType::AddressV, kAddressWrap, map.wrapV);
    // The border colour is set but never restored.
    if (map.wrapU == kAddressBorder || map.wrapV == kAddressBorder)
        plan.apply.push_back({S::Sampler, SamplerStateType::BorderColour, map.borderColour});
    if (coordIndex != stage)
        both(S::Stage, StageStateType::TexCoordIndex, stage, coordIndex);
    if (map.coordTransformFlags != 0)
        both(S::Stage, StageStateType::TextureTransformFlags, 0, map.coordTransformFlags);
    else if (generated)
        both(S::Stage, StageStateType::TextureTransformFlags, 0, kTransformCount3);
    return plan;
}

CMatrix generatedCoordTransform(const CMatrix* cameraToNode, uint32_t coordSource, uint32_t coordTransformFlags,
                                const CMatrix& textureTransform)
{
    if (!cameraToNode)
        return coordTransformFlags != 0 ? textureTransform : CMatrix();
    CMatrix m = *cameraToNode;
    // Row 3 holds the translation. It is cleared before the product below, so a translation in the
    // map's own transform survives.
    if (((coordSource >> 24) & 0xFu) != 1) {
        m(3, 0) = 0;
        m(3, 1) = 0;
        m(3, 2) = 0;
    }
    if (coordTransformFlags != 0)
        m = m * textureTransform;
    return m;
}

} // namespace Tk3D
