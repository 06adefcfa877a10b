// Vertex colours with their alpha, no lighting.
technique VertexColour
{
    pass P0
    {
        Lighting = FALSE;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = DIFFUSE;
        AlphaOp[0] = SELECTARG1;
        AlphaArg1[0] = DIFFUSE;
    }
}
