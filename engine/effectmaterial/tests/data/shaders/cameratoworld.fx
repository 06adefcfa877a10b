// The camera's frame in world space.
float4x4 cameraToWorld : xformCameraToWorld;

technique T
{
    pass P0
    {
        VertexShaderConstantF[0] = <cameraToWorld>;
    }
}
