#include "common.fxh"
#include <system.fxh>

technique T
{
    pass P0
    {
        Lighting = FALSE;
        ZEnable = FALSE;
        CullMode = None;
        TextureFactor = <commonColor>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = TFactor;
        ColorOp[1] = Disable;
    }
}
