float2 offset : mtlDiffuse;

technique T
{
    pass P0
    {
        VertexShaderConstantF[0] = <offset>;
    }
}
