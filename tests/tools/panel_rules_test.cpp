/*
 * Checks the pure helpers behind the light and fog panels, with no map or window. The light tests
 * convert between pitch and direction angles and a light vector, both ways and as a round trip,
 * and cover the straight-up and zero vectors. Mouse drags turn the direction with wraparound and
 * move the pitch with mirroring and a floor. Further tests keep the far distance above the near
 * one and the fog end above it, and pack float colours into one 32-bit value with alpha in the top
 * byte.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/panel_rules.h"

namespace {

TEST(LightAngles, ReadBackFromTheVector)
{
    struct Case {
        float vector[3];
        float pitch;
        float direction;
    };
    // h = √½ makes the diagonal cases unit vectors at 45 degrees.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, 90.0f, 0.0f}, // straight up: no division, Direction 0
        {{0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
        {{-h, h, 0.0f}, 45.0f, 90.0f},
        {{h, h, 0.0f}, 45.0f, 270.0f},
        {{0.0f, 0.5f, -0.8660254f}, 30.0f, 180.0f},
        {{0.0f, 0.4472136f, 0.8944272f}, 26.565051f, 0.0f}, // the default light
        {{-0.5f, 0.0f, 0.8660254f}, 0.0f, 30.0f},
        {{0.0f, 2.0f, 0.0f}, 90.0f, 0.0f}, // any length
        {{0.0f, 0.0f, 0.0f}, 90.0f, 0.0f}, // no direction: no NaN
    };
    for (const Case& c : cases) {
        float pitch = -1.0f;
        float direction = -1.0f;
        LightAnglesFromVector(c.vector, pitch, direction);
        EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.vector[0] << ' ' << c.vector[1] << ' ' << c.vector[2];
        EXPECT_NEAR(direction, c.direction, 1e-3f) << c.vector[0] << ' ' << c.vector[1] << ' ' << c.vector[2];
        // Direction must stay in [0, 360), and −0 is excluded as well via signbit.
        EXPECT_GE(direction, 0.0f);
        EXPECT_LT(direction, 360.0f);
        EXPECT_FALSE(std::signbit(direction));
    }
}

TEST(LightAngles, ForwardFormulaIsTheRotationColumnAndRoundTrips)
{
    float vector[3];
    LightVectorFromAngles(45.0f, 0.0f, vector);
    // A 45-degree light stays above the horizon.
    EXPECT_NEAR(vector[0], 0.0f, 1e-6f);
    EXPECT_NEAR(vector[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(vector[2], std::sqrt(0.5f), 1e-6f);
    // Pitch stops at 89: at 90 the vector has no horizontal part, so direction cannot be
    // recovered.
    for (float pitch : {0.0f, 10.0f, 45.0f, 89.0f}) {
        for (float direction : {0.0f, 30.0f, 90.0f, 179.0f, 181.0f, 270.0f, 359.0f}) {
            LightVectorFromAngles(pitch, direction, vector);
            float p = 0.0f;
            float d = 0.0f;
            LightAnglesFromVector(vector, p, d);
            EXPECT_NEAR(p, pitch, 1e-3f);
            EXPECT_NEAR(d, direction, 1e-3f);
        }
    }
}

TEST(LightDrag, TurnsWrapsAndMirrors)
{
    struct Case {
        float pitch, direction;
        float seconds;
        int dx, dy;
        float expectPitch, expectDirection;
    };
    const Case cases[] = {
        {30.0f, 100.0f, 0.02f, 10, 0, 30.0f, 105.0f}, // 0.02 x 10 x 25 = 5 degrees
        {30.0f, 358.0f, 0.02f, 10, 0, 30.0f, 3.0f},   {30.0f, 2.0f, 0.02f, -10, 0, 30.0f, 357.0f},
        {170.0f, 0.0f, 0.1f, 0, 10, 180.0f, 0.0f},  // 170 + 10 = 180 stays
        {175.0f, 0.0f, 0.15f, 0, 10, 170.0f, 0.0f}, // 190 mirrored to 170
        {5.0f, 0.0f, 0.1f, 0, -10, 0.0f, 0.0f},     // below the horizon stops at 0
    };
    for (const Case& c : cases) {
        float pitch = c.pitch;
        float direction = c.direction;
        DragLight(pitch, direction, c.seconds, c.dx, c.dy, 1024, 768);
        EXPECT_NEAR(pitch, c.expectPitch, 1e-3f);
        EXPECT_NEAR(direction, c.expectDirection, 1e-3f);
    }
}

TEST(FogRange, FarStaysAboveNearAndFogEndAboveFogStart)
{
    // The expected values show a minimum of near + 101. A far value already above it is kept; a
    // lower one, including far below near, is raised to it.
    EXPECT_FLOAT_EQ(FarMinimum(50.0f), 151.0f);
    struct Case {
        float nearDistance, farDistance, expectFar;
    };
    const Case cases[] = {
        {50.0f, 4000.0f, 4000.0f},
        {50.0f, 100.0f, 151.0f},
        {500.0f, 300.0f, 601.0f},
        {0.0f, 0.0f, 101.0f},
    };
    for (const Case& c : cases) {
        const float far = KeepFarAboveNear(c.nearDistance, c.farDistance);
        EXPECT_FLOAT_EQ(far, c.expectFar);
        EXPECT_GT(far, c.nearDistance);
        EXPECT_GT(FogEndForFar(far), c.nearDistance);
    }
}

TEST(PaintColour, PacksTruncatedChannelsAlphaFirst)
{
    const float rgba[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // 0.5 · 255 = 127.5 truncates to 0x7F rather than rounding to 0x80, and alpha leads.
    EXPECT_EQ(PackPaintColour(rgba), 0xFFFF7F00u);
    float back[4];
    UnpackPaintColour(0x80FF4000u, back);
    EXPECT_NEAR(back[0], 1.0f, 1e-6f);
    EXPECT_NEAR(back[1], 64.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(back[2], 0.0f, 1e-6f);
    EXPECT_NEAR(back[3], 128.0f / 255.0f, 1e-6f);
}

} // namespace
