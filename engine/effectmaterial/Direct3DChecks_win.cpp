// The render-state numbers and values that the portable render settings copy from Direct3D 9,
// checked against the platform's own header.
#include <d3d9.h>

#include "engine/effectmaterial/RenderSettings.h"

namespace Tk3D {

// Both sides are cast to uint32_t because they belong to unrelated enum types. The numbers must
// match: JMaterial2 casts a recorded state number straight to D3DRENDERSTATETYPE for
// SetRenderState, so a mismatch would set some other state.
static_assert(uint32_t(rs::FillMode) == uint32_t(D3DRS_FILLMODE));
static_assert(uint32_t(rs::SrcBlend) == uint32_t(D3DRS_SRCBLEND));
static_assert(uint32_t(rs::DestBlend) == uint32_t(D3DRS_DESTBLEND));
static_assert(uint32_t(rs::CullMode) == uint32_t(D3DRS_CULLMODE));
static_assert(uint32_t(rs::Lighting) == uint32_t(D3DRS_LIGHTING));
static_assert(uint32_t(rs::NormalizeNormals) == uint32_t(D3DRS_NORMALIZENORMALS));

// Blend values reach SetRenderState as plain numbers with no translation, so a difference has to
// stop the build here.
static_assert(uint32_t(rs::BlendZero) == uint32_t(D3DBLEND_ZERO));
static_assert(uint32_t(rs::BlendOne) == uint32_t(D3DBLEND_ONE));
static_assert(uint32_t(rs::BlendSrcColor) == uint32_t(D3DBLEND_SRCCOLOR));
static_assert(uint32_t(rs::BlendInvSrcColor) == uint32_t(D3DBLEND_INVSRCCOLOR));
static_assert(uint32_t(rs::BlendSrcAlpha) == uint32_t(D3DBLEND_SRCALPHA));
static_assert(uint32_t(rs::BlendInvSrcAlpha) == uint32_t(D3DBLEND_INVSRCALPHA));

// The cull and fill values go to the device untranslated in the same way.
static_assert(uint32_t(rs::CullNone) == uint32_t(D3DCULL_NONE));
static_assert(uint32_t(rs::CullClockwise) == uint32_t(D3DCULL_CW));
static_assert(uint32_t(rs::CullCounterClockwise) == uint32_t(D3DCULL_CCW));
static_assert(uint32_t(rs::FillSolid) == uint32_t(D3DFILL_SOLID));

} // namespace Tk3D
