// The texture of the texture map "mainMap" on stage 0, unlit; without that map, the texture
// parameter "photo".
texture photo;

technique Mapped < string _pipe_maps = "mainMap 0"; >
{
    pass P0
    {
        Lighting = FALSE;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = TEXTURE;
        AlphaOp[0] = SELECTARG1;
        AlphaArg1[0] = TEXTURE;
    }
}

technique Photo
{
    pass P0
    {
        Lighting = FALSE;
        Texture[0] = <photo>;
        ColorOp[0] = SELECTARG1;
        ColorArg1[0] = TEXTURE;
    }
}
