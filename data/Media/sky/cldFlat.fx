// The flat cloud layer: the sky's cloud cap, placed by the sky itself ("xformToCamera", the cap's
// frame to camera space, then "xformProjection"), its texture coordinates (the cap's x and z)
// turned by "textureXForm0" so that the clouds stay fixed in the world and drift. The texture
// "mainTex" is tinted with the clouds colour ("ambientAndDiffuse"); its alpha is faded towards the
// cap's rim (the vertex alpha) and by the camera's height ("verticalFadeFactor"). Unlit, unfogged,
// blended over the sky without depth writes.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4x4 textureTurn : textureXForm0 : register(c8);
float fade : verticalFadeFactor : register(c12);
float4 ambientAndDiffuse : register(c13);
texture mainTex;
sampler2D cloudSampler : register(s0) = sampler_state
{
    Texture = <mainTex>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

technique Flat
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        ZWriteEnable = FALSE;
        AlphaTestEnable = FALSE;
        CullMode = NONE;
        VertexShader = asm {
            vs_1_1
            def c14, 1, 0, 0, 0
            dcl_position v0
            dcl_color v1
            dcl_texcoord v2
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mov r1.xy, v2.xy
            mov r1.z, c14.x
            mov r1.w, c14.y
            m4x4 oT0, r1, c8
            mov r2.xyz, c13.xyz
            mul r2.w, v1.w, c12.x
            mul r2.w, r2.w, c13.w
            mov oD0, r2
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
