// Ball shadows on the cloth: the soft spot "texShadow" on stage 0, its colour and alpha as they are,
// blended over the cloth without writing depth.
texture texShadow;

technique Shadow
{
    pass P0
    {
        Lighting = FALSE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        Texture[0] = <texShadow>;
        AddressU[0] = CLAMP;
        AddressV[0] = CLAMP;
        MinFilter[0] = LINEAR;
        MagFilter[0] = LINEAR;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            mov oC0, r0
        };
    }
}
