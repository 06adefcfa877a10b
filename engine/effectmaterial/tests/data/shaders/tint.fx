// A named float4 and a named texture, both needed by the only technique.
float4 tint;
texture mainTexture;

technique Tinted
{
    pass P0
    {
        VertexShaderConstantF[4] = <tint>;
        Texture[0] = <mainTexture>;
    }
}
