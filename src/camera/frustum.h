// Frustum: the camera's view volume in world terms.
//
// Plain data refreshed by Update from the camera's eye-to-world matrix:
// the extents of the near and far rectangles, nine world points (the eight
// corners and the near-plane centre, indexed by FrustumPoint) and six
// outward planes (indexed by FrustumPlane). The level of detail takes the
// eye and these corners as they stand; picking turns a window pixel into a
// segment from NearPoint to FarPoint.
//
// Contract: width and height are at least 1 and farDistance > nearDistance
// > 0 (Camera::SetProjection keeps them so); Update must run after any
// change of the fields or of the camera before the points are read.
#pragma once

#include "camera/matrix4.h"
#include "shared/vec3.h"

enum FrustumPoint {
    kNearTopLeft = 0,
    kNearTopRight = 1,
    kNearBottomLeft = 2,
    kNearBottomRight = 3,
    kFarTopLeft = 4,
    kFarTopRight = 5,
    kFarBottomLeft = 6,
    kFarBottomRight = 7,
    kNearCentre = 8,
};

enum FrustumPlane { kNearPlane = 0, kFarPlane, kLeftPlane, kRightPlane, kTopPlane, kBottomPlane };

struct Frustum {
    float fieldOfView = 45.0f; // vertical, degrees
    float nearLeft = 0.0f;     // minus the half width of the near rectangle
    float farLeft = 0.0f;
    float nearTop = 0.0f; // half height of the near rectangle
    float farTop = 0.0f;
    float nearDistance = 0.1f;
    float farDistance = 4000.0f;
    // The fog ends this far before the far plane, so nothing pops in at
    // its edge; a new map stores that end as its fogFar.
    static constexpr float kFogEndBeforeFar = 100.0f;
    int width = 640; // viewport in pixels
    int height = 480;

    Vec3 points[9] = {};        // world positions, FrustumPoint order
    Vec3 savedCorners[8] = {};  // points 0..7 as SaveCorners last saw them
    Vec3 planeNormals[6] = {};  // outward unit normals, FrustumPlane order
    float planeOffsets[6] = {}; // dot(normal, a point of the plane)

    // The eye-to-world matrix of the last Update: its columns are the
    // camera's right, up and backward axes and its position.
    Mat4 eyeToWorld;

    // Recomputes the extents, the nine points and the six planes.
    void Update(const Mat4& cameraToWorld);
    // Keeps points 0..7 for the inspection view, which draws the volume a
    // frozen level of detail was built from.
    void SaveCorners();

    // Whether p lies inside every plane, or at most `margin` outside one.
    bool Contains(Vec3 p, float margin) const;
    // p's offset from the window centre in pixels, x right and y up, z = 0;
    // the point where the line from the eye to p meets the near plane.
    Vec3 ProjectToScreen(Vec3 p) const;
    // The offset from the eye of the point on the near (far) plane under
    // window pixel (sx, sy), y counted downward from the top row; a pick
    // runs from eye + NearPoint to eye + FarPoint.
    Vec3 NearPoint(float sx, float sy) const;
    Vec3 FarPoint(float sx, float sy) const;

    Vec3 eye() const { return eyeToWorld.column(3); }

private:
    Vec3 planePoint(float sx, float sy, float left, float top, float distance) const;
};
