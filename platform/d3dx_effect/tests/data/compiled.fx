// A vertex shader compiled from a function of the effect.
float4x4 worldViewProj : WORLDVIEWPROJECTION;
#ifdef USE_RED
float4 tint = {1, 0, 0, 1};
#else
float4 tint = {0, 0, 1, 1};
#endif

struct VsOut
{
    float4 pos : POSITION;
    float4 color : COLOR0;
};

VsOut mainVs(float4 pos : POSITION)
{
    VsOut o;
    o.pos = mul(pos, worldViewProj);
    o.color = tint;
    return o;
}

technique Compiled
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = None;
        VertexShader = compile vs_2_0 mainVs();
        PixelShader = asm {
            ps_1_1
            mov r0, v0
        };
    }
}
