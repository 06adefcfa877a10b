// A pixel shader that samples a texture, compiled from a function.
sampler2D smp;

float4 mainPs(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(smp, uv);
}

technique Sampling
{
    pass P0
    {
        PixelShader = compile ps_2_0 mainPs();
    }
}
