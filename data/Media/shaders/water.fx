// Water: a deep blue under an ambient level of 0.4 and the first directional light, brightened
// toward grazing angles as the Fresnel term does (1 - n.v from the camera-space normal and
// position). The reflection and bump textures the game binds ("reflectionTex2", "bumpMap") are
// declared for the material's bindings. Vertices: position and normal.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);
texture reflectionTex2;
texture bumpMap;

technique Water
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = asm {
            vs_1_1
            def c14, 0.4, 0, 0, 1
            def c15, 0.08, 0.25, 0.45, 0.8
            def c16, 0.45, 0.55, 0.6, 0
            dcl_position v0
            dcl_normal v1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m3x3 r3.xyz, v1, c0
            dp3 r1.x, r3, -c11
            max r1.x, r1.x, c14.y
            mul r2.xyz, c9, r1.x
            add r2.xyz, r2, c14.x
            min r2.xyz, r2, c14.w
            mul r2.xyz, r2, c15
            dp3 r4.x, r0, r0
            rsq r4.x, r4.x
            mul r4.xyz, r0, r4.x
            dp3 r4.x, r4, -r3
            max r4.x, r4.x, c14.y
            add r4.x, c14.w, -r4.x
            mad r2.xyz, c16, r4.x, r2
            mov r2.w, c15.w
            mov oD0, r2
        };
        PixelShader = asm {
            ps_1_1
            mov r0, v0
        };
    }
}
