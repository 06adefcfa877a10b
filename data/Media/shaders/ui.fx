// Pictures and texts of the user interface. A picture sheet draws one textured triangle fan per
// tile (position x, y, z and one texture pair), in its own space; the fixed-function transforms
// place it. The texels go to the screen as they are:
// - pictures with alpha blend over what lies behind them with the engine's alpha blend;
// - pictures without alpha (X8R8G8B8 textures read as opaque) cover it, except multiply layers,
//   whose sheets switch their material to the multiplying blend.
// The engine hands each tile's texture to the parameter of the semantic "tex". "color" multiplies
// every texel (the commentary lines fade through its alpha).
texture picture : tex;
float4 color : register(c0) = {1, 1, 1, 1};

technique Picture
{
    pass P0
    {
        VertexShader = NULL;
        Lighting = FALSE;
        CullMode = NONE;
        ZEnable = FALSE;
        ZWriteEnable = FALSE;
        FogEnable = FALSE;
        AlphaTestEnable = FALSE;
        AlphaBlendEnable = TRUE;

        Texture[0] = <picture>;
        MinFilter[0] = LINEAR;
        MagFilter[0] = LINEAR;
        MipFilter[0] = NONE;
        AddressU[0] = CLAMP;
        AddressV[0] = CLAMP;
        TexCoordIndex[0] = 0;
        TextureTransformFlags[0] = DISABLE;
        PixelShader = asm {
            ps_1_1
            tex t0
            mul r0, t0, c0
        };
    }
}
