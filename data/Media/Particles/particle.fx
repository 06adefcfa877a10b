// Particles: the texture's colour tinted from red (random value 1) to blue (random value 0), its
// alpha fading with the particle's age; blended over what lies behind, without depth writes.
// Vertex: position, corner (u, v) in the first texture coordinate, age and random value in the
// second; the fixed-function pipeline transforms it.
texture puff;
sampler2D puffSampler : register(s0) = sampler_state
{
    Texture = <puff>;
    MinFilter = Point;
    MagFilter = Point;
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
            def c0, 1, 0, 0, 0
            dcl t0.xy
            dcl t1.xy
            dcl_2d s0
            texld r0, t0, s0
            mov r1.x, t1.y
            mov r1.y, c0.y
            add r1.z, c0.x, -t1.y
            mov r1.w, c0.x
            mul r0, r0, r1
            add r2.x, c0.x, -t1.x
            mul r0.w, r0.w, r2.x
            mov oC0, r0
        };
    }
}
