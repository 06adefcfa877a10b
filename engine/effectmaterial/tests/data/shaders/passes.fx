// Techniques of zero, one and two flat passes, chosen by the texture maps the material has.
technique TwoPasses < string _pipe_maps = "twoMap 0"; >
{
    pass Red { Lighting = FALSE; TextureFactor = 0xFFFF0000; }
    pass Blue { Lighting = FALSE; TextureFactor = 0xFF0000FF; }
}

technique OnePass < string _pipe_maps = "oneMap 0"; >
{
    pass Green { Lighting = FALSE; TextureFactor = 0xFF00FF00; }
}

technique NoPass
{
}
