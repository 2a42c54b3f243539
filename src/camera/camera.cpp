#include "camera/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared/input_state.h"
#include "terrain/heightfield.h"

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr Vec3 kVertical = {0.0f, 1.0f, 0.0f};

float heightfieldHeight(const void* context, float x, float z)
{
    return static_cast<const Heightfield*>(context)->GetHeight(x, z);
}

bool key(const InputState& input, int code)
{
    return input.keyDown[code & 0xFF];
}

// The camera's horizontal heading. Looking straight up or down the forward
// axis has no horizontal part; the up axis then points where the top of
// the view leads (ahead when looking down, behind when looking up), which
// is also the limit the forward heading approaches.
Vec3 horizontalForward(Vec3 forward, Vec3 up)
{
    Vec3 flat = {forward.x, 0.0f, forward.z};
    if (Dot(flat, flat) > 1e-10f) return Normalize(flat);
    float side = forward.y < 0.0f ? 1.0f : -1.0f;
    Vec3 fromUp = {up.x * side, 0.0f, up.z * side};
    if (Dot(fromUp, fromUp) > 1e-10f) return Normalize(fromUp);
    return {0.0f, 0.0f, -1.0f};
}

// v rotated by `degrees` about the unit axis, built from the half angle.
Vec3 rotateAbout(Vec3 v, Vec3 axis, float degrees)
{
    float half = degrees * (std::numbers::pi_v<float> / 360.0f);
    float w = std::cos(half);
    Vec3 q = axis * std::sin(half);
    // v + 2w (q x v) + 2 q x (q x v), the quaternion sandwich written out.
    Vec3 t = Cross(q, v) * 2.0f;
    return v + t * w + Cross(q, t);
}

bool finiteVec(Vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

CameraTerrain TerrainForCamera(const Heightfield* field, float fogFar)
{
    CameraTerrain terrain;
    terrain.fogFar = fogFar;
    if (!field || field->empty()) return terrain;
    terrain.size = field->size();
    terrain.maxHeight = field->maxHeight();
    terrain.heightAt = heightfieldHeight;
    terrain.context = field;
    return terrain;
}

Camera::Camera()
{
    SetProjection(frustum.width, frustum.height);
    Refresh();
}

void Camera::Update(const InputState& input, float frameTime, const CameraTerrain& terrain)
{
    const float T = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, kMaxFrameTime) : 0.0f;
    const float a = 1.5f * speedFactor;
    const float K = 0.75f * (speedFactor + 1.0f);

    // Keys into move (x right, y up, z forward) and roll.
    Vec3 move = {0.0f, 0.0f, 0.0f};
    float roll = 0.0f;
    // With Ctrl held the letters are shortcuts (Ctrl+S saves, Ctrl+Z
    // undoes), not movement; the arrow keys still fly.
    const bool shortcut = key(input, vk::Control);
    if (!shortcut && wasdMode) {
        if (key(input, 'A')) move.x = -a;
        if (key(input, 'D')) move.x += a;
        if (key(input, 'W')) move.z += a;
        if (key(input, 'S')) move.z -= a;
    } else if (!shortcut) {
        if (key(input, keyForward)) move.z += a;
        if (key(input, keyBack)) move.z -= a;
        if (key(input, keyLeft)) move.x -= a;
        if (key(input, keyRight)) move.x += a;
        if (key(input, keyUp)) move.y += a;
        if (key(input, keyDown)) move.y -= a;
    }
    if (key(input, vk::Right) || key(input, vk::Numpad0 + 6)) move.x += a;
    if (key(input, vk::Left) || key(input, vk::Numpad0 + 4)) move.x -= a;
    if (key(input, vk::Up) || key(input, vk::Numpad0 + 8)) move.z += a;
    if (key(input, vk::Down) || key(input, vk::Numpad0 + 2)) move.z -= a;
    if (key(input, vk::Numpad0 + 7)) roll += K;
    if (key(input, vk::Numpad0 + 9)) roll -= K;
    if (key(input, vk::Shift)) move = move * 3.0f;

    // Speed from the distance to the point looked at.
    float d = 0.02f * Length(position - focusPoint);
    const bool zooming = zoomVelocity > 0.01f;
    const float w = zooming ? 0.45f : 0.2f;
    if (!zooming) d = std::max(d, 0.125f);
    d = std::min(d, 50.0f);
    if (zoomVelocity < -0.2f && d < 0.3f) zoomVelocity *= 0.25f;
    if (zoomVelocity > 1.0f) d *= 2.0f;
    smoothedSpeed = (1.0f - w) * smoothedSpeed + w * d;
    const float S = smoothedSpeed;

    const float dollyRate = (0.09f * S + 0.1f) * K * 0.75f;
    const float panRate = (0.05f * S + 0.04f) * K;
    const float lookRate = (0.04f * std::min(S, 0.01f) + 0.7f) * K * 0.25f;
    const int W = frustum.width;
    const int H = frustum.height;
    const float sx = std::clamp(0.001f * static_cast<float>(W), 0.5f, 1.2f);
    const float sy = std::clamp(0.00125f * static_cast<float>(H), 0.5f, 1.2f);

    // The mouse.
    const float dx = static_cast<float>(input.mouseDx);
    const float dy = static_cast<float>(input.mouseDy);
    const bool alt = key(input, vk::Alt);
    const bool orbiting = alt && input.buttonDown[MouseLeft];
    const bool panning = !orbiting && alt && input.buttonDown[MouseRight];
    bool borderTurn = false;
    Vec3 rot = {0.0f, 0.0f, roll};
    float dolly = 0.0f;
    if (orbiting) {
        if (m_orbitArmed) orbitCentre = focusPoint;
        rot.x -= 0.9f * dy * lookRate / sy;
        rot.y -= dx * lookRate / sx;
    } else if (panning) {
        move.x -= dx * panRate / sx;
        move.y += dy * panRate / sy;
    } else if (alt && input.buttonDown[MouseMiddle]) {
        dolly = -dy * dollyRate / ((sy + 1.0f) * 0.5f) - dx * dollyRate / ((sx + 1.0f) * 0.5f);
    } else if (!alt && input.buttonDown[MouseMiddle]) {
        float hx = 0.25f * dx;
        float hy = 0.2f * dy;
        if (reverseMouse) hy = -hy;
        // Resting on a border keeps the view turning that way.
        const bool left = input.mouseX == 0;
        const bool right = input.mouseX == W - 1;
        const bool top = input.mouseY == 0;
        const bool bottom = input.mouseY == H - 1;
        if (left || right) hx = left ? -2.0f : 2.0f;
        if (top || bottom) hy = top ? -2.0f : 2.0f;
        borderTurn = left || right || top || bottom;
        rot.y -= hx / sx;
        rot.x -= hy / sy;
    }
    m_orbitArmed = !orbiting;
    if (input.wheel != 0 && !panning) dolly += static_cast<float>(input.wheel) * dollyRate * 0.4f;

    // Smoothing: velocities ease towards this frame's input.
    const float p = std::min(13.6f * T, 1.0f);
    const float q = std::min(24.0f * T, 1.0f);
    velocity = move * p + velocity * (1.0f - p);
    angularVelocity = rot * p + angularVelocity * (1.0f - p);
    zoomVelocity = (1.0f - q) * zoomVelocity + q * dolly;

    // Mouse motion is already a per-frame amount; key motion, border turning
    // and the number-pad roll are rates and scale with the frame time.
    const Vec3 step = panning ? velocity : velocity * (80.0f * T);
    Vec3 turn = borderTurn ? angularVelocity * (80.0f * T) : angularVelocity;
    turn.z = angularVelocity.z * (80.0f * T);

    // Turn: yaw about the world vertical, then pitch and roll about the
    // camera's own axes.
    const Vec3 rightBeforeTurn = viewRotation.row(0);
    if (turn.x != 0.0f || turn.y != 0.0f || turn.z != 0.0f) {
        if (turn.y != 0.0f) viewRotation = Multiply(viewRotation, RotationDegrees(-turn.y, kVertical));
        if (turn.x != 0.0f) viewRotation = Multiply(RotationDegrees(-turn.x, {1.0f, 0.0f, 0.0f}), viewRotation);
        if (turn.z != 0.0f) viewRotation = Multiply(RotationDegrees(-turn.z, {0.0f, 0.0f, 1.0f}), viewRotation);
        orthonormalize();
    }

    // Move.
    const Vec3 right = Normalize(viewRotation.row(0));
    const Vec3 up = Normalize(viewRotation.row(1));
    const Vec3 forward = Normalize(viewRotation.row(2)) * -1.0f;
    if (!alt) {
        Vec3 flat = horizontalForward(forward, up);
        position = position + flat * step.z + right * step.x;
        position.y += step.y;
        position = position - forward * zoomVelocity;
    } else {
        position = position + right * step.x + up * step.y;
        position = position - forward * zoomVelocity;
        // Orbit: the eye swings with the view about orbitCentre. Pitching
        // about the right axis the view had before this frame's yaw keeps
        // the centre exactly where it was on the screen.
        Vec3 axis = rightBeforeTurn;
        float lengthSquared = Dot(axis, axis);
        if (lengthSquared < 0.999f || lengthSquared > 1.001f) axis = Normalize(axis);
        Vec3 offset = position - orbitCentre;
        offset = rotateAbout(offset, axis, turn.x);
        offset = rotateAbout(offset, kVertical, turn.y);
        position = orbitCentre + offset;
    }

    // Limits, while a map is open.
    if (terrain.size > 0) {
        if (position.y < 0.0f) {
            position.y = 0.0f;
            if (orbiting && dy < 0.0f) angularVelocity.x = 0.0f;
        }
        const float last = static_cast<float>(terrain.size - 1);
        if (position.x >= 0.0f && position.x <= last && position.z >= 0.0f && position.z <= last) {
            float ground = terrain.height(position.x, position.z) + 2.0f;
            position.y = stickToGround ? ground + 2.0f : std::max(position.y, ground);
        }
        const float half = static_cast<float>(terrain.size / 2);
        const Vec3 centre = {half, static_cast<float>(terrain.maxHeight), half};
        const float maxDistance = 0.6f * std::max(terrain.fogFar, 0.0f) + half;
        Vec3 away = position - centre;
        float distance = Length(away);
        if (distance > maxDistance) position = centre + away * (maxDistance / distance);
    }

    // A frame must never leave a camera that cannot be drawn or picked from.
    if (!finiteVec(position)) position = {0.0f, 0.0f, 0.0f};
    if (!finiteVec(velocity)) velocity = {0.0f, 0.0f, 0.0f};
    if (!finiteVec(angularVelocity)) angularVelocity = {0.0f, 0.0f, 0.0f};
    if (!std::isfinite(zoomVelocity)) zoomVelocity = 0.0f;

    setTranslationFromPosition();
    Refresh();
}

bool Camera::IsSettling() const
{
    // What is left of a velocity v adds up to a few times v over the rest
    // of the easing (about 6 v for the keys, at most about 15 v for the
    // mouse and the dolly at a few hundred frames per second): below 1e-4
    // that is well under a thousandth of a unit or a hundredth of a degree.
    constexpr float kRest = 1e-4f;
    const auto moving = [](float v) { return !(std::fabs(v) < kRest); }; // NaN counts as moving
    return moving(velocity.x) || moving(velocity.y) || moving(velocity.z) || moving(angularVelocity.x) ||
           moving(angularVelocity.y) || moving(angularVelocity.z) || moving(zoomVelocity);
}

void Camera::Refresh()
{
    appliedView = viewRotation;
    InvertByCofactors(viewRotation, worldRotation);
    appliedWorld = worldRotation;
    Vec3 back = worldRotation.column(2);
    viewDirection = back * -1.0f;
    float length = Length(viewDirection);
    float sine = length > 0.0f ? std::clamp(viewDirection.y / length, -1.0f, 1.0f) : 0.0f;
    pitchDegrees = std::asin(sine) * kDegrees;
    if (worldRotation.column(1).y < 0.0f) pitchDegrees = -180.0f - pitchDegrees;
    levelRotation = Multiply(worldRotation, RotationDegrees(-pitchDegrees, {1.0f, 0.0f, 0.0f}));
    frustum.Update(worldRotation);
}

void Camera::SetProjection(int width, int height)
{
    frustum.width = std::max(width, 1);
    frustum.height = std::max(height, 1);
    Frustum& f = frustum;
    if (!(f.nearDistance > 0.0f) || !std::isfinite(f.nearDistance)) f.nearDistance = 0.1f;
    if (!(f.farDistance > f.nearDistance) || !std::isfinite(f.farDistance)) f.farDistance = f.nearDistance + 1.0f;
    if (!(f.fieldOfView > 0.0f && f.fieldOfView < 180.0f)) f.fieldOfView = 45.0f;
    double aspect = static_cast<double>(f.width) / f.height;
    projectionMatrix = PerspectiveMatrix(f.fieldOfView, aspect, f.nearDistance, f.farDistance);
    frustum.Update(worldRotation);
}

void Camera::LookAt(Vec3 target, Vec3 up)
{
    Vec3 toTarget = target - position;
    if (finiteVec(target) && finiteVec(up) && Dot(toTarget, toTarget) > 1e-12f) {
        Vec3 forward = Normalize(toTarget);
        // An up along the view leaves the side axis undefined: try the
        // camera's own up, then north, then east.
        const Vec3 candidates[4] = {up, viewRotation.row(1), {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}};
        Vec3 side = {0.0f, 0.0f, 0.0f};
        for (const Vec3& candidate : candidates) {
            side = Cross(forward, candidate);
            if (Dot(side, side) > 1e-10f) break;
        }
        side = Normalize(side);
        Vec3 trueUp = Cross(side, forward);
        viewRotation = Mat4();
        viewRotation.setRow(0, side);
        viewRotation.setRow(1, trueUp);
        viewRotation.setRow(2, forward * -1.0f);
    }
    setTranslationFromPosition();
    Refresh();
}

void Camera::MoveForward(float distance)
{
    position = position + viewDirection * distance;
    setTranslationFromPosition();
    Refresh();
}

void Camera::lookFromDiagonal(int dx, int dz, const CameraTerrain& terrain)
{
    const int half = (terrain.size - 1) / 2;
    const float len = static_cast<float>(terrain.size - 1);
    const float hm = static_cast<float>(terrain.maxHeight);
    const float centre = static_cast<float>(half);
    position = {static_cast<float>(half + dx), 0.55f * hm + 0.35f, static_cast<float>(half + dz)};
    LookAt({centre, 0.55f * hm, centre}, kVertical);
    MoveForward(-std::min(1.45f * len, terrain.fogFar));
}

void Camera::HomePosition(const CameraTerrain& terrain)
{
    lookFromDiagonal(-1, 1, terrain);
}

void Camera::OverheadPosition(const CameraTerrain& terrain)
{
    const int half = (terrain.size - 1) / 2;
    const float hm = static_cast<float>(terrain.maxHeight);
    const float tan22 = std::tan(22.5f / kDegrees);
    const float height = std::min(terrain.fogFar - 10.0f, static_cast<float>(half) / tan22 + hm);
    const float x = static_cast<float>(half);
    const float z = static_cast<float>(terrain.size / 2);
    position = {x, height, z};
    LookAt({x, 0.0f, z}, {0.0f, 0.0f, -1.0f});
}

void Camera::ViewPreset(int preset, const CameraTerrain& terrain)
{
    switch (preset) {
    case 1:
        lookFromDiagonal(-1, 1, terrain);
        break;
    case 2:
        lookFromDiagonal(1, 1, terrain);
        break;
    case 3:
        lookFromDiagonal(1, -1, terrain);
        break;
    case 4:
        lookFromDiagonal(-1, -1, terrain);
        break;
    case 5:
        OverheadPosition(terrain);
        break;
    default:
        break;
    }
}

int Camera::StepPreset(int preset, int step)
{
    int zeroBased = ((preset - 1 + step) % kPresetCount + kPresetCount) % kPresetCount;
    return zeroBased + 1;
}

void Camera::setTranslationFromPosition()
{
    // The eye must land on the eye-space origin: t = -R * position, not
    // -position, or the view is drawn from somewhere else than picks start
    // as soon as the camera turns.
    Vec3 t = {-Dot(viewRotation.row(0), position), -Dot(viewRotation.row(1), position),
              -Dot(viewRotation.row(2), position)};
    viewRotation.m[12] = t.x;
    viewRotation.m[13] = t.y;
    viewRotation.m[14] = t.z;
}

void Camera::orthonormalize()
{
    // Thousands of small turns would otherwise skew the axes.
    Vec3 back = Normalize(viewRotation.row(2));
    Vec3 right = Normalize(Cross(viewRotation.row(1), back));
    Vec3 up = Cross(back, right);
    if (!finiteVec(back) || !finiteVec(right) || Dot(right, right) < 0.5f) return;
    viewRotation.setRow(0, right);
    viewRotation.setRow(1, up);
    viewRotation.setRow(2, back);
}
