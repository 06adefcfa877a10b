// The material a description starts from before it names its own effect: plain white.
technique White
{
    pass P0
    {
        Lighting = FALSE;
        TextureFactor = 0xFFFFFFFF;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = TFACTOR;
        ColorOp[1] = DISABLE;
    }
}
