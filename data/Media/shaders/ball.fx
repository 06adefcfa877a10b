// Pool and billiard balls: the ball's image ("mainMap", stage 0) under an ambient level of 0.4 and
// the first directional light, whose direction is given in camera space: the normal is turned into
// camera space and made unit length again (balls are scaled to their radius). Vertices: position,
// normal, one texture pair.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);

technique Ball < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            def c13, 0.4, 0, 0, 1
            dcl_position v0
            dcl_normal v1
            dcl_texcoord v2
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m3x3 r3.xyz, v1, c0
            dp3 r3.w, r3, r3
            rsq r3.w, r3.w
            mul r3.xyz, r3, r3.w
            dp3 r1.x, r3, -c11
            max r1.x, r1.x, c13.y
            mul r2.xyz, c9, r1.x
            add r2.xyz, r2, c13.x
            min r2.xyz, r2, c13.w
            mov r2.w, c13.w
            mov oD0, r2
            mov oT0, v2
        };
        PixelShader = asm {
            ps_1_1
            tex t0
            mul r0, t0, v0
        };
    }
}
