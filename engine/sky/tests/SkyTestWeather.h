// The weather of the sky's host tests: a clear sky whose day, sunset and night colours differ in
// every field, a white day sun and moderate gradient powers.
#pragma once

#include "engine/sky/Weather.h"

namespace Tk3D::Testing {

inline CWeather skyTestWeather()
{
    CWeather w;
    w.starFactor = 2.0f;
    w.fogDensity = 0.001f;
    w.hazeGradientPower = 2.5f;
    w.sunGradientPower = 24.0f;
    w.sunHazeGradientPower = 4.0f;
    w.clouds = {CVector3f(1.0f, 1.0f, 1.0f), CVector3f(1.0f, 0.75f, 0.6f), CVector3f(0.16f, 0.17f, 0.24f)};
    w.haze = {CVector3f(0.77f, 0.84f, 0.91f), CVector3f(0.98f, 0.66f, 0.38f), CVector3f(0.1f, 0.12f, 0.19f)};
    w.sky = {CVector3f(0.29f, 0.49f, 0.77f), CVector3f(0.24f, 0.33f, 0.55f), CVector3f(0.02f, 0.03f, 0.08f)};
    w.sunGlow = {CVector3f(1.0f, 0.96f, 0.86f), CVector3f(1.0f, 0.59f, 0.27f), CVector3f(0.16f, 0.16f, 0.24f)};
    w.sunDisk = {CVector3f(1.0f, 1.0f, 1.0f), CVector3f(1.0f, 0.78f, 0.47f), CVector3f(0.82f, 0.84f, 0.9f)};
    w.sunDiskSize = CVector3f(0.0105f, 0.0157f, 0.0087f);
    w.ambientLight = {CVector3f(0.36f, 0.38f, 0.43f), CVector3f(0.27f, 0.24f, 0.25f), CVector3f(0.07f, 0.08f, 0.12f)};
    w.sunLight = {CVector3f(1.0f, 0.97f, 0.91f), CVector3f(1.0f, 0.67f, 0.43f), CVector3f(0.2f, 0.22f, 0.31f)};
    return w;
}

} // namespace Tk3D::Testing
