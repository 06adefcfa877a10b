// The sky: every part is a vertex-coloured primitive placed by the fixed-function transforms,
// unlit and unfogged (the sky sets the fog for the scene after it is drawn). Dome, zenith, nadir,
// sun and moon multiply their texture map "mainMap" (stage 0) by the vertex colour, alpha
// included; the stars have no map and show their vertex colour. Depth testing and blending are
// set by the sky and its materials.
technique Textured < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = NULL;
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

technique Plain
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            dcl v0
            mov oC0, v0
        };
    }
}
