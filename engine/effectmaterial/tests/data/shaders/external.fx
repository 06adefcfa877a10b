// A parameter whose semantic an outside object claims, one the engine knows, and a matrix that
// either may claim.
texture source : ppfTexSrc;
float4x4 toCamera : xformToCamera;

technique T
{
    pass P0
    {
        Texture[0] = <source>;
        VertexShaderConstantF[0] = <toCamera>;
    }
}
