// Named parameters of every kind a scene material can set, each used by the techniques through a
// state. The first technique also needs "gone", which the scene removes again.
float4 tint;
float4 gone;
float3 direction;
float4x4 placement;
float shine;
float glow;
texture detailTexture;

technique NeedsGone
{
    pass P0
    {
        VertexShaderConstantF[0] = <tint>;
        VertexShaderConstantF[1] = <direction>;
        VertexShaderConstantF[2] = <placement>;
        VertexShaderConstantF[6] = <shine>;
        VertexShaderConstantF[7] = <glow>;
        VertexShaderConstantF[8] = <gone>;
        Texture[0] = <detailTexture>;
    }
}

technique Params
{
    pass P0
    {
        VertexShaderConstantF[0] = <tint>;
        VertexShaderConstantF[1] = <direction>;
        VertexShaderConstantF[2] = <placement>;
        VertexShaderConstantF[6] = <shine>;
        VertexShaderConstantF[7] = <glow>;
        Texture[0] = <detailTexture>;
    }
}
