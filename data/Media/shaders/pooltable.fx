// The pool table's surfaces: cloth, cushions, rails, pockets and sights. Each part shows its image
// ("mainMap", stage 0) in its material's diffuse colour, lit by an ambient level of 0.3 and the
// first directional light, and by the soft pool of light that the lamps over the table throw: it
// is brightest over the middle of the bed and fades towards the rails and the floor. A varnish or
// leather highlight in the material's specular colour follows the light. Vertices: position,
// normal, one texture pair, in table coordinates (metres, the bed's centre at the origin); the
// table is not scaled.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);
float4 diffuse : mtlDiffuse : register(c13);
float4 specular : mtlSpecular : register(c14);

technique PoolTable < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            def c20, 0.3, 0, 0, 1
            dcl_position v0
            dcl_normal v1
            dcl_texcoord v2
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            m3x3 r3.xyz, v1, c0
            dp3 r1.x, r3, -c11
            max r1.x, r1.x, c20.y
            mul r2.xyz, c9, r1.x
            add r2.xyz, r2, c20.x
            min r2.xyz, r2, c20.w
            mul r2.xyz, r2, c13
            mov r2.w, c20.w
            mov oD0, r2
            mov oD1, c14
            mov oT0.xy, v2
            mov oT1, v0.xzyw
            mov oT2.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            sub r4.xyz, r4, c11
            mov oT3.xyz, r4
        };
        PixelShader = asm {
            ps_2_0
            def c0, 1, 0, 0.45, 0.8
            def c1, 1.05, 0.6, 0.7, 0
            def c2, 24, 0, 0, 0
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xy
            dcl t2.xyz
            dcl t3.xyz
            dcl_2d s0
            texld r0, t0, s0
            mul r1.xy, t1, c1
            dp2add r1.x, r1, r1, c0.y
            mad r1.x, r1.x, c1.z, c0.x
            rcp r1.x, r1.x
            mad r1.x, r1.x, c0.w, c0.z
            mul r0.xyz, r0, v0
            mul r0.xyz, r0, r1.x
            nrm r2.xyz, t2
            nrm r3.xyz, t3
            dp3_sat r4.x, r2, r3
            pow r4.x, r4.x, c2.x
            mul r4.xyz, r4.x, v1
            add r0.xyz, r0, r4
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}
