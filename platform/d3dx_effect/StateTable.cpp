/*
 * Holds the lookup tables for effect states: findState() turns a state name into a row of kStates,
 * and findNamedValue() turns a symbolic value into its number, using a value table such as the one
 * that row points to. Values are kept per state because the same word has different numbers in
 * different tables: NONE is 1 for CULLMODE but 0 for FOGTABLEMODE. Both searches ignore case and
 * take the first match. The numbers of the render, sampler and texture stage states are those of
 * Direct3D 9.
 */
#include "platform/d3dx_effect/StateTable.h"

#include "engine/core/NameCompare.h"

namespace Tk3D::Fx {
namespace {

// The null name ends the list. findNamedValue() has no length to go by, so a table without that
// last row would be read past its end. Many on/off states share this table, so a change here
// reaches them all.
const NamedValue kBool[] = {{"TRUE", 1}, {"FALSE", 0}, {nullptr, 0}};
// kBool plus USEW, for ZENABLE alone; adding USEW to kBool instead would make it valid for the
// other on/off states.
const NamedValue kZBuffer[] = {{"TRUE", 1}, {"FALSE", 0}, {"USEW", 2}, {nullptr, 0}};
// The numbers start at 1, so 0 stands for none of these modes.
const NamedValue kFill[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}, {nullptr, 0}};
const NamedValue kShade[] = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}, {nullptr, 0}};
// Shared by SRCBLEND, DESTBLEND and their ALPHA counterparts. BLENDFACTOR is also the name of a
// state; the two do not clash, as states are searched in kStates and values here. ZERO is 1 and
// ONE is 2, so the digits do not mean the same as the names.
const NamedValue kBlend[] = {
    {"ZERO", 1},         {"ONE", 2},           {"SRCCOLOR", 3},         {"INVSRCCOLOR", 4},  {"SRCALPHA", 5},
    {"INVSRCALPHA", 6},  {"DESTALPHA", 7},     {"INVDESTALPHA", 8},     {"DESTCOLOR", 9},    {"INVDESTCOLOR", 10},
    {"SRCALPHASAT", 11}, {"BOTHSRCALPHA", 12}, {"BOTHINVSRCALPHA", 13}, {"BLENDFACTOR", 14}, {"INVBLENDFACTOR", 15},
    {nullptr, 0}};
// NONE is 1 here, not 0: culling is switched off by a value of its own.
const NamedValue kCull[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0}};
// Consecutive numbers, not bits: LESS combined with EQUAL would be 2 | 3 = 3, which is EQUAL
// again, so LESSEQUAL has its own entry. Used by the depth, alpha and both stencil tests.
const NamedValue kCompare[] = {{"NEVER", 1},    {"LESS", 2},         {"EQUAL", 3},  {"LESSEQUAL", 4}, {"GREATER", 5},
                               {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}, {nullptr, 0}};
// Serves FOGTABLEMODE and FOGVERTEXMODE. LINEAR is 3 here and 2 in kFilter, so the two tables
// cannot be merged.
const NamedValue kFog[] = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}, {nullptr, 0}};
// Used for the fail, depth-fail and pass states of both stencil sets, plain and CCW_. INCRSAT and
// DECRSAT clamp at the ends of the range while INCR and DECR wrap around, so the pairs are not
// interchangeable.
const NamedValue kStencilOp[] = {{"KEEP", 1},   {"ZERO", 2}, {"REPLACE", 3}, {"INCRSAT", 4}, {"DECRSAT", 5},
                                 {"INVERT", 6}, {"INCR", 7}, {"DECR", 8},    {nullptr, 0}};
// For BLENDOP and BLENDOPALPHA. ADD and SUBTRACT also occur in kTextureOp, as 7 and 10 instead of
// 1 and 2.
const NamedValue kBlendOp[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}, {nullptr, 0}};
// Shared by the four MATERIALSOURCE states. MATERIAL is 0, so a found value of 0 must not be read
// as a failed lookup.
const NamedValue kMaterialSource[] = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}, {nullptr, 0}};
// One bit per channel, so values can be combined: RED | GREEN | BLUE is 1 | 2 | 4 = 7, which
// leaves ALPHA unwritten, and all four give 15.
const NamedValue kColorWrite[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}, {nullptr, 0}};
// Some names begin with a digit. The lexer reads 2WEIGHTS as one Number token, so the lookup needs
// that token's text, not its numeric value. The number need not follow the name: 0WEIGHTS is 256,
// as 0 is already DISABLE.
const NamedValue kVertexBlend[] = {{"DISABLE", 0},    {"1WEIGHTS", 1},   {"2WEIGHTS", 2}, {"3WEIGHTS", 3},
                                   {"TWEENING", 255}, {"0WEIGHTS", 256}, {nullptr, 0}};
// Two sets of names for the same bits: U and COORD0 are both 1, V and COORD1 both 2, W and COORD2
// both 4, and only COORD3 has no short form. U | V gives 3, the same as COORD0 | COORD1.
const NamedValue kWrap[] = {{"U", 1},      {"V", 2},      {"W", 4},      {"COORD0", 1},
                            {"COORD1", 2}, {"COORD2", 4}, {"COORD3", 8}, {nullptr, 0}};
// For the three ADDRESS states, one per texture axis. These are alternatives, not bits: WRAP |
// MIRROR would be 3, which is CLAMP.
const NamedValue kAddress[] = {{"WRAP", 1},   {"MIRROR", 2},     {"CLAMP", 3},
                               {"BORDER", 4}, {"MIRRORONCE", 5}, {nullptr, 0}};
// Shared by MAGFILTER, MINFILTER and MIPFILTER. The numbers jump from 3 to 6, so the row position
// cannot serve as the value.
const NamedValue kFilter[] = {{"NONE", 0},          {"POINT", 1},        {"LINEAR", 2}, {"ANISOTROPIC", 3},
                              {"PYRAMIDALQUAD", 6}, {"GAUSSIANQUAD", 7}, {nullptr, 0}};
// For COLOROP and ALPHAOP. DISABLE is 1 here, while it is 0 in kVertexBlend and kTransformFlags.
const NamedValue kTextureOp[] = {{"DISABLE", 1},
                                 {"SELECTARG1", 2},
                                 {"SELECTARG2", 3},
                                 {"MODULATE", 4},
                                 {"MODULATE2X", 5},
                                 {"MODULATE4X", 6},
                                 {"ADD", 7},
                                 {"ADDSIGNED", 8},
                                 {"ADDSIGNED2X", 9},
                                 {"SUBTRACT", 10},
                                 {"ADDSMOOTH", 11},
                                 {"BLENDDIFFUSEALPHA", 12},
                                 {"BLENDTEXTUREALPHA", 13},
                                 {"BLENDFACTORALPHA", 14},
                                 {"BLENDTEXTUREALPHAPM", 15},
                                 {"BLENDCURRENTALPHA", 16},
                                 {"PREMODULATE", 17},
                                 {"MODULATEALPHA_ADDCOLOR", 18},
                                 {"MODULATECOLOR_ADDALPHA", 19},
                                 {"MODULATEINVALPHA_ADDCOLOR", 20},
                                 {"MODULATEINVCOLOR_ADDALPHA", 21},
                                 {"BUMPENVMAP", 22},
                                 {"BUMPENVMAPLUMINANCE", 23},
                                 {"DOTPRODUCT3", 24},
                                 {"MULTIPLYADD", 25},
                                 {"LERP", 26},
                                 {nullptr, 0}};
// The first seven names choose a source, numbered 0 to 6; COMPLEMENT and ALPHAREPLICATE are
// modifier bits above them, to be combined with one source. TEXTURE | COMPLEMENT is 2 | 0x10 =
// 0x12.
const NamedValue kTextureArg[] = {{"DIFFUSE", 0},           {"CURRENT", 1}, {"TEXTURE", 2},  {"TFACTOR", 3},
                                  {"SPECULAR", 4},          {"TEMP", 5},    {"CONSTANT", 6}, {"COMPLEMENT", 0x10},
                                  {"ALPHAREPLICATE", 0x20}, {nullptr, 0}};
// COUNT1 to COUNT4 exclude one another, while PROJECTED is a separate bit added to a count: COUNT3
// | PROJECTED is 3 | 256 = 259.
const NamedValue kTransformFlags[] = {{"DISABLE", 0}, {"COUNT1", 1},      {"COUNT2", 2}, {"COUNT3", 3},
                                      {"COUNT4", 4},  {"PROJECTED", 256}, {nullptr, 0}};
// The named modes sit in the upper 16 bits, leaving the lower ones for a texture coordinate set:
// CAMERASPACENORMAL | 1 is 0x10001. PASSTHRU is 0, so a plain 1 selects set 1 without generated
// coordinates.
const NamedValue kTexCoordIndex[] = {{"PASSTHRU", 0},
                                     {"CAMERASPACENORMAL", 0x10000},
                                     {"CAMERASPACEPOSITION", 0x20000},
                                     {"CAMERASPACEREFLECTIONVECTOR", 0x30000},
                                     {"SPHEREMAP", 0x40000},
                                     {nullptr, 0}};
// POINT also occurs in kFill and kFilter with an unrelated meaning, though the number is 1 in all
// three.
const NamedValue kLightType[] = {{"POINT", 1}, {"SPOT", 2}, {"DIRECTIONAL", 3}, {nullptr, 0}};

using K = StateKind;
using V = ValueKind;

// One row per accepted name: name, kind, code, value type, table of symbolic values, then two
// columns that go together, false with 0 or true with 7, 15 or 255. The code has meaning only
// along with the kind: 7 is ZENABLE, MIPFILTER or BUMPENVMAT00 depending on it. A null table means
// that the state has no symbolic values here. Several names may lead to the same target, as the
// three VERTEXSHADERCONSTANT spellings do. WORLDTRANSFORM adds its index to 256, so index 3 gives
// code 259.
const StateInfo kStates[] = {
    // render states
    {"ZENABLE", K::RenderState, 7, V::Dword, kZBuffer, false, 0},
    {"FILLMODE", K::RenderState, 8, V::Dword, kFill, false, 0},
    {"SHADEMODE", K::RenderState, 9, V::Dword, kShade, false, 0},
    {"ZWRITEENABLE", K::RenderState, 14, V::Dword, kBool, false, 0},
    {"ALPHATESTENABLE", K::RenderState, 15, V::Dword, kBool, false, 0},
    {"LASTPIXEL", K::RenderState, 16, V::Dword, kBool, false, 0},
    {"SRCBLEND", K::RenderState, 19, V::Dword, kBlend, false, 0},
    {"DESTBLEND", K::RenderState, 20, V::Dword, kBlend, false, 0},
    {"CULLMODE", K::RenderState, 22, V::Dword, kCull, false, 0},
    {"ZFUNC", K::RenderState, 23, V::Dword, kCompare, false, 0},
    {"ALPHAREF", K::RenderState, 24, V::Dword, nullptr, false, 0},
    {"ALPHAFUNC", K::RenderState, 25, V::Dword, kCompare, false, 0},
    {"DITHERENABLE", K::RenderState, 26, V::Dword, kBool, false, 0},
    {"ALPHABLENDENABLE", K::RenderState, 27, V::Dword, kBool, false, 0},
    {"FOGENABLE", K::RenderState, 28, V::Dword, kBool, false, 0},
    {"SPECULARENABLE", K::RenderState, 29, V::Dword, kBool, false, 0},
    {"FOGCOLOR", K::RenderState, 34, V::Color, nullptr, false, 0},
    {"FOGTABLEMODE", K::RenderState, 35, V::Dword, kFog, false, 0},
    {"FOGSTART", K::RenderState, 36, V::Float, nullptr, false, 0},
    {"FOGEND", K::RenderState, 37, V::Float, nullptr, false, 0},
    {"FOGDENSITY", K::RenderState, 38, V::Float, nullptr, false, 0},
    {"RANGEFOGENABLE", K::RenderState, 48, V::Dword, kBool, false, 0},
    {"STENCILENABLE", K::RenderState, 52, V::Dword, kBool, false, 0},
    {"STENCILFAIL", K::RenderState, 53, V::Dword, kStencilOp, false, 0},
    {"STENCILZFAIL", K::RenderState, 54, V::Dword, kStencilOp, false, 0},
    {"STENCILPASS", K::RenderState, 55, V::Dword, kStencilOp, false, 0},
    {"STENCILFUNC", K::RenderState, 56, V::Dword, kCompare, false, 0},
    {"STENCILREF", K::RenderState, 57, V::Dword, nullptr, false, 0},
    {"STENCILMASK", K::RenderState, 58, V::Dword, nullptr, false, 0},
    {"STENCILWRITEMASK", K::RenderState, 59, V::Dword, nullptr, false, 0},
    {"TEXTUREFACTOR", K::RenderState, 60, V::Color, nullptr, false, 0},
    {"WRAP0", K::RenderState, 128, V::Dword, kWrap, false, 0},
    {"WRAP1", K::RenderState, 129, V::Dword, kWrap, false, 0},
    {"WRAP2", K::RenderState, 130, V::Dword, kWrap, false, 0},
    {"WRAP3", K::RenderState, 131, V::Dword, kWrap, false, 0},
    {"CLIPPING", K::RenderState, 136, V::Dword, kBool, false, 0},
    {"LIGHTING", K::RenderState, 137, V::Dword, kBool, false, 0},
    {"AMBIENT", K::RenderState, 139, V::Color, nullptr, false, 0},
    {"FOGVERTEXMODE", K::RenderState, 140, V::Dword, kFog, false, 0},
    {"COLORVERTEX", K::RenderState, 141, V::Dword, kBool, false, 0},
    {"LOCALVIEWER", K::RenderState, 142, V::Dword, kBool, false, 0},
    {"NORMALIZENORMALS", K::RenderState, 143, V::Dword, kBool, false, 0},
    {"DIFFUSEMATERIALSOURCE", K::RenderState, 145, V::Dword, kMaterialSource, false, 0},
    {"SPECULARMATERIALSOURCE", K::RenderState, 146, V::Dword, kMaterialSource, false, 0},
    {"AMBIENTMATERIALSOURCE", K::RenderState, 147, V::Dword, kMaterialSource, false, 0},
    {"EMISSIVEMATERIALSOURCE", K::RenderState, 148, V::Dword, kMaterialSource, false, 0},
    {"VERTEXBLEND", K::RenderState, 151, V::Dword, kVertexBlend, false, 0},
    {"CLIPPLANEENABLE", K::RenderState, 152, V::Dword, nullptr, false, 0},
    {"POINTSIZE", K::RenderState, 154, V::Float, nullptr, false, 0},
    {"POINTSIZE_MIN", K::RenderState, 155, V::Float, nullptr, false, 0},
    {"POINTSPRITEENABLE", K::RenderState, 156, V::Dword, kBool, false, 0},
    {"POINTSCALEENABLE", K::RenderState, 157, V::Dword, kBool, false, 0},
    {"POINTSCALE_A", K::RenderState, 158, V::Float, nullptr, false, 0},
    {"POINTSCALE_B", K::RenderState, 159, V::Float, nullptr, false, 0},
    {"POINTSCALE_C", K::RenderState, 160, V::Float, nullptr, false, 0},
    {"MULTISAMPLEANTIALIAS", K::RenderState, 161, V::Dword, kBool, false, 0},
    {"MULTISAMPLEMASK", K::RenderState, 162, V::Dword, nullptr, false, 0},
    {"POINTSIZE_MAX", K::RenderState, 166, V::Float, nullptr, false, 0},
    {"INDEXEDVERTEXBLENDENABLE", K::RenderState, 167, V::Dword, kBool, false, 0},
    {"COLORWRITEENABLE", K::RenderState, 168, V::Dword, kColorWrite, false, 0},
    {"TWEENFACTOR", K::RenderState, 170, V::Float, nullptr, false, 0},
    {"BLENDOP", K::RenderState, 171, V::Dword, kBlendOp, false, 0},
    {"SCISSORTESTENABLE", K::RenderState, 174, V::Dword, kBool, false, 0},
    {"SLOPESCALEDEPTHBIAS", K::RenderState, 175, V::Float, nullptr, false, 0},
    {"ANTIALIASEDLINEENABLE", K::RenderState, 176, V::Dword, kBool, false, 0},
    {"TWOSIDEDSTENCILMODE", K::RenderState, 185, V::Dword, kBool, false, 0},
    {"CCW_STENCILFAIL", K::RenderState, 186, V::Dword, kStencilOp, false, 0},
    {"CCW_STENCILZFAIL", K::RenderState, 187, V::Dword, kStencilOp, false, 0},
    {"CCW_STENCILPASS", K::RenderState, 188, V::Dword, kStencilOp, false, 0},
    {"CCW_STENCILFUNC", K::RenderState, 189, V::Dword, kCompare, false, 0},
    {"BLENDFACTOR", K::RenderState, 193, V::Color, nullptr, false, 0},
    {"SRGBWRITEENABLE", K::RenderState, 194, V::Dword, kBool, false, 0},
    {"DEPTHBIAS", K::RenderState, 195, V::Float, nullptr, false, 0},
    {"SEPARATEALPHABLENDENABLE", K::RenderState, 206, V::Dword, kBool, false, 0},
    {"SRCBLENDALPHA", K::RenderState, 207, V::Dword, kBlend, false, 0},
    {"DESTBLENDALPHA", K::RenderState, 208, V::Dword, kBlend, false, 0},
    {"BLENDOPALPHA", K::RenderState, 209, V::Dword, kBlendOp, false, 0},
    // sampler states
    {"ADDRESSU", K::SamplerState, 1, V::Dword, kAddress, true, 15},
    {"ADDRESSV", K::SamplerState, 2, V::Dword, kAddress, true, 15},
    {"ADDRESSW", K::SamplerState, 3, V::Dword, kAddress, true, 15},
    {"BORDERCOLOR", K::SamplerState, 4, V::Color, nullptr, true, 15},
    {"MAGFILTER", K::SamplerState, 5, V::Dword, kFilter, true, 15},
    {"MINFILTER", K::SamplerState, 6, V::Dword, kFilter, true, 15},
    {"MIPFILTER", K::SamplerState, 7, V::Dword, kFilter, true, 15},
    {"MIPMAPLODBIAS", K::SamplerState, 8, V::Float, nullptr, true, 15},
    {"MAXMIPLEVEL", K::SamplerState, 9, V::Dword, nullptr, true, 15},
    {"MAXANISOTROPY", K::SamplerState, 10, V::Dword, nullptr, true, 15},
    {"SRGBTEXTURE", K::SamplerState, 11, V::Dword, kBool, true, 15},
    // texture stage states
    {"COLOROP", K::TextureStage, 1, V::Dword, kTextureOp, true, 7},
    {"COLORARG1", K::TextureStage, 2, V::Dword, kTextureArg, true, 7},
    {"COLORARG2", K::TextureStage, 3, V::Dword, kTextureArg, true, 7},
    {"ALPHAOP", K::TextureStage, 4, V::Dword, kTextureOp, true, 7},
    {"ALPHAARG1", K::TextureStage, 5, V::Dword, kTextureArg, true, 7},
    {"ALPHAARG2", K::TextureStage, 6, V::Dword, kTextureArg, true, 7},
    {"BUMPENVMAT00", K::TextureStage, 7, V::Float, nullptr, true, 7},
    {"BUMPENVMAT01", K::TextureStage, 8, V::Float, nullptr, true, 7},
    {"BUMPENVMAT10", K::TextureStage, 9, V::Float, nullptr, true, 7},
    {"BUMPENVMAT11", K::TextureStage, 10, V::Float, nullptr, true, 7},
    {"TEXCOORDINDEX", K::TextureStage, 11, V::Dword, kTexCoordIndex, true, 7},
    {"BUMPENVLSCALE", K::TextureStage, 22, V::Float, nullptr, true, 7},
    {"BUMPENVLOFFSET", K::TextureStage, 23, V::Float, nullptr, true, 7},
    {"TEXTURETRANSFORMFLAGS", K::TextureStage, 24, V::Dword, kTransformFlags, true, 7},
    {"COLORARG0", K::TextureStage, 26, V::Dword, kTextureArg, true, 7},
    {"ALPHAARG0", K::TextureStage, 27, V::Dword, kTextureArg, true, 7},
    {"RESULTARG", K::TextureStage, 28, V::Dword, kTextureArg, true, 7},
    {"CONSTANT", K::TextureStage, 32, V::Color, nullptr, true, 7},
    // textures, samplers, shaders
    {"TEXTURE", K::Texture, 0, V::TextureRef, nullptr, true, 15},
    {"SAMPLER", K::Sampler, 0, V::SamplerRef, nullptr, true, 15},
    {"VERTEXSHADER", K::VertexShader, 0, V::Shader, nullptr, false, 0},
    {"PIXELSHADER", K::PixelShader, 0, V::Shader, nullptr, false, 0},
    // transforms (code: D3DTRANSFORMSTATETYPE; the world matrices add their index)
    {"WORLDTRANSFORM", K::Transform, 256, V::Matrix, nullptr, true, 255},
    {"VIEWTRANSFORM", K::Transform, 2, V::Matrix, nullptr, false, 0},
    {"PROJECTIONTRANSFORM", K::Transform, 3, V::Matrix, nullptr, false, 0},
    {"TEXTURETRANSFORM", K::Transform, 16, V::Matrix, nullptr, true, 7},
    // lights and material
    {"LIGHTENABLE", K::LightEnable, 0, V::Dword, kBool, true, 7},
    {"LIGHTTYPE", K::Light, uint32_t(LightField::Type), V::Dword, kLightType, true, 7},
    {"LIGHTDIFFUSE", K::Light, uint32_t(LightField::Diffuse), V::Vector, nullptr, true, 7},
    {"LIGHTSPECULAR", K::Light, uint32_t(LightField::Specular), V::Vector, nullptr, true, 7},
    {"LIGHTAMBIENT", K::Light, uint32_t(LightField::Ambient), V::Vector, nullptr, true, 7},
    {"LIGHTPOSITION", K::Light, uint32_t(LightField::Position), V::Vector, nullptr, true, 7},
    {"LIGHTDIRECTION", K::Light, uint32_t(LightField::Direction), V::Vector, nullptr, true, 7},
    {"LIGHTRANGE", K::Light, uint32_t(LightField::Range), V::Float, nullptr, true, 7},
    {"LIGHTFALLOFF", K::Light, uint32_t(LightField::Falloff), V::Float, nullptr, true, 7},
    {"LIGHTATTENUATION0", K::Light, uint32_t(LightField::Attenuation0), V::Float, nullptr, true, 7},
    {"LIGHTATTENUATION1", K::Light, uint32_t(LightField::Attenuation1), V::Float, nullptr, true, 7},
    {"LIGHTATTENUATION2", K::Light, uint32_t(LightField::Attenuation2), V::Float, nullptr, true, 7},
    {"LIGHTTHETA", K::Light, uint32_t(LightField::Theta), V::Float, nullptr, true, 7},
    {"LIGHTPHI", K::Light, uint32_t(LightField::Phi), V::Float, nullptr, true, 7},
    {"MATERIALDIFFUSE", K::Material, uint32_t(MaterialField::Diffuse), V::Vector, nullptr, false, 0},
    {"MATERIALAMBIENT", K::Material, uint32_t(MaterialField::Ambient), V::Vector, nullptr, false, 0},
    {"MATERIALSPECULAR", K::Material, uint32_t(MaterialField::Specular), V::Vector, nullptr, false, 0},
    {"MATERIALEMISSIVE", K::Material, uint32_t(MaterialField::Emissive), V::Vector, nullptr, false, 0},
    {"MATERIALPOWER", K::Material, uint32_t(MaterialField::Power), V::Float, nullptr, false, 0},
    // shader constants written straight from a pass (index: first register)
    {"VERTEXSHADERCONSTANTF", K::VertexConstant, 0, V::Floats, nullptr, true, 255},
    {"VERTEXSHADERCONSTANT", K::VertexConstant, 0, V::Floats, nullptr, true, 255},
    {"VERTEXSHADERCONSTANT4", K::VertexConstant, 0, V::Floats, nullptr, true, 255},
    {"PIXELSHADERCONSTANTF", K::PixelConstant, 0, V::Floats, nullptr, true, 255},
    {"PIXELSHADERCONSTANT", K::PixelConstant, 0, V::Floats, nullptr, true, 255},
};

} // namespace

// Returns a pointer into the constant table, which must not be freed, or null for an unknown name,
// which the caller has to handle. The search is linear; should a name occur twice, the later row
// would not be reached.
const StateInfo* findState(const std::string& name)
{
    for (const StateInfo& s : kStates)
        if (equalsIgnoringCase(s.name, name))
            return &s;
    return nullptr;
}

// Success is reported apart from the value, because 0 is a valid result: FALSE in kBool returns
// true with out = 0. On failure out is left unchanged, so it holds only what the caller put there.
// Combining several names into one value is left to the caller, one lookup per name.
bool findNamedValue(const NamedValue* values, const std::string& name, uint32_t& out)
{
    // States such as ALPHAREF have a null value table; no name is known for them.
    if (!values)
        return false;
    // The loop test sees the closing row before its null name can reach the comparison.
    for (const NamedValue* v = values; v->name; ++v) {
        if (equalsIgnoringCase(v->name, name)) {
            out = v->value;
            return true;
        }
    }
    return false;
}

} // namespace Tk3D::Fx
