// The effect of materials that name none: vertex colours, no lighting.
technique Default
{
    pass P0
    {
        Lighting = FALSE;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = DIFFUSE;
    }
}
