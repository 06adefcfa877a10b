// One fixed-function pass without vertex shader.
float4 tint : mtlDiffuse;

technique Flat
{
    pass P0
    {
        Lighting = FALSE;
        VertexShaderConstantF[0] = <tint>;
    }
}
