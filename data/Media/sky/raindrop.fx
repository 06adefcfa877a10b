// Rain streaks: quads placed by the sky in its own space ("xformToCamera", then
// "xformProjection"), the drop texture "tex" stretched along each streak and tinted with "color",
// whose alpha the sky makes fainter for longer streaks. Unlit, unfogged, blended over the scene
// without depth writes.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 color : register(c8);
texture tex;
sampler2D dropSampler : register(s0) = sampler_state
{
    Texture = <tex>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

technique Streaks
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        ZWriteEnable = FALSE;
        AlphaTestEnable = FALSE;
        CullMode = NONE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = asm {
            vs_1_1
            dcl_position v0
            dcl_texcoord v1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mov oT0, v1
            mov oD0, c8
        };
        PixelShader = asm {
            ps_2_0
            dcl t0.xy
            dcl v0
            dcl_2d s0
            texld r0, t0, s0
            mul r0, r0, v0
            mov oC0, r0
        };
    }
}
