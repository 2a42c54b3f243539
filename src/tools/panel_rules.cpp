/*
 * Converts the light's Pitch and Direction in degrees to a light vector and back, applies mouse
 * drags to those angles, keeps the far clip distance at or above its minimum for the fog start,
 * and packs paint colours into 0xAARRGGBB words and back. Angles go to radians through kDegrees.
 */
#include "tools/panel_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees per radian: dividing by it turns degrees into radians, multiplying turns radians back
// into degrees.
constexpr double kDegrees = 57.29577951308232;

// Angle in [0, 360); -0 becomes 0 so nothing shows "-0.00".
double Wrap360(double degrees)
{
    // fmod keeps the sign of its input, so -30 gives -30 here and is lifted to 330 below.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    // A tiny negative such as -1e-14 plus 360 rounds to exactly 360, which this folds back to 0.
    if (wrapped >= 360.0) wrapped -= 360.0;
    return wrapped + 0.0;
}

} // namespace

void LightVectorFromAngles(float pitchDegrees, float directionDegrees, float vector[3])
{
    const double p = pitchDegrees / kDegrees;
    const double d = directionDegrees / kDegrees;
    vector[0] = static_cast<float>(-std::sin(d) * std::cos(p));
    vector[1] = static_cast<float>(std::sin(p));
    vector[2] = static_cast<float>(std::cos(d) * std::cos(p));
}

void LightAnglesFromVector(const float vector[3], float& pitchDegrees, float& directionDegrees)
{
    const double x = vector[0];
    const double y = vector[1];
    const double z = vector[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated test also rejects a NaN length, which compares false against zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        // No direction at all: a light straight above.
        pitchDegrees = 90.0f;
        directionDegrees = 0.0f;
        return;
    }
    // Rounding can push y / length just past ±1, where asin would return NaN.
    pitchDegrees = static_cast<float>(std::asin(std::clamp(y / length, -1.0, 1.0)) * kDegrees);
    // atan2(0, 0) is 0: a vertical light gets Direction 0, no division.
    directionDegrees = static_cast<float>(Wrap360(std::atan2(-x, z) * kDegrees));
}

void DragLight(float& pitchDegrees, float& directionDegrees, float seconds, int dx, int dy, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A 10 pixel drag in a 0.02 second frame turns Direction by 0.02 × 10 × 25 × 1024 / width,
    // which is 5 degrees in a 1024 pixel wide view.
    directionDegrees += seconds * static_cast<float>(dx) * 25.0f * 1024.0f / static_cast<float>(width);
    if (directionDegrees > 360.0f) directionDegrees -= 360.0f;
    if (directionDegrees < 0.0f) directionDegrees += 360.0f;
    pitchDegrees += seconds * static_cast<float>(dy) * 10.0f * 768.0f / static_cast<float>(height);
    // A Pitch of 190 becomes 170.
    if (pitchDegrees > 180.0f) pitchDegrees = 360.0f - pitchDegrees;
    if (pitchDegrees < 0.0f) pitchDegrees = 0.0f;
}

float KeepFarAboveNear(float nearDistance, float farDistance)
{
    // A fog start of 50 gives a minimum of 151, so a far of 120 is raised to 151.
    return std::max(farDistance, FarMinimum(nearDistance));
}

uint32_t PackPaintColour(const float rgba[4])
{
    // A channel of 0.5 gives 127.5, which truncates to 127.
    auto byte = [](float channel) { return static_cast<uint32_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f) & 0xFFu; };
    return (byte(rgba[3]) << 24) | (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

void UnpackPaintColour(uint32_t argb, float rgba[4])
{
    // 0.003921569 is about 1/255, so a byte of 255 comes back as about 1.0.
    rgba[0] = static_cast<float>((argb >> 16) & 0xFFu) * 0.003921569f;
    rgba[1] = static_cast<float>((argb >> 8) & 0xFFu) * 0.003921569f;
    rgba[2] = static_cast<float>(argb & 0xFFu) * 0.003921569f;
    rgba[3] = static_cast<float>((argb >> 24) & 0xFFu) * 0.003921569f;
}
