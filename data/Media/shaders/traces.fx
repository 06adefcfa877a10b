// Aim traces over the table: lines in their vertex colour, blended, never hidden by the balls'
// own depth.
technique Traces
{
    pass P0
    {
        Lighting = FALSE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = NULL;
        PixelShader = NULL;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = DIFFUSE;
        AlphaOp[0] = SELECTARG1;
        AlphaArg1[0] = DIFFUSE;
        ColorOp[1] = DISABLE;
    }
}
