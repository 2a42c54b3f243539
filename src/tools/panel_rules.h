// The arithmetic behind the tool panels, kept apart from the controls so
// it can be checked without a display: light direction and angles, the
// light drag, the fog and far-clip range, and the paint colour packing.
#pragma once

#include <cstdint>

// The light vector for Pitch and Direction in degrees: the third column of
// the rotation by those angles, (-sin d cos p, sin p, cos d cos p).
void LightVectorFromAngles(float pitchDegrees, float directionDegrees, float vector[3]);

// The angles of a light vector (any length but zero; normalised here):
// Direction = atan2(-x, z) in [0, 360), Pitch = asin(y) in [-90, 90].
// A vertical light has Direction 0. Feeding the result to
// LightVectorFromAngles gives the unit vector back.
void LightAnglesFromVector(const float vector[3], float& pitchDegrees, float& directionDegrees);

// Turning the light by dragging the mouse dx, dy pixels (down positive) in a
// frame of seconds in a view of width x height pixels: Direction wraps into
// [0, 360]; Pitch past 180 is mirrored (360 - Pitch), below 0 it stops at 0.
void DragLight(float& pitchDegrees, float& directionDegrees, float seconds, int dx, int dy, int width, int height);

// The far clipping distance stays this much above the fog start, and the
// fog ends kFogEndBeforeFar before it: the fog can never end before it
// starts, whichever of the two the user moves.
constexpr float kFarAboveNear = 101.0f;
constexpr float kFogEndBeforeFar = 100.0f;
// The least "Far" for a fog start of nearDistance.
inline float FarMinimum(float nearDistance)
{
    return nearDistance + kFarAboveNear;
}
// The fog end that goes with a far clipping distance.
inline float FogEndForFar(float farDistance)
{
    return farDistance - kFogEndBeforeFar;
}
// Keeps far at or above FarMinimum(near) (raising far, which is what
// the user did not touch when near moved, or clamping the far the user set).
float KeepFarAboveNear(float nearDistance, float farDistance);

// The paint colour: floats r, g, b, a in 0..1 to 0xAARRGGBB (each channel
// times 255, truncated) and back (byte x 0.003921569).
uint32_t PackPaintColour(const float rgba[4]);
void UnpackPaintColour(uint32_t argb, float rgba[4]);
