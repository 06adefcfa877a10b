// The game's glow around bright light: the lamps' shades, the highlights on the balls and the
// varnish. The viewports' post-process runs it when the player's "PostProcessing" setting is on.
// Pass 0 only sets the states of the chain, pass 1 reduces the scene to a quarter keeping only
// what is brighter than three quarters, passes 2 and 3 blur across and down, and pass 4 adds a
// part of the blurred image to the scene. The quads come in clip space: the vertex shader passes
// positions and texture pairs straight through. The shaders are written in assembly.
texture ppfTexSrc : ppfTexSrc;
texture ppfTexSrc2 : ppfTexSrc2;
float4 ppfPixelSizeSrc : ppfPixelSizeSrc : register(c0);
float4 ppfPixelSizeSrc2 : ppfPixelSizeSrc2 : register(c1);
float ppfDummy : ppfDummy;

sampler2D srcSampler : register(s0) = sampler_state
{
    Texture = <ppfTexSrc>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

sampler2D blurSampler : register(s1) = sampler_state
{
    Texture = <ppfTexSrc2>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

technique Bloom
{
    pass States
    {
        ZEnable = False;
        ZWriteEnable = False;
        AlphaBlendEnable = False;
        AlphaTestEnable = False;
        CullMode = None;
        FogEnable = False;
        Lighting = False;
    }
    pass Reduce
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            dcl_texcoord0 v1
            dcl_texcoord1 v2
            mov oPos, v0
            mov oT0, v1
            mov oT1, v2
        };
        // The average of four texels around the pixel, its part above three quarters times four.
        PixelShader = asm {
            ps_2_0
            def c10, -1, 1, 0.25, 0.75
            def c11, 4, 0, 0, 0
            dcl t0.xy
            dcl_2d s0
            mov r4, c0
            mad r0.xy, r4, c10.x, t0
            mad r1.xy, r4, c10.y, t0
            mov r2.x, r1.x
            mov r2.y, r0.y
            mov r3.x, r0.x
            mov r3.y, r1.y
            texld r0, r0, s0
            texld r1, r1, s0
            texld r2, r2, s0
            texld r3, r3, s0
            add r0, r0, r1
            add r0, r0, r2
            add r0, r0, r3
            mad r0, r0, c10.z, -c10.w
            mul_sat r0, r0, c11.x
            mov oC0, r0
        };
    }
    pass BlurAcross
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            dcl_texcoord0 v1
            dcl_texcoord1 v2
            mov oPos, v0
            mov oT0, v1
            mov oT1, v2
        };
        // Five taps weighted 0.1, 0.2, 0.4, 0.2, 0.1 along x.
        PixelShader = asm {
            ps_2_0
            def c10, 0.4, 0.2, 0.1, 2
            def c11, 0, 0, 0, 0
            dcl t0.xy
            dcl_2d s0
            mov r5, c11
            mov r5.x, c0.x
            add r0.xy, t0, r5
            add r1.xy, t0, -r5
            mad r2.xy, r5, c10.w, t0
            mad r3.xy, r5, -c10.w, t0
            texld r4, t0, s0
            texld r0, r0, s0
            texld r1, r1, s0
            texld r2, r2, s0
            texld r3, r3, s0
            mul r4, r4, c10.x
            mad r4, r0, c10.y, r4
            mad r4, r1, c10.y, r4
            mad r4, r2, c10.z, r4
            mad r4, r3, c10.z, r4
            mov oC0, r4
        };
    }
    pass BlurDown
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            dcl_texcoord0 v1
            dcl_texcoord1 v2
            mov oPos, v0
            mov oT0, v1
            mov oT1, v2
        };
        // The same along y.
        PixelShader = asm {
            ps_2_0
            def c10, 0.4, 0.2, 0.1, 2
            def c11, 0, 0, 0, 0
            dcl t0.xy
            dcl_2d s0
            mov r5, c11
            mov r5.y, c0.y
            add r0.xy, t0, r5
            add r1.xy, t0, -r5
            mad r2.xy, r5, c10.w, t0
            mad r3.xy, r5, -c10.w, t0
            texld r4, t0, s0
            texld r0, r0, s0
            texld r1, r1, s0
            texld r2, r2, s0
            texld r3, r3, s0
            mul r4, r4, c10.x
            mad r4, r0, c10.y, r4
            mad r4, r1, c10.y, r4
            mad r4, r2, c10.z, r4
            mad r4, r3, c10.z, r4
            mov oC0, r4
        };
    }
    pass Combine
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            dcl_texcoord0 v1
            dcl_texcoord1 v2
            mov oPos, v0
            mov oT0, v1
            mov oT1, v2
        };
        // The scene plus 0.6 of the blurred image: a soft halo, not a haze.
        PixelShader = asm {
            ps_2_0
            def c10, 0.6, 0, 0, 0
            dcl t0.xy
            dcl t1.xy
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            texld r1, t1, s1
            mad_sat r0, r1, c10.x, r0
            mov oC0, r0
        };
    }
}

// A plain copy of the scene: the viewport asks for at least two techniques.
technique Copy
{
    pass States
    {
        ZEnable = False;
        AlphaBlendEnable = False;
        AlphaTestEnable = False;
        CullMode = None;
    }
}
