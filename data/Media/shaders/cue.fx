// The cue: its image ("mainMap", stage 0) in the material's diffuse colour under an ambient level
// of 0.35 and the first directional light, with a varnish highlight in the material's specular
// colour. Vertices: position, normal, one texture pair; the cue is scaled by its length, so the
// normal is made unit length again.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);
float4 diffuse : mtlDiffuse : register(c13);
float4 specular : mtlSpecular : register(c14);

technique Cue < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            def c20, 0.35, 0, 0, 1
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
            max r1.x, r1.x, c20.y
            mul r2.xyz, c9, r1.x
            add r2.xyz, r2, c20.x
            min r2.xyz, r2, c20.w
            mul r2.xyz, r2, c13
            mov r2.w, c20.w
            mov oD0, r2
            mov oD1, c14
            mov oT0.xy, v2
            mov oT1.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            sub r4.xyz, r4, c11
            mov oT2.xyz, r4
        };
        PixelShader = asm {
            ps_2_0
            def c0, 1, 0, 0, 0
            def c1, 40, 0, 0, 0
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xyz
            dcl t2.xyz
            dcl_2d s0
            texld r0, t0, s0
            mul r0.xyz, r0, v0
            nrm r2.xyz, t1
            nrm r3.xyz, t2
            dp3_sat r4.x, r2, r3
            pow r4.x, r4.x, c1.x
            mul r4.xyz, r4.x, v1
            add r0.xyz, r0, r4
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}
