// Pool and billiard balls: the ball's image ("mainMap", stage 0) under an ambient level of 0.4 and
// the first directional light, whose direction is given in camera space: the normal is turned into
// camera space and made unit length again (balls are scaled to their radius). Over the image lies
// the polished surface: a reflection of the room whose strength follows Fresnel's law (faint face
// on, strong at the rim), and a sharp highlight in the light's colour. Vertices: position, normal,
// one texture pair.
//
// The "BallInRoom" techniques reflect the room itself: "roomMap" is a paraboloid map of the room
// (texel (u, v) of the disc shows the direction (2u, 1 - d, 2v) / (1 + d), d = u² + v², the hemisphere
// around +y of the map's space) and "worldToRoomMap" turns world directions into the map's space.
// The vertex shader hands the pixel shader the normal and the direction to the eye in that space;
// the reflected direction is looked up on the map, its part below the map's horizon taken at the
// horizon and faded to the cloth's green, in the light's colour, as it points further down. The
// map's colours are those of the lit room: they are weighted by the Fresnel term, and bright
// texels (the lamps) by an extra 0.35 × luminance², so that the lamps glint on the balls as lights
// far brighter than the walls do. A material without the two (no room around the balls) gets the
// "Ball" techniques, which paint the room in the light's colour, bright above and the cloth's
// green below (without a light the ball shows its image alone).
//
// The cue ball, while a player aims, also carries the aim spot: the world binds "cueTipMap" (the
// spot's image, on stage 2) and "cueTipMatrix" (its texture transform: from the ball's own space,
// the generated coordinates then divided by their third one) on its material, which then takes
// the "Aimed" technique of its kind. The spot is laid over the finished colour by its alpha, once:
// only where the divided coordinates lie within the image (whatever the stage's addressing, which
// would repeat the image around the ball) and on the half of the ball that faces the cue (the
// third coordinate runs from 1 at the point the tip strikes to 0 on the far side; the projection
// passes through the ball and would mark the far side too).
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 lightDiffuse[2] : lightsDiffuse : register(c9);
float4 lightDirection[2] : lightsDirection : register(c11);
float4x4 cameraToWorld : xformCameraToWorld : register(c16);
float4x4 worldToRoomMap : register(c20);
float4x4 cueTipMatrix : register(c24);
texture roomMap;

technique BallInRoomAimed < string _pipe_maps = "mainMap 0 cueTipMap 2"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        Texture[1] = <roomMap>;
        AddressU[1] = CLAMP;
        AddressV[1] = CLAMP;
        MinFilter[1] = LINEAR;
        MagFilter[1] = LINEAR;
        MipFilter[1] = NONE;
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
            mov oD1, c9
            mov oT0, v2
            mov oT1.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            mov oT2.xyz, r4
            sub r5.xyz, r4, c11
            mov oT3.xyz, r5
            m3x3 r6.xyz, r3, c16
            m3x3 r7.xyz, r6, c20
            mov oT4.xyz, r7
            m3x3 r6.xyz, r4, c16
            m3x3 r7.xyz, r6, c20
            mov oT5.xyz, r7
            m4x4 r8, v0, c24
            mov oT6, r8
        };
        PixelShader = asm {
            ps_2_0
            def c6, 0.001, 0, 0, 0
            def c0, 1, 0, 0.03, 0.5
            def c1, 90, 0.85, 0.5, 0.001
            def c3, 0.08, 0.3, 0.14, 0
            def c4, 4, 1, 0, 0
            def c5, 0.3, 0.59, 0.11, 0.35
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xyz
            dcl t2.xyz
            dcl t3.xyz
            dcl t4.xyz
            dcl t5.xyz
            dcl t6
            dcl_2d s0
            dcl_2d s1
            dcl_2d s2
            texld r0, t0, s0
            mul r0.xyz, r0, v0
            nrm r1.xyz, t1
            nrm r2.xyz, t2
            nrm r3.xyz, t3
            dp3_sat r4.x, r1, r2
            sub r4.x, c0.x, r4.x
            mul r4.y, r4.x, r4.x
            mul r4.y, r4.y, r4.y
            mul r4.y, r4.y, r4.x
            mad r4.x, r4.y, c0.w, c0.z
            nrm r5.xyz, t4
            nrm r6.xyz, t5
            dp3 r7.x, r5, r6
            add r7.x, r7.x, r7.x
            mad r7.xyz, r5, r7.x, -r6
            mov r8.xyz, r7
            max r8.y, r7.y, c1.w
            nrm r9.xyz, r8
            add r9.w, r9.y, c0.x
            rcp r9.w, r9.w
            mul r9.w, r9.w, c0.w
            mov r10, c0
            mad r10.x, r9.x, r9.w, c0.w
            mad r10.y, r9.z, r9.w, c0.w
            texld r10, r10, s1
            dp3 r11.y, r10, c5
            mul r11.y, r11.y, r11.y
            mad r11.y, r11.y, c5.w, r4.x
            mul r10.xyz, r10, r11.y
            mul r12.xyz, c3, v1
            mul r12.xyz, r12, r4.x
            mad_sat r11.x, r7.y, c4.x, c4.y
            lrp r6.xyz, r11.x, r10, r12
            add r7.xyz, r6, r0
            dp3_sat r5.x, r1, r3
            pow r5.x, r5.x, c1.x
            mul r5.x, r5.x, c1.y
            mad r0.xyz, r5.x, v1, r7
            max r8.w, t6.z, c6.x
            rcp r8.w, r8.w
            mul r8.xy, t6, r8.w
            texld r9, r8, s2
            mad r10.xy, r8, -r8, r8
            add r10.z, t6.z, -c0.w
            min r10.x, r10.x, r10.y
            min r10.x, r10.x, r10.z
            cmp r9.w, r10.x, r9.w, c0.y
            lrp r0.xyz, r9.w, r9, r0
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}

technique BallInRoom < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        Texture[1] = <roomMap>;
        AddressU[1] = CLAMP;
        AddressV[1] = CLAMP;
        MinFilter[1] = LINEAR;
        MagFilter[1] = LINEAR;
        MipFilter[1] = NONE;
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
            mov oD1, c9
            mov oT0, v2
            mov oT1.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            mov oT2.xyz, r4
            sub r5.xyz, r4, c11
            mov oT3.xyz, r5
            m3x3 r6.xyz, r3, c16
            m3x3 r7.xyz, r6, c20
            mov oT4.xyz, r7
            m3x3 r6.xyz, r4, c16
            m3x3 r7.xyz, r6, c20
            mov oT5.xyz, r7
        };
        PixelShader = asm {
            ps_2_0
            def c0, 1, 0, 0.03, 0.5
            def c1, 90, 0.85, 0.5, 0.001
            def c3, 0.08, 0.3, 0.14, 0
            def c4, 4, 1, 0, 0
            def c5, 0.3, 0.59, 0.11, 0.35
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xyz
            dcl t2.xyz
            dcl t3.xyz
            dcl t4.xyz
            dcl t5.xyz
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            mul r0.xyz, r0, v0
            nrm r1.xyz, t1
            nrm r2.xyz, t2
            nrm r3.xyz, t3
            dp3_sat r4.x, r1, r2
            sub r4.x, c0.x, r4.x
            mul r4.y, r4.x, r4.x
            mul r4.y, r4.y, r4.y
            mul r4.y, r4.y, r4.x
            mad r4.x, r4.y, c0.w, c0.z
            nrm r5.xyz, t4
            nrm r6.xyz, t5
            dp3 r7.x, r5, r6
            add r7.x, r7.x, r7.x
            mad r7.xyz, r5, r7.x, -r6
            mov r8.xyz, r7
            max r8.y, r7.y, c1.w
            nrm r9.xyz, r8
            add r9.w, r9.y, c0.x
            rcp r9.w, r9.w
            mul r9.w, r9.w, c0.w
            mov r10, c0
            mad r10.x, r9.x, r9.w, c0.w
            mad r10.y, r9.z, r9.w, c0.w
            texld r10, r10, s1
            dp3 r11.y, r10, c5
            mul r11.y, r11.y, r11.y
            mad r11.y, r11.y, c5.w, r4.x
            mul r10.xyz, r10, r11.y
            mul r12.xyz, c3, v1
            mul r12.xyz, r12, r4.x
            mad_sat r11.x, r7.y, c4.x, c4.y
            lrp r6.xyz, r11.x, r10, r12
            add r7.xyz, r6, r0
            dp3_sat r5.x, r1, r3
            pow r5.x, r5.x, c1.x
            mul r5.x, r5.x, c1.y
            mad r0.xyz, r5.x, v1, r7
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}

technique BallAimed < string _pipe_maps = "mainMap 0 cueTipMap 2"; >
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
            mov oD1, c9
            mov oT0, v2
            mov oT1.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            mov oT2.xyz, r4
            sub r4.xyz, r4, c11
            mov oT3.xyz, r4
            m4x4 r5, v0, c24
            mov oT6, r5
        };
        PixelShader = asm {
            ps_2_0
            def c6, 0.001, 0, 0, 0
            def c0, 1, 0, 0.03, 0.5
            def c1, 90, 0.85, 0.5, 0
            def c2, 0.85, 0.8, 0.7, 0
            def c3, 0.08, 0.3, 0.14, 0
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xyz
            dcl t2.xyz
            dcl t3.xyz
            dcl t6
            dcl_2d s0
            dcl_2d s2
            texld r0, t0, s0
            mul r0.xyz, r0, v0
            nrm r1.xyz, t1
            nrm r2.xyz, t2
            nrm r3.xyz, t3
            dp3_sat r4.x, r1, r2
            sub r4.x, c0.x, r4.x
            mul r4.y, r4.x, r4.x
            mul r4.y, r4.y, r4.y
            mul r4.y, r4.y, r4.x
            mad r4.x, r4.y, c0.w, c0.z
            dp3 r5.x, r1, r2
            add r5.x, r5.x, r5.x
            mul r5.x, r5.x, r1.y
            sub r5.x, r5.x, r2.y
            mad_sat r5.x, r5.x, c1.z, c1.z
            lrp r6.xyz, r5.x, c2, c3
            mul r6.xyz, r6, v1
            mad r7.xyz, r6, r4.x, r0
            dp3_sat r5.x, r1, r3
            pow r5.x, r5.x, c1.x
            mul r5.x, r5.x, c1.y
            mad r0.xyz, r5.x, v1, r7
            max r8.w, t6.z, c6.x
            rcp r8.w, r8.w
            mul r8.xy, t6, r8.w
            texld r9, r8, s2
            mad r10.xy, r8, -r8, r8
            add r10.z, t6.z, -c0.w
            min r10.x, r10.x, r10.y
            min r10.x, r10.x, r10.z
            cmp r9.w, r10.x, r9.w, c0.y
            lrp r0.xyz, r9.w, r9, r0
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}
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
            mov oD1, c9
            mov oT0, v2
            mov oT1.xyz, r3
            dp3 r4.w, r0, r0
            rsq r4.w, r4.w
            mul r4.xyz, r0, -r4.w
            mov oT2.xyz, r4
            sub r4.xyz, r4, c11
            mov oT3.xyz, r4
        };
        PixelShader = asm {
            ps_2_0
            def c0, 1, 0, 0.03, 0.5
            def c1, 90, 0.85, 0.5, 0
            def c2, 0.85, 0.8, 0.7, 0
            def c3, 0.08, 0.3, 0.14, 0
            dcl v0
            dcl v1
            dcl t0.xy
            dcl t1.xyz
            dcl t2.xyz
            dcl t3.xyz
            dcl_2d s0
            texld r0, t0, s0
            mul r0.xyz, r0, v0
            nrm r1.xyz, t1
            nrm r2.xyz, t2
            nrm r3.xyz, t3
            dp3_sat r4.x, r1, r2
            sub r4.x, c0.x, r4.x
            mul r4.y, r4.x, r4.x
            mul r4.y, r4.y, r4.y
            mul r4.y, r4.y, r4.x
            mad r4.x, r4.y, c0.w, c0.z
            dp3 r5.x, r1, r2
            add r5.x, r5.x, r5.x
            mul r5.x, r5.x, r1.y
            sub r5.x, r5.x, r2.y
            mad_sat r5.x, r5.x, c1.z, c1.z
            lrp r6.xyz, r5.x, c2, c3
            mul r6.xyz, r6, v1
            mad r7.xyz, r6, r4.x, r0
            dp3_sat r5.x, r1, r3
            pow r5.x, r5.x, c1.x
            mul r5.x, r5.x, c1.y
            mad r0.xyz, r5.x, v1, r7
            mov r0.w, c0.x
            mov oC0, r0
        };
    }
}
