// Transforms, lights, material, shader constants and render states set from a pass.
float4x4 world;
float4 lightColor = {1, 0.5, 0.25, 1};
float4 constants[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
float power = 8;
int ref = 0x40;

technique States
{
    pass P0
    {
        WorldTransform[0] = <world>;
        ViewTransform = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 5, 1};
        LightEnable[1] = TRUE;
        LightType[1] = Point;
        LightDiffuse[1] = <lightColor>;
        LightPosition[1] = {1, 2, 3};
        LightRange[1] = 10;
        MaterialDiffuse = <lightColor>;
        MaterialPower = <power>;
        VertexShaderConstantF[20] = <constants>;
        PixelShaderConstantF[3] = {9, 8, 7, 6};
        AlphaRef = <ref>;
        FogDensity = 0.25;
    }
}
