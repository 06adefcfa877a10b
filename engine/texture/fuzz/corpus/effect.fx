texture t : tex2DGen < string _function = "f"; int2 _size = {8, 4}; >;
float4 f(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }
technique T < string _pipe_maps = "m 0"; > { pass P { } }
