// The pool table: each part in its material's diffuse colour under an ambient level of 0.35 and
// the first directional light (its direction is given in camera space, so the normal is turned
// into camera space too). Vertices: position and normal; the table is not scaled.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);
float4 diffuse : mtlDiffuse : register(c13);

technique Table
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            def c14, 0.35, 0, 0, 1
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
            mul r2.xyz, r2, c13
            mov r2.w, c14.w
            mov oD0, r2
        };
        PixelShader = asm {
            ps_1_1
            mov r0, v0
        };
    }
}
