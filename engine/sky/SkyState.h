// The sky's look for one weather and one sun angle: the colours of the time of day, the sun's
// direction and size, the sky colour of any direction, the night fade that brings out the moon
// and the stars, the stars that show, and the fog colour of the horizon. Portable: the sky node
// (engine/sky/Horizon_win.h) and its images (engine/sky/SkyImages_win.h) draw what these compute.
//
// Angles are radians. The sun angle is 0 with the sun at the zenith and pi/2 on the horizon; a
// negative angle is the same height on the other side of the sky, so colours, stars and images
// take its absolute value. Colours are three floats 0..1.
//
//   CSkyState s = deriveSkyState(weather, sunAngle);
//   CVector3f horizon = skyColor(s, kHalfPi, kHalfPi - std::fabs(sunAngle));
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/sky/Weather.h"

namespace Tk3D {

class CStructuredDataText;

constexpr float kSkyPi = 3.14159265f;
constexpr float kSkyHalfPi = 1.57079637f;
constexpr float kSkyDegree = 0.0174532924f;
// The margin of 2 degrees around the sun disk, the moon's angular radius and the star hiding.
constexpr float kSkyTwoDegrees = 0.0349065848f;

// The weight of the zenith colour at angle x (0..pi) from the zenith: 1 - (2x/pi)^p above the
// horizon, ((pi - x) 2/pi)^(p p) - 1 below it. 1 at 0, 0 at pi/2, -1 at pi; an angle outside
// 0..pi counts as the nearer end.
float gradientFactor(float x, float p);

// The colour of a time of day t: the Sunset colour at 0, blended towards Day up to t = 1 and
// towards Night down to t = -1.
CVector3f blendDaytime(const CDaytimeColor& colour, float t);
// The same blend of the sun disk's three sizes (day, sunset, night).
float blendDaytime(const CVector3f& dayDuskNight, float t);

// What the sky derives from its weather and sun angle.
struct CSkyState {
    float sunAngle = 0.0f; // as set, signed
    // Rotation about X by pi/2, then about Z by the sun angle: the third row points from the sun
    // towards the scene.
    CMatrix sunDirection;
    float dayFactor = 0.0f; // gradientFactor(|sun angle|, haze gradient power)
    float hazeGradientPower = 0.0f;
    float sunGradientPower = 0.0f;     // copied from the weather for skyColor
    float sunHazeGradientPower = 0.0f; // the same
    CVector3f clouds, haze, sky, sunGlow, sunDisk;
    float sunDiskSize = 0.0f; // angular radius
    CVector3f ambientLight, sunLight;
    // The night fade k: 0 by day, growing as the sun sinks from 75 to 105 degrees.
    float nightFade = 0.0f;
};

CSkyState deriveSkyState(const CWeather& weather, float sunAngle);

// The sky colour of a direction at zenith angle x and angle y from the sun. Directions below the
// horizon take the horizon's gradient.
CVector3f skyColor(const CSkyState& state, float x, float y);

// k = 0.1 w^2 / (0.3 starFactor + 0.4), w = (|sun angle| - 75 degrees) / 30 degrees within 0..1.
float nightFade(float sunAngle, float starFactor);
// The alpha byte of the moon: the channel byte of 10 k.
uint8_t moonAlphaByte(float nightFade);

// One star as the star file gives it, and as the sky shows it.
struct CStar {
    float azimuth = 0.0f;    // degrees in the file; radians once visible
    float elevation = 0.0f;  // the same
    float brightness = 0.0f; // the file's intensity; once visible the brightness 25 k m^2 sqrt(z)
};

// Reads the star file: three numbers per star (azimuth and elevation in degrees, intensity), each
// triple optionally in a section of its own, to the end of the text. A damaged file raises
// CStructuredDataText::exception with its position; an empty one gives no stars.
std::vector<CStar> readStarList(CStructuredDataText& text);

// The stars that show: above the horizon, brighter than 0.05, and not behind the moon (both the
// azimuth within 2 degrees of pi and the elevation within 2 degrees of the moon angle). A star's
// colour is the weather's sun disk colour at the time of day of its own height.
void selectVisibleStars(const std::vector<CStar>& stars, const CWeather& weather, const CSkyState& state,
                        float moonAngle, std::vector<CStar>& visible);

// A visible star's place on the unit sphere.
CVector3f starDirection(const CStar& visible);
// A visible star's alpha byte at `seconds` of the engine clock: the channel byte of
// (noise1(53 Y + 7 X + seconds) + 0.5) b.
uint8_t starTwinkleAlpha(const CStar& visible, float seconds);

// The fog colour: the average of the horizon below and away from the sun, blended (unless an
// environment map is being drawn) with the horizon the camera looks at. `cameraToNode` is the
// camera's frame in the sky's space (null: the same), `domeTurn` the turn M0 of the dome.
CVector3f skyFogColour(const CSkyState& state, const CMatrix* cameraToNode, const CMatrix& domeTurn,
                       bool environmentMapPass);

// The turn of the dome: half a turn about Y for a sun angle of 0 or more, else none.
CMatrix skyDomeTurn(float sunAngle);

} // namespace Tk3D
