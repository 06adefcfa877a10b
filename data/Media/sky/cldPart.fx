// Particle clouds: camera-facing quads placed by the sky in its own space and drawn with its
// transforms. The texture map "mainMap" (stage 0: one of its variants, chosen by the quad's
// texture coordinates) is tinted by the vertex colour: the clouds colour, with the alpha of the
// particle's distance and the camera's altitude. "ambientAndDiffuse" holds the clouds colour.
// Unlit, unfogged, blended without depth writes.
float4 ambientAndDiffuse;

technique Particles < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        ZWriteEnable = FALSE;
        AlphaTestEnable = FALSE;
        CullMode = NONE;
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
