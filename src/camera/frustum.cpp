/*
 * Builds the view volume in world terms from the camera's eye-to-world matrix, then answers
 * containment, screen-projection and pixel-pick questions from what it stored. Update must run
 * first: ProjectToScreen and the pick points read the extents, points, planes and eyeToWorld it
 * leaves behind.
 */
#include "camera/frustum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared/fast_math.h"

namespace {

Vec3 fastUnit(Vec3 v)
{
    FastNormalize(v.x, v.y, v.z);
    return v;
}

} // namespace

void Frustum::Update(const Mat4& cameraToWorld)
{
    eyeToWorld = cameraToWorld;
    // Half extents from the vertical field of view: 45 degrees gives tan 22.5° ≈ 0.414, so near
    // 0.1 makes hN ≈ 0.0414 and a 640 by 480 view makes wN ≈ 0.0552.
    float tangent = std::tan(fieldOfView * 0.5f * (std::numbers::pi_v<float> / 180.0f));
    float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    float hN = nearDistance * tangent;
    float wN = hN * aspect;
    float hF = farDistance * tangent;
    float wF = hF * aspect;
    nearLeft = -wN;
    farLeft = -wF;
    nearTop = hN;
    farTop = hF;

    // In eye space the camera looks down -z, so the near rectangle sits at z = -nearDistance and
    // the far one at z = -farDistance.
    const Vec3 eyeSpace[9] = {
        {-wN, hN, -nearDistance}, {wN, hN, -nearDistance}, {-wN, -hN, -nearDistance},
        {wN, -hN, -nearDistance}, {-wF, hF, -farDistance}, {wF, hF, -farDistance},
        {-wF, -hF, -farDistance}, {wF, -hF, -farDistance}, {0.0f, 0.0f, -nearDistance},
    };
    for (int i = 0; i < 9; ++i)
        points[i] = TransformPoint(cameraToWorld, eyeSpace[i]);

    const Vec3* p = points;
    // Down cross right on the near rectangle points along eye +z, back towards the eye, which is
    // outward for the near plane; the far plane faces the other way.
    Vec3 nearNormal = fastUnit(Cross(p[2] - p[0], p[1] - p[0]));
    planeNormals[kNearPlane] = nearNormal;
    planeNormals[kFarPlane] = nearNormal * -1.0f;
    planeNormals[kLeftPlane] = fastUnit(Cross(p[4] - p[0], p[2] - p[0]));
    planeNormals[kRightPlane] = fastUnit(Cross(p[3] - p[1], p[5] - p[1]));
    planeNormals[kTopPlane] = fastUnit(Cross(p[1] - p[0], p[4] - p[0]));
    planeNormals[kBottomPlane] = fastUnit(Cross(p[6] - p[2], p[3] - p[2]));
    // A corner lying on each plane, in FrustumPlane order, so each offset fixes where the plane
    // sits.
    const int onPlane[6] = {0, 4, 0, 1, 0, 3};
    for (int i = 0; i < 6; ++i)
        planeOffsets[i] = Dot(planeNormals[i], p[onPlane[i]]);
}

void Frustum::SaveCorners()
{
    std::copy(points, points + 8, savedCorners);
}

bool Frustum::Contains(Vec3 p, float margin) const
{
    for (int i = 0; i < 6; ++i) {
        // A positive value is the distance beyond the outward side; a positive margin lets points
        // slightly outside still count as inside.
        if (Dot(planeNormals[i], p) - planeOffsets[i] > margin) return false;
    }
    return true;
}

Vec3 Frustum::ProjectToScreen(Vec3 p) const
{
    Vec3 camera = eye();
    Vec3 v = p - camera;
    const Vec3 nearNormal = planeNormals[kNearPlane];
    float b = Dot(nearNormal, v);
    // A point level with the eye meets the near plane at infinity: keep it
    // far off screen on its own side instead of dividing by zero.
    if (b == 0.0f) b = -1e-20f;
    // Both b and c are negative for a point ahead of the eye, so c / b scales v until it reaches
    // the near plane.
    float c = Dot(nearNormal, points[kNearTopLeft] - camera);
    Vec3 u = v * (c / b);
    Vec3 right = fastUnit(points[kNearTopRight] - points[kNearTopLeft]);
    Vec3 up = fastUnit(points[kNearTopLeft] - points[kNearBottomLeft]);
    Vec3 w = u - (points[kNearCentre] - camera);
    // nearLeft is negative, so a point on the right edge, where Dot(right, w) = -nearLeft, lands
    // at x = width / 2.
    float x = Dot(right, w) * static_cast<float>(width) * -0.5f / nearLeft;
    float y = Dot(up, w) * static_cast<float>(height) * 0.5f / nearTop;
    return {x, y, 0.0f};
}

Vec3 Frustum::planePoint(float sx, float sy, float left, float top, float distance) const
{
    // Integer halves, so pixel hw is the exact centre column on an even
    // viewport; a one-pixel viewport would otherwise divide by zero.
    float hw = static_cast<float>(std::max(width / 2, 1));
    float hh = static_cast<float>(std::max(height / 2, 1));
    // With width 640, hw is 320: sx = 0 gives t = left, the left edge, and sx = 640 gives -left;
    // sy = 0 gives u = top, because y counts downward.
    float t = -((sx - hw) / hw) * left;
    float u = -((sy - hh) / hh) * top;
    // Column 2 is the backward axis, so subtracting distance steps forward onto the plane; the
    // result is an offset, the eye not added.
    return eyeToWorld.column(0) * t + eyeToWorld.column(1) * u - eyeToWorld.column(2) * distance;
}

Vec3 Frustum::NearPoint(float sx, float sy) const
{
    return planePoint(sx, sy, nearLeft, nearTop, nearDistance);
}

Vec3 Frustum::FarPoint(float sx, float sy) const
{
    return planePoint(sx, sy, farLeft, farTop, farDistance);
}
