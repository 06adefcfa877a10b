// Light counts and totals without light arrays: the light capacity is 0.
int lightCount[3] : lightsNumber : register(i0) = {7, 7, 7};
float3 totalDiffuse : lightsTotalDiffuse : register(c0);

technique Counts
{
    pass P0
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            mov r0, c0
            rep i0
                add r0, r0, v0
            endrep
            mov oPos, r0
        };
    }
}
