// Parameters of every kind, each used through a shader constant state so the technique uses it.
float4x4 toCamera : XFORMTOCAMERA;
float3 diffuse3 : MTLDIFFUSE;

technique NeedsDetail < string _pipe_maps = "mainMap 0 detailMap 1"; >
{
    pass P0
    {
        VertexShaderConstantF[0] = <toCamera>;
    }
}

technique MainOnly < string _pipe_maps = "mainMap 2"; >
{
    pass P0
    {
        VertexShaderConstantF[0] = <toCamera>;
        VertexShaderConstantF[4] = <diffuse3>;
    }
}
