// Fixed-function passes: a flat colour from the texture factor, and a texture through a sampler.
float4 color : DIFFUSE < string UIName = "colour"; > = {1, 0, 0, 1};
texture diffuseMap;
sampler2D diffuseSampler = sampler_state
{
    Texture = <diffuseMap>;
    MinFilter = Point;
    MagFilter = Point;
};

technique Flat < string _pipe_maps = "mainMap 0"; >
{
    pass P0 < int order = 7; >
    {
        Lighting = FALSE;
        ZEnable = FALSE;
        CullMode = None;
        TextureFactor = <color>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = TFactor;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        VertexShader = NULL;
        PixelShader = NULL;
    }
}

technique Textured
{
    pass P0
    {
        Lighting = FALSE;
        ZEnable = FALSE;
        CullMode = None;
        Sampler[0] = (diffuseSampler);
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Texture;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        VertexShader = NULL;
        PixelShader = NULL;
    }
}

technique TooManyTextures
{
    pass P0
    {
        Texture[15] = <diffuseMap>;
    }
}
