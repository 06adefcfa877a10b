// Light arrays of four (positions of two), counts and totals, written through vertex shader
// registers so that the technique uses them.
float4 lightDiffuse[4] : lightsDiffuse : register(c0);
float4 lightPosition[2] : lightsPosition : register(c4);
int lightCount[3] : lightsNumber : register(i0);
int lightTotals[2] : lightsTotalNumber : register(i1);
float3 totalDiffuse : lightsTotalDiffuse : register(c6);

technique Lights
{
    pass P0
    {
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            mov r0, c0
            add r0, r0, c1
            add r0, r0, c2
            add r0, r0, c3
            add r0, r0, c4
            add r0, r0, c5
            add r0, r0, c6
            rep i0
                add r0, r0, v0
            endrep
            rep i1
                add r0, r0, v0
            endrep
            mov oPos, r0
        };
    }
}
