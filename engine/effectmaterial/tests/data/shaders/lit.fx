// A quad lit by the first directional light: material diffuse times light diffuse times N.L (alpha
// from the material), placed by the camera-relative transform and the projection.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 diffuse : mtlDiffuse : register(c8);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);

technique Lit
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = None;
        Lighting = FALSE;
        VertexShader = asm {
            vs_1_1
            def c13, 0, 0, 0, 1
            dcl_position v0
            dcl_normal v1
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            dp3 r1.x, v1, -c11
            max r1.x, r1.x, c13.x
            mul r2.xyz, c8, c9
            mul r2.xyz, r2, r1.x
            mov r2.w, c8.w
            mov oD0, r2
        };
        PixelShader = asm {
            ps_1_1
            mov r0, v0
        };
    }
}
