// The rooms: the image of "mainMap" (stage 0) times the light baked into the vertices, which is
// stored at half intensity and doubled here (so a lamp can light a wall past its image's own
// colour), times the material's diffuse colour. Vertices: position, normal, colour, one texture
// pair.
float4x4 toCamera : xformToCamera : register(c0);
float4x4 projection : xformProjection : register(c4);
float4 diffuse : mtlDiffuse : register(c8);

technique Room < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        FogEnable = FALSE;
        VertexShader = asm {
            vs_1_1
            dcl_position v0
            dcl_color v2
            dcl_texcoord v3
            m4x4 r0, v0, c0
            m4x4 oPos, r0, c4
            mul oD0, v2, c8
            mov oT0, v3
        };
        PixelShader = asm {
            ps_1_1
            tex t0
            mul_x2 r0, t0, v0
        };
    }
}
