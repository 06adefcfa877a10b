// Marks laid on the ground (base outlines, roads, splats): the texture map "mainMap" (stage 0)
// times the vertex colour, alpha included, unlit and placed by the fixed-function transforms.
// Blending, alpha testing and depth are set by whoever draws the marks.
technique Textured < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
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
