// Assembly shaders; parameters reach them through the registers they are bound to.
float4x4 transform : register(c0);
float4 tint : register(c4) = {0, 1, 0, 1};
float4 extra[2] : register(c8);
float scale : register(c10) = 1;
texture diffuseMap;
sampler2D diffuseSampler : register(s0) = sampler_state
{
    Texture = <diffuseMap>;
    MinFilter = Point;
    MagFilter = Point;
};

technique Tinted
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = None;
        VertexShader = asm {
            vs_1_1
            dcl_position v0
            m4x4 oPos, v0, c0
            mov oD0, c4
            mov oT0, c8     ; extra and scale feed unused outputs
            mul oT1, c9, c10.x
        };
        PixelShader = asm {
            ps_1_1
            mov r0, v0
        };
    }
}

technique Textured
{
    pass P0
    {
        ZEnable = FALSE;
        CullMode = None;
        VertexShader = asm {
            vs_1_1
            dcl_position v0
            dcl_texcoord v1
            m4x4 oPos, v0, c0
            mov oT0, v1
        };
        PixelShader = asm {
            ps_2_0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            mov oC0, r0
        };
    }
}
