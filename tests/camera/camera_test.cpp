#include "camera/camera.h"

#include "camera/camera_presets.h"

#include "image/image.h"
#include "shared/input_state.h"
#include "terrain/heightfield.h"
#include "terrain/new_map_parameters.h"
#include "terrain/terrain_ray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

constexpr float kDeg = 180.0f / std::numbers::pi_v<float>;

float flatHeight(const void* context, float, float)
{
    return *static_cast<const float*>(context);
}

// A 257 map, flat at height 10, with the fog end a 4000 far plane gives.
struct FlatTerrain {
    float ground = 10.0f;
    CameraTerrain terrain;
    FlatTerrain()
    {
        terrain.size = 257;
        terrain.maxHeight = 10;
        terrain.fogFar = 3900.0f;
        terrain.heightAt = flatHeight;
        terrain.context = &ground;
    }
};

// A 640 x 480 view (so sx = 0.64, sy = 0.6) at `eye`, level, facing north
// (-z), with the focus 50 units ahead: d = 0.02 * 50 = 1 keeps the smoothed
// speed at 1, and with speed factor 1 the key step is 1.5 and K is 1.5.
Camera levelCamera(Vec3 eye)
{
    Camera camera;
    camera.SetProjection(640, 480);
    camera.position = eye;
    camera.LookAt(eye + Vec3{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    camera.focusPoint = eye + Vec3{0.0f, 0.0f, -50.0f};
    return camera;
}

InputState centredInput()
{
    InputState input;
    input.mouseX = 320;
    input.mouseY = 240;
    return input;
}

// Heading in degrees clockwise from north (turning right is positive).
float yawOf(const Camera& camera)
{
    return std::atan2(camera.viewDirection.x, -camera.viewDirection.z) * kDeg;
}

// b - a in degrees, within (-180, 180].
float turned(float a, float b)
{
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

bool finite(Vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

enum Buttons { kNone = 0, kLeft = 1, kMiddle = 2, kRight = 4 };

struct FrameCase {
    const char* name;
    std::vector<int> keys;
    int buttons;
    int dx, dy, wheel;
    int mouseX, mouseY;
    float frameTime;
    Vec3 start;
    Vec3 position;
    float yaw, pitch;
    bool wasd = false;
    bool stick = false;
    bool reverse = false;
};

} // namespace

// One frame from rest. With T = 0.1 the smoothing takes the whole input
// (p = min(13.6 T, 1) = 1) and a key moves 80 T * 1.5 = 12 units. Mouse
// rates at distance speed S = 1: look 0.26265 = (0.04 * 0.01 + 0.7) * 1.5 / 4,
// pan 0.135 = (0.05 + 0.04) * 1.5, dolly 0.21375 = (0.09 + 0.1) * 1.5 * 0.75.
TEST(CameraUpdate, InputFramesMoveAndTurnAsWorkedByHand)
{
    const Vec3 c = {128.0f, 40.0f, 128.0f};
    const int A = vk::Alt, Sh = vk::Shift, Ct = vk::Control;
    const std::vector<FrameCase> cases = {
        {"E forward", {'E'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 116}, 0, 0},
        {"Shift E triples", {'E', Sh}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 92}, 0, 0},
        {"D back", {'D'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 140}, 0, 0},
        {"S left", {'S'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {116, 40, 128}, 0, 0},
        {"F right", {'F'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {140, 40, 128}, 0, 0},
        {"A up", {'A'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 52, 128}, 0, 0},
        {"Z down", {'Z'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 28, 128}, 0, 0},
        {"Ctrl Z stays", {'Z', Ct}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 128}, 0, 0},
        {"Ctrl S saves, stays", {'S', Ct}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 128}, 0, 0},
        {"Ctrl W stays in WASD", {'W', Ct}, kNone, 0, 0, 0, 320, 240, 0.1f, c, c, 0, 0, true},
        {"Ctrl Up arrow flies", {vk::Up, Ct}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 116}, 0, 0},
        {"E and D cancel", {'E', 'D'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 128}, 0, 0},
        {"Up arrow", {vk::Up}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 116}, 0, 0},
        {"number pad 6", {vk::Numpad0 + 6}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {140, 40, 128}, 0, 0},
        {"WASD W", {'W'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 116}, 0, 0, true},
        {"WASD D is right", {'D'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {140, 40, 128}, 0, 0, true},
        {"WASD ignores E", {'E'}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 40, 128}, 0, 0, true},
        {"Z onto the ground", {'Z'}, kNone, 0, 0, 0, 320, 240, 0.1f, {128, 15, 128}, {128, 12, 128}, 0, 0},
        {"stick to ground", {}, kNone, 0, 0, 0, 320, 240, 0.1f, c, {128, 14, 128}, 0, 0, false, true},
        {"outside not lifted", {'Z'}, kNone, 0, 0, 0, 320, 240, 0.1f, {-20, 5, 128}, {-20, 0, 128}, 0, 0},
        // Mouse look: rot.y = -0.25 dx / 0.64, rot.x = -0.2 dy / 0.6.
        {"look right", {}, kMiddle, 40, 0, 0, 320, 240, 0.1f, c, c, 15.625f, 0},
        {"look down", {}, kMiddle, 0, 30, 0, 320, 240, 0.1f, c, c, 0, -10},
        {"reverse mouse", {}, kMiddle, 0, 30, 0, 320, 240, 0.1f, c, c, 0, 10, false, false, true},
        // Border: 2 / 0.64 = 3.125 degrees a frame-unit, times 80 T.
        {"right border", {}, kMiddle, 0, 0, 0, 639, 240, 0.1f, c, c, 25, 0},
        {"top border", {}, kMiddle, 0, 0, 0, 320, 0, 0.1f, c, c, 0, 80 * 0.1f * 2 / 0.6f},
        // T = 0.05: p = 0.68, 80 T = 4, so 4 * 0.68 * 3.125 = 8.5.
        {"left border slower frame", {}, kMiddle, 0, 0, 0, 0, 240, 0.05f, c, c, -8.5f, 0},
        // Orbit around the focus 50 ahead: yaw -(-100 * 0.26265 / 0.64).
        {"Alt orbit sideways",
         {A},
         kLeft,
         100,
         0,
         0,
         320,
         240,
         0.1f,
         {128, 40, 178},
         {95.17133f, 40, 165.71311f},
         41.0390625f,
         0},
        {"Alt orbit upward",
         {A},
         kLeft,
         0,
         -50,
         0,
         320,
         240,
         0.1f,
         {128, 40, 178},
         {128, 23.14626f, 175.07389f},
         0,
         19.69875f},
        // Pan moves the per-frame amount: x -20 * 0.135 / 0.64, y 10 * 0.135 / 0.6.
        {"Alt pan", {A}, kRight, 20, 10, 0, 320, 240, 0.1f, c, {123.78125f, 42.25f, 128}, 0, 0},
        {"Alt pan ignores wheel", {A}, kRight, 0, 0, 120, 320, 240, 0.1f, c, c, 0, 0},
        // Dolly -20 * 0.21375 / 0.8 toward the view.
        {"Alt dolly", {A}, kMiddle, 0, 20, 0, 320, 240, 0.1f, c, {128, 40, 122.65625f}, 0, 0},
        // One notch: 120 * 0.21375 * 0.4 = 10.26, away from the view.
        {"wheel", {}, kNone, 0, 0, 120, 320, 240, 0.1f, c, {128, 40, 138.26f}, 0, 0},
        // A 2 s frame moves like a 0.25 s one: 80 * 0.25 * 1.5 = 30.
        {"slow frame clamped", {'E'}, kNone, 0, 0, 0, 320, 240, 2.0f, c, {128, 40, 98}, 0, 0},
        {"stalled frame", {'E'}, kNone, 0, 0, 0, 320, 240, 0.0f, c, c, 0, 0},
    };
    FlatTerrain flat;
    for (const FrameCase& row : cases) {
        Camera camera = levelCamera(row.start);
        camera.wasdMode = row.wasd;
        camera.stickToGround = row.stick;
        camera.reverseMouse = row.reverse;
        InputState input = centredInput();
        for (int k : row.keys)
            input.pressKey(k);
        input.buttonDown[MouseLeft] = (row.buttons & kLeft) != 0;
        input.buttonDown[MouseMiddle] = (row.buttons & kMiddle) != 0;
        input.buttonDown[MouseRight] = (row.buttons & kRight) != 0;
        input.mouseDx = row.dx;
        input.mouseDy = row.dy;
        input.wheel = row.wheel;
        input.mouseX = row.mouseX;
        input.mouseY = row.mouseY;
        camera.Update(input, row.frameTime, flat.terrain);
        expectNear(camera.position, row.position, 2e-3f, row.name);
        EXPECT_NEAR(yawOf(camera), row.yaw, 2e-3f) << row.name;
        EXPECT_NEAR(camera.pitchDegrees, row.pitch, 2e-3f) << row.name;
    }
}

TEST(CameraUpdate, NumberPadRollIsARateIndependentOfFrameRate)
{
    // At T = 0.1 one frame rolls 80 T * K = 12 degrees, counter-clockwise.
    FlatTerrain flat;
    Camera camera = levelCamera({128, 40, 128});
    InputState input = centredInput();
    input.pressKey(vk::Numpad0 + 7);
    camera.Update(input, 0.1f, flat.terrain);
    Vec3 up = camera.worldRotation.column(1);
    EXPECT_NEAR(up.x, -std::sin(12.0f / kDeg), 1e-5f);
    EXPECT_NEAR(up.y, std::cos(12.0f / kDeg), 1e-5f);

    // Held, the roll settles at 80 K = 120 degrees a second whatever the
    // frame rate (a per-frame roll would differ fivefold between these).
    auto steadyRoll = [&](int fps) {
        Camera held = levelCamera({128, 40, 128});
        float dt = 1.0f / static_cast<float>(fps);
        auto roll = [&] {
            Vec3 heldUp = held.worldRotation.column(1);
            return std::atan2(-heldUp.x, heldUp.y) * kDeg;
        };
        for (int i = 0; i < fps / 2; ++i)
            held.Update(input, dt, flat.terrain);
        float halfway = roll();
        for (int i = 0; i < fps / 4; ++i)
            held.Update(input, dt, flat.terrain);
        return turned(halfway, roll());
    };
    EXPECT_NEAR(steadyRoll(20), 30.0f, 0.5f);
    EXPECT_NEAR(steadyRoll(100), 30.0f, 0.5f);
}

TEST(CameraUpdate, BorderTurningRateDoesNotDependOnFrameRate)
{
    FlatTerrain flat;
    InputState input = centredInput();
    input.buttonDown[MouseMiddle] = true;
    input.mouseX = 639;
    // Degrees turned during the second half of a one-second hold, once the
    // smoothing has settled: 80 * 3.125 = 250 a second at any frame rate.
    auto steadyTurn = [&](int fps) {
        Camera camera = levelCamera({128, 40, 128});
        float dt = 1.0f / static_cast<float>(fps);
        for (int i = 0; i < fps / 2; ++i)
            camera.Update(input, dt, flat.terrain);
        float halfway = yawOf(camera);
        for (int i = 0; i < fps / 4; ++i)
            camera.Update(input, dt, flat.terrain);
        return turned(halfway, yawOf(camera));
    };
    EXPECT_NEAR(steadyTurn(20), 62.5f, 0.5f);
    EXPECT_NEAR(steadyTurn(120), 62.5f, 0.5f);
}

TEST(CameraUpdate, VelocitiesCoastAndDecayBySmoothing)
{
    FlatTerrain flat;
    InputState forward = centredInput();
    forward.pressKey('E');
    InputState idle = centredInput();

    Camera camera = levelCamera({128, 40, 128});
    camera.Update(forward, 0.1f, flat.terrain);
    EXPECT_FLOAT_EQ(camera.velocity.z, 1.5f); // p = 1: exactly the key input

    camera = levelCamera({128, 40, 128});
    camera.Update(forward, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.velocity.z, 0.136f * 1.5f, 1e-6f); // p = 0.136
    float z = camera.position.z;
    camera.Update(idle, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.velocity.z, 0.864f * 0.136f * 1.5f, 1e-6f);
    EXPECT_LT(camera.position.z, z); // still gliding forward without input

    // Turning coasts the same way: after a look frame at T = 0.01 the rate
    // is 13.6 % of -15.625 and the next idle frame keeps 86.4 % of that.
    camera = levelCamera({128, 40, 128});
    InputState look = centredInput();
    look.buttonDown[MouseMiddle] = true;
    look.mouseDx = 40;
    camera.Update(look, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.angularVelocity.y, -0.136f * 15.625f, 1e-5f);
    camera.Update(idle, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.angularVelocity.y, -0.864f * 0.136f * 15.625f, 1e-5f);

    // The dolly eases with q = min(24 T, 1) = 0.24 and decays by 0.76.
    camera = levelCamera({128, 40, 128});
    InputState wheel = centredInput();
    wheel.wheel = kWheelNotch;
    camera.Update(wheel, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.zoomVelocity, 0.24f * 10.26f, 1e-4f);
    camera.Update(idle, 0.01f, flat.terrain);
    EXPECT_NEAR(camera.zoomVelocity, 0.76f * 0.24f * 10.26f, 1e-4f);
}

// The loop stops drawing once the camera says it is at rest: that must
// come soon after the input stops, and whatever motion is left then must be
// far below a pixel, for the keys, a mouse look and the wheel alike.
TEST(CameraUpdate, SettlesSoonAfterInputAndLeavesNoVisibleMotion)
{
    FlatTerrain flat;
    InputState idle = centredInput();
    InputState forward = centredInput();
    forward.pressKey('E');
    InputState look = centredInput();
    look.buttonDown[MouseMiddle] = true;
    look.mouseDx = 40;
    InputState wheel = centredInput();
    wheel.wheel = kWheelNotch;
    struct {
        const char* what;
        const InputState* input;
        int inputFrames;
    } const cases[] = {{"forward key", &forward, 30}, {"mouse look", &look, 1}, {"wheel", &wheel, 1}};
    for (float frameTime : {1.0f / 200.0f, 1.0f / 60.0f, 1.0f / 10.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << 1.0f / frameTime << " frames per second");
            Camera camera = levelCamera({128, 40, 128});
            EXPECT_FALSE(camera.IsSettling());
            for (int i = 0; i < c.inputFrames; ++i)
                camera.Update(*c.input, frameTime, flat.terrain);
            EXPECT_TRUE(camera.IsSettling());
            int frames = 0;
            while (camera.IsSettling() && frames < 1000) {
                camera.Update(idle, frameTime, flat.terrain);
                ++frames;
            }
            EXPECT_FALSE(camera.IsSettling());
            EXPECT_LT(static_cast<float>(frames) * frameTime, 1.5f); // at rest within a moment
            const Vec3 position = camera.position;
            const Vec3 view = camera.viewDirection;
            for (int i = 0; i < 2000; ++i)
                camera.Update(idle, frameTime, flat.terrain);
            EXPECT_LT(Length(camera.position - position), 1e-3f);
            EXPECT_LT(std::asin(std::min(1.0f, Length(Cross(camera.viewDirection, view)))) * kDeg, 0.01f);
        }
    }
}

TEST(CameraUpdate, OrbitKeepsTheCentreOnTheSameScreenPointAndDistance)
{
    FlatTerrain flat;
    Camera camera = levelCamera({100, 60, 200});
    const Vec3 centre = {130, 20, 120};
    camera.LookAt(centre + Vec3{10, 5, 0}, {0, 1, 0}); // the centre somewhat off the middle
    camera.focusPoint = centre;
    const Vec3 before = camera.frustum.ProjectToScreen(centre);
    const float distance = Length(camera.position - centre);

    InputState drag = centredInput();
    drag.pressKey(vk::Alt);
    drag.buttonDown[MouseLeft] = true;
    const int moves[][2] = {{12, -3}, {30, 7}, {-5, 11}, {18, -9}, {40, 2}, {0, 0}, {0, 0}};
    for (const auto& m : moves) {
        drag.mouseDx = m[0];
        drag.mouseDy = m[1];
        camera.Update(drag, 1.0f / 60.0f, flat.terrain);
        // The focus follows the cursor in the editor; holding the button keeps
        // the orbit around the point taken on the first frame.
        camera.focusPoint = {0, 0, 0};
    }
    Vec3 after = camera.frustum.ProjectToScreen(centre);
    EXPECT_NEAR(after.x, before.x, 0.05f);
    EXPECT_NEAR(after.y, before.y, 0.05f);
    EXPECT_NEAR(Length(camera.position - centre), distance, 1e-2f);
    EXPECT_GT(std::fabs(yawOf(camera) - std::atan2(10.0f + 30.0f, -(120.0f - 200.0f)) * kDeg), 5.0f);
}

TEST(CameraUpdate, LimitsHoldOnlyWhileAMapIsOpen)
{
    FlatTerrain flat;
    InputState idle = centredInput();

    // Flown beyond 0.6 * 3900 + 128 = 2468 from (128, 10, 128), the eye is
    // pulled back onto that sphere in the same frame.
    Camera camera = levelCamera({128 + 3000, 10, 128});
    camera.Update(idle, 0.1f, flat.terrain);
    expectNear(camera.position, {128 + 2468, 10, 128}, 1e-2f, "leash");

    // Without a map there is no ground, no floor at 0 and no leash.
    Camera free = levelCamera({5000, -30, 128});
    free.Update(idle, 0.1f, CameraTerrain{});
    expectNear(free.position, {5000, -30, 128}, 0.0f, "no map");
}

TEST(CameraView, TranslationIsMinusRotationTimesPosition)
{
    // After any turn the eye lands on the eye-space origin, and the eye
    // recovered from the inverse is the position itself.
    FlatTerrain flat;
    Camera camera = levelCamera({128, 40, 128});
    InputState look = centredInput();
    look.buttonDown[MouseMiddle] = true;
    look.mouseDx = 57;
    look.mouseDy = -23;
    look.pressKey('E');
    look.pressKey(vk::Numpad0 + 9);
    for (int i = 0; i < 5; ++i)
        camera.Update(look, 1.0f / 30.0f, flat.terrain);
    ASSERT_GT(std::fabs(yawOf(camera)), 10.0f);
    expectNear(TransformPoint(camera.viewRotation, camera.position), {0, 0, 0}, 1e-3f, "eye in eye space");
    expectNear(camera.worldRotation.column(3), camera.position, 1e-3f, "eye from the inverse");
    expectNear(camera.frustum.eye(), camera.position, 1e-3f, "frustum eye");
}

TEST(CameraView, ZeroLengthsNeverMakeANaNCamera)
{
    FlatTerrain flat;
    // Straight down: the forward axis has no horizontal part, so the
    // forward key follows the top of the view (north on the overhead view).
    Camera camera;
    camera.SetProjection(640, 480);
    camera.OverheadPosition(flat.terrain);
    InputState input = centredInput();
    input.pressKey('E');
    input.pressKey('F');
    Vec3 start = camera.position;
    camera.Update(input, 0.1f, flat.terrain);
    ASSERT_TRUE(finite(camera.position));
    EXPECT_NEAR(camera.position.z, start.z - 12.0f, 1e-3f);
    EXPECT_NEAR(camera.position.x, start.x + 12.0f, 1e-3f);

    // Looking straight up with the top of the view to the south (a camera
    // that pitched up from facing north), forward still means north.
    camera.position = {128, 40, 128};
    camera.LookAt({128, 50, 128}, {0, 0, 1});
    camera.Update(input, 0.1f, flat.terrain);
    ASSERT_TRUE(finite(camera.position));
    EXPECT_NEAR(camera.position.z, 128.0f - 12.0f, 1e-3f);

    // A target at the eye and an up along the view keep a usable camera.
    Camera same = levelCamera({10, 20, 30});
    Mat4 before = same.viewRotation;
    same.LookAt(same.position, {0, 1, 0});
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(same.viewRotation.m[i], before.m[i]);
    same.LookAt({10, 30, 30}, {0, 1, 0});
    ASSERT_TRUE(finite(same.viewDirection));
    EXPECT_NEAR(same.viewDirection.y, 1.0f, 1e-6f);
    EXPECT_TRUE(finite(same.worldRotation.column(0)));

    // A zero move, a zero frame and nonsense frame times leave everything finite.
    Camera idle = levelCamera({128, 40, 128});
    idle.focusPoint = idle.position;
    InputState nothing = centredInput();
    for (float t : {0.0f, -1.0f, std::nanf(""), INFINITY})
        idle.Update(nothing, t, flat.terrain);
    expectNear(idle.position, {128, 40, 128}, 0.0f, "idle");
    EXPECT_TRUE(finite(idle.viewDirection));
}

TEST(CameraView, ProjectionKeepsFarBeyondNearAndMatchesThePerspectiveFormula)
{
    Camera camera;
    camera.frustum.nearDistance = 50.0f;
    camera.frustum.farDistance = 20.0f;
    camera.SetProjection(0, -5);
    EXPECT_EQ(camera.frustum.width, 1);
    EXPECT_EQ(camera.frustum.height, 1);
    EXPECT_GT(camera.frustum.farDistance, camera.frustum.nearDistance);
    for (float v : camera.projectionMatrix.m)
        EXPECT_TRUE(std::isfinite(v));

    camera.frustum.nearDistance = 0.1f;
    camera.frustum.farDistance = 4000.0f;
    camera.SetProjection(800, 600);
    const Mat4& p = camera.projectionMatrix;
    const double f = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
    EXPECT_FLOAT_EQ(p.m[0], static_cast<float>(f / (800.0 / 600.0)));
    EXPECT_FLOAT_EQ(p.m[5], static_cast<float>(f));
    EXPECT_FLOAT_EQ(p.m[10], static_cast<float>(-4000.1 / 3999.9));
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);
    EXPECT_FLOAT_EQ(p.m[14], static_cast<float>(-2.0 * 400.0 / 3999.9));
    EXPECT_FLOAT_EQ(p.m[15], 0.0f);
}

TEST(CameraFrustum, CornersPlanesAndScreenPointsAgree)
{
    Camera camera = levelCamera({0, 0, 0});
    camera.frustum.nearDistance = 1.0f;
    camera.frustum.farDistance = 100.0f;
    camera.frustum.fieldOfView = 90.0f;
    camera.SetProjection(400, 200);
    camera.Refresh();
    const Frustum& f = camera.frustum;
    // tan 45 = 1: the near rectangle is 4 x 2 wide at z = -1, the far 400 x 200.
    expectNear(f.points[kNearTopLeft], {-2, 1, -1}, 1e-5f, "near top left");
    expectNear(f.points[kFarBottomRight], {200, -100, -100}, 1e-3f, "far bottom right");
    expectNear(f.points[kNearCentre], {0, 0, -1}, 1e-6f, "near centre");
    EXPECT_FLOAT_EQ(f.nearLeft, -2.0f);
    EXPECT_FLOAT_EQ(f.farTop, 100.0f);
    // Outward normals: near faces the eye (+z), far away from it.
    expectNear(f.planeNormals[kNearPlane], {0, 0, 1}, 2e-3f, "near normal");
    expectNear(f.planeNormals[kFarPlane], {0, 0, -1}, 2e-3f, "far normal");
    // The side planes lean out by atan(2): normals (-+0.447, 0, 0.894).
    expectNear(f.planeNormals[kLeftPlane], {-0.4472136f, 0, 0.8944272f}, 2e-3f, "left normal");
    expectNear(f.planeNormals[kRightPlane], {0.4472136f, 0, 0.8944272f}, 2e-3f, "right normal");
    EXPECT_GT(f.planeNormals[kTopPlane].y, 0.5f);
    EXPECT_LT(f.planeNormals[kBottomPlane].y, -0.5f);

    EXPECT_TRUE(f.Contains({0, 0, -50}, 0.0f));
    EXPECT_FALSE(f.Contains({0, 0, 5}, 0.0f));
    EXPECT_FALSE(f.Contains({0, 0, -101}, 0.0f));
    EXPECT_TRUE(f.Contains({0, 0, -101}, 1.5f));
    EXPECT_TRUE(f.Contains({90, 0, -50}, 0.0f));
    EXPECT_FALSE(f.Contains({120, 0, -50}, 0.0f));

    // Window pixels: the centre, and the top-left pixel (0, 0) is the
    // corner of both rectangles.
    expectNear(f.NearPoint(200, 100), {0, 0, -1}, 1e-6f, "centre near");
    expectNear(f.FarPoint(200, 100), {0, 0, -100}, 1e-4f, "centre far");
    expectNear(f.NearPoint(0, 0), f.points[kNearTopLeft], 1e-5f, "corner near");
    expectNear(f.FarPoint(0, 0), f.points[kFarTopLeft], 1e-3f, "corner far");

    Vec3 screen = f.ProjectToScreen({50, 25, -50});
    EXPECT_NEAR(screen.x, 100.0f, 0.2f); // half the half width to the right
    EXPECT_NEAR(screen.y, 50.0f, 0.2f);  // half the half height up
    Vec3 ahead = f.ProjectToScreen({0, 0, -7});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);

    Frustum copy = f;
    copy.SaveCorners();
    for (int i = 0; i < 8; ++i)
        expectNear(copy.savedCorners[i], f.points[i], 0.0f, "saved");
}

TEST(CameraMatrices, InverseByCofactorsAndItsDeterminantLimit)
{
    Mat4 m = Multiply(RotationDegrees(33.0f, {1, 2, 3}), RotationDegrees(-71.0f, {0, 1, 0}));
    m.m[12] = 4.0f;
    m.m[13] = -9.0f;
    m.m[14] = 2.5f;
    Mat4 inverse;
    ASSERT_TRUE(InvertByCofactors(m, inverse));
    Mat4 product = Multiply(m, inverse);
    Mat4 identity;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << i;

    Mat4 flat;
    flat.m[0] = 0.01f;
    flat.m[5] = 0.01f; // determinant 0.0001: below the limit
    Mat4 target = m;
    EXPECT_FALSE(InvertByCofactors(flat, target));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(target.m[i], m.m[i]);
}

TEST(CameraPositions, HomeOverheadAndPresetsOnA257Map)
{
    // A new 257 map is flat at a quarter of the height scale 65: 16.25, so
    // the whole-number maximum is 16.
    Heightfield field;
    NewMapParameters params;
    params.size = 257;
    ASSERT_TRUE(field.Create(params));
    ASSERT_EQ(field.maxHeight(), 16);
    CameraTerrain terrain = TerrainForCamera(&field, 3900.0f);

    // Home: from (127, 9.15, 129) towards (128, 8.8, 128), a direction of
    // length 1.45688 = |(1, -0.35, -1)|, backed off by 1.45 * 256 = 371.2,
    // i.e. 254.791 on x and z and 89.177 up.
    Camera camera;
    camera.SetProjection(640, 480);
    camera.HomePosition(terrain);
    expectNear(camera.position, {-127.79102f, 98.32686f, 383.79102f}, 2e-3f, "home");
    expectNear(camera.viewDirection, {0.686398f, -0.240239f, -0.686398f}, 1e-5f, "home direction");
    EXPECT_NEAR(camera.pitchDegrees, -std::asin(0.35f / 1.4568802f) * kDeg, 1e-3f);
    // The level rotation keeps the heading with the pitch undone.
    expectNear(camera.levelRotation.column(2) * -1.0f, {0.7071068f, 0, -0.7071068f}, 1e-5f, "level heading");
    expectNear(camera.levelRotation.column(1), {0, 1, 0}, 1e-5f, "level up");

    // The other diagonals look at the same centre from the other corners.
    const Vec3 expected[4] = {{-127.79102f, 98.32686f, 383.79102f},
                              {383.79102f, 98.32686f, 383.79102f},
                              {383.79102f, 98.32686f, -127.79102f},
                              {-127.79102f, 98.32686f, -127.79102f}};
    for (int preset = 1; preset <= 4; ++preset) {
        camera.ViewPreset(preset, terrain);
        expectNear(camera.position, expected[preset - 1], 2e-3f, "preset");
    }

    // Overhead: (128 / tan 22.5) + 16 = 325.019 above (128, 128), straight
    // down with north (-z) at the top of the view.
    camera.ViewPreset(5, terrain);
    expectNear(camera.position, {128, 325.01934f, 128}, 2e-3f, "overhead");
    expectNear(camera.viewDirection, {0, -1, 0}, 1e-6f, "overhead direction");
    expectNear(camera.worldRotation.column(1), {0, 0, -1}, 1e-6f, "north up");
    expectNear(camera.worldRotation.column(0), {1, 0, 0}, 1e-6f, "east right");

    // A short fog end caps both the back-off and the overhead height.
    CameraTerrain foggy = TerrainForCamera(&field, 200.0f);
    camera.OverheadPosition(foggy);
    EXPECT_NEAR(camera.position.y, 190.0f, 1e-3f);
    camera.HomePosition(foggy);
    EXPECT_NEAR(Length(camera.position - Vec3{127, 9.15f, 129}), 200.0f, 1e-2f);

    EXPECT_EQ(Camera::StepPreset(5, 1), 1);
    EXPECT_EQ(Camera::StepPreset(1, -1), 5);
    EXPECT_EQ(Camera::StepPreset(3, 1), 4);
}

TEST(CameraPick, ThePickThroughAPixelHitsWhatTheViewShowsThere)
{
    namespace fs = std::filesystem;
    Image picture;
    picture.Force8BitDepth(false);
    ASSERT_TRUE(picture.Load((fs::path(GLEBORA_SHARED_DATA) / "fuji_257_h16.png").c_str()));
    Heightfield field;
    NewMapParameters params;
    params.size = 257;
    params.source = &picture;
    ASSERT_TRUE(field.Create(params));
    ASSERT_TRUE(field.SetHeightScale(120.0f));
    CameraTerrain terrain = TerrainForCamera(&field, 3900.0f);

    // A turned and rolled camera low over the mountain's flank, where a view
    // translation of -position would put the eye tens of units away.
    Camera camera;
    camera.SetProjection(640, 480);
    camera.position = {40.0f, 90.0f, 230.0f};
    camera.LookAt({150.0f, 30.0f, 120.0f}, {0.2f, 1.0f, 0.0f});
    camera.Update(centredInput(), 0.0f, terrain);

    const Mat4 clip = Multiply(camera.projectionMatrix, camera.viewRotation);
    const float pixels[][2] = {{320, 240}, {100, 400}, {600, 300}, {250, 120}};
    int hits = 0;
    for (const auto& px : pixels) {
        Vec3 from = camera.position + camera.NearPoint(px[0], px[1]);
        Vec3 to = camera.position + camera.FarPoint(px[0], px[1]);
        Vec3 hit = PickTerrain(&field, from, to);
        if (hit == Vec3{0, 0, 0}) continue;
        ++hits;
        // Where the drawn view shows the hit: through the same matrices GL uses.
        float x = hit.x, y = hit.y, z = hit.z;
        const float* m = clip.m;
        float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        float windowX = (cx / cw + 1.0f) * 0.5f * 640.0f;
        float windowY = (1.0f - cy / cw) * 0.5f * 480.0f;
        EXPECT_NEAR(windowX, px[0], 0.05f) << px[0] << "," << px[1];
        EXPECT_NEAR(windowY, px[1], 0.05f) << px[0] << "," << px[1];
        // And the hit lies on the surface.
        EXPECT_NEAR(hit.y, field.GetHeight(hit.x, hit.z), 0.05f);
    }
    EXPECT_EQ(hits, 4);
}

TEST(CameraPositions, PresetRequestsStepWrapAndNeedAMap)
{
    FlatTerrain flat;
    Camera camera;
    camera.SetProjection(640, 480);
    CameraPresets presets;

    // Previous from 1 wraps to the overhead view; next from 5 back to home.
    presets.previousRequested = true;
    presets.RunRequests(camera, false, flat.terrain);
    EXPECT_EQ(presets.index, 5);
    EXPECT_NEAR(camera.viewDirection.y, -1.0f, 1e-6f);
    EXPECT_FALSE(presets.previousRequested);
    presets.nextRequested = true;
    presets.RunRequests(camera, false, flat.terrain);
    EXPECT_EQ(presets.index, 1);
    const Vec3 home = camera.position;
    presets.nextRequested = true;
    presets.RunRequests(camera, false, flat.terrain);
    EXPECT_EQ(presets.index, 2);
    EXPECT_NEAR(camera.position.x, 256.0f - home.x, 1e-3f); // mirrored across the centre

    // The Home key brings preset 1 back every frame it is held.
    camera.position = {1, 2, 3};
    presets.RunRequests(camera, true, flat.terrain);
    EXPECT_EQ(presets.index, 1);
    expectNear(camera.position, home, 1e-3f, "home key");

    // Without a map nothing moves and requests wait.
    camera.position = {1, 2, 3};
    presets.nextRequested = true;
    presets.RunRequests(camera, true, CameraTerrain{});
    presets.Choose(5, camera, CameraTerrain{});
    expectNear(camera.position, {1, 2, 3}, 0.0f, "no map");
    EXPECT_EQ(presets.index, 1);
}
