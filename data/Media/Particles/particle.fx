// Smoke and dust: the puff's shape (its alpha) in a pale grey, a little lighter or darker by the
// particle's random value, thin (a third opaque at most) and fading with the particle's age;
// blended over what lies behind, without depth writes.
// Vertex: position, corner (u, v) in the first texture coordinate, age (0 to 1) and random value in
// the second; the fixed-function pipeline transforms it.
texture puff;
sampler2D puffSampler : register(s0) = sampler_state
{
    Texture = <puff>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Clamp;
    AddressV = Clamp;
};

technique Smoke
{
    pass P0
    {
        Lighting = FALSE;
        CullMode = NONE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend = SRCALPHA;
        DestBlend = INVSRCALPHA;
        VertexShader = NULL;
        PixelShader = asm {
            ps_2_0
            def c0, 0.78, 0.76, 0.72, 0.35
            def c1, 1, 0.2, 0.85, 0
            dcl t0.xy
            dcl t1.xy
            dcl_2d s0
            texld r0, t0, s0
            mad r1.x, t1.y, c1.y, c1.z
            mul r2.xyz, c0, r1.x
            add r1.y, c1.x, -t1.x
            mul r1.y, r1.y, c0.w
            mul r2.w, r0.w, r1.y
            mov oC0, r2
        };
    }
}
