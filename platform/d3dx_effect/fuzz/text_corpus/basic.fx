#include "a.fxh"
#define N 2
float4x4 wvp : WORLDVIEWPROJECTION < string s = "x"; int2 sz = {1, 2}; >;
float4 c[N] : register(c4) = { {1,2,3,4}, float4(5,6,7,8) };
texture tex; sampler2D smp = sampler_state { Texture = <tex>; MinFilter = Linear; };
struct O { float4 p : POSITION; };
O vs(float4 p : POSITION) { O o; o.p = mul(p, wvp); return o; }
#if defined(FUZZ) && N > 1
technique t < string _pipe_maps = "mainMap 0"; > {
  pass p0 { ZEnable = true; CullMode = None; ColorOp[0] = Modulate; Texture[0] = <tex>;
    VertexShader = compile vs_2_0 vs(); PixelShader = asm { ps_1_1
      tex t0
      mov r0, t0 }; }
  pass p1 { Sampler[0] = (smp); TextureFactor = {1,0,0,1}; WorldTransform[0] = <wvp>; LightEnable[0] = TRUE; }
}
#endif
