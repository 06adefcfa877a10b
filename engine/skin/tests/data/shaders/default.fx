// The effect of the test materials: one colour, the material's "colour", without lighting.
float4 colour = {1, 1, 1, 1};

technique Flat
{
    pass P0
    {
        Lighting = FALSE;
        TextureFactor = <colour>;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = TFACTOR;
        AlphaOp[0] = SELECTARG1;
        AlphaArg1[0] = TFACTOR;
        ColorOp[1] = DISABLE;
    }
}
